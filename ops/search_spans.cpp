#include "ops/search_spans.h"

#include "channels/position.h"
#include "console/progress.h"
#include "ops/match.h"
#include "ops/transfer.h"
#include "target.h"

namespace tresk {

namespace {

static_assert(span_blocks * transfer_buffer_size <= span_size,
              "a span holds its blocks and overlap");

// The search's blocks in the bytes of one span. Block i tests the start
// positions [i * block, (i + 1) * block) of the span, as the loop's block
// tests those of its fresh bytes, so one pass of the matcher over all of
// them finds the occurrence the blocks would find, in the block they would
// find it in. The blocks before it are passed over block by block, as the
// loop passes them over.
class SpanBlocks {
 public:
  SpanBlocks(Run& run, Search& search, Matcher& matcher)
      : run_(run), search_(search), matcher_(matcher), block_(search.window_size - search.length) {}

  // The search over one span, as the host calls it.
  static void look_at(void* blocks, const uint8_t* bytes, size_t count) {
    static_cast<SpanBlocks*>(blocks)->search_span(bytes, count);
  }

  file_size moved = 0;            // bytes the spans' blocks took, as the loop's reads count them
  uint32_t span_block_count = 0;  // whole blocks of the last span
  bool ended = false;             // the search ended in the last span; `end` tells how
  SearchEnd end = SearchEnd::not_found;
  uint32_t block() const { return block_; }

 private:
  void search_span(const uint8_t* bytes, size_t count);
  uint32_t whole_blocks(size_t count) const;
  uint32_t pass_blocks(const uint8_t* bytes, uint32_t blocks);
  void leave_window(const uint8_t* bytes, uint32_t stop);

  Run& run_;
  Search& search_;
  Matcher& matcher_;
  const uint32_t block_;  // fresh bytes of a block
};

// The blocks whose window (overlap and block) the bytes hold whole; with a distance, only those
// behind which bytes are left for the loop, which ends the search there.
uint32_t SpanBlocks::whole_blocks(size_t count) const {
  const uint32_t overlap = search_.length;
  if (count < overlap + block_) return 0;
  size_t blocks = (count - overlap) / block_;
  if (search_.end_rule == EndRule::distance) {
    const file_size read = search_.bytes_read + moved;
    const file_size left = search_.end_count > read ? search_.end_count - read - 1 : 0;
    if (left / block_ < blocks) blocks = static_cast<size_t>(left / block_);
  }
  return static_cast<uint32_t>(blocks);
}

// Hands the blocks before `blocks` to the sink, as the loop hands them one
// by one; returns the block the sink failed on, or `blocks`.
uint32_t SpanBlocks::pass_blocks(const uint8_t* bytes, uint32_t blocks) {
  const uint32_t taken = pass_over_blocks(run_, search_.passed, bytes, blocks, block_);
  if (taken < blocks) end = SearchEnd::sink_failed;
  return taken;
}

// The TransferBuffer's window as the loop leaves it: the block the search
// ended in, or the last block passed over with its overlap moved to the front.
void SpanBlocks::leave_window(const uint8_t* bytes, uint32_t stop) {
  const uint32_t overlap = search_.length;
  uint8_t* window = search_.window;
  if (stop < span_block_count) {
    memcpy(window, bytes + static_cast<size_t>(stop) * block_, overlap + block_);
  } else if (stop > 0) {
    memcpy(window, bytes + static_cast<size_t>(stop - 1) * block_, overlap + block_);
    memcpy(window, bytes + static_cast<size_t>(stop) * block_, overlap);
  }
}

void SpanBlocks::search_span(const uint8_t* bytes, size_t count) {
  span_block_count = whole_blocks(count);
  const uint32_t starts = span_block_count * block_;
  const uint32_t at = matcher_first(matcher_, bytes, 0, starts);
  uint32_t stop = span_block_count;
  if (at < starts) {
    stop = at / block_;
    search_.offset = at - stop * block_;
    end = SearchEnd::found;
  }
  const uint32_t passed = pass_blocks(bytes, stop);
  if (passed < stop) stop = passed;
  leave_window(bytes, stop);
  ended = stop < span_block_count;
  moved += static_cast<file_size>(ended ? stop + 1 : stop) * block_;
}

}  // namespace

bool search_in_spans(Run& run, Channel& input, Search& search, Matcher& matcher, SearchEnd& end,
                     file_size stop, bool& paused) {
  paused = false;
  if (span_blocks == 0 || search.skip != 0 || search.end_rule == EndRule::file_end) return false;
  SpanBlocks blocks(run, search, matcher);
  const uint32_t overlap = search.length;
  const size_t asked = static_cast<size_t>(blocks.block()) * span_blocks + overlap;
  const file_size limit = search.end_rule == EndRule::unlimited ? 0 : search.end_count;
  SpanLook look{SpanBlocks::look_at, &blocks};
  for (;;) {
    const file_size before = blocks.moved;
    blocks.span_block_count = 0;
    const file_pos span_bytes =
        run.host->show_span(input.handle, -static_cast<file_pos>(overlap), asked, look);
    // The input goes to where the loop's reads would have ended.
    const file_size moved = blocks.moved - before;
    if (moved != 0 &&
        !seek_or_report(run, input, static_cast<file_pos>(moved), SeekFrom::current)) {
      end = SearchEnd::read_failed;
      return true;
    }
    if (span_bytes < 0) break;
    show_progress(run, input, search.bytes_read + blocks.moved, limit);
    // Fewer bytes than asked: the file ends within them, or before them.
    if (blocks.ended || static_cast<size_t>(span_bytes) < asked ||
        blocks.span_block_count < span_blocks)
      break;
    if (search.bytes_read + blocks.moved >= stop) {
      paused = true;
      break;
    }
  }
  search.bytes_read += blocks.moved;
  search.block_read = blocks.block();
  end = blocks.end;
  return blocks.ended;
}

}  // namespace tresk
