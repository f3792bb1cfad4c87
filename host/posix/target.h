// The choices of the POSIX build, in one place: integer widths, buffer
// sizes, what the build has, and where the core's byte routines come from.
// The core includes this header by its bare name; the build's include path
// picks it from the folder of the host it is built for.
#pragma once

// The wide matcher's vector filters (SSE2, AVX2, AVX-512) are built where
// the processor is an x86; each is run only where the processor has it.
#if defined(__x86_64__) || defined(__i386__)
#define TRESK_X86_VECTORS 1
#else
#define TRESK_X86_VECTORS 0
#endif
// The host tells the columns a text fills on its terminal.
#define TRESK_CONSOLE_COLUMNS 1

// The host offers a SHA-256, file identities and a roll of files: runs keep
// sums of their files where TRESK_SUMS asks for them.
#define TRESK_KEEPS_SUMS 1

// Moves and searches ask the host for the map of holes, and follow the holes of sparse files.
#define TRESK_MAPS_HOLES 1
// Whether the host answers may_write (asked by the dry run, never by the core).
#define TRESK_ASKS_ACCESS 1

// Widths, sizes, byte routines and the progress line: those of the builds
// for large files.
#include "host/wide_target.h"
