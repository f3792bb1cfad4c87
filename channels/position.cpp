#include "channels/position.h"

#include "console/report.h"
#include "formats/chars.h"
#include "formats/number.h"

namespace tresk {

namespace {

// Stops at the terminating zero, so a text shorter than three characters is not read past its end.
bool is_end_keyword(const char* text) {
  char word[3];
  for (int i = 0; i < 3; ++i) {
    if (text[i] == 0) return false;
    word[i] = static_cast<char>(to_lower(static_cast<unsigned char>(text[i])));
  }
  return (word[0] == 'e' && word[1] == 'n' && word[2] == 'd') ||
         (word[0] == 't' && word[1] == 'o' && word[2] == 'p');
}

}  // namespace

bool seek_or_report(Run& run, Channel& channel, file_pos offset, SeekFrom origin) {
  bool moved = channel.handle != 0 && run.host->seek_file(channel.handle, offset, origin) >= 0;
  report_error(run, !moved, "seeking %s", channel.name);
  return moved;
}

bool step_back(Run& run, Channel& channel, const uint8_t* end, file_size count) {
  if (count == 0) return true;
  Host& host = *run.host;
  const bool moved =
      channel.handle != 0 &&
      (host.unread_file(channel.handle, end - count, static_cast<size_t>(count)) ||
       host.seek_file(channel.handle, -static_cast<file_pos>(count), SeekFrom::current) >= 0);
  report_error(run, !moved, "seeking %s", channel.name);
  return moved;
}

PositionReading read_position(const char* argument) {
  const char* mark = argument;
  while (is_blank(static_cast<unsigned char>(*mark))) ++mark;
  SeekFrom origin = SeekFrom::start;
  if (is_end_keyword(mark)) {
    origin = SeekFrom::end;  // "TOP" is the end as well
    mark += 3;
    while (is_blank(static_cast<unsigned char>(*mark))) ++mark;
  } else if (*mark == '+' || *mark == '-') {
    // The sign is not skipped here, because read_number takes it: "-10" gives current, offset_at 0
    // and sign '-'.
    origin = SeekFrom::current;
  }
  return {origin, static_cast<uint32_t>(mark - argument), read_number(mark)};
}

void seek_channel(Run& run, Channel& channel, const char* argument) {
  const PositionReading position = read_position(argument);
  seek_or_report(run, channel, 0, position.origin);
  const uint64_t distance = position.offset.value;
  const bool backwards = position.offset.sign == '-';
  if (distance > 0xFFFFFFFFu) {
    // Far distances go in one seek; one the build's positions cannot hold
    // fails without a call.
    if (distance > static_cast<uint64_t>(largest_file_pos)) {
      report_error(run, 1, "seeking %s", channel.name);
      return;
    }
    const file_pos far = static_cast<file_pos>(distance);
    seek_or_report(run, channel, backwards ? -far : far, SeekFrom::current);
    return;
  }
  uint32_t near = static_cast<uint32_t>(distance);
  while (near > seek_step) {
    seek_or_report(run, channel, backwards ? -file_pos{seek_step} : file_pos{seek_step},
                   SeekFrom::current);
    near -= seek_step;
  }
  file_pos last = static_cast<file_pos>(near);
  seek_or_report(run, channel, backwards ? -last : last, SeekFrom::current);
}

}  // namespace tresk
