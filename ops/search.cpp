#include "ops/search.h"

#include "channels/position.h"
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

constexpr file_size no_hole = ~file_size(0);

bool has_nonzero_byte(const uint8_t* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return true;
  return false;
}

// Where the search stands after a block (its overlap at the window's
// front) and the input's position lies in a hole, the blocks that lie in
// the hole whole are passed over unread. Their start positions meet only
// zeros, which a pattern with a nonzero byte does not match, but for the
// first L of them, which begin in the overlap: those are tested with the
// hole's first L zeros behind the overlap, and where one matches the
// blocks are read. An all-zero pattern matches at the hole's first
// position, in the next block read. The window is then left as the last
// block in the hole leaves it, all zeros. `hole_from` is set to the bytes
// read at which the map is to be taken again. Returns false when a seek
// failed (reported).
bool pass_hole(Run& run, Channel& input, Search& search, Matcher& matcher, bool nonzero,
               file_size& hole_from) {
  file_size data = 0, hole = no_hole;
  hole_from = no_hole;
  if (!run.host->map_file(input.handle, data, hole) || (data == 0 && hole == 0)) return true;
  if (hole != no_hole && hole != data) hole_from = search.bytes_read + hole;
  if (data == 0) return true;
  const uint32_t overlap = search.length;
  const uint32_t block = search.window_size - overlap;
  file_size blocks = data / block;
  if (search.end_rule == EndRule::distance) {
    // The loop's last block, the one that reaches the distance, is read.
    const file_size left = search.end_count - search.bytes_read - 1;
    if (left / block < blocks) blocks = left / block;
  }
  PassedOver* passed = search.passed;
  if (passed != nullptr && passed->output == nullptr &&
      (passed->capacity - passed->bytes) / block < blocks)
    blocks = (passed->capacity - passed->bytes) / block;  // the block that does not fit is read
  if (!nonzero || blocks == 0 || block < overlap || search.skip != 0 ||
      search.end_rule == EndRule::file_end || (passed != nullptr && passed->output != nullptr))
    return true;
  uint8_t* window = search.window;
  memset(window + overlap, 0, overlap);
  if (matcher_first(matcher, window, 0, overlap) < overlap) return true;
  const file_size bytes = blocks * block;
  if (!seek_or_report(run, input, static_cast<file_pos>(bytes), SeekFrom::current)) return false;
  for (file_size taken = 0; taken < blocks;) {
    const file_size most = 0x10000u;
    const uint32_t part = static_cast<uint32_t>(blocks - taken < most ? blocks - taken : most);
    pass_over_blocks(run, passed, window, part, block);
    taken += part;
  }
  memset(window, 0, search.window_size);
  search.bytes_read += bytes;
  search.block_read = block;
  hole_from = search.bytes_read;  // the rest of the hole, shorter than a block
  return true;
}

SearchEnd search_each_block(Run& run, Channel& input, Search& search) {
  const uint32_t overlap = search.length;
  const uint32_t capacity = search.window_size - overlap;
  const bool counted = search.end_rule != EndRule::unlimited;
  search.bytes_read = 0;
  Matcher matcher;  // prepared once: the pattern stays where it is for the whole search
  prepare_matcher(matcher, search.pattern, overlap);
  const bool nonzero = maps_holes && has_nonzero_byte(search.pattern, overlap);
  file_size hole_from = maps_holes ? 0 : no_hole;  // bytes read where the map is taken next
  bool spans = false;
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
    // A first block read whole: the rest may go a span at a time.
    if (search.bytes_read == capacity) spans = true;
    if (maps_holes && search.bytes_read >= hole_from) {
      if (!pass_hole(run, input, search, matcher, nonzero, hole_from))
        return SearchEnd::read_failed;
    }
    show_progress(run, input, search.bytes_read, counted ? search.end_count : 0);
    SearchEnd end;
    if (spans && search_in_spans(run, input, search, matcher, end, hole_from, spans)) return end;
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
