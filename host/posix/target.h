// The choices of the POSIX build, in one place: integer widths, buffer
// sizes, what the build has, and where the core's byte routines come from.
// The core includes this header by its bare name; the build's include path
// picks it from the folder of the host it is built for.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>  // memcpy, memmove, memcmp, memchr, memset, strlen: the C library's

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

// Moves and searches ask the host for the map of holes: moves and searches follow the holes of
// files.
#define TRESK_MAPS_HOLES 1

namespace tresk {

// Large files: 64-bit positions and sizes.
typedef int32_t native_int;  // handles, count modes, cycle state
typedef uint32_t io_size;    // bytes asked of one read or write
typedef int64_t file_pos;    // a position or a seek distance
typedef uint64_t file_size;  // sizes, counts of bytes moved, last_transfer_size
typedef int32_t io_result;   // bytes moved by one read or write, or -1

constexpr uint32_t matcher_skip_slots = 4096;  // slots of the matcher's skip table: 8 KiB
constexpr uint32_t span_blocks = 16;           // search blocks a span shows at once
constexpr uint32_t span_size = 524288;         // most bytes of a span: 16 buffers of 32 KiB
constexpr bool maps_holes = TRESK_MAPS_HOLES;
constexpr io_size script_buffer_size = 4096;    // bytes asked of one read of the script
constexpr io_size console_buffer_size = 65536;  // console output held back off a terminal

// Long work shows a progress line on a terminal, timed by the fine clock.
constexpr bool shows_progress = true;
typedef uint32_t clock_reading;     // milliseconds, as clock_milliseconds gives them
typedef uint16_t progress_columns;  // the width of a progress line

}  // namespace tresk
