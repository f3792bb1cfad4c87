/*
 * Walks an argument text once from left to right and records where the parts of a number or hex
 * pattern stand, without judging whether the text is valid. scan_number takes blanks, a sign,
 * leading zeros, an optional x, digits with dots and a size suffix in that order, and feeds the
 * digits through add_digit. Both scanners accept an empty text and report what they do not find as
 * npos, -1 or false.
 */
#include "check/number_shape.h"

#include "formats/chars.h"

namespace tresk::check {

namespace {

constexpr uint64_t exact_limit = uint64_t{1} << 40;

bool blank_at(std::string_view text, size_t at) {
  return at < text.size() && is_blank(static_cast<unsigned char>(text[at]));
}

int suffix_shift(char c) {
  switch (to_lower(static_cast<unsigned char>(c))) {
    case 'k':
      return 10;
    case 'm':
      return 20;
    case 'g':
      return 30;
    default:
      return -1;
  }
}

int digit_in_base(unsigned char c, unsigned base) {
  if (base == 10) return is_digit(c) ? c - '0' : -1;
  return hex_value(c);
}

void add_digit(NumberShape& shape, unsigned base, int digit) {
  shape.has_digit = true;
  shape.exact = shape.exact * base + static_cast<uint64_t>(digit);
  if (shape.exact > UINT32_MAX) shape.wraps = true;
  // The cap keeps the next step from overflowing 64 bits: 2^40 times 16 is 2^44. Once a value has
  // passed 32 bits, wraps stays set.
  if (shape.exact >= exact_limit) shape.exact = exact_limit;
}

}  // namespace

NumberShape scan_number(std::string_view text) {
  NumberShape shape{0, 0, false, -1, npos, 0, false};
  size_t at = 0;
  while (blank_at(text, at)) ++at;
  shape.begin = at;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  for (; at < text.size() && text[at] == '0'; ++at) shape.has_digit = true;
  unsigned base = 10;
  if (at < text.size() && (text[at] == 'x' || text[at] == 'X')) {
    base = 16;
    ++at;
  }
  for (; at < text.size(); ++at) {
    if (text[at] == '.') {
      // A dot restarts the count and is skipped for the value, so 1.25 gives exact 125 and
      // last_group 2.
      shape.last_group = 0;
      continue;
    }
    const int digit = digit_in_base(static_cast<unsigned char>(text[at]), base);
    if (digit < 0) break;
    add_digit(shape, base, digit);
    if (shape.last_group >= 0) ++shape.last_group;
  }
  while (blank_at(text, at)) ++at;
  const int shift = at < text.size() ? suffix_shift(text[at]) : -1;
  if (shift > 0) {
    shape.suffix_at = at++;
    // From 2^32 on, wraps is already set by add_digit, so this test matters only for smaller
    // values, which stay below 2^62 after a shift by 30. 4G gives 2^32 and wraps; 3G does not.
    if (shape.exact != 0 && (shape.exact << shift) > UINT32_MAX) shape.wraps = true;
    shape.exact = shape.exact >= exact_limit >> shift ? exact_limit : shape.exact << shift;
    while (blank_at(text, at)) ++at;
  }
  shape.end = at;
  return shape;
}

PatternShape scan_pattern(std::string_view text) {
  PatternShape shape{0, npos, npos, npos};
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (hex_value(c) >= 0) {
      ++shape.digits;
      shape.last_digit_at = at;
      const bool word_start = at == 0 || is_blank(static_cast<unsigned char>(text[at - 1]));
      if (c == '0' && word_start && at + 1 < text.size() &&
          to_lower(static_cast<unsigned char>(text[at + 1])) == 'x' && shape.prefix_at == npos)
        shape.prefix_at = at;
      continue;
    }
    const bool prefix_x = at > 0 && to_lower(c) == 'x' && text[at - 1] == '0';
    if (!is_blank(c) && c != '.' && !(prefix_x && shape.prefix_at != npos) &&
        shape.stray_at == npos)
      shape.stray_at = at;
  }
  return shape;
}

bool is_position_keyword(std::string_view text) {
  if (text.size() < 3) return false;
  char word[4] = {};
  for (size_t i = 0; i < 3; ++i)
    word[i] = static_cast<char>(to_lower(static_cast<unsigned char>(text[i])));
  return std::string_view(word) == "end" || std::string_view(word) == "top";
}

}  // namespace tresk::check
