// What a terminal shows of console bytes, for tests that judge the screen.
#pragma once

#include <string>
#include <vector>

namespace tresk::testing {

// The rows that the bytes leave on the screen: printable bytes overwrite
// the row at the cursor, a carriage return goes to the row's start, a
// backspace one column back (never past the start), a line break to the next
// row. Trailing blanks are left out: nobody sees them. On a screen `width`
// columns wide, a byte that finds the cursor behind the last column goes to
// the start of the next row, as a terminal wraps a long line; a carriage
// return then goes back to the start of that row only.
inline std::vector<std::string> render(const std::string& bytes,
                                       size_t width = static_cast<size_t>(-1)) {
  std::vector<std::string> rows(1);
  size_t column = 0;
  for (char c : bytes) {
    if (c == '\r') {
      column = 0;
    } else if (c == '\b') {
      if (column > 0) --column;
    } else if (c == '\n') {
      rows.emplace_back();
      column = 0;
    } else {
      if (column == width) {
        rows.emplace_back();
        column = 0;
      }
      std::string& row = rows.back();
      if (row.size() <= column) row.resize(column + 1, ' ');
      row[column++] = c;
    }
  }
  for (std::string& row : rows) row.erase(row.find_last_not_of(' ') + 1);
  return rows;
}

}  // namespace tresk::testing
