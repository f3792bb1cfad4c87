#pragma once

#include "record/run.h"

namespace tresk {

// From, FromB: moves the input's read position to the first occurrence of
// the hex pattern at or after it; to the end of the input when there is
// none. An empty pattern does nothing at all. Leaves the last L bytes of the
// search window at the front of the TransferBuffer; last_transfer_size and
// the cycle stay as they were. Errors: "reading '%s'" (input not open, or a
// read failed), "seeking %s". Returns -1 after the reading error, else 0.
int find_pattern(Run& run, Channel& input, const char* argument);

}  // namespace tresk
