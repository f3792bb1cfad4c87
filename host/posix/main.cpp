#include <stdlib.h>
#include <unistd.h>

#include <optional>
#include <string>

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

// The host of the run: the POSIX host, or under TRESK_UNDO the journal over
// it. Null when the journal cannot be made (the line is told).
tresk::Host* run_host(tresk::PosixHost& host) {
  const char* journal_name = ::getenv("TRESK_UNDO");
  if (journal_name == nullptr || *journal_name == 0) return &host;
  static std::optional<tresk::JournalHost> journal;
  journal.emplace(host);
  if (journal->start(journal_name)) return &*journal;
  const std::string line =
      "tresk: TRESK_UNDO: '" + std::string(journal_name) + "' " + journal->reason() + "\n";
  host.error_write(line.data(), line.size());
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  tresk::prepare_posix_process();
  static tresk::PosixHost host;
  tresk::Host* used = run_host(host);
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
