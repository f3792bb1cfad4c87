#include "ops/copy.h"

#include "console/report.h"
#include "formats/number.h"
#include "ops/transfer.h"

namespace tresk {

namespace {

constexpr file_size host_copy_step = 0x40000000u;  // most bytes asked of one host copy

// After the host's own copy moved the last bytes, reads the block that the
// plain loop's last read would have left in the buffer (the bytes behind the
// last whole block boundary of the Copy) and leaves the input where it was.
void reread_last_block(Run& run, Channel& input, file_size moved) {
  const io_size tail = static_cast<io_size>((moved - 1) % transfer_buffer_size + 1);
  Host& host = *run.host;
  if (host.seek_file(input.handle, -static_cast<file_pos>(tail), SeekFrom::current) < 0) return;
  io_result got = read_fully(run, input, run.transfer.bytes, tail);
  if (got < 0) got = 0;
  if (static_cast<io_size>(got) != tail)  // the file changed under the Copy: back to where it was
    host.seek_file(input.handle, static_cast<file_pos>(tail - static_cast<io_size>(got)),
                   SeekFrom::current);
}

}  // namespace

int copy_block(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  if (!input_open(run, input) || !output_open(run, output)) return -1;
  const bool to_end_asked = argument[0] == 0;  // an empty argument is no size of 0
  file_size remaining = parse_number(argument);
  const char* write_failure = to_end_asked ? "writing %s" : "writing '%s'";
  bool limited = false;
  if (to_end_asked && !own_file_limit(run, input, output, limited, remaining)) return -1;
  const bool to_end = to_end_asked && !limited;
  uint8_t* buffer = run.transfer.bytes;
  file_size moved = 0;         // bytes this Copy has taken from the input
  bool host_copies = true;     // until the host refuses its own copy for these files
  bool buffer_behind = false;  // the host moved bytes after the buffer's last block
  while (to_end || remaining != 0) {
    if (host_copies && (to_end || remaining > transfer_buffer_size || moved != 0)) {
      // The host's file-to-file copy moves all but a copy of one block or
      // less; the buffer gets the last block read again at the end.
      file_size ask = (to_end || remaining > host_copy_step) ? host_copy_step : remaining;
      file_pos got = run.host->copy_between(input.handle, output.handle, ask);
      if (got == 0) break;  // the input has ended
      if (got > 0) {
        run.state.last_transfer_size += static_cast<file_size>(got);
        moved += static_cast<file_size>(got);
        if (!to_end) remaining -= static_cast<file_size>(got);
        buffer_behind = true;
        continue;
      }
      // Refused, nothing moved: the buffer goes on where the host stopped, in
      // the blocks of the plain loop, so that a read or write that fails does
      // so at the same bytes and with the same message.
      host_copies = false;
    }
    io_size chunk = (to_end || remaining > transfer_buffer_size)
                        ? static_cast<io_size>(transfer_buffer_size)
                        : static_cast<io_size>(remaining);
    const io_size into_block = static_cast<io_size>(moved % transfer_buffer_size);
    if (chunk > transfer_buffer_size - into_block)
      chunk = static_cast<io_size>(transfer_buffer_size - into_block);
    io_result n = read_fully(run, input, buffer, chunk);
    if (n < 0) {
      report_error(run, 1, "reading '%s'", input.name);
      return -1;
    }
    if (n == 0) break;  // the input has ended; no error, also before the size is reached
    moved += static_cast<file_size>(n);
    // A block that the host's copy began holds only its own part of it.
    buffer_behind = into_block != 0;
    if (!write_counted(run, output, buffer, static_cast<io_size>(n))) {
      if (buffer_behind) reread_last_block(run, input, moved);
      report_error(run, 1, write_failure, output.name);
      return -1;
    }
    if (!to_end) remaining -= static_cast<file_size>(n);
  }
  if (buffer_behind) reread_last_block(run, input, moved);
  finish_transfer_cycle(run, input);
  print_transfer_trace(run, "Copy", input, output);
  return run.host->at_end(input.handle);
}

}  // namespace tresk
