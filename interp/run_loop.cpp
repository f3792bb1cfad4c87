#include "interp/run_loop.h"

#include "channels/open.h"
#include "channels/read_back.h"
#include "channels/sums.h"
#include "console/print.h"
#include "console/screens.h"
#include "console/settings.h"
#include "console/shell_errors.h"
#include "formats/chars.h"
#include "interp/commands.h"
#include "interp/script_reader.h"

namespace tresk {

namespace {

constexpr const char* default_script = "tresk.job";

bool is_switch(Run& run, const char* argument) {
  return (argument[0] == '?' || argument[0] == '/') && !run.host->argument_names_script(argument);
}

bool same_text(const char* a, const char* b) {
  while (*a != 0 && *a == *b) ++a, ++b;
  return *a == *b;
}

// "--help" and "--version", when no script of that name could be opened:
// the usage screen or the version line, each without a pause. False for any
// other argument.
bool named_switch(Run& run, const char* argument) {
  if (same_text(argument, "--help")) {
    print_usage(run);
  } else if (same_text(argument, "--version")) {
    print_text(run, "tresk " TRESK_VERSION "\n");
  } else {
    return false;
  }
  run.host->console_flush();
  return true;
}

// Nothing read is lost when an input's close fails, so that goes unsaid;
// written data may be lost when the output's close fails: that is said.
void close_channels(Run& run) {
  Host& host = *run.host;
  if (run.source.handle != 0) (void)host.close_file(run.source.handle);
  if (run.source_b.handle != 0) (void)host.close_file(run.source_b.handle);
  run.source.handle = run.source_b.handle = 0;
  flush_target(run);
  release_channel(run, run.target);
}

}  // namespace

bool run_next_statement(Run& run) {
  RunState& state = run.state;
  const bool cycling = state.cycle_state != CycleState::idle;
  const bool more = next_statement(run, state.repeat_count != 0);
  if (cycling && (!more || state.cycle_state == CycleState::idle)) print_cycle_end(run);
  if (!more) return false;
  if (state.cycle_state == CycleState::idle) {
    run.target.count_mode = run.source_b.count_mode = run.source.count_mode = CountMode::off;
    drop_pass_number(run);  // the line of the last pass of a cycle stays as it was
  } else if (state.cycle_state == CycleState::stopping) {
    state.repeat_count = 0;  // the rest of the line is skipped, and it is not taken again
    return true;
  }
  if (run.settings.strict) forget_failure(run);
  dispatch_statement(run, run.statement);
  return true;
}

void end_statements(Run& run) {
  drop_pass_number(run);
  read_back_block(run);  // the buffer is left as if every block had passed through it
  close_channels(run);
}

int run_script(Run& run, int argc, const char* const* argv) {
  read_settings(run);
  const char* script = argc > 1 ? argv[1] : default_script;
  if (argc > 1 && is_switch(run, script)) {
    if (to_lower(static_cast<unsigned char>(script[1])) == 'c') {
      show_help(run);
    } else {
      show_usage(run);
    }
    return 0;
  }
  if (!open_script(run, script)) {
    if (argc > 1 && named_switch(run, script)) return 0;
    print_text(run, "Tresk => '");
    print_text(run, script);
    print_text(run, "' not found\n");
    if (run.settings.strict) {
      begin_shell_line(run);
      print_text(run, "'");
      print_text(run, script);
      print_text(run, "' not found");
      end_shell_line(run);
    }
    show_usage(run);
    return 1;
  }
  print_text(run, "Tresk: reading '");
  print_text(run, script);
  print_text(run, "'\n");
  if (!begin_sums(run)) return 1;

  run.target.count_mode = run.source_b.count_mode = run.source.count_mode = CountMode::off;
  run.state.cycle_state = CycleState::idle;
  while (run_next_statement(run)) {
  }
  end_statements(run);
  end_sums(run);
  print_text(run, "\n<OK>\n");
  wait_seconds(run, 3);
  const bool failed = run.console.error_printed || run.markers.missing;
  return failed && strict_status(run) ? 2 : 0;
}

}  // namespace tresk
