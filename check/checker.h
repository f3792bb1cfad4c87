// tresk-check: reads a script the way tresk does and reports, without running
// anything, the statements that would not do what they seem to say.
#pragma once

#include <string_view>

#include "check/findings.h"

namespace tresk::check {

// Tells whether a file of that name exists in the current folder; it must
// not open the file.
using NameExists = bool (*)(const char* name);

// The findings of one script's text, in order of line and column.
Findings check_script(std::string_view script, NameExists exists);

}  // namespace tresk::check
