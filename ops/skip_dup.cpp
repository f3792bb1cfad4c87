#include "ops/skip_dup.h"

#include "channels/position.h"
#include "console/print.h"
#include "console/report.h"
#include "formats/number.h"
#include "ops/search.h"
#include "ops/transfer.h"

namespace tresk {

file_pos skip_duplicate(Run& run, Channel& input, const char* argument) {
  if (!input_open(run, input)) return -1;
  const file_size block = run.state.last_transfer_size;
  if (block == 0) {
    report_error(run, 1, "copy buffer empty", "");
    return -1;
  }
  if (block > skip_block_limit) {
    report_error(run, 1, "last copied block larger than %lu",
                 static_cast<file_pos>(skip_block_limit));
    return -1;
  }
  return search_duplicate(run, input, size_of_number(parse_number(argument)));
}

file_pos search_duplicate(Run& run, Channel& input, file_size distance) {
  if (run.host->at_end(input.handle) != 0) return 0;
  const uint32_t length = static_cast<uint32_t>(run.state.last_transfer_size);
  uint8_t* block = run.transfer.bytes;  // the block stays at the front; the window follows it
  uint8_t* window = block + length;
  io_result primed = read_fully(run, input, window, static_cast<io_size>(length));
  if (primed < 0) {
    report_error(run, 1, "reading '%s'", input.name);
    return 0;
  }
  if (static_cast<uint32_t>(primed) < length) {
    seek_or_report(run, input, -static_cast<file_pos>(primed), SeekFrom::current);
    return 0;
  }
  Search search{};
  search.window = window;
  search.window_size = transfer_buffer_size - length;
  search.pattern = block;
  search.length = length;
  // The largest size is past every file's end: like 0.
  const bool unlimited = distance == 0 || distance == largest_file_size;
  search.end_rule = unlimited ? EndRule::unlimited : EndRule::distance;
  search.end_count = distance;
  SearchEnd end = search_blocks(run, input, search);
  const file_size total_read = static_cast<file_size>(primed) + search.bytes_read;
  if (end == SearchEnd::found) {
    // Skipped: the bytes before the copy and the copy itself.
    file_size skipped = length + search.bytes_read - search.block_read + search.offset;
    // Back behind the copy: the bytes from there on are the window's last.
    step_back(run, input, window + length + search.block_read, total_read - skipped);
    print_text(run, "skipping ");
    print_unsigned(run, skipped);
    print_char(run, '\n');
    return static_cast<file_pos>(skipped);
  }
  report_error(run, end == SearchEnd::read_failed, "reading '%s'", input.name);
  seek_or_report(run, input, -static_cast<file_pos>(total_read), SeekFrom::current);
  return 0;
}

}  // namespace tresk
