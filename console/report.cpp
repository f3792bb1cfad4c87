#include "console/report.h"

namespace tresk {

void report_error(Run& run, int condition, const char* format, MessageValue value) {
  if (condition == 0) return;
  run.console.error_printed = true;
  print_text(run, "Tresk => Error ");
  print_message(run, format, value);
  print_char(run, '\n');
}

}  // namespace tresk
