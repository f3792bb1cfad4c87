// Integer widths and buffer sizes of the build. The narrow build (16-bit
// DOS) keeps handles, modes, states and single transfer counts at 16 bits
// and positions at 32, and its matcher keeps no table; every other build
// has large files and 64-bit positions.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace tresk {

#if defined(TRESK_NARROW)
typedef int16_t native_int;                   // handles, count modes, cycle state
typedef uint16_t io_size;                     // bytes asked of one read or write (32768 fits)
typedef int32_t file_pos;                     // a position or a seek distance
typedef uint32_t file_size;                   // sizes, counts of bytes moved, last_transfer_size
constexpr uint32_t matcher_skip_slots = 1;    // the matcher keeps no table on the small stack
constexpr io_size script_buffer_size = 512;   // bytes asked of one read of the script
constexpr io_size console_buffer_size = 256;  // console output held back off a terminal
constexpr uint32_t span_blocks = 0;           // searches read every block on its own
constexpr uint32_t span_size = 0;
#else
typedef int32_t native_int;
typedef uint32_t io_size;
typedef int64_t file_pos;
typedef uint64_t file_size;
constexpr uint32_t matcher_skip_slots = 4096;  // slots of the matcher's skip table: 8 KiB
constexpr uint32_t span_blocks = 16;           // search blocks a span shows at once
constexpr uint32_t span_size = 524288;         // most bytes of a span: 16 buffers of 32 KiB
constexpr io_size script_buffer_size = 4096;
constexpr io_size console_buffer_size = 65536;
#endif

// Whether long work shows a progress line on a terminal, and the width of
// the fine clock's readings that the line keeps. The narrow build has
// neither the room in its data segment nor a clock to time work by: it keeps
// no readings, and their byte only holds a place.
#if defined(TRESK_NARROW)
constexpr bool shows_progress = false;
typedef uint8_t clock_reading;
#else
constexpr bool shows_progress = true;
typedef uint32_t clock_reading;  // milliseconds, as clock_milliseconds gives them
#endif

typedef int32_t io_result;  // bytes moved by one read or write, or -1

}  // namespace tresk
