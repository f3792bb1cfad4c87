// Character classes of the script language: ASCII only, bytes from 0x80 on
// belong to no class.
#pragma once

namespace tresk {

// Tab, line feed, vertical tab, form feed, carriage return and space.
inline bool is_blank(unsigned char c) {
  return c == ' ' || (c >= 9 && c <= 13);
}
inline bool is_digit(unsigned char c) {
  return c >= '0' && c <= '9';
}
inline bool is_upper(unsigned char c) {
  return c >= 'A' && c <= 'Z';
}
inline bool is_lower(unsigned char c) {
  return c >= 'a' && c <= 'z';
}

// The value of a hex digit, or -1 for any other character.
inline int hex_value(unsigned char c) {
  if (is_digit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline unsigned char to_lower(unsigned char c) {
  return is_upper(c) ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace tresk
