#include "ops/search_in_place.h"

#include "channels/position.h"
#include "ops/match.h"
#include "record/bytes.h"

namespace tresk {

namespace {

// The search's blocks in the bytes of one look. Each look first searches
// (and counts the bytes of a sink that only counts), then writes the blocks
// passed over to a sink that writes, then leaves the window as the loop
// would; only then does it take its results over. A look that the host
// breaks off (the file shrank) thus leaves the results of the looks before.
class BlocksInPlace final : public InPlaceScan {
 public:
  BlocksInPlace(Run& run, Search& search)
      : run_(run), search_(search), block_(search.window_size - search.length) {}

  void look(const uint8_t* bytes, size_t count) override;

  file_size moved = 0;  // bytes the blocks looked at have taken, as the loop's reads count them
  uint32_t shown = 0;   // whole blocks of the last look
  bool ended = false;   // the search ended in a block looked at
  SearchEnd end = SearchEnd::not_found;
  uint32_t asked() const { return scan_window_blocks; }
  uint32_t block() const { return block_; }

 private:
  uint32_t whole_blocks(size_t count) const;
  uint32_t search_blocks_of(const uint8_t* bytes, uint32_t blocks, PassedOver& counted,
                            SearchEnd& stop);

  Run& run_;
  Search& search_;
  const uint32_t block_;  // fresh bytes of a block
};

// The blocks whose window the bytes hold whole; with a distance, only those
// behind which bytes are left for the loop, which ends the search there.
uint32_t BlocksInPlace::whole_blocks(size_t count) const {
  const uint32_t carry = search_.length;
  if (count < carry + block_) return 0;
  size_t blocks = (count - carry) / block_;
  if (search_.end_rule == EndRule::distance) {
    const file_size read = search_.bytes_read + moved;
    const file_size left = search_.end_count > read ? search_.end_count - read - 1 : 0;
    if (left / block_ < blocks) blocks = static_cast<size_t>(left / block_);
  }
  return static_cast<uint32_t>(blocks);
}

// Searches the blocks; `stop` is set to how the search ended, and the
// index of the block it ended in is returned (`blocks` when it goes on).
uint32_t BlocksInPlace::search_blocks_of(const uint8_t* bytes, uint32_t blocks, PassedOver& counted,
                                         SearchEnd& stop) {
  const bool counting = search_.passed != nullptr && search_.passed->output == nullptr;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint8_t* window = bytes + static_cast<size_t>(i) * block_;
    const uint32_t at = match_first(window, 0, block_, search_.pattern, search_.length);
    if (at < block_) {
      search_.offset = at;
      stop = SearchEnd::found;
      return i;
    }
    if (counting && !pass_over(run_, &counted, window, block_)) {
      stop = SearchEnd::sink_failed;
      return i;
    }
  }
  return blocks;
}

void BlocksInPlace::look(const uint8_t* bytes, size_t count) {
  const uint32_t carry = search_.length;
  const uint32_t blocks = whole_blocks(count);
  PassedOver counted{};
  if (search_.passed != nullptr) counted = *search_.passed;
  SearchEnd stop = SearchEnd::not_found;
  uint32_t last = search_blocks_of(bytes, blocks, counted, stop);
  if (search_.passed != nullptr && search_.passed->output != nullptr) {
    for (uint32_t i = 0; i < last; ++i) {
      if (pass_over(run_, search_.passed, bytes + static_cast<size_t>(i) * block_, block_))
        continue;
      last = i;
      stop = SearchEnd::sink_failed;
      break;
    }
  }
  const bool stopped = last < blocks;
  uint8_t* window = search_.window;
  if (stopped) {
    memcpy(window, bytes + static_cast<size_t>(last) * block_, carry + block_);
  } else if (last > 0) {  // the last block passed over, its carry moved to the front
    memcpy(window, bytes + static_cast<size_t>(last - 1) * block_, carry + block_);
    memcpy(window, bytes + static_cast<size_t>(last) * block_, carry);
  }
  if (search_.passed != nullptr && search_.passed->output == nullptr) *search_.passed = counted;
  moved += static_cast<file_size>(stopped ? last + 1 : last) * block_;
  shown = blocks;
  ended = stopped;
  end = stop;
}

}  // namespace

bool search_in_place(Run& run, Channel& input, Search& search, SearchEnd& end) {
  if (scan_window_blocks == 0 || search.skip != 0 || search.end_rule == EndRule::file_end)
    return false;
  BlocksInPlace blocks(run, search);
  const uint32_t carry = search.length;
  const size_t asked = static_cast<size_t>(blocks.block()) * blocks.asked() + carry;
  for (;;) {
    const file_pos from = static_cast<file_pos>(blocks.moved) - static_cast<file_pos>(carry);
    if (run.host->scan_in_place(input.handle, from, asked, blocks) < 0) break;
    if (blocks.ended || blocks.shown < blocks.asked()) break;
  }
  search.bytes_read += blocks.moved;
  search.fresh = blocks.block();
  // The input goes to where the loop's reads would have ended.
  if (blocks.moved != 0 &&
      !seek_or_report(run, input, static_cast<file_pos>(blocks.moved), SeekFrom::current)) {
    end = SearchEnd::read_failed;
    return true;
  }
  end = blocks.end;
  return blocks.ended;
}

}  // namespace tresk
