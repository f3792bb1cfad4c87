#pragma once

#include "record/run.h"

namespace tresk {

constexpr file_size skip_block_limit = 8192;  // largest block SkipDup searches for

// SkipDup: checks that source is open and that the last Copy or UpTo left a
// block of 1 to 8192 bytes (last_transfer_size) at the front of the
// TransferBuffer, then searches for it (search_duplicate). Errors:
// "reading '%s'", "copy buffer empty", "last copied block larger than %lu".
// Returns -1 when a check fails, else what search_duplicate returns.
file_pos skip_duplicate(Run& run, Channel& input, const char* argument);

// Looks for the next copy of the block from the read position on, testing at
// most `distance` start positions (0: no limit). Found: the read position
// goes just behind the copy, "skipping %lu" tells how far it moved, and that
// count is returned. Not found: the position is back where the search began,
// nothing is printed, and 0 is returned. Errors: "seeking %s", "reading '%s'".
file_pos search_duplicate(Run& run, Channel& input, file_size distance);

}  // namespace tresk
