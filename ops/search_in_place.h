// The blocks of the one search looked at where they lie: on a regular file
// that the host shows in place, the search goes on without reading its
// blocks into the window, and leaves the window, the input's position and
// the bytes passed over as the blocks read one by one would leave them.
#pragma once

#include "ops/match.h"
#include "ops/search.h"

namespace tresk {

// Goes on with a search whose first block was read whole, from the block
// behind it, each block cut where the loop cuts it (L + 32768 - L bytes
// for a window at the buffer's front), in windows of scan_window_blocks
// blocks, with the search's prepared matcher. Patterns of 64 bytes or more, searches with
// start positions still to skip and searches of a file that is also the
// output are left to the loop. Returns true when the search
// ended there (`end` tells how); false when the loop goes on: its window, position and bytes_read
// then stand behind the last block looked at, which is the block the file ends in, behind the
// distance, or where the host stopped showing the file.
bool search_in_place(Run& run, Channel& input, Search& search, const Matcher& matcher,
                     SearchEnd& end);

}  // namespace tresk
