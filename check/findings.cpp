/*
 * Turns findings into printable lines and a script's findings into one exit status.
 */
#include "check/findings.h"

namespace tresk::check {

std::string format_finding(std::string_view file, const Finding& finding) {
  // Indexed by Severity, so the labels must keep the order of its enumerators.
  static const char* const labels[] = {"note", "warning", "error"};
  std::string line(file);
  line += ':' + std::to_string(finding.line) + ':' + std::to_string(finding.column) + ": ";
  line += labels[static_cast<int>(finding.severity)];
  line += ": " + finding.text + '\n';
  return line;
}

std::string quoted(std::string_view text) {
  std::string result(1, '\'');
  result.append(text);
  result += '\'';
  return result;
}

int exit_status(const Findings& findings) {
  int status = 0;
  for (const Finding& finding : findings) {
    // Nothing outranks an error, so it ends the search; after a warning an error may still follow.
    if (finding.severity == Severity::error) return 2;
    if (finding.severity == Severity::warning) status = 1;
  }
  return status;
}

}  // namespace tresk::check
