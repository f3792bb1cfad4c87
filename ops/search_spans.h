// The blocks of the one search taken a span at a time: on a regular file
// whose host shows many blocks' bytes in one piece, the search tests them
// in one pass, without moving each block's overlap, and leaves the window,
// the input's position and the bytes passed over exactly as the blocks read
// one by one would leave them.
#pragma once

#include "ops/match.h"
#include "ops/search.h"

namespace tresk {

// Goes on with a search whose first block was read whole, from the block
// behind it, each block cut where the loop cuts it, in spans of
// span_blocks blocks, with the search's prepared matcher. Searches
// with start positions still to skip and searches of a file that is also
// the output are left to the loop. Returns true when the search ended in a
// span (`end` tells how); false when the loop goes on: its window,
// position and bytes_read then stand behind the last block taken, which is
// the block the file ends in, the last one before the distance, or the one
// before a span the host did not show. A span that takes the search to
// `stop` bytes read or on is the last: the loop then goes on with
// `paused` set, and may hand the search to the spans again.
bool search_in_spans(Run& run, Channel& input, Search& search, Matcher& matcher, SearchEnd& end,
                     file_size stop, bool& paused);

}  // namespace tresk
