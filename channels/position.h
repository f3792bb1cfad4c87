#pragma once

#include "formats/number.h"
#include "record/run.h"

namespace tresk {

// What a position argument says: where its seek counts from and how far.
struct PositionReading {
  SeekFrom origin;       // end after "END" or "TOP", current after a sign, else start
  uint32_t offset_at;    // where the offset's text begins: behind the keyword and its blanks
  NumberReading offset;  // the offset, read from offset_at on (its places count from there);
                         // backwards when its sign is '-'
};

// Reads an RPos, RPosB or WPos argument: blanks; "END" or "TOP" (any case,
// three characters), which seek from the end, and blanks; a leading '+' or
// '-', which seeks from the current position (without the keyword); anything
// else from the start; then the number.
PositionReading read_position(const char* argument);

// One seek of the channel by `offset` from `origin`; a failure, and any seek
// on a channel that is not open (which never reaches the host), is reported
// as "seeking %s" with the channel's name. Returns false after a failure.
bool seek_or_report(Run& run, Channel& channel, file_pos offset, SeekFrom origin);

// Moves the channel back in front of the last `count` bytes read from it,
// which stand in memory just in front of `end`: where a seek does not move
// the input (a pipe, a character device), by giving those bytes back to
// the host for its next reads; elsewhere by a seek. A failure is reported as seek_or_report
// reports it. Returns false after a failure.
bool step_back(Run& run, Channel& channel, const uint8_t* end, file_size count);

// RPos, RPosB, WPos: seeks as read_position reads the argument. Seeks move
// at most 1 GiB each; every seek is made and each failure is reported.
void seek_channel(Run& run, Channel& channel, const char* argument);

}  // namespace tresk
