// The script text cut into the lines that tresk's reader hands to its
// splitter, with the place of each line in the file.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

namespace tresk::check {

struct ScriptLine {
  uint32_t number;   // line of the file, 1 for the first (CR LF, LF or CR end one)
  uint32_t column;   // column of `text`'s first character in that line, 1 for the first
  std::string text;  // from the first non-blank character to the line's end
  uint32_t length;   // characters of significant text: up to the first ';' or NUL
  bool too_long;     // the significant text is longer than the reader takes
};

// The lines that hold statement text, in order, as the reader takes them:
// leading blanks, empty and comment lines are dropped; ';' or NUL ends the
// significant text; Ctrl-Z ends a line, and the script when no text came
// before it on that line.
std::vector<ScriptLine> read_script_lines(std::string_view script);

}  // namespace tresk::check
