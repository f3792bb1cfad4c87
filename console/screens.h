#pragma once

#include "record/run.h"

namespace tresk {

// The command summary: 41 lines, a five-second pause after line 24 and
// another after the last line.
void show_help(Run& run);

// The usage screen, then a five-second pause.
void show_usage(Run& run);

// The usage screen alone.
void print_usage(Run& run);

// Waits until the wall clock has advanced by `seconds` whole seconds; all
// console output is out before the wait begins.
void wait_seconds(Run& run, uint32_t seconds);

}  // namespace tresk
