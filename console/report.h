#pragma once

#include "console/print.h"

namespace tresk {

// The one place that prints error lines: when `condition` is not 0, prints
// "Tresk => Error ", the format filled in with the value, and a line break.
void report_error(Run& run, int condition, const char* format, MessageValue value);

}  // namespace tresk
