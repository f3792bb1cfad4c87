#pragma once

#include "record/run.h"

namespace tresk {

// UpTo, UpToB: copies from the input's position to the output up to the
// next occurrence of the hex pattern, which stays in the input: the read
// position ends on its first byte. An occurrence right at the start position
// does not count; without an occurrence everything to the end is copied.
// An empty pattern is a Copy to the end. Leaves the bytes written in
// last_transfer_size, makes the cycle step and prints the trace line.
// Errors: "reading '%s'" (input not open, or a read failed), "writing '%s'"
// (output not open), "writing %s" (a failed or short write, which ends the
// UpTo at once), "seeking %s". Returns -1 after an error, else at_end.
int copy_up_to(Run& run, Channel& input, Channel& output, const char* argument);

}  // namespace tresk
