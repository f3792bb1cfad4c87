#include "console/print.h"
#include "host/journal_host.h"
#include "host/posix/posix_host.h"
#include "interp/run_loop.h"

namespace {

tresk::Run run;  // the run's records, in static storage

// A signal ends the run: what it printed so far goes out, so that a log
// shows what was done.
void end_console() {
  tresk::end_console(run);
}

}  // namespace

int main(int argc, char** argv) {
  tresk::prepare_posix_process();
  static tresk::PosixHost host;
  tresk::Host* used = tresk::journaled_host(host);
  if (used == nullptr) {
    host.exit_process(1);
    return 1;
  }
  tresk::reset_run(run, *used);
  tresk::end_by_signals(end_console);
  int status = tresk::run_script(run, argc, argv);
  used->exit_process(status);
  return status;
}
