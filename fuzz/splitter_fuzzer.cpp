// The script reader and the statement splitter on any script: every
// statement fits its buffers, each call moves on, and the script ends.
#include <string.h>

#include "fuzz_host.h"
#include "interp/script_reader.h"

namespace {

tresk::Run run;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto owned = tresk::fuzzing::fuzz_host(data, size, false);
  tresk::testing::TestHost& host = *owned;
  tresk::reset_run(run, host);
  if (!tresk::open_script(run, "fuzz.job")) __builtin_trap();
  // Each statement takes at least one character of its line, and each line
  // is taken twice (once more as a Repeat line would be).
  size_t budget = 4 * size + 16;
  bool restarted = false;
  for (;;) {
    if (budget-- == 0) __builtin_trap();  // the splitter does not move on
    const bool at_line_end = run.reader.line[run.reader.cursor] == 0;
    const bool restart = at_line_end && !restarted && run.reader.line[0] != 0;
    if (!tresk::next_statement(run, restart)) break;
    if (at_line_end) restarted = restart;
    if (strlen(run.statement.command_word) > tresk::text_limit ||
        strlen(run.statement.argument) > tresk::text_limit ||
        strlen(run.reader.line) > tresk::text_limit || run.reader.cursor > tresk::text_limit)
      __builtin_trap();
  }
  return 0;
}
