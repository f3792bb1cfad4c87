#include "ops/copy.h"

#include "console/report.h"
#include "formats/number.h"
#include "ops/transfer.h"

namespace tresk {

int copy_block(Run& run, Channel& input, Channel& output, const char* argument) {
  run.state.last_transfer_size = 0;
  if (input.handle == 0) {
    report_error(run, 1, "reading '%s'", input.name);
    return -1;
  }
  if (output.handle == 0) {
    report_error(run, 1, "writing '%s'", output.name);
    return -1;
  }
  const bool to_end = argument[0] == 0;  // an empty argument is no size of 0
  file_size remaining = parse_number(argument);
  const char* write_failure = to_end ? "writing %s" : "writing '%s'";
  uint8_t* buffer = run.transfer.bytes;
  while (to_end || remaining != 0) {
    io_size chunk = (to_end || remaining > transfer_buffer_size)
                        ? static_cast<io_size>(transfer_buffer_size)
                        : static_cast<io_size>(remaining);
    io_result n = read_fully(run, input, buffer, chunk);
    if (n < 0) {
      report_error(run, 1, "reading '%s'", input.name);
      return -1;
    }
    if (n == 0) break;  // the input has ended; no error, also before the size is reached
    if (!write_counted(run, output, buffer, static_cast<io_size>(n))) {
      report_error(run, 1, write_failure, output.name);
      return -1;
    }
    if (!to_end) remaining -= static_cast<file_size>(n);
  }
  finish_transfer_cycle(run, input);
  print_transfer_trace(run, "Copy", input, output);
  return run.host->at_end(input.handle);
}

}  // namespace tresk
