// The choices of the Windows build, in one place: integer widths, buffer
// sizes, what the build has, and where the core's byte routines come from.
// The core includes this header by its bare name; the build's include path
// picks it from the folder of the host it is built for.
#pragma once

// The wide matcher's vector filters (SSE2, AVX2, AVX-512) are built: the
// program is for x86 processors; each is run only where the processor has
// it.
#define TRESK_X86_VECTORS 1
// The host tells the columns a text fills on its console window.
#define TRESK_CONSOLE_COLUMNS 1

// The host offers a SHA-256, file identities and a roll of files: runs keep
// sums of their files where TRESK_SUMS asks for them.
#define TRESK_KEEPS_SUMS 1

// Moves and searches ask the host for the map of holes. The Windows host tells none (a hole is
// copied as the zeros it reads as); the previewing host and the test hosts do.
#define TRESK_MAPS_HOLES 1
// Whether the host answers may_write (asked by the dry run, never by the core).
#define TRESK_ASKS_ACCESS 1

// Widths, sizes, byte routines and the progress line: those of the builds
// for large files.
#include "host/wide_target.h"
