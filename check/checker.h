// tresk-check: reads a script the way tresk does and reports, without running
// anything, the statements that would not do what they seem to say.
#pragma once

#include <stdint.h>

#include <string_view>

#include "check/findings.h"
#include "check/script_host.h"

namespace tresk::check {

// Tells whether a file of that name exists in the current folder; it must
// not open the file.
using NameExists = bool (*)(const char* name);

// The size of the regular file of that name in the current folder, or -1.
using FileSize = int64_t (*)(const char* name);

// Takes the findings of a script as each of its lines is checked.
struct FindingSink {
  void (*take)(void* context, const Finding& finding);
  void* context;
};

// Checks the script that `source` hands out, a piece at a time, and hands
// its findings to `sink` in order of line and column; it holds no more of
// the script than the line being checked. Without `size_of` no pass count is
// taken from the size of an input. False when reading the script failed.
bool check_stream(ScriptSource source, NameExists exists, FileSize size_of, FindingSink sink);

// The findings of one script's text, in order of line and column.
Findings check_script(std::string_view script, NameExists exists, FileSize size_of = nullptr);

}  // namespace tresk::check
