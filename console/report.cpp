#include "console/report.h"

#include "console/shell_errors.h"

namespace tresk {

void report_error(Run& run, int condition, const char* format, MessageValue value) {
  if (condition == 0) return;
  run.console.error_printed = true;
  print_text(run, "Tresk => Error ");
  print_message(run, format, value);
  print_char(run, '\n');
  if (!run.settings.strict) return;
  begin_shell_line(run);
  print_text(run, "Error ");
  print_message(run, format, value);
  end_shell_line(run);
}

}  // namespace tresk
