#pragma once

#include "record/run.h"

namespace tresk {

// Repeat: in a started cycle whose pass did no work, "Nothing to 'Repeat'"
// and no further pass; otherwise one pass fewer is left (for a count) and an
// active cycle shows the next pass number ("\r%li "). A cycle without a
// count whose last two passes did no work prints "Nothing to 'Repeat'" and
// stops instead. On a new line it starts the cycle (start_repeat).
void repeat_line(Run& run, const char* argument);

// Prints "Repeat %li" with the count (none or 0: unlimited; counts beyond
// the largest signed 32-bit number are limited to it), arms the count modes
// of the three channels and starts the first pass.
void start_repeat(Run& run, const char* argument);

}  // namespace tresk
