#include "formats/number.h"

#include "formats/chars.h"

namespace tresk {

namespace {

// The digit's value in the base, or -1 when the character ends the digits.
int digit_in_base(unsigned char c, uint32_t base) {
  if (base == 10) return is_digit(c) ? c - '0' : -1;
  return hex_value(c);
}

}  // namespace

uint32_t parse_number(const char* text) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (is_blank(*p)) ++p;
  if (*p == '+' || *p == '-') ++p;  // no blanks are passed over after the sign
  while (*p == '0') ++p;
  uint32_t base = 10;
  if (*p == 'x' || *p == 'X') {  // also after any number of zeros, none included
    base = 16;
    ++p;
  }
  uint32_t value = 0;
  for (;; ++p) {
    if (*p == '.') continue;  // grouping only; no decimal point
    int digit = digit_in_base(*p, base);
    if (digit < 0) break;
    value = value * base + static_cast<uint32_t>(digit);
  }
  while (is_blank(*p)) ++p;
  switch (*p) {
    case 'K':
    case 'k':
      value <<= 10;
      break;
    case 'M':
    case 'm':
      value <<= 20;
      break;
    case 'G':
    case 'g':
      value <<= 30;
      break;
    default:
      break;
  }
  return value;
}

}  // namespace tresk
