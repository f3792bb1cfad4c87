#include "ops/copy.h"

#include "channels/read_back.h"
#include "formats/number.h"
#include "ops/move.h"
#include "ops/self_move.h"

namespace tresk {

namespace {

// The move of a Copy whose output stands ahead of its input on their one
// file. The buffer is left as the block loop leaves it: the last block
// (from the move's last block boundary on) at its front, taken from where
// the move put it, since where it stood may be written over.
Failure copy_back_to_front(Run& run, Channel& input, Channel& output, const SelfMove& move) {
  read_back_block(run);  // a block that waits is read before its file changes
  const Failure failure = move_back_to_front(run, input, output, move);
  if (failure != Failure::none) return failure;
  const io_size tail = static_cast<io_size>((move.count - 1) % transfer_buffer_size + 1);
  const file_pos at = move.to + static_cast<file_pos>(move.count - tail);
  return read_moved_bytes(run, input, at, run.transfer.bytes, tail) ? Failure::none
                                                                    : Failure::reading;
}

}  // namespace

int copy_block(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  if (!input_open(run, input) || !output_open(run, output)) return -1;
  const bool to_end = argument[0] == 0;  // an empty argument is no size of 0
  Move move{};
  move.count = size_of_number(parse_number(argument));
  move.to_end = to_end;
  move.last_block_may_wait = true;
  // On one file the bytes to copy end where the file ended when the Copy
  // began: the bytes it writes itself are not copied again.
  bool limited = false;
  file_size limit = 0;
  file_pos from = 0;
  if (!own_file_limit(run, input, output, limited, limit, from)) return -1;
  if (limited && (to_end || limit < move.count)) move.count = limit;
  if (limited) move.to_end = false;
  SelfMove back{};
  bool failed = false;
  const bool must_go_back = limited && must_move_back(run, from, output, move.count, back, failed);
  if (failed) return -1;
  const Failure failure = must_go_back ? copy_back_to_front(run, input, output, back)
                                       : move_bytes(run, input, output, move);
  if (report_failure(run, failure, input, output, to_end ? "writing %s" : "writing '%s'"))
    return -1;
  const int at_end = finish_transfer_cycle(run, input);
  print_transfer_trace(run, "Copy", input, output);
  return at_end;
}

}  // namespace tresk
