#include "ops/move.h"

#include "channels/read_back.h"
#include "console/progress.h"

namespace tresk {

namespace {

constexpr file_size host_copy_step = 0x40000000u;    // most bytes asked of one host copy
constexpr file_size watched_copy_step = 0x4000000u;  // the same where a progress line shows
constexpr file_size no_block = ~file_size(0);        // no block went through the buffer
constexpr file_size no_end = ~file_size(0);          // a move to the end of the input

bool wants(const Move& move) {
  return move.moved < move.reach;
}

file_size left(const Move& move) {
  return move.reach - move.moved;
}

void show_moved(Run& run, const Channel& input, const Move& move) {
  show_progress(run, input, move.moved, move.to_end ? 0 : move.count);
}

// Where the last block through the buffer lies, in bytes of the move.
struct LastBlock {
  file_size begin = no_block;
  file_size end = 0;
};

// The host's own copy, as far as it goes. A move of one block or less goes
// through the buffer at once, which then holds it without a read back.
// Returns false when the input has ended.
bool move_by_host(Run& run, Channel& input, Channel& output, Move& move) {
  if (!move.keep_buffer && !move.to_end && move.count <= transfer_buffer_size) return true;
  const file_size step = progress_watched(run) ? watched_copy_step : host_copy_step;
  while (wants(move)) {
    const file_size ask = left(move) > step ? step : left(move);
    const file_pos got = run.host->copy_between(input.handle, output.handle, ask);
    if (got == 0) return false;
    if (got < 0) return true;  // refused, nothing moved: the buffer goes on from here
    run.state.last_transfer_size += static_cast<file_size>(got);
    move.moved += static_cast<file_size>(got);
    show_moved(run, input, move);
  }
  return true;
}

// The buffer's blocks from where the host's copy stopped. `ended` is set
// when the input has ended.
Failure move_by_buffer(Run& run, Channel& input, Channel& output, Move& move, LastBlock& block,
                       bool& ended) {
  uint8_t* buffer = run.transfer.bytes;
  const io_size block_size = move.block != 0 ? move.block : transfer_buffer_size;
  while (wants(move)) {
    const io_size into_block = static_cast<io_size>(move.moved % block_size);
    io_size chunk = static_cast<io_size>(block_size - into_block);
    if (left(move) < chunk) chunk = static_cast<io_size>(left(move));
    const file_size before_tail = move.count - move.tail;
    if (move.moved < before_tail && before_tail - move.moved < chunk)
      chunk = static_cast<io_size>(before_tail - move.moved);
    const io_result n = read_fully(run, input, buffer, chunk);
    if (n < 0) return Failure::reading;
    if (n == 0) {  // the input has ended; no failure, also before the count is reached
      ended = true;
      break;
    }
    block.begin = move.moved;
    move.moved += static_cast<file_size>(n);
    block.end = move.moved;
    if (!write_counted(run, output, buffer, static_cast<io_size>(n))) return Failure::writing;
    show_moved(run, input, move);
    // Fewer bytes than asked: a read found nothing, and the input ends
    // there, also a terminal's, whose next read would wait for more.
    if (static_cast<io_size>(n) < chunk) {
      ended = true;
      break;
    }
  }
  return Failure::none;
}

// The bytes up to the reach, as data: the host's copy, then the buffer.
Failure move_data(Run& run, Channel& input, Channel& output, Move& move, LastBlock& block,
                  bool& ended) {
  const file_size before = move.moved;
  ended = !move_by_host(run, input, output, move);
  input_moved_on(run, input, move.moved - before);
  if (ended || !wants(move)) return Failure::none;
  read_back_block(run);  // before the buffer's own blocks
  return move_by_buffer(run, input, output, move, block, ended);
}

// What a move knows of the input's holes.
struct Holes {
  int8_t output_keeps;  // the output can take holes: 1, 0, or -1 while not asked
  file_size uncovered;  // bytes of holes passed over that the output's length does not cover
};

// Holes go to the output only where it is a regular file of its own.
bool output_keeps_holes(Run& run, const Channel& input, const Channel& output) {
  file_size data = 0, hole = 0;
  return run.host->map_file(output.handle, data, hole) &&
         !run.host->same_file(input.handle, output.handle);
}

// The step of the move at the start of a hole of `hole_bytes` bytes
// (`runs_to_end` when no data follows it): the bytes of it that the output
// holds, or all of it where the output cannot take holes, are moved as
// data, up to the reach it sets; a hole at or behind the output's end is
// passed over, but for its last byte where the move ends in it. Returns
// false when a seek failed, with `failure` set.
bool pass_hole(Run& run, Channel& input, Channel& output, Move& move, Holes& holes,
               file_size hole_bytes, bool runs_to_end, Failure& failure) {
  Host& host = *run.host;
  const file_size end = move.to_end ? no_end : move.count;
  const file_size span = hole_bytes < end - move.moved ? hole_bytes : end - move.moved;
  if (holes.output_keeps < 0) holes.output_keeps = output_keeps_holes(run, input, output) ? 1 : 0;
  file_size held = span;  // bytes of the output in the hole's range
  if (holes.output_keeps == 1 && !bytes_to_end(host, output.handle, held)) held = span;
  if (held != 0) {
    move.reach = move.moved + (held < span ? held : span);
    return true;
  }
  const bool move_ends = span == end - move.moved || runs_to_end;
  const file_size passed = move_ends ? span - 1 : span;
  const file_pos distance = static_cast<file_pos>(passed);
  if (host.seek_file(input.handle, distance, SeekFrom::current) < 0) {
    failure = Failure::reading;
    return false;
  }
  input_moved_on(run, input, passed);
  if (host.seek_file(output.handle, distance, SeekFrom::current) < 0) {
    failure = Failure::writing;
    return false;
  }
  move.moved += passed;
  holes.uncovered += passed;
  show_moved(run, input, move);
  move.reach = move_ends ? move.moved + 1 : move.moved;
  return true;
}

// Sets the reach of the move's next step from the input's map: the data
// from the input's position on, or the hole there. Without a map the step
// goes to the move's end.
bool plan_step(Run& run, Channel& input, Channel& output, Move& move, Holes& holes,
               Failure& failure) {
  const file_size end = move.to_end ? no_end : move.count;
  file_size data = 0, hole = no_end;
  if (!maps_holes || !run.host->map_file(input.handle, data, hole)) data = 0, hole = no_end;
  if (data != 0 && holes.output_keeps != 0)
    return pass_hole(run, input, output, move, holes, data, data == hole, failure);
  move.reach = data != 0 || hole == 0 || hole >= end - move.moved ? end : move.moved + hole;
  return true;
}

}  // namespace

Failure move_bytes(Run& run, Channel& input, Channel& output, Move& move) {
  move.moved = 0;
  begin_progress(run);
  LastBlock block;
  Failure failure = Failure::none;
  // A block that waits is read before the output may change its file.
  read_back_before_writing(run, move.last_block_may_wait);
  const file_size end = move.to_end ? no_end : move.count;
  Holes holes{-1, 0};
  bool ended = false;
  while (!ended && failure == Failure::none && move.moved < end) {
    if (!plan_step(run, input, output, move, holes, failure)) break;
    const file_size written = run.state.last_transfer_size;
    failure = move_data(run, input, output, move, block, ended);
    // The output's length now covers the holes passed over before the bytes written.
    if (run.state.last_transfer_size != written) {
      run.state.last_transfer_size += holes.uncovered;
      holes.uncovered = 0;
    }
  }
  move.buffer_used = block.begin != no_block;
  // The buffer lacks the last block (from the move's last block boundary to
  // its end) when the host moved its bytes or a hole held them. After a
  // failed read nothing more is read from the input.
  const bool last_block_unread =
      move.moved != 0 && (block.begin == no_block || block.begin % transfer_buffer_size != 0 ||
                          block.end != move.moved);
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
