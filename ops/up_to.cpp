#include "ops/up_to.h"

#include "channels/position.h"
#include "console/shell_errors.h"
#include "ops/copy.h"
#include "ops/move.h"
#include "ops/search.h"
#include "ops/self_move.h"
#include "target.h"

namespace tresk {

namespace {

// What the search of one UpTo did.
struct Scan {
  SearchEnd end;
  file_size bytes_read;  // bytes its reads took from the input, the first L included
  file_size input_at;    // bytes the input stands behind the start position
  PassedOver passed;     // where the bytes passed over went
  uint32_t window_kept;  // window offset where the bytes passed over end: the occurrence
  uint32_t window_end;   // window offset where its bytes end
};

// The blocks behind the first L bytes; position 0 (the start) does not count.
// `end_count` counts from the start position.
Search blocks_of(Run& run, uint32_t overlap, EndRule rule, file_size end_count, Scan& scan) {
  Search search{};
  search.window = run.transfer.bytes;
  search.window_size = transfer_buffer_size;
  search.pattern = run.upto_pattern.bytes;
  search.length = overlap;
  search.skip = 1;
  search.end_rule = rule;
  if (rule != EndRule::unlimited) search.end_count = end_count - overlap;
  search.passed = &scan.passed;
  return search;
}

// The one search of UpTo: the first L bytes, then the blocks. The bytes
// before the occurrence, or all of them to the end, are passed over; so are
// the bytes left when they are fewer than the pattern is long.
void search_up_to(Run& run, Channel& input, uint32_t overlap, EndRule rule, file_size end_count,
                  Scan& scan) {
  uint8_t* window = run.transfer.bytes;
  io_size first = static_cast<io_size>(overlap);
  if (rule == EndRule::file_end && end_count < overlap) first = static_cast<io_size>(end_count);
  const io_result primed = read_fully(run, input, window, first);
  scan.bytes_read = primed < 0 ? 0 : static_cast<file_size>(primed);
  scan.input_at = scan.bytes_read;
  if (primed < 0) {
    scan.end = SearchEnd::read_failed;
    return;
  }
  scan.window_kept = scan.window_end = static_cast<uint32_t>(primed);
  if (static_cast<uint32_t>(primed) < overlap) {
    const bool taken = pass_over(run, &scan.passed, window, static_cast<uint32_t>(primed));
    scan.end = taken ? SearchEnd::not_found : SearchEnd::sink_failed;
    return;
  }
  Search search = blocks_of(run, overlap, rule, end_count, scan);
  scan.end = search_blocks(run, input, search);
  scan.bytes_read += search.bytes_read;
  scan.input_at = scan.bytes_read;
  if (scan.end != SearchEnd::found) return;
  scan.window_kept = search.offset;
  scan.window_end = overlap + search.block_read;
  if (!pass_over(run, &scan.passed, window, search.offset)) scan.end = SearchEnd::sink_failed;
}

// With the output ahead of the input on their one file, the search first
// only counts the bytes before the occurrence; then they move back to front.
// The window stays as the search left it: its part behind the pattern is
// kept in place, the pattern is written back, and the bytes in front of the
// occurrence are read from where the move put them.
bool search_then_move_back(Run& run, Channel& input, Channel& output, uint32_t overlap,
                           file_size limit, SelfMove& move, Scan& scan) {
  scan.passed = {nullptr, ~file_size(0), 0};
  search_up_to(run, input, overlap, EndRule::file_end, limit, scan);
  scan.input_at = scan.bytes_read;
  if (scan.end == SearchEnd::read_failed) return true;
  const bool found = scan.end == SearchEnd::found;
  const uint32_t front = scan.window_kept;
  move.count = scan.passed.bytes;
  move.keep_from = found ? front + overlap : front;
  move.keep_to = found ? scan.window_end : front;
  const Failure failure = move_back_to_front(run, input, output, move);
  uint8_t* window = run.transfer.bytes;
  if (found) memcpy(window + front, run.upto_pattern.bytes, overlap);
  if (failure == Failure::none) {
    scan.input_at = move.count;
    const file_pos window_at = move.to + static_cast<file_pos>(move.count - front);
    if (!read_moved_bytes(run, input, window_at, window, static_cast<io_size>(front)))
      scan.end = SearchEnd::read_failed;
    return true;
  }
  scan.end = failure == Failure::reading ? SearchEnd::read_failed : SearchEnd::sink_failed;
  const file_pos at = run.host->seek_file(input.handle, 0, SeekFrom::current);
  scan.input_at = at < move.from ? 0 : static_cast<file_size>(at - move.from);
  return true;
}

// The plain path: each block's bytes passed over are written before the
// next read. With the output on the input's own file the search stops at
// the end that the file had when it began.
bool search_and_write(Run& run, Channel& input, Channel& output, uint32_t overlap, Scan& scan) {
  bool limited = false;
  file_size limit = 0;
  file_pos from = 0;
  if (!own_file_limit(run, input, output, limited, limit, from)) return false;
  SelfMove move{};
  bool failed = false;
  if (limited && must_move_back(run, from, output, limit, move, failed))
    return search_then_move_back(run, input, output, overlap, limit, move, scan);
  if (failed) return false;
  scan.passed = {&output, 0, 0};
  search_up_to(run, input, overlap, limited ? EndRule::file_end : EndRule::unlimited, limit, scan);
  return true;
}

// The buffer took over from the host's copy, so the search window is gone:
// the search runs once more over the bytes it read, taking no more than
// reached the output. That leaves the buffer and the input as the plain
// path leaves them, also where a write fell short.
bool search_again(Run& run, Channel& input, uint32_t overlap, Scan& scan) {
  const file_size written = run.state.last_transfer_size;
  if (!seek_or_report(run, input, -static_cast<file_pos>(scan.input_at), SeekFrom::current))
    return false;
  const SearchEnd end = written == scan.passed.bytes ? scan.end : SearchEnd::sink_failed;
  scan.passed = {nullptr, written, 0};
  search_up_to(run, input, overlap, EndRule::distance, scan.bytes_read, scan);
  if (scan.end != SearchEnd::read_failed) scan.end = end;
  return true;
}

// The ahead path: the search only counts the bytes it passes over; then the
// input goes back to the start position and the move step moves them.
bool search_then_move(Run& run, Channel& input, Channel& output, uint32_t overlap, Scan& scan) {
  scan.passed = {nullptr, ~file_size(0), 0};
  search_up_to(run, input, overlap, EndRule::unlimited, 0, scan);
  if (scan.bytes_read != 0 &&
      !seek_or_report(run, input, -static_cast<file_pos>(scan.bytes_read), SeekFrom::current))
    return false;
  Move move{};
  move.count = scan.passed.bytes;
  move.keep_buffer = true;
  move.block = static_cast<io_size>(transfer_buffer_size - overlap);  // the plain path's writes
  // A search that read to the end writes the overlap it then holds on its own.
  if (scan.end == SearchEnd::not_found && scan.bytes_read >= overlap)
    move.tail = static_cast<io_size>(overlap);
  const Failure failure = move_bytes(run, input, output, move);
  scan.input_at = move.moved;
  if (failure == Failure::reading) scan.end = SearchEnd::read_failed;
  if (failure == Failure::reading || !move.buffer_used) return true;
  return search_again(run, input, overlap, scan);
}

// Where the input goes: just behind the bytes written, on the occurrence or
// at the end; after a failure, to where the search's reads ended.
bool reposition_input(Run& run, Channel& input, const Scan& scan, bool failed) {
  const file_size at = failed ? scan.bytes_read : run.state.last_transfer_size;
  if (at == scan.input_at) return true;
  // Back to the occurrence: the bytes from it on are the window's last.
  if (at < scan.input_at && scan.input_at - at <= scan.window_end)
    return step_back(run, input, run.transfer.bytes + scan.window_end, scan.input_at - at);
  return seek_or_report(run, input,
                        static_cast<file_pos>(at) - static_cast<file_pos>(scan.input_at),
                        SeekFrom::current);
}

Failure failure_of(SearchEnd end) {
  if (end == SearchEnd::read_failed) return Failure::reading;
  return end == SearchEnd::sink_failed ? Failure::writing : Failure::none;
}

}  // namespace

int copy_up_to(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  const int32_t length = parse_hex_pattern(run.upto_pattern, argument);
  if (length == 0) return copy_block(run, input, output, "");
  if (!input_open(run, input) || !output_open(run, output)) return -1;
  note_search_began(run);
  const uint32_t overlap = static_cast<uint32_t>(length);
  Scan scan{};
  const bool searched = may_move_ahead(run, input, output)
                            ? search_then_move(run, input, output, overlap, scan)
                            : search_and_write(run, input, output, overlap, scan);
  if (!searched) return -1;
  if (scan.end == SearchEnd::found) note_pattern_found(run);
  const Failure failure = failure_of(scan.end);
  const bool back = reposition_input(run, input, scan, failure != Failure::none);
  if (!back && failure != Failure::none) return -1;
  if (report_failure(run, failure, input, output, "writing %s")) return -1;
  const int at_end = finish_transfer_cycle(run, input);
  // An input that could not go back where it belongs has had its error line instead.
  if (back) print_transfer_trace(run, "UpTo", input, output);
  return back ? at_end : -1;
}

}  // namespace tresk
