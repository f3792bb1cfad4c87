#pragma once

#include "formats/number.h"
#include "record/run.h"

namespace tresk {

constexpr uint32_t seek_step = 1073741824;  // 2^30: the farthest one seek of a position moves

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

// RPos, RPosB, WPos: seeks as read_position reads the argument: to the
// origin, then by the distance. A distance below 2^32 goes in seeks of at
// most 1 GiB, every one made and each failure reported; a longer one is one
// seek, and one beyond the build's farthest position (2^63 - 1, on DOS
// 2^31 - 1) is reported without a seek. A failed seek leaves the position.
void seek_channel(Run& run, Channel& channel, const char* argument);

// The seeks that seek_channel makes for the position, each of which reports
// its own failure: the one to the origin, then the distance in steps of at
// most 1 GiB (one step for a distance of 0), or in one seek from 2^32 on
// (whose failure is reported once, made or not).
inline uint32_t position_seeks(const PositionReading& position) {
  const uint64_t distance = position.offset.value;
  if (distance > 0xFFFFFFFFu) return 2;
  return distance <= seek_step ? 2 : static_cast<uint32_t>(2 + (distance - 1) / seek_step);
}

}  // namespace tresk
