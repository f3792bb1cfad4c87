#pragma once

#include <stdint.h>

namespace tresk {

// Reads a size, offset or count: blanks, an optional sign (passed over), any
// zeros, an optional 'x' for hex, digits with '.' ignored among them, blanks,
// and an optional suffix K, M or G (shifts by 10, 20 or 30 bits). Everything
// wraps modulo 2^32. Never fails: text without a number gives 0, and whatever
// follows the number is ignored.
uint32_t parse_number(const char* text);

}  // namespace tresk
