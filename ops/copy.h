#pragma once

#include "record/run.h"

namespace tresk {

// Copy, CopyB: copies from the input's position to the output's, to the end
// of the input (empty argument) or at most the argument's number of bytes,
// through the TransferBuffer in blocks of up to 32768 bytes. Leaves the last
// block read at the front of the buffer and the bytes written in
// last_transfer_size, makes the cycle step and prints the trace line.
// Errors: "reading '%s'" (input not open, or a read failed), "writing '%s'"
// (output not open, or a short write with a size), "writing %s" (a short
// write when copying to the end). Returns -1 after an error, else at_end.
int copy_block(Run& run, Channel& input, Channel& output, const char* argument);

}  // namespace tresk
