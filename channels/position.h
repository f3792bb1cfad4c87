#pragma once

#include "record/run.h"

namespace tresk {

// One seek of the channel by `offset` from `origin`; a failure, and any seek
// on a channel that is not open (which never reaches the host), is reported
// as "seeking %s" with the channel's name. Returns false after a failure.
bool seek_or_report(Run& run, Channel& channel, file_pos offset, SeekFrom origin);

// RPos, RPosB, WPos: "END" or "TOP" (any case, three characters) seek from
// the end, a leading '+' or '-' from the current position, anything else
// from the start; the number follows. Seeks move at most 1 GiB each; every
// seek is made and each failure is reported.
void seek_channel(Run& run, Channel& channel, const char* argument);

}  // namespace tresk
