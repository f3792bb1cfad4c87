#include "console/shell.h"

#include "console/print.h"

namespace tresk {

void run_shell(Run& run, const char* command) {
  hand_console_over(run);
  (void)run.host->run_command(command);  // the status tells the script nothing
}

}  // namespace tresk
