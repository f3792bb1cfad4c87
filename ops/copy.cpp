#include "ops/copy.h"

#include "formats/number.h"
#include "ops/move.h"

namespace tresk {

int copy_block(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  if (!input_open(run, input) || !output_open(run, output)) return -1;
  const bool to_end = argument[0] == 0;  // an empty argument is no size of 0
  Move move{};
  move.count = parse_number(argument);
  move.to_end = to_end;
  move.last_block_may_wait = true;
  bool limited = false;
  if (to_end && !own_file_limit(run, input, output, limited, move.count)) return -1;
  if (limited) move.to_end = false;
  const Failure failure = move_bytes(run, input, output, move);
  if (report_failure(run, failure, input, output, to_end ? "writing %s" : "writing '%s'"))
    return -1;
  const int at_end = finish_transfer_cycle(run, input);
  print_transfer_trace(run, "Copy", input, output);
  return at_end;
}

}  // namespace tresk
