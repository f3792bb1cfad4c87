#include <cstdlib>

#include "console/print.h"
#include "host/win32/wide_names.h"
#include "host/win32/win32_host.h"
#include "interp/run_loop.h"

namespace {

tresk::Run run;  // the run's records, in static storage

// Ctrl-C or a closed window ends the run: what it printed so far goes out,
// so that a log shows what was done.
void end_console() {
  tresk::end_console(run);
}

}  // namespace

int main(int argc, char** argv) {
  tresk::prepare_win32_process();
  // The arguments as the system holds them, in UTF-16, made UTF-8: a script
  // name reaches the run whatever the code page.
  tresk::utf8_arguments(argc, argv);
  static tresk::Win32Host host;
  // This build keeps no undo journal: a run asked for one does not start.
  const char* journal = std::getenv("TRESK_UNDO");
  if (journal != nullptr && *journal != 0) {
    static const char line[] = "tresk: TRESK_UNDO: Windows keeps no undo journal\n";
    host.error_write(line, sizeof line - 1);
    host.exit_process(1);
    return 1;
  }
  tresk::reset_run(run, host);
  tresk::end_by_console_events(end_console);
  int status = tresk::run_script(run, argc, argv);
  host.exit_process(status);
  return status;
}
