#pragma once

#include "console/print.h"

namespace tresk {

// The one place that prints error lines: when `condition` is not 0, prints
// "Tresk => Error ", the format filled in with the value, and a line break.
// A strict run tells the line to the shell as well (console/shell_errors.h).
void report_error(Run& run, int condition, const char* format, MessageValue value);

}  // namespace tresk
