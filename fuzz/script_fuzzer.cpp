// Arbitrary bytes as a whole script, run by the core against files in memory.
#include <stddef.h>
#include <stdint.h>

#include "fuzz_host.h"
#include "interp/run_loop.h"

namespace {

tresk::Run run;  // the records of one run are large; the program keeps them static too

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto owned = tresk::fuzzing::fuzz_host(data, size, true);
  tresk::testing::TestHost& host = *owned;
  tresk::reset_run(run, host);
  host.run = &run;
  const char* argv[] = {"tresk", "fuzz.job"};
  if (tresk::run_script(run, 2, argv) != 0) __builtin_trap();  // the script opened: status 0
  // The end of the run closes every file it opened.
  if (host.open_files() != 0 || run.source.handle != 0 || run.source_b.handle != 0 ||
      run.target.handle != 0)
    __builtin_trap();
  return 0;
}
