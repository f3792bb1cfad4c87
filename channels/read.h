// The one way the core reads a channel's file into memory.
#pragma once

#include "record/run.h"

namespace tresk {

// Reads until `count` bytes have arrived, the input ends or a read fails.
// Returns the bytes read, or -1 when a read failed (the bytes that arrived
// before it are not used).
io_result read_fully(Run& run, Channel& input, uint8_t* buffer, io_size count);

}  // namespace tresk
