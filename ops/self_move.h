// A move within one file. Copy and UpTo whose input and output are one file
// read the bytes that file held when they began. With the output behind the
// input, or at or behind the end of the bytes to move, a move front to back
// does that by itself. With the output ahead of the input and within those
// bytes, a move front to back would read bytes that it has written itself
// (one byte doubled and the next lost at every block): such a move goes
// back to front, as memmove does.
#pragma once

#include "ops/transfer.h"

namespace tresk {

struct SelfMove {
  file_pos from;    // the input's position: where the bytes to move begin
  file_pos to;      // the output's position: where their copy begins
  file_size count;  // bytes to move
  // The buffer's bytes [keep_from, keep_to) stay as they are (a search
  // window's part behind its occurrence); the buffer's chunks use the
  // larger stretch in front of or behind them, which must not be empty.
  uint32_t keep_from;
  uint32_t keep_to;
};

// True when the output stands ahead of the input's position `from`, less
// than `count` bytes on, so that a move of `count` bytes must go back to
// front: then sets `from`, `to` and `count`, and keeps nothing of the
// buffer. For an output known to be on the input's file; a failed seek is
// reported and gives false, with `failed` set.
bool must_move_back(Run& run, file_pos from, const Channel& output, file_size count, SelfMove& move,
                    bool& failed);

// Moves the bytes back to front, once the host has made room for their new
// place (where it cannot, nothing moves and the result is a write failure;
// where it makes no room, every chunk is kept within the shift, so that a
// write that comes back short has written over no byte not yet moved): by
// the host's copy in chunks no longer than
// the shift (it takes no ranges of one file that overlap) where the shift is
// long enough for that to pay and the host offers it, by the buffer's chunks
// otherwise, each read whole before it is written. The bytes written are
// added to last_transfer_size. When it ends well, the input stands behind
// the bytes moved and the output behind their copy. A write that fails
// leaves the file with the part already moved, the tail of the bytes: the
// output then stands behind the failed write, the input at the chunk's
// start.
Failure move_back_to_front(Run& run, Channel& input, Channel& output, const SelfMove& move);

// Reads `count` bytes that stand at `at` in the input's file to `into`,
// leaving the input's position where it was: the bytes a move read, taken
// from where the move put them. Returns false when they did not all come.
bool read_moved_bytes(Run& run, Channel& input, file_pos at, uint8_t* into, io_size count);

}  // namespace tresk
