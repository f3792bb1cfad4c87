#include "ops/fill.h"

#include "console/print.h"
#include "console/report.h"
#include "ops/transfer.h"

namespace tresk {

int write_fill(Run& run, Channel& output, const char* argument) {
  if (!output_open(run, output)) return -1;
  const int32_t count = parse_hex_pattern(run.fill_pattern, argument);
  const uint8_t* bytes = run.fill_pattern.bytes;
  if (count > 0 &&
      run.host->write_file(output.handle, bytes, static_cast<io_size>(count)) != count) {
    report_error(run, 1, "writing '%s'", output.name);
    return -1;
  }
  RunState& state = run.state;
  if (state.cycle_state != CycleState::active) {
    print_text(run, "Fill '");
    for (int32_t i = 0; i < count; ++i) {
      print_hex_byte(run, bytes[i]);
      if (i + 1 < count) print_char(run, '.');
    }
    print_text(run, "' => '");
    print_text(run, output.name);
    print_text(run, "'\n");
  }
  // A Fill is no work that keeps a cycle going: a cycle without a count that
  // only fills would never end, and a counted one runs its count anyway.
  if (state.cycle_state == CycleState::started && state.repeat_count != -1)
    state.cycle_state = CycleState::active;
  return 0;
}

}  // namespace tresk
