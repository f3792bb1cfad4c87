#include "host/posix/posix_host.h"
#include "interp/run_loop.h"

namespace {

tresk::Run run;  // the run's records, in static storage

}  // namespace

int main(int argc, char** argv) {
  tresk::prepare_posix_process();
  static tresk::PosixHost host;
  tresk::reset_run(run, host);
  int status = tresk::run_script(run, argc, argv);
  host.exit_process(status);
  return status;
}
