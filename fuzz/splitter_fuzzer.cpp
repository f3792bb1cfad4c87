// The script reader and the statement splitter on any script: every
// statement fits its buffers, each call moves on, and the script ends. The
// line cuts add up to no more than the script, and each line handed on is
// the script's text where its cut points.
#include <string.h>

#include "fuzz_host.h"
#include "interp/script_reader.h"

namespace {

tresk::Run run;

struct Cuts {
  const uint8_t* script;
  size_t size;
  size_t read;  // bytes the cuts so far add up to
  size_t text;  // where the last line handed on begins
};

void take_cut(void* context, const tresk::LineCut& cut) {
  Cuts& cuts = *static_cast<Cuts*>(context);
  cuts.read += cut.blanks;
  cuts.text = cuts.read;
  cuts.read += cut.span;
  if (cuts.read > cuts.size || cut.length > cut.span) __builtin_trap();
}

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
  Cuts cuts{data, size, 0, 0};
  tresk::ScriptWatch watch{take_cut, &cuts, {}};
  for (;;) {
    if (budget-- == 0) __builtin_trap();  // the splitter does not move on
    const bool at_line_end = run.reader.line[run.reader.cursor] == 0;
    const bool restart = at_line_end && !restarted && run.reader.line[0] != 0;
    if (!tresk::next_statement(run, restart, &watch)) break;
    if (at_line_end) restarted = restart;
    const size_t length = strlen(run.reader.line);
    if (at_line_end && !restart && memcmp(run.reader.line, data + cuts.text, length) != 0)
      __builtin_trap();
    const tresk::StatementPlaces& at = watch.places;
    if (at.colon > at.word || at.word > at.argument || at.argument > length) __builtin_trap();
    if (strlen(run.statement.command_word) > tresk::text_limit ||
        strlen(run.statement.argument) > tresk::text_limit ||
        strlen(run.reader.line) > tresk::text_limit || run.reader.cursor > tresk::text_limit)
      __builtin_trap();
  }
  return 0;
}
