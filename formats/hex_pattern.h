#pragma once

#include <stdint.h>

namespace tresk {

constexpr uint32_t pattern_buffer_size = 2048;

// The bytes of one hex pattern: From, UpTo and Fill each own one.
struct PatternBuffer {
  uint8_t bytes[pattern_buffer_size];
};

// Told of each character that parse_hex_pattern reads, by its index in the
// text: whether it was taken as a digit or passed over. For a program that
// points at a pattern's parts (tresk-check); the operations pass none.
struct PatternWatch {
  void (*look)(void* context, uint32_t index, bool digit);
  void* context;
};

// Turns hex digits into bytes, pairs from left to right, passing over every
// character that is no hex digit; an unpaired last digit adds no byte.
// Returns the number of whole bytes written to the front of `pattern`.
int32_t parse_hex_pattern(PatternBuffer& pattern, const char* text,
                          const PatternWatch* watch = nullptr);

}  // namespace tresk
