#include "formats/hex_pattern.h"

#include "formats/chars.h"

namespace tresk {

int32_t parse_hex_pattern(PatternBuffer& pattern, const char* text, const PatternWatch* watch) {
  uint32_t digits = 0;
  const unsigned char* const start = reinterpret_cast<const unsigned char*>(text);
  for (const unsigned char* p = start; *p != 0; ++p) {
    int value = hex_value(*p);
    uint32_t index = digits / 2;
    if (value >= 0 && index >= pattern_buffer_size) break;  // a statement text never gets here
    if (watch != nullptr) watch->look(watch->context, static_cast<uint32_t>(p - start), value >= 0);
    if (value < 0) continue;
    uint8_t high = (digits % 2 == 0) ? 0 : static_cast<uint8_t>(pattern.bytes[index] << 4);
    pattern.bytes[index] = static_cast<uint8_t>(high | value);
    ++digits;
  }
  return static_cast<int32_t>(digits / 2);
}

}  // namespace tresk
