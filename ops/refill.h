// The read back of a Copy's last block into the TransferBuffer, left for
// later when the host copied it: most often the next statement is another
// Copy, which puts its own block there, and then nothing is read back at all.
// Whatever can see the buffer, or change the file the block comes from, has
// the block read first, so the buffer always holds what it would have held
// had the block been read back at once.
#pragma once

#include "record/run.h"

namespace tresk {

// Leaves the last `size` bytes in front of the input's position to be read
// back later, in place of a block that waited before (which is read back
// first when it was the longer one).
void defer_refill(Run& run, const Channel& input, io_size size);

// The host's copy has taken `moved` bytes more from the input: a block that
// waits on it lies that much further behind its position.
void refill_input_moved(Run& run, const Channel& input, file_size moved);

// Reads a waiting block to the buffer's front, leaving its input's position
// where it was. Does nothing when no block waits.
void refill_buffer(Run& run);

// Before a Copy writes to the target: a waiting block is read back unless
// the target is known, or now found, to be another file than its input.
void refill_before_writing(Run& run);

// Opens the target by `name` in `mode` (write or create) while a block may
// wait. A create would empty the block's file if that were the target, so
// the file is opened first without emptying it: when it is the block's file
// the block is read back, and only then is it emptied (opened again).
// Otherwise the target is known to be another file. Returns the handle, or
// -1 as the host's open does.
native_int open_target(Run& run, const char* name, OpenMode mode);

}  // namespace tresk
