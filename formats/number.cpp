#include "formats/number.h"

#include "formats/chars.h"

namespace tresk {

namespace {

// The digit's value in the base, or -1 when the character ends the digits.
int digit_in_base(unsigned char c, uint32_t base) {
  if (base == 10) return is_digit(c) ? c - '0' : -1;
  return hex_value(c);
}

// True when value * base + digit needs more than 64 bits.
bool carries_out(uint64_t value, uint32_t base, int digit) {
  const uint64_t most = base == 10 ? 1844674407370955161u : 0x0FFFFFFFFFFFFFFFu;  // ~0 / base
  const uint32_t last_digit = base == 10 ? 5u : 15u;  // ~0 - most * base
  return value > most || (value == most && static_cast<uint32_t>(digit) > last_digit);
}

// The shift of a K, M or G in either case, or 0 for any other character.
uint32_t suffix_shift(unsigned char c) {
  const unsigned char letter = to_lower(c);
  if (letter == 'k') return 10;
  if (letter == 'm') return 20;
  return letter == 'g' ? 30 : 0;
}

}  // namespace

NumberReading read_number(const char* text) {
  const unsigned char* const start = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* p = start;
  NumberReading number{0, 0, 0, -1, 0, 0, false, false, false};
  while (is_blank(*p)) ++p;
  number.begin = static_cast<uint32_t>(p - start);
  if (*p == '+' || *p == '-') number.sign = static_cast<char>(*p++);  // no blanks behind it
  const unsigned char* const zeros = p;
  while (*p == '0') ++p;
  number.has_digit = p != zeros;
  uint32_t base = 10;
  if (*p == 'x' || *p == 'X') {  // also after any number of zeros, none included
    base = 16;
    ++p;
  }
  uint64_t value = 0;
  const unsigned char* point = nullptr;  // the last '.' among the digits
  for (;; ++p) {
    if (*p == '.') {  // grouping only; no decimal point
      if (point != nullptr && p - point != 4) number.uneven_groups = base == 10;
      point = p;
      continue;
    }
    int digit = digit_in_base(*p, base);
    if (digit < 0) break;
    number.has_digit = true;
    number.wrapped = number.wrapped || carries_out(value, base, digit);
    value = value * base + static_cast<uint64_t>(digit);
  }
  if (point != nullptr) number.last_group = static_cast<int32_t>(p - point - 1);
  if (point != nullptr && number.last_group != 3) number.uneven_groups = base == 10;
  while (is_blank(*p)) ++p;
  const uint32_t shift = suffix_shift(*p);
  if (shift != 0) {
    number.suffix = static_cast<char>(*p++);
    number.wrapped = number.wrapped || (value >> (64 - shift)) != 0;
    value <<= shift;
    while (is_blank(*p)) ++p;
  }
  number.value = value;
  number.end = static_cast<uint32_t>(p - start);
  return number;
}

}  // namespace tresk
