#include "ops/search_in_place.h"

#include "channels/position.h"
#include "console/progress.h"
#include "host/bytes.h"
#include "ops/match.h"
#include "ops/transfer.h"

namespace tresk {

namespace {

// Patterns this long go by the matcher's skip table, which reads a block
// in jumps that depend on the bytes it meets: from memory that is not in
// the caches each jump waits, and the read loop, whose copy streams the
// block into the caches first, is faster.
constexpr uint32_t longest_in_place = 63;

// The search's blocks in the bytes of one look. The look searches them
// (and counts the bytes of a sink that only counts); once the host has
// seen that the file still holds them, the settle writes the blocks passed
// over to a sink that writes, leaves the window as the loop would and
// takes the look's results over. A look that the host breaks off (the
// file shrank) leaves the results of the looks before.
class BlocksInPlace {
 public:
  // What one look found.
  struct Look {
    file_size moved;     // bytes its blocks took, as the loop's reads count them
    uint32_t shown;      // whole blocks it was shown
    uint32_t stop;       // the block the search ended in; `shown` when it goes on
    SearchEnd end;       // how, when it ended
    PassedOver counted;  // a sink that only counts, after the look
    bool wrote;          // bytes went to a sink that writes
  };

  BlocksInPlace(Run& run, Search& search, const Matcher& matcher)
      : run_(run), search_(search), matcher_(matcher), block_(search.window_size - search.length) {}

  void look(const uint8_t* bytes, size_t count);
  void settle(const uint8_t* bytes, size_t count);
  // The two as the host calls them.
  static void look_at(void* blocks, const uint8_t* bytes, size_t count) {
    static_cast<BlocksInPlace*>(blocks)->look(bytes, count);
  }
  static void settle_at(void* blocks, const uint8_t* bytes, size_t count) {
    static_cast<BlocksInPlace*>(blocks)->settle(bytes, count);
  }
  void take_look();

  Look taken{};        // the looks taken over, summed up
  Look last{};         // the look under way
  bool ended = false;  // the search ended in a look taken over
  uint32_t block() const { return block_; }

 private:
  uint32_t whole_blocks(size_t count) const;
  uint32_t write_blocks(const uint8_t* bytes, uint32_t blocks);
  void replay(const uint8_t* bytes);

  Run& run_;
  Search& search_;
  const Matcher& matcher_;
  const uint32_t block_;  // fresh bytes of a block
};

// The blocks whose window the bytes hold whole; with a distance, only those
// behind which bytes are left for the loop, which ends the search there.
uint32_t BlocksInPlace::whole_blocks(size_t count) const {
  const uint32_t carry = search_.length;
  if (count < carry + block_) return 0;
  size_t blocks = (count - carry) / block_;
  if (search_.end_rule == EndRule::distance) {
    const file_size read = search_.bytes_read + taken.moved;
    const file_size left = search_.end_count > read ? search_.end_count - read - 1 : 0;
    if (left / block_ < blocks) blocks = static_cast<size_t>(left / block_);
  }
  return static_cast<uint32_t>(blocks);
}

// Searches the blocks up to the one the search ends in.
void BlocksInPlace::look(const uint8_t* bytes, size_t count) {
  const uint32_t blocks = whole_blocks(count);
  const bool counting = search_.passed != nullptr && search_.passed->output == nullptr;
  last.shown = blocks;
  last.stop = blocks;
  for (uint32_t i = 0; i < blocks; ++i) {
    const uint8_t* window = bytes + static_cast<size_t>(i) * block_;
    const uint32_t at = matcher_first(matcher_, window, 0, block_);
    if (at < block_) {
      search_.offset = at;
      last.end = SearchEnd::found;
    } else if (counting && !pass_over(run_, &last.counted, window, block_)) {
      last.end = SearchEnd::sink_failed;
    } else {
      continue;
    }
    last.stop = i;
    return;
  }
}

// Writes the blocks passed over to a sink that writes, each block's bytes
// in one write as the loop writes them; returns the block whose write
// failed, or `blocks`.
uint32_t BlocksInPlace::write_blocks(const uint8_t* bytes, uint32_t blocks) {
  if (search_.passed == nullptr || search_.passed->output == nullptr) return blocks;
  for (uint32_t i = 0; i < blocks; ++i) {
    last.wrote = true;
    if (pass_over(run_, search_.passed, bytes + static_cast<size_t>(i) * block_, block_)) {
      last.moved = static_cast<file_size>(i + 1) * block_;
      continue;
    }
    last.end = SearchEnd::sink_failed;
    return i;
  }
  return blocks;
}

// The window as the loop leaves it: the block the search ended in, or the
// last block passed over with its carry moved to the front.
void BlocksInPlace::replay(const uint8_t* bytes) {
  const uint32_t carry = search_.length;
  const uint32_t at = last.stop;
  uint8_t* window = search_.window;
  if (at < last.shown) {
    memcpy(window, bytes + static_cast<size_t>(at) * block_, carry + block_);
  } else if (at > 0) {
    memcpy(window, bytes + static_cast<size_t>(at - 1) * block_, carry + block_);
    memcpy(window, bytes + static_cast<size_t>(at) * block_, carry);
  }
}

void BlocksInPlace::settle(const uint8_t* bytes, size_t) {
  last.stop = write_blocks(bytes, last.stop);
  replay(bytes);
  const bool stopped = last.stop < last.shown;
  last.moved = static_cast<file_size>(stopped ? last.stop + 1 : last.stop) * block_;
  take_look();
}

void BlocksInPlace::take_look() {
  ended = last.stop < last.shown;
  taken.moved += last.moved;
  taken.shown = last.shown;
  taken.end = last.end;
  if (search_.passed != nullptr && search_.passed->output == nullptr)
    *search_.passed = last.counted;
  last = {};
}

}  // namespace

bool search_in_place(Run& run, Channel& input, Search& search, const Matcher& matcher,
                     SearchEnd& end) {
  if (scan_window_blocks == 0 || search.length > longest_in_place || search.skip != 0 ||
      search.end_rule == EndRule::file_end)
    return false;
  BlocksInPlace blocks(run, search, matcher);
  const uint32_t carry = search.length;
  const size_t asked = static_cast<size_t>(blocks.block()) * scan_window_blocks + carry;
  const file_size limit = search.end_rule == EndRule::unlimited ? 0 : search.end_count;
  InPlaceScan scan{BlocksInPlace::look_at, BlocksInPlace::settle_at, &blocks};
  for (;;) {
    const file_size before = blocks.taken.moved;
    blocks.last = {};
    if (search.passed != nullptr) blocks.last.counted = *search.passed;
    const file_pos shown =
        run.host->scan_in_place(input.handle, -static_cast<file_pos>(carry), asked, scan);
    // The file shrank while the settle wrote: the bytes written stay
    // written, and the loop goes on behind them.
    if (shown < 0 && blocks.last.wrote) {
      blocks.last.stop = blocks.last.shown;
      blocks.take_look();
    }
    // The input goes to where the loop's reads would have ended.
    const file_size moved = blocks.taken.moved - before;
    if (moved != 0 &&
        !seek_or_report(run, input, static_cast<file_pos>(moved), SeekFrom::current)) {
      end = SearchEnd::read_failed;
      return true;
    }
    if (shown < 0) break;
    show_progress(run, input, search.bytes_read + blocks.taken.moved, limit);
    // Fewer bytes than asked: the file ends within them, or before them.
    if (blocks.ended || static_cast<size_t>(shown) < asked ||
        blocks.taken.shown < scan_window_blocks)
      break;
  }
  search.bytes_read += blocks.taken.moved;
  search.fresh = blocks.block();
  end = blocks.taken.end;
  return blocks.ended;
}

}  // namespace tresk
