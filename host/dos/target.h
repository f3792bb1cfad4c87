// The choices of the 16-bit DOS build, in one place: integer widths, buffer
// sizes, what the build has, and the byte routines the core uses. The core
// includes this header by its bare name; the build's include path picks it
// from the folder of the host it is built for.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The program is freestanding: the host supplies the byte routines
// (host/dos/bytes.cpp).
extern "C" {
void* memcpy(void* destination, const void* source, size_t count);
void* memmove(void* destination, const void* source, size_t count);
int memcmp(const void* left, const void* right, size_t count);
void* memchr(const void* bytes, int value, size_t count);
void* memset(void* destination, int value, size_t count);
size_t strlen(const char* text);
}

// The narrow matcher (ops/match_narrow.cpp) has no vector filters.
#define TRESK_X86_VECTORS 0
// The console shows each byte as one character, and the host's table of
// calls has no room to ask for the columns of a text.
#define TRESK_CONSOLE_COLUMNS 0

// Moves and searches ask the host for the map of holes: no holes, and no slot for their map in the
// host's table.
#define TRESK_MAPS_HOLES 0
// No dry run on DOS: no slot for may_write in the host's table.
#define TRESK_ASKS_ACCESS 0

namespace tresk {

// Handles, modes, states and single transfer counts at 16 bits, positions
// at 32.
typedef int16_t native_int;  // handles, count modes, cycle state
typedef uint16_t io_size;    // bytes asked of one read or write (32768 fits)
typedef int32_t file_pos;    // a position or a seek distance
typedef uint32_t file_size;  // sizes, counts of bytes moved, last_transfer_size
typedef int32_t io_result;   // bytes moved by one read or write, or -1

constexpr uint32_t matcher_skip_slots = 1;    // the matcher keeps no table on the small stack
constexpr io_size script_buffer_size = 512;   // bytes asked of one read of the script
constexpr io_size console_buffer_size = 256;  // console output held back off a terminal
constexpr uint32_t span_blocks = 0;           // searches read every block on its own
constexpr uint32_t span_size = 0;
constexpr bool maps_holes = TRESK_MAPS_HOLES;

// No progress line: the data segment has no room for it and there is no
// clock to time work by. The readings are kept by no one; their byte only
// holds a place.
constexpr bool shows_progress = false;
typedef uint8_t clock_reading;
typedef uint8_t progress_columns;

}  // namespace tresk
