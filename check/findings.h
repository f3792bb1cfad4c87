// What the checker says about a script: one finding per trap, each at a line
// and column of the file.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace tresk::check {

enum class Severity : uint8_t {
  note,     // informs; never changes the exit status
  warning,  // tresk runs it, but not as it reads
  error,    // tresk refuses it with an error line
};

struct Finding {
  uint32_t line;    // 1 for the first line of the file
  uint32_t column;  // 1 for the first character of the line
  Severity severity;
  std::string text;
};

using Findings = std::vector<Finding>;

// "FILE:LINE:COLUMN: warning: TEXT" and a line break.
std::string format_finding(std::string_view file, const Finding& finding);

// The text between single quotes, as findings show names and arguments.
std::string quoted(std::string_view text);

// 0 when no finding is a warning or an error, 1 when the worst is a warning,
// 2 when there is an error.
int exit_status(const Findings& findings);

}  // namespace tresk::check
