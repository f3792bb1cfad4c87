#include "ops/search.h"

#include "console/progress.h"
#include "ops/match.h"
#include "ops/search_spans.h"
#include "target.h"

namespace tresk {

uint32_t pass_over_blocks(Run& run, PassedOver* passed, const uint8_t* bytes, uint32_t blocks,
                          uint32_t block) {
  if (passed == nullptr || blocks == 0) return blocks;
  const size_t count = static_cast<size_t>(blocks) * block;
  size_t taken = count;
  if (passed->output != nullptr) {
    const file_pos written =
        run.host->write_blocks(passed->output->handle, bytes, count, static_cast<io_size>(block));
    taken = written > 0 ? static_cast<size_t>(written) : 0;
    run.state.last_transfer_size += taken;
  } else if (count > passed->capacity - passed->bytes) {
    taken = static_cast<size_t>(passed->capacity - passed->bytes);
    taken -= taken % block;
  }
  if (passed->output == nullptr) passed->bytes += taken;
  return taken == count ? blocks : static_cast<uint32_t>(taken / block);
}

bool pass_over(Run& run, PassedOver* passed, const uint8_t* bytes, uint32_t count) {
  return count == 0 || pass_over_blocks(run, passed, bytes, 1, count) == 1;
}

namespace {

SearchEnd search_each_block(Run& run, Channel& input, Search& search) {
  const uint32_t overlap = search.length;
  const uint32_t capacity = search.window_size - overlap;
  const bool counted = search.end_rule != EndRule::unlimited;
  search.bytes_read = 0;
  Matcher matcher;  // prepared once: the pattern stays where it is for the whole search
  prepare_matcher(matcher, search.pattern, overlap);
  for (;;) {
    const file_size remaining = search.end_count - search.bytes_read;
    io_size chunk = static_cast<io_size>(capacity);
    if (counted && remaining < capacity) chunk = static_cast<io_size>(remaining);
    io_result n =
        chunk == 0 ? 0 : run.host->read_file(input.handle, search.window + overlap, chunk);
    if (n < 0) return SearchEnd::read_failed;
    const uint32_t block_read = static_cast<uint32_t>(n);
    search.block_read = block_read;
    search.bytes_read += block_read;
    // A block tests the start positions of its fresh bytes; the window behind
    // them becomes the next block's first. At the end of the input that last
    // window is tested too.
    const uint32_t last = block_read == 0 ? 1 : block_read;
    const uint32_t first = search.skip > last ? last : static_cast<uint32_t>(search.skip);
    const uint32_t at = matcher_first(matcher, search.window, first, last);
    search.skip -= first;
    if (at < last) {
      search.offset = at;
      return SearchEnd::found;
    }
    const uint32_t passed = block_read == 0 ? overlap : block_read;
    if (!pass_over(run, search.passed, search.window, passed)) return SearchEnd::sink_failed;
    if (block_read == 0) return SearchEnd::not_found;
    memmove(search.window, search.window + block_read, overlap);
    if (search.end_rule == EndRule::distance && search.bytes_read == search.end_count)
      return SearchEnd::not_found;
    show_progress(run, input, search.bytes_read, counted ? search.end_count : 0);
    // A first block read whole: the rest may go a span at a time.
    SearchEnd end;
    if (search.bytes_read == capacity && search_in_spans(run, input, search, matcher, end))
      return end;
  }
}

}  // namespace

SearchEnd search_blocks(Run& run, Channel& input, Search& search) {
  begin_progress(run);
  const SearchEnd end = search_each_block(run, input, search);
  end_progress(run);
  return end;
}

}  // namespace tresk
