#pragma once

#include "record/run.h"

namespace tresk {

constexpr uint32_t largest_pass_count = 2147483647;  // a larger count runs as many passes

// Repeat: in a started cycle whose pass did no work, "Nothing to 'Repeat'"
// and no further pass; otherwise one pass fewer is left (for a count) and an
// active cycle shows the next pass number ("\r%li "). A cycle without a
// count whose last two passes did no work prints "Nothing to 'Repeat'" and
// stops instead. On a new line it starts the cycle (start_repeat).
void repeat_line(Run& run, const char* argument);

// Prints "Repeat %li" with the count (none or 0: unlimited; counts beyond
// largest_pass_count are limited to it), arms the count modes
// of the three channels and starts the first pass.
void start_repeat(Run& run, const char* argument);

// The pass count of a Repeat argument: its number, at most largest_pass_count.
uint32_t pass_count(const char* argument);

}  // namespace tresk
