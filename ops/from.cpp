#include "ops/from.h"

#include "channels/position.h"
#include "console/report.h"
#include "console/shell_errors.h"
#include "ops/search.h"
#include "ops/transfer.h"
#include "target.h"

namespace tresk {

int find_pattern(Run& run, Channel& input, const char* argument) {
  const int32_t length = parse_hex_pattern(run.from_pattern, argument);
  if (length == 0) return 0;
  if (!input_open(run, input)) return -1;
  note_search_began(run);
  if (run.host->at_end(input.handle) != 0) return 0;
  const uint32_t overlap = static_cast<uint32_t>(length);
  uint8_t* window = run.transfer.bytes;
  io_result primed = read_fully(run, input, window, static_cast<io_size>(overlap));
  if (primed < 0) {
    report_error(run, 1, "reading '%s'", input.name);
    return -1;
  }
  if (static_cast<uint32_t>(primed) < overlap) return 0;  // too short to hold it: at the end

  Search search{};
  search.window = window;
  search.window_size = transfer_buffer_size;
  search.pattern = run.from_pattern.bytes;
  search.length = overlap;
  switch (search_blocks(run, input, search)) {
    case SearchEnd::found:
      note_pattern_found(run);
      // Back to the occurrence: the bytes from it on are the window's last.
      step_back(run, input, window + overlap + search.block_read,
                overlap + search.block_read - search.offset);
      memmove(window, window + search.block_read, overlap);
      return 0;
    case SearchEnd::read_failed:
      report_error(run, 1, "reading '%s'", input.name);
      return -1;
    default:
      return 0;  // not there: the input is at its end
  }
}

}  // namespace tresk
