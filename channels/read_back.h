// The last block of a Copy that the host copied, waiting to be read back
// into the TransferBuffer.
//
// The buffer is left as if every byte of a Copy had passed through it: the
// Copy's last block (from its last block boundary on) stands at its front.
// When the host copied that block, reading it back costs a seek, a read and
// a seek, and most often the next statement is another Copy, which puts its
// own block there. So a Copy that ended well leaves its block waiting, kept
// in the run's BufferRefill as its size and how far its start lies back of
// its input's position; nothing else is recorded and no call is made.
//
// The block must stand in the buffer before anything may see the buffer,
// close its input, move its input's position or change its file. Who asks:
// - the dispatcher, before every statement but Copy, CopyB, Create, Write
//   and Repeat (the rows that let the block wait, interp/commands.cpp);
// - a Copy, before it writes to a target that is the block's file, before
//   it passes bytes through the buffer, and before it leaves a shorter
//   block of its own waiting (move_bytes, through the calls below);
// - a Create or Write, when the file it opens is the block's (open_target);
// - the run's end (end_statements), so the run leaves the buffer as the
//   reads would have left it.
// A host copy that moves the block's input on tells it (input_moved_on), so
// that the block is still found where it lies.
//
// A read back seeks the input back to the block's start, reads the block to
// the buffer's front, and seeks the input on by what remains to where it
// stood, whatever the read delivered: a short read (the file has lost
// bytes) leaves the bytes that came and the buffer's rest as it was; a
// failed read reads nothing back; a failed first seek skips the read. None
// of these is reported: the statement that next uses the input meets the
// fault itself. Either way the block no longer waits.
#pragma once

#include "record/run.h"

namespace tresk {

// Reads a waiting block to the buffer's front, leaving its input's position
// where it was. Does nothing when no block waits.
void read_back_block(Run& run);

// Before a move writes to the target. A Copy (`copy_may_wait`) lets a
// waiting block wait on when the target is known, or now found by the
// host, to be another file than the block's; anything else has it read
// back first.
void read_back_before_writing(Run& run, bool copy_may_wait);

// The host's copy has taken `moved` bytes more from the input: a block that
// waits on it lies that much further back of its position.
void input_moved_on(Run& run, const Channel& input, file_size moved);

// The host moved a move's last block, the `size` bytes in front of the
// input's position. With `may_wait` it waits, in place of a block that
// waited before (which is read back first when it was the longer one);
// otherwise both are read back now, the older first.
void leave_last_block(Run& run, const Channel& input, io_size size, bool may_wait);

// Opens the target by `name` in `mode` (write or create). While a block
// waits, a create would empty the block's file if that were the target, so
// the file is opened first without emptying it: when it is the block's file
// the block is read back, and only then is it emptied (opened again).
// Otherwise the target is known to be another file. Returns the handle, or
// -1 as the host's open does (a first open that fails is not tried again,
// so a statement fails alike whether a block waits or not).
native_int open_target(Run& run, const char* name, OpenMode mode);

}  // namespace tresk
