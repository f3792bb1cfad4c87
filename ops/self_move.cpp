#include "ops/self_move.h"

#include "console/progress.h"
#include "console/report.h"

namespace tresk {

namespace {

// Below this shift the host's copy would take chunks so short that its calls
// cost more than the buffer's reads and writes.
constexpr file_size least_host_shift = 65536;
constexpr file_size host_copy_step = 0x40000000u;  // most bytes asked of one host copy

// The stretch of the buffer that a move may use.
struct WorkArea {
  uint8_t* bytes;
  io_size size;
};

WorkArea work_area(Run& run, const SelfMove& move) {
  const uint32_t behind = transfer_buffer_size - move.keep_to;
  if (move.keep_from >= behind) return {run.transfer.bytes, static_cast<io_size>(move.keep_from)};
  return {run.transfer.bytes + move.keep_to, static_cast<io_size>(behind)};
}

bool seek_to(Run& run, const Channel& channel, file_pos at) {
  return run.host->seek_file(channel.handle, at, SeekFrom::start) == at;
}

struct Progress {
  file_size done;
  file_size count;
};

void show_moved(Run& run, const Channel& input, Progress& progress, file_size bytes) {
  progress.done += bytes;
  show_progress(run, input, progress.done, progress.count);
}

// The bytes [from, from + count) to `to` on, back to front through the
// buffer. Each chunk is read whole before it is written, so it may reach
// over the bytes it is written to.
Failure back_by_buffer(Run& run, Channel& input, Channel& output, const WorkArea& area,
                       const SelfMove& part, Progress& progress) {
  file_size left = part.count;
  while (left != 0) {
    const io_size chunk = left < area.size ? static_cast<io_size>(left) : area.size;
    left -= chunk;
    const file_pos start = part.from + static_cast<file_pos>(left);
    if (!seek_to(run, input, start)) return Failure::reading;
    // Fewer bytes than the file held when the move began: it was cut meanwhile.
    if (read_fully(run, input, area.bytes, chunk) != static_cast<io_result>(chunk))
      return Failure::reading;
    if (!seek_to(run, output, part.to + static_cast<file_pos>(left))) return Failure::writing;
    if (!write_counted(run, output, area.bytes, chunk)) return Failure::writing;
    show_moved(run, input, progress, chunk);
  }
  return Failure::none;
}

// The host's copy, chunk by chunk from the back, as far as the host goes;
// `left` is set to the bytes still to move at the front.
Failure back_by_host(Run& run, Channel& input, Channel& output, const WorkArea& area,
                     const SelfMove& move, Progress& progress, file_size& left) {
  const file_size shift = static_cast<file_size>(move.to - move.from);
  left = move.count;
  if (shift < least_host_shift || run.host->copy_between(input.handle, output.handle, 0) != 0)
    return Failure::none;
  const file_size most = shift < host_copy_step ? shift : host_copy_step;
  while (left != 0) {
    const file_size chunk = left < most ? left : most;
    const file_pos start = move.from + static_cast<file_pos>(left - chunk);
    if (!seek_to(run, input, start)) return Failure::reading;
    if (!seek_to(run, output, start + static_cast<file_pos>(shift))) return Failure::writing;
    const file_pos got = run.host->copy_between(input.handle, output.handle, chunk);
    if (got <= 0) return Failure::none;  // refused: the buffer moves the rest
    run.state.last_transfer_size += static_cast<file_size>(got);
    show_moved(run, input, progress, static_cast<file_size>(got));
    left -= chunk;
    if (static_cast<file_size>(got) < chunk) {
      // The chunk's back part is still as it was: the chunk is no longer
      // than the shift, so nothing was written over it.
      const file_size rest = chunk - static_cast<file_size>(got);
      const SelfMove back{start + got, start + got + static_cast<file_pos>(shift), rest, 0, 0};
      // The host stopped short: the buffer moves the rest.
      return back_by_buffer(run, input, output, area, back, progress);
    }
  }
  return Failure::none;
}

// The stretch of the buffer a move may write in one call. A write that comes
// back short stops in the middle of its chunk; where the chunk is longer
// than the shift, its front part then lies over bytes of its own that were
// not written yet, and those are lost. Where the file has room for the
// whole move, no write comes back short for want of space, and chunks take
// the whole stretch; elsewhere they are kept within the shift.
WorkArea chunk_area(Run& run, const SelfMove& move, bool has_room) {
  WorkArea area = work_area(run, move);
  const file_size shift = static_cast<file_size>(move.to - move.from);
  if (!has_room && shift < area.size) area.size = static_cast<io_size>(shift);
  return area;
}

}  // namespace

bool must_move_back(Run& run, file_pos from, const Channel& output, file_size count, SelfMove& move,
                    bool& failed) {
  const file_pos to = run.host->seek_file(output.handle, 0, SeekFrom::current);
  failed = to < 0;
  if (failed) {
    report_error(run, 1, "seeking %s", output.name);
    return false;
  }
  if (to <= from || static_cast<file_size>(to - from) >= count) return false;
  move = {from, to, count, 0, 0};
  return true;
}

Failure move_back_to_front(Run& run, Channel& input, Channel& output, const SelfMove& move) {
  // Room for the bytes' new place first: where it cannot be had, nothing moves.
  const int room = run.host->reserve_file(output.handle, move.to, move.count);
  if (room < 0) return Failure::writing;
  begin_progress(run);
  const WorkArea area = chunk_area(run, move, room > 0);
  Progress progress{0, move.count};
  file_size left = 0;
  Failure failure = back_by_host(run, input, output, area, move, progress, left);
  if (failure == Failure::none && left != 0) {
    const SelfMove front{move.from, move.to, left, 0, 0};
    failure = back_by_buffer(run, input, output, area, front, progress);
  }
  end_progress(run);
  if (failure != Failure::none) return failure;
  const file_pos end = static_cast<file_pos>(move.count);
  if (!seek_to(run, input, move.from + end)) return Failure::reading;
  if (!seek_to(run, output, move.to + end)) return Failure::writing;
  return Failure::none;
}

bool read_moved_bytes(Run& run, Channel& input, file_pos at, uint8_t* into, io_size count) {
  Host& host = *run.host;
  const file_pos here = host.seek_file(input.handle, 0, SeekFrom::current);
  if (here < 0 || !seek_to(run, input, at)) return false;
  const io_result got = read_fully(run, input, into, count);
  return seek_to(run, input, here) && got == static_cast<io_result>(count);
}

}  // namespace tresk
