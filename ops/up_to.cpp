#include "ops/up_to.h"

#include "channels/position.h"
#include "console/report.h"
#include "ops/copy.h"
#include "ops/search.h"
#include "ops/transfer.h"

namespace tresk {

namespace {

struct Output {
  Run* run;
  Channel* channel;
};

bool write_passed_over(void* context, const uint8_t* bytes, io_size count) {
  Output& output = *static_cast<Output*>(context);
  return write_counted(*output.run, *output.channel, bytes, count);
}

// Fewer bytes left than the pattern is long: they are the rest of the piece.
SearchEnd write_rest(Run& run, Channel& output, io_result count) {
  Output sink{&run, &output};
  return write_passed_over(&sink, run.transfer.bytes, static_cast<io_size>(count))
             ? SearchEnd::not_found
             : SearchEnd::sink_failed;
}

// The search as the plain loop runs it: the window is the TransferBuffer, the
// carry L bytes, and position 0 (the start) does not count.
Search search_for(Run& run, uint32_t carry, Output* sink) {
  Search search{};
  search.window = run.transfer.bytes;
  search.window_size = transfer_buffer_size;
  search.pattern = run.upto_pattern.bytes;
  search.length = carry;
  search.skip = 1;
  if (sink != nullptr) {
    search.sink = write_passed_over;
    search.sink_context = sink;
  }
  return search;
}

// The plain loop: each block's passed-over bytes are written before the next
// read. `bytes_read` is what the reads took from the input.
SearchEnd write_while_searching(Run& run, Channel& input, Channel& output, uint32_t carry,
                                const bool limited, const file_size limit, file_size& bytes_read) {
  uint8_t* window = run.transfer.bytes;
  io_size first = static_cast<io_size>(carry);
  if (limited && limit < carry) first = static_cast<io_size>(limit);
  io_result primed = read_fully(run, input, window, first);
  if (primed < 0) return SearchEnd::read_failed;
  bytes_read = static_cast<file_size>(primed);
  if (static_cast<uint32_t>(primed) < carry) return write_rest(run, output, primed);
  Output sink{&run, &output};
  Search search = search_for(run, carry, &sink);
  if (limited) {
    search.limit = limit - carry;
    search.limit_is_end = true;
  }
  SearchEnd end = search_blocks(run, input, search);
  bytes_read += search.bytes_read;
  if (end == SearchEnd::found &&
      !write_passed_over(&sink, window, static_cast<io_size>(search.offset)))
    end = SearchEnd::sink_failed;
  return end;
}

enum class Ahead : uint8_t {
  not_tried,    // the plain loop is to run; both files stand where they stood
  done,         // `end` and `bytes_read` are set as the plain loop sets them
  seek_failed,  // reported; the UpTo ends there
};

// The same search with nothing written while it runs; then the host's own
// copy moves the bytes that the plain loop would have written, and the input
// stands where the plain loop leaves it. The buffer holds what the plain loop
// leaves in it, as the search is the same. When the host's copy refuses or
// falls short anywhere, both files go back to where they stood and the plain
// loop runs from the start, writing again over what the host's copy wrote.
Ahead move_after_searching(Run& run, Channel& input, Channel& output, uint32_t carry,
                           SearchEnd& end, file_size& bytes_read) {
  Host& host = *run.host;
  if (!host.may_copy_ahead(input.handle, output.handle)) return Ahead::not_tried;
  uint8_t* window = run.transfer.bytes;
  io_result primed = read_fully(run, input, window, static_cast<io_size>(carry));
  if (primed < 0) {
    end = SearchEnd::read_failed;
    return Ahead::done;
  }
  if (static_cast<uint32_t>(primed) < carry) {
    bytes_read = static_cast<file_size>(primed);
    end = write_rest(run, output, primed);
    return Ahead::done;
  }
  Search search = search_for(run, carry, nullptr);
  end = search_blocks(run, input, search);
  const file_size reads = carry + search.bytes_read;
  // What the plain loop's writes take: every block but the last; of the last
  // one the bytes before the occurrence (found), all of it with the carry
  // (the end), or none (a failed read, whose block is not written).
  file_size passed = search.bytes_read;
  if (end == SearchEnd::found) passed = passed - search.fresh + search.offset;
  if (end == SearchEnd::not_found) passed += carry;
  if (!seek_or_report(run, input, -static_cast<file_pos>(reads), SeekFrom::current))
    return Ahead::seek_failed;
  file_size moved = 0;
  while (moved < passed) {
    file_pos got = host.copy_between(input.handle, output.handle, passed - moved);
    if (got <= 0) break;
    moved += static_cast<file_size>(got);
  }
  run.state.last_transfer_size = moved;
  if (moved == passed) {
    // The input now stands just behind the bytes written, where the plain
    // loop seeks back to; after a failed read its reads end L bytes further.
    bytes_read = passed;
    if (end == SearchEnd::read_failed &&
        !seek_or_report(run, input, static_cast<file_pos>(reads - passed), SeekFrom::current))
      return Ahead::seek_failed;
    return Ahead::done;
  }
  if (moved != 0 &&
      (!seek_or_report(run, output, -static_cast<file_pos>(moved), SeekFrom::current) ||
       !seek_or_report(run, input, -static_cast<file_pos>(moved), SeekFrom::current)))
    return Ahead::seek_failed;
  run.state.last_transfer_size = 0;
  return Ahead::not_tried;
}

}  // namespace

int copy_up_to(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  const int32_t length = parse_hex_pattern(run.upto_pattern, argument);
  if (length == 0) return copy_block(run, input, output, "");
  if (!input_open(run, input) || !output_open(run, output)) return -1;
  const uint32_t carry = static_cast<uint32_t>(length);
  SearchEnd end = SearchEnd::not_found;
  file_size bytes_read = 0;
  // Input and output are different files whenever the host copy is used.
  const Ahead ahead = move_after_searching(run, input, output, carry, end, bytes_read);
  if (ahead == Ahead::seek_failed) return -1;
  if (ahead == Ahead::not_tried) {
    bool limited = false;
    file_size limit = 0;
    if (!own_file_limit(run, input, output, limited, limit)) return -1;
    end = write_while_searching(run, input, output, carry, limited, limit, bytes_read);
  }
  if (end == SearchEnd::read_failed) {
    report_error(run, 1, "reading '%s'", input.name);
    return -1;
  }
  if (end == SearchEnd::sink_failed) {
    report_error(run, 1, "writing %s", output.name);
    return -1;
  }
  // Back to just behind the bytes written: the occurrence, or the end.
  file_pos back =
      static_cast<file_pos>(run.state.last_transfer_size) - static_cast<file_pos>(bytes_read);
  if (back != 0) seek_or_report(run, input, back, SeekFrom::current);
  finish_transfer_cycle(run, input);
  print_transfer_trace(run, "UpTo", input, output);
  return run.host->at_end(input.handle);
}

}  // namespace tresk
