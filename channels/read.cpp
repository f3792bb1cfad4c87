#include "channels/read.h"

namespace tresk {

io_result read_fully(Run& run, Channel& input, uint8_t* buffer, io_size count) {
  io_size total = 0;
  while (total < count) {
    io_result n =
        run.host->read_file(input.handle, buffer + total, static_cast<io_size>(count - total));
    if (n < 0) return -1;  // a failed read fails the request, also behind bytes that arrived
    if (n == 0) break;
    total = static_cast<io_size>(total + static_cast<io_size>(n));
  }
  return static_cast<io_result>(total);
}

}  // namespace tresk
