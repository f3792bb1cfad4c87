#include "ops/move.h"

#include "channels/read_back.h"
#include "console/progress.h"

namespace tresk {

namespace {

constexpr file_size host_copy_step = 0x40000000u;    // most bytes asked of one host copy
constexpr file_size watched_copy_step = 0x4000000u;  // the same where a progress line shows
constexpr file_size no_block = ~file_size(0);        // no block went through the buffer

bool wants(const Move& move) {
  return move.to_end || move.moved < move.count;
}

void show_moved(Run& run, const Channel& input, const Move& move) {
  show_progress(run, input, move.moved, move.to_end ? 0 : move.count);
}

// The host's own copy, as far as it goes. A move of one block or less goes
// through the buffer at once, which then holds it without a read back.
// Returns false when the input has ended.
bool move_by_host(Run& run, Channel& input, Channel& output, Move& move) {
  if (!move.keep_buffer && !move.to_end && move.count <= transfer_buffer_size) return true;
  const file_size step = progress_watched(run) ? watched_copy_step : host_copy_step;
  while (wants(move)) {
    const file_size left = move.count - move.moved;
    const file_size ask = move.to_end || left > step ? step : left;
    const file_pos got = run.host->copy_between(input.handle, output.handle, ask);
    if (got == 0) return false;
    if (got < 0) return true;  // refused, nothing moved: the buffer goes on from here
    run.state.last_transfer_size += static_cast<file_size>(got);
    move.moved += static_cast<file_size>(got);
    show_moved(run, input, move);
  }
  return true;
}

// The buffer's blocks from where the host's copy stopped. `block` is set to
// where the last block that arrived began, in bytes of the move.
Failure move_by_buffer(Run& run, Channel& input, Channel& output, Move& move, file_size& block) {
  uint8_t* buffer = run.transfer.bytes;
  const io_size block_size = move.block != 0 ? move.block : transfer_buffer_size;
  while (wants(move)) {
    const io_size into_block = static_cast<io_size>(move.moved % block_size);
    io_size chunk = static_cast<io_size>(block_size - into_block);
    if (!move.to_end && move.count - move.moved < chunk)
      chunk = static_cast<io_size>(move.count - move.moved);
    const file_size before_tail = move.count - move.tail;
    if (move.moved < before_tail && before_tail - move.moved < chunk)
      chunk = static_cast<io_size>(before_tail - move.moved);
    const io_result n = read_fully(run, input, buffer, chunk);
    if (n < 0) return Failure::reading;
    if (n == 0) break;  // the input has ended; no failure, also before the count is reached
    block = move.moved;
    move.moved += static_cast<file_size>(n);
    if (!write_counted(run, output, buffer, static_cast<io_size>(n))) return Failure::writing;
    show_moved(run, input, move);
  }
  return Failure::none;
}

}  // namespace

Failure move_bytes(Run& run, Channel& input, Channel& output, Move& move) {
  move.moved = 0;
  begin_progress(run);
  file_size block = no_block;
  Failure failure = Failure::none;
  // A block that waits is read before the output may change its file.
  read_back_before_writing(run, move.last_block_may_wait);
  const bool more = move_by_host(run, input, output, move);
  input_moved_on(run, input, move.moved);
  if (more) {
    if (wants(move)) read_back_block(run);  // before the buffer's own blocks
    failure = move_by_buffer(run, input, output, move, block);
  }
  move.buffer_used = block != no_block;
  // The buffer lacks the last block (from the move's last block boundary to
  // its end) when the host moved its bytes. After a failed read nothing more
  // is read from the input.
  const bool last_block_unread =
      move.moved != 0 && (block == no_block || block % transfer_buffer_size != 0);
  if (failure != Failure::reading && !move.keep_buffer && last_block_unread) {
    const io_size tail = static_cast<io_size>((move.moved - 1) % transfer_buffer_size + 1);
    leave_last_block(run, input, tail, move.last_block_may_wait && failure == Failure::none);
  }
  end_progress(run);
  return failure;
}

bool may_move_ahead(Run& run, const Channel& input, const Channel& output) {
  Host& host = *run.host;
  return host.copy_between(input.handle, output.handle, 0) == 0 &&
         !host.same_file(input.handle, output.handle);
}

}  // namespace tresk
