#include "console/print.h"
#include "host/journal_host.h"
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
  tresk::Host* used = tresk::journaled_host(host);
  if (used == nullptr) {
    host.exit_process(1);
    return 1;
  }
  tresk::reset_run(run, *used);
  tresk::end_by_console_events(end_console);
  int status = tresk::run_script(run, argc, argv);
  used->exit_process(status);
  return status;
}
