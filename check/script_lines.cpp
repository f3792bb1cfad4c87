#include "check/script_lines.h"

#include "formats/chars.h"
#include "record/run.h"

namespace tresk::check {

namespace {

constexpr char ctrl_z = 26;

uint32_t significant_length(const std::string& text) {
  uint32_t length = 0;
  while (length < text.size() && text[length] != ';' && text[length] != 0) ++length;
  return length;
}

}  // namespace

std::vector<ScriptLine> read_script_lines(std::string_view script) {
  std::vector<ScriptLine> lines;
  ScriptLine line{1, 1, {}, 0, false};
  uint32_t column = 1;  // column of the next character
  for (size_t at = 0;; ++at) {
    const bool at_end = at == script.size();
    const char c = at_end ? 0 : script[at];
    const bool line_break = !at_end && (c == '\r' || c == '\n');
    if (at_end || c == ctrl_z || line_break) {
      line.length = significant_length(line.text);
      line.too_long = line.length > text_limit;
      if (line.length != 0) lines.push_back(line);
      // A Ctrl-Z that ends a line without text ends the script; one behind a
      // refused line ends only that line.
      if (at_end || (c == ctrl_z && line.length == 0)) return lines;
      if (line_break) {
        // CR LF is one line end: the LF is a leading blank of the next line.
        if (!(c == '\r' && at + 1 < script.size() && script[at + 1] == '\n')) ++line.number;
        column = 1;
      } else {
        ++column;
      }
      line.text.clear();
      line.column = column;
      continue;
    }
    if (line.text.empty() && is_blank(static_cast<unsigned char>(c))) {
      ++column;
      line.column = column;
      continue;
    }
    line.text.push_back(c);
    ++column;
  }
}

}  // namespace tresk::check
