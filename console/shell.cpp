#include "console/shell.h"

namespace tresk {

void run_shell(Run& run, const char* command) {
  (void)run.host->run_command(command);  // the status tells the script nothing
}

}  // namespace tresk
