#include "check/words.h"

#include <algorithm>
#include <vector>

#include "formats/chars.h"

namespace tresk::check {

const CommandWord command_words[17] = {
    {"Read", Kind::open},        {"ReadB", Kind::open},    {"Create", Kind::open},
    {"Write", Kind::open},       {"RPos", Kind::seek},     {"RPosB", Kind::seek},
    {"WPos", Kind::seek},        {"Copy", Kind::copy},     {"CopyB", Kind::copy},
    {"UpTo", Kind::up_to},       {"UpToB", Kind::up_to},   {"From", Kind::from},
    {"FromB", Kind::from},       {"Fill", Kind::fill},     {"System", Kind::shell},
    {"SkipDup", Kind::skip_dup}, {"Repeat", Kind::repeat},
};

namespace {

bool same_letter(char a, char b) {
  return to_lower(static_cast<unsigned char>(a)) == to_lower(static_cast<unsigned char>(b));
}

// Edits between the two words, a swap of neighbours counting as one.
size_t edit_distance(std::string_view a, std::string_view b) {
  const size_t width = b.size() + 1;
  std::vector<size_t> d((a.size() + 1) * width);
  for (size_t i = 0; i <= a.size(); ++i) d[i * width] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = same_letter(a[i - 1], b[j - 1]) ? 0 : 1;
      size_t best = std::min({d[(i - 1) * width + j] + 1, d[i * width + j - 1] + 1,
                              d[(i - 1) * width + j - 1] + cost});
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
  size_t nearest_distance = 3;
  for (const CommandWord& row : command_words) {
    const std::string_view candidate = row.word;
    const size_t distance = edit_distance(word, candidate);
    if (distance < nearest_distance) {
      nearest = candidate;
      nearest_distance = distance;
    }
  }
  return nearest;
}

Kind kind_of(const Command& command) {
  for (const CommandWord& row : command_words)
    if (row.word == command.word) return row.kind;
  return Kind::shell;  // not reached: every row of the table is listed
}

}  // namespace tresk::check
