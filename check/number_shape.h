// Where the parts of a number or hex pattern stand in an argument text: the
// finer view that findings need (the column, the text behind the digits).
// What the text means is left to parse_number and parse_hex_pattern.
#pragma once

#include <stdint.h>

#include <string_view>

namespace tresk::check {

constexpr size_t npos = std::string_view::npos;

struct NumberShape {
  size_t begin;      // first character of the number (its sign, zeros or digits)
  size_t end;        // first character that is no part of it, after blanks; or the size
  bool has_digit;    // a digit (a leading zero too) was read
  int last_group;    // digits behind the number's last '.'; -1 without one
  size_t suffix_at;  // the K, M or G; npos without one
  uint64_t exact;    // the value without wrapping, while it stays below 2^40
  bool wraps;        // the value does not fit 32 bits
};

// The parts of a number as parse_number reads it.
NumberShape scan_number(std::string_view text);

struct PatternShape {
  uint32_t digits;       // hex digits in the text
  size_t last_digit_at;  // the last of them; npos without one
  size_t prefix_at;      // a '0' that begins a word and is followed by 'x'; npos without one
  size_t stray_at;       // the first character that is no hex digit, blank or '.', leaving
                         // out the 'x' of that prefix; npos without one
};

PatternShape scan_pattern(std::string_view text);

// "END" or "TOP" in any letter case over the first three characters.
bool is_position_keyword(std::string_view text);

}  // namespace tresk::check
