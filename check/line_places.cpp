#include "check/line_places.h"

namespace tresk::check {

LinePlace LinePlaces::place_of(size_t offset) {
  for (; passed_ < offset && passed_ < text_.size(); ++passed_) {
    const char c = text_[passed_];
    const bool cr_lf = c == '\r' && passed_ + 1 < text_.size() && text_[passed_ + 1] == '\n';
    if ((c == '\n' || c == '\r') && !cr_lf) {
      ++line_;
      line_start_ = passed_ + 1;
    }
  }
  return {line_, static_cast<uint32_t>(offset - line_start_ + 1)};
}

}  // namespace tresk::check
