/*
 * Finds lines in a byte stream: take queues line starts, and place_of uses them up as offsets move
 * forward.
 */
#include "check/line_places.h"

namespace tresk::check {

void LinePlaces::take(const char* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i, ++taken_) {
    const char c = bytes[i];
    if (c == '\n' && after_cr_) {  // CR LF is one line end: the line begins behind the LF
      // In "a\r\nb" the CR queues start 2 and the LF moves it to 3; place_of may already have made
      // it line_start_.
      if (!starts_.empty() && starts_.back() == taken_)
        starts_.back() = taken_ + 1;
      else if (line_start_ == taken_)
        line_start_ = taken_ + 1;
    } else if (c == '\n' || c == '\r') {
      starts_.push_back(taken_ + 1);
    }
    after_cr_ = c == '\r';
  }
}

LinePlace LinePlaces::place_of(size_t offset) {
  while (!starts_.empty() && starts_.front() <= offset) {
    line_start_ = starts_.front();
    starts_.pop_front();
    ++line_;
  }
  return {line_, static_cast<uint32_t>(offset - line_start_ + 1)};
}

}  // namespace tresk::check
