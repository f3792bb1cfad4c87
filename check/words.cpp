/*
 * Finds the command word closest to a given one by measuring its edit distance to each row of the
 * command table.
 */
#include "check/words.h"

#include <algorithm>
#include <vector>

#include "formats/chars.h"

namespace tresk::check {

namespace {

bool same_letter(char a, char b) {
  return to_lower(static_cast<unsigned char>(a)) == to_lower(static_cast<unsigned char>(b));
}

// Edits between the two words, a swap of neighbours counting as one.
size_t edit_distance(std::string_view a, std::string_view b) {
  const size_t width = b.size() + 1;
  // Cell i * width + j holds the distance between the first i letters of `a` and the first j of
  // `b`, so the last cell is the answer.
  std::vector<size_t> d((a.size() + 1) * width);
  for (size_t i = 0; i <= a.size(); ++i) d[i * width] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = same_letter(a[i - 1], b[j - 1]) ? 0 : 1;
      size_t best = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                              d[(i - 1) * width + j - 1] + cost});
      // A swap builds on the cell two back in both words: "teh" against "the" costs 1 here, not 2.
      if (i > 1 && j > 1 && same_letter(a[i - 1], b[j - 2]) && same_letter(a[i - 2], b[j - 1]))
        best = std::min(best, d[(i - 2) * width + j - 2] + 1);
      d[i * width + j] = best;
    }
  }
  return d[a.size() * width + b.size()];
}

}  // namespace

std::string_view nearest_command_word(std::string_view word) {
  std::string_view nearest;
  // Starting at 3 lets only distances 0 to 2 win; on a tie the earlier row stays.
  size_t nearest_distance = 3;
  for (const Command& row : command_rows()) {
    const std::string_view candidate = row.word;
    const size_t distance = edit_distance(word, candidate);
    if (distance < nearest_distance) {
      nearest = candidate;
      nearest_distance = distance;
    }
  }
  return nearest;
}

}  // namespace tresk::check
