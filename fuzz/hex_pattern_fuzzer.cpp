// parse_hex_pattern on any text, also longer than a statement can be: the
// bytes stay inside the pattern buffer, and each is the pair of digits that
// the text holds for it.
#include <string.h>

#include <string>

#include "formats/hex_pattern.h"

namespace {

int digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // ends at its first 0
  tresk::PatternBuffer pattern;
  const int32_t count = tresk::parse_hex_pattern(pattern, text.c_str());
  std::string digits;
  for (const char* p = text.c_str(); *p != 0; ++p)
    if (digit_value(static_cast<unsigned char>(*p)) >= 0) digits += *p;
  size_t expected = digits.size() / 2;
  if (expected > tresk::pattern_buffer_size) expected = tresk::pattern_buffer_size;
  if (count < 0 || static_cast<size_t>(count) != expected) __builtin_trap();
  for (size_t i = 0; i < expected; ++i) {
    const int byte = digit_value(static_cast<unsigned char>(digits[2 * i])) * 16 +
                     digit_value(static_cast<unsigned char>(digits[2 * i + 1]));
    if (pattern.bytes[i] != byte) __builtin_trap();
  }
  return 0;
}
