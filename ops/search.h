// The one search of From, UpTo and SkipDup. The window is a stretch of the
// TransferBuffer whose first L bytes (the carry) hold bytes already read
// whose start positions are still to be tested; each block reads fresh bytes
// behind them. Start positions are tested in file order, each exactly once,
// and an occurrence that ends at the last byte of the input counts.
#pragma once

#include "record/run.h"

namespace tresk {

enum class SearchEnd : uint8_t {
  found,        // `offset` is the window offset of the occurrence in the last block
  not_found,    // the input has ended, or the byte limit was reached
  read_failed,  // a read returned -1
  sink_failed,  // the sink refused the bytes passed over
};

struct Search {
  // Set by the caller.
  uint8_t* window;         // carry at [0, length), fresh bytes read behind it
  uint32_t window_size;    // bytes the window may hold
  const uint8_t* pattern;  // the bytes looked for
  uint32_t length;         // L: bytes of the pattern and of the carry, at least 1
  file_size skip;          // start positions at the front that do not count
  file_size limit;         // most bytes the blocks may read; 0 for no limit
  bool limit_is_end;       // the limit, also one of 0, is where the input ends
  // Passed over bytes, in file order, before the carry moves on: UpTo's
  // output. Returns false to end the search.
  bool (*sink)(void* context, const uint8_t* bytes, io_size count);
  void* sink_context;
  // Results.
  file_size bytes_read;  // bytes the blocks read (the carry's first fill not counted)
  uint32_t fresh;        // bytes that the last block read
  uint32_t offset;       // window offset of the occurrence
};

// Searches from the carry on, block by block. When the occurrence is found
// the window holds the block that found it; otherwise its carry holds the
// last L bytes read and everything before them went to the sink.
SearchEnd search_blocks(Run& run, Channel& input, Search& search);

// The first offset i in [first, last) at which the L pattern bytes stand in
// `bytes`, which holds at least last - 1 + L bytes; `last` when there is none.
uint32_t find_in_window(const uint8_t* bytes, uint32_t first, uint32_t last, const uint8_t* pattern,
                        uint32_t length);

}  // namespace tresk
