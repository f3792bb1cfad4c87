// Lines and columns of a script's bytes, as editors count them: CR LF, LF or
// CR alone end a line; lines and columns count from 1.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>

namespace tresk::check {

struct LinePlace {
  uint32_t line;
  uint32_t column;
};

// Takes the text as it is read, a piece at a time, and keeps only the line
// ends that no place asked for has passed yet.
class LinePlaces {
 public:
  // The next bytes of the text.
  void take(const char* bytes, size_t count);

  // The place of the byte at `offset`, taken already or the next to come;
  // each call asks for an offset at or behind the one before.
  LinePlace place_of(size_t offset);

 private:
  std::deque<size_t> starts_;  // offsets of the lines begun behind line_start_
  size_t taken_ = 0;           // bytes taken
  bool after_cr_ = false;      // the last byte taken was a CR
  size_t line_start_ = 0;      // offset of the current line's first byte
  uint32_t line_ = 1;
};

}  // namespace tresk::check
