// What the POSIX and Windows builds share of their target.h: 64-bit
// positions and sizes, buffers sized for a machine with room, the C
// library's byte routines and a progress line. Each build's target.h sets
// its switches (TRESK_X86_VECTORS, TRESK_CONSOLE_COLUMNS, TRESK_MAPS_HOLES)
// and then includes this header; the DOS build has widths of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>  // memcpy, memmove, memcmp, memchr, memset, strlen: the C library's

#ifndef TRESK_MAPS_HOLES
#error "the build's target.h sets its switches before it includes wide_target.h"
#endif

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
