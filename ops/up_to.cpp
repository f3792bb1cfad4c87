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

}  // namespace

int copy_up_to(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  const int32_t length = parse_hex_pattern(run.upto_pattern, argument);
  if (length == 0) return copy_block(run, input, output, "");
  if (!input_open(run, input) || !output_open(run, output)) return -1;
  const uint32_t carry = static_cast<uint32_t>(length);
  uint8_t* window = run.transfer.bytes;
  io_result primed = read_fully(run, input, window, static_cast<io_size>(carry));
  if (primed < 0) {
    report_error(run, 1, "reading '%s'", input.name);
    return -1;
  }
  Output sink{&run, &output};
  SearchEnd end = SearchEnd::not_found;
  file_size bytes_read = static_cast<file_size>(primed);
  if (static_cast<uint32_t>(primed) < carry) {
    // Fewer bytes left than the pattern is long: they are the rest of the piece.
    if (!write_passed_over(&sink, window, static_cast<io_size>(primed)))
      end = SearchEnd::sink_failed;
  } else {
    Search search{};
    search.window = window;
    search.window_size = transfer_buffer_size;
    search.pattern = run.upto_pattern.bytes;
    search.length = carry;
    search.skip = 1;  // an occurrence right at the start position does not count
    search.sink = write_passed_over;
    search.sink_context = &sink;
    end = search_blocks(run, input, search);
    bytes_read += search.bytes_read;
    if (end == SearchEnd::found &&
        !write_passed_over(&sink, window, static_cast<io_size>(search.offset)))
      end = SearchEnd::sink_failed;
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
