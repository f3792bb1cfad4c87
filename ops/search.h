// The one search of From, UpTo and SkipDup. The window is a stretch of the
// TransferBuffer whose first L bytes (the overlap) hold bytes already read
// whose start positions are still to be tested; each block reads fresh bytes
// behind them. Start positions are tested in file order, each exactly once,
// and an occurrence that ends at the last byte of the input counts.
#pragma once

#include "record/run.h"

namespace tresk {

enum class SearchEnd : uint8_t {
  found,        // `offset` is the window offset of the occurrence in the last block
  not_found,    // the input has ended, or the distance was read
  read_failed,  // a read returned -1
  sink_failed,  // the bytes passed over could not all be taken
};

// Where the blocks stop reading, besides at the end of the input.
enum class EndRule : uint8_t {
  unlimited,  // nowhere else
  distance,   // after `end_count` bytes: the search ends there, the overlap's starts untested
  file_end,   // the input counts as ending `end_count` bytes on (a file that is also the output)
};

// Where the bytes that a search passes over go: UpTo's output. They are
// written to the output, or only counted when the host is to move them later.
struct PassedOver {
  Channel* output;     // the output they are written to; nullptr: counted only
  file_size capacity;  // counted only: most bytes taken, as a medium that fills up takes them
  file_size bytes;     // counted only: bytes taken so far
};

// Hands bytes passed over to `passed` (nullptr takes them all unseen).
// Returns false when they were not all written, or do not fit the capacity.
bool pass_over(Run& run, PassedOver* passed, const uint8_t* bytes, uint32_t count);

// Hands `blocks` blocks of `block` bytes each to `passed`, as blocks written
// one after the other, stopping at the first that falls short; returns the
// blocks taken whole (all of them, or the one that fell short). pass_over
// is its case of one block.
uint32_t pass_over_blocks(Run& run, PassedOver* passed, const uint8_t* bytes, uint32_t blocks,
                          uint32_t block);

struct Search {
  // Set by the caller.
  uint8_t* window;         // overlap at [0, length), fresh bytes read behind it
  uint32_t window_size;    // bytes the window may hold
  const uint8_t* pattern;  // the bytes looked for
  uint32_t length;         // L: bytes of the pattern and of the overlap, at least 1
  file_size skip;          // start positions at the front that do not count
  EndRule end_rule;        // where the blocks stop reading
  file_size end_count;     // the bytes of `distance` or `file_end`
  PassedOver* passed;      // the bytes passed over, in file order; nullptr: not kept
  // Results.
  file_size bytes_read;  // bytes the blocks read (the overlap's first fill not counted)
  uint32_t block_read;   // bytes that the last block read
  uint32_t offset;       // window offset of the occurrence
};

// Searches from the overlap on, block by block. When the occurrence is found
// the window holds the block that found it; otherwise its overlap holds the
// last L bytes read and everything before them was passed over. On a
// terminal the search shows its progress line from block to block.
SearchEnd search_blocks(Run& run, Channel& input, Search& search);

}  // namespace tresk
