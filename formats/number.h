#pragma once

#include <stdint.h>

namespace tresk {

// What reading a number found, and where: the value for the operations, the
// places of its parts for a program that points at them (tresk-check).
// Places are indexes into the text read.
struct NumberReading {
  uint64_t value;      // the number, modulo 2^64
  uint32_t begin;      // its first character behind the leading blanks: sign, zero, 'x' or digit
  uint32_t end;        // the first character it leaves unread, behind the blanks that follow it
  int32_t last_group;  // digits behind the last '.' among the digits; -1 without one
  char sign;           // the '+' or '-' passed over, or 0
  char suffix;         // the K, M or G as written, or 0
  bool has_digit;      // a digit, a zero too, was read
  bool wrapped;        // the number does not fit 64 bits; `value` holds its low bits
  bool uneven_groups;  // decimal digits with a '.' behind which stand other than three digits
};

// Reads a size, offset or count: blanks, an optional sign (passed over), any
// zeros, an optional 'x' for hex, digits with '.' ignored among them, blanks,
// and an optional suffix K, M or G (shifts by 10, 20 or 30 bits). Numbers
// are 64 bits wide; only a value beyond that wraps, modulo 2^64. Never fails:
// text without a number gives 0, and whatever follows the number is ignored.
NumberReading read_number(const char* text);

// The value of read_number.
inline uint64_t parse_number(const char* text) {
  return read_number(text).value;
}

}  // namespace tresk
