#include "interp/repeat.h"

#include "console/print.h"
#include "formats/number.h"

namespace tresk {

void repeat_line(Run& run, const char* argument) {
  RunState& state = run.state;
  if (state.repeat_count != 0 && state.cycle_state == CycleState::started) {
    state.repeat_count = 0;
    print_text(run, "Nothing to 'Repeat'\n");
    return;
  }
  if (state.repeat_count != 0 && state.repeat_count != -1) {
    --state.repeat_count;
  } else if (state.cycle_state == CycleState::idle) {
    start_repeat(run, argument);
    return;
  }
  if (state.cycle_state == CycleState::active) {
    if (state.repeat_count == -1 && ++state.idle_passes > 2) {
      // Two whole passes in a row did no work: every operation of theirs
      // failed, and a fault that lasts would keep a cycle without a count
      // going for ever. A counted cycle runs its count.
      state.repeat_count = 0;
      state.cycle_state = CycleState::stopping;
      print_text(run, "Nothing to 'Repeat'\n");
      return;
    }
    // An endless cycle outlives the counter: from its largest value on,
    // every pass shows that number.
    if (state.pass_number < static_cast<int32_t>(largest_pass_count)) ++state.pass_number;
    print_pass_number(run);
  }
}

uint32_t pass_count(const char* argument) {
  const uint64_t number = parse_number(argument);
  return number > largest_pass_count ? largest_pass_count : static_cast<uint32_t>(number);
}

void start_repeat(Run& run, const char* argument) {
  const uint32_t count = pass_count(argument);
  print_text(run, "Repeat ");
  print_signed(run, static_cast<int32_t>(count));
  print_char(run, '\n');
  RunState& state = run.state;
  state.repeat_count = static_cast<int32_t>(count) - 1;  // 0 becomes -1: no limit
  run.target.count_mode = CountMode::armed;
  run.source_b.count_mode = CountMode::armed;
  run.source.count_mode = CountMode::armed;
  state.cycle_state = CycleState::started;
  state.pass_number = 1;
  state.idle_passes = 0;
}

}  // namespace tresk
