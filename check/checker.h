// tresk-check: reads a script the way tresk does and reports, without running
// anything, the statements that would not do what they seem to say.
#pragma once

#include <stdint.h>

#include <string_view>

#include "check/findings.h"

namespace tresk::check {

// Tells whether a file of that name exists in the current folder; it must
// not open the file.
using NameExists = bool (*)(const char* name);

// The size of the regular file of that name in the current folder, or -1.
using FileSize = int64_t (*)(const char* name);

// The findings of one script's text, in order of line and column. Without
// `size_of` no pass count is taken from the size of an input.
Findings check_script(std::string_view script, NameExists exists, FileSize size_of = nullptr);

}  // namespace tresk::check
