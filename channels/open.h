#pragma once

#include "record/run.h"

namespace tresk {

// Opens the file named by the channel's name in the mode, after closing the
// channel's old handle ("closing #%i" when that close fails). Returns the new
// handle, or 0 after a failure: then the channel is not open, its name stays,
// and the failure is reported as "opening '%s'" -- except for a read-mode open
// inside a Repeat cycle, which silently ends the cycle instead.
native_int open_channel(Run& run, Channel& channel, OpenMode mode);

// Read, ReadB, Create, Write: names the channel (counting up on a Repeat
// line) and opens it. A count-up that has used every name of its length ends
// the cycle instead of reopening an earlier name.
void open_statement(Run& run, Channel& channel, OpenMode mode, const char* argument);

// Closes the channel's handle if it has one; "closing #%i" when that fails.
void release_channel(Run& run, Channel& channel);
// Under TRESK_SYNC=1, flushes the open target to the disk before it is
// closed; a failed flush is an error line.
void flush_target(Run& run);

}  // namespace tresk
