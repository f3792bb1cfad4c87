#pragma once

#include "record/run.h"

namespace tresk {

// Fill: writes the bytes of the hex pattern once at the output's position,
// in one write, and echoes them ("Fill '0d.0a' => 'out.bin'") unless the
// cycle is active. A completed Fill makes a started counted cycle active.
// Errors: "writing '%s'" (output not open, or a failed or short write).
// Returns 0, or -1 after an error.
int write_fill(Run& run, Channel& output, const char* argument);

}  // namespace tresk
