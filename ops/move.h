// The one step that moves bytes from an input to the output, for Copy and
// UpTo: the host's own file-to-file copy where it offers one, and the
// TransferBuffer in blocks of up to 32768 bytes from wherever that stops.
#pragma once

#include "ops/transfer.h"

namespace tresk {

struct Move {
  // Set by the caller.
  file_size count;           // bytes to move; not used with to_end
  bool to_end;               // move until the input ends
  bool keep_buffer;          // the buffer holds a search window to keep: the host's copy serves
                             // every size, and nothing is read back into the buffer after it
  io_size block;             // bytes of the buffer's blocks, counted from the move's start;
                             // 0 for the whole buffer
  io_size tail;              // the last bytes of the count that go through the buffer as a block
                             // of their own, as the writing search ends with its carry; 0 for none
  bool last_block_may_wait;  // a Copy: the host-moved last block may wait to be read back
  // Results.
  file_size moved;   // bytes taken from the input
  bool buffer_used;  // bytes went through the buffer
  // The move's own: how far the step under way may move, in bytes of the move.
  file_size reach;
};

// Moves the bytes from the input's position to the output's, adding those
// that reach the output to last_transfer_size. The blocks through the buffer
// end on the block boundaries of the move (those of the operation's own loop
// without the host's copy), so that a read or a write fails at the same bytes
// whether the host's copy ran before them or not.
// Without keep_buffer the buffer is then left as if every byte had passed
// through it: the last block (from the last boundary on) stands at its
// front; with last_block_may_wait, a move that ended well may leave that
// block to be read back later (channels/read_back.h). On a terminal the move shows its progress
// line, and asks the host's copy for at most 64 MiB at a time so that the
// line can move. Where the input's file has holes (and is not the
// output's), a hole that lies at or behind the output's end becomes a hole
// of the output: both positions move on over it, and the move's last byte,
// when it lies in a hole, is moved as data to give the output its length.
// Where the output holds bytes, and for the bytes of a hole that no longer
// lies there, the zeros are moved as data. Its bytes count in
// last_transfer_size once the output's length covers them. Returns how it
// ended; the caller reports a failure.
Failure move_bytes(Run& run, Channel& input, Channel& output, Move& move);

// True when the host's copy will likely serve the move between the two
// channels and they are different files: a search may then read the input
// far ahead of the output and have the bytes moved afterwards.
bool may_move_ahead(Run& run, const Channel& input, const Channel& output);

}  // namespace tresk
