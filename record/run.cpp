#include "record/run.h"

namespace tresk {

namespace {

void reset_channel(Channel& channel) {
  channel.name[0] = 0;
  channel.handle = 0;
  channel.count_mode = CountMode::off;
}

}  // namespace

void reset_run(Run& run, Host& host) {
  run.host = &host;
  reset_channel(run.source);
  reset_channel(run.source_b);
  reset_channel(run.target);
  run.state.cycle_state = CycleState::idle;
  run.state.repeat_count = 0;
  run.state.pass_number = 0;
  run.state.idle_passes = 0;
  run.state.last_transfer_size = 0;
  run.console.column = 0;
  run.console.covered = 0;
  run.console.pass_pending = false;
  run.console.error_printed = false;
  run.console.cycle_over = false;
  run.console.to_errors = false;
  run.console.progress_width = 0;
  if (shows_progress) {  // only builds that show progress read them
    run.console.work_began = 0;
    run.console.progress_drawn = 0;
  }
  run.reader.line[0] = 0;
  run.reader.cursor = 0;
  run.reader.statement_at = 0;
  run.reader.script_name = "";
  run.reader.line_number = 0;
  run.reader.line_ends = 0;
  run.reader.after_cr = false;
  run.reader.handle = 0;
  run.reader.used = run.reader.filled = 0;
  run.statement.command_word[0] = 0;
  run.statement.argument[0] = 0;
  run.refill.size = 0;
  run.refill.target_other_file = false;
  run.settings.pauses_skipped = false;
  run.settings.strict = false;
  memset(&run.markers, 0, sizeof run.markers);
#if TRESK_KEEPS_SUMS
  run.sums.handle = 0;
#endif
}

}  // namespace tresk
