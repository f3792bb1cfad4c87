// Lines and columns of a script's bytes, as editors count them: CR LF, LF or
// CR alone end a line; lines and columns count from 1.
#pragma once

#include <stdint.h>

#include <string_view>

namespace tresk::check {

struct LinePlace {
  uint32_t line;
  uint32_t column;
};

class LinePlaces {
 public:
  explicit LinePlaces(std::string_view text) : text_(text) {}

  // The place of the byte at `offset`; each call asks for an offset at or
  // behind the one before.
  LinePlace place_of(size_t offset);

 private:
  std::string_view text_;
  size_t passed_ = 0;      // bytes whose line breaks are counted
  size_t line_start_ = 0;  // offset of the current line's first byte
  uint32_t line_ = 1;
};

}  // namespace tresk::check
