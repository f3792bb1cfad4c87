#include "ops/search.h"

#include "ops/match.h"
#include "record/bytes.h"

namespace tresk {

uint32_t find_in_window(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                        uint32_t length) {
  return match_first(bytes, first, last, pattern, length);
}

SearchEnd search_blocks(Run& run, Channel& input, Search& search) {
  const uint32_t carry = search.length;
  const uint32_t capacity = search.window_size - carry;
  file_size remaining = search.limit;
  const bool limited = search.limit != 0 || search.limit_is_end;
  search.bytes_read = 0;
  for (;;) {
    io_size chunk = static_cast<io_size>(capacity);
    if (limited && remaining < capacity) chunk = static_cast<io_size>(remaining);
    io_result n = chunk == 0 ? 0 : run.host->read_file(input.handle, search.window + carry, chunk);
    if (n < 0) return SearchEnd::read_failed;
    const uint32_t fresh = static_cast<uint32_t>(n);
    search.fresh = fresh;
    search.bytes_read += fresh;
    remaining -= fresh;
    // A block tests the start positions of its fresh bytes; the window behind
    // them becomes the next block's first. At the end of the input that last
    // window is tested too.
    const uint32_t last = fresh == 0 ? 1 : fresh;
    const uint32_t first = search.skip > last ? last : static_cast<uint32_t>(search.skip);
    uint32_t at = find_in_window(search.window, first, last, search.pattern, carry);
    search.skip -= first;
    if (at < last) {
      search.offset = at;
      return SearchEnd::found;
    }
    if (fresh == 0) {
      if (search.sink != nullptr &&
          !search.sink(search.sink_context, search.window, static_cast<io_size>(carry)))
        return SearchEnd::sink_failed;
      return SearchEnd::not_found;
    }
    if (search.sink != nullptr &&
        !search.sink(search.sink_context, search.window, static_cast<io_size>(fresh)))
      return SearchEnd::sink_failed;
    memmove(search.window, search.window + fresh, carry);
    if (search.limit != 0 && !search.limit_is_end && remaining == 0) return SearchEnd::not_found;
  }
}

}  // namespace tresk
