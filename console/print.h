// Console output of the run: plain text, numbers and the one-value message
// formats of the error lines.
#pragma once

#include "record/run.h"

namespace tresk {

void print_text(Run& run, const char* text);
void print_char(Run& run, char c);
void print_unsigned(Run& run, file_size value);
void print_signed(Run& run, int32_t value);
void print_hex_byte(Run& run, uint8_t value);  // two lower-case hex digits

// The one value a message format is filled in with.
struct MessageValue {
  const char* text;  // for "%s"; 0 for a number
  file_pos number;   // for "%i", "%li", "%lu", "%c"
  MessageValue(const char* value) : text(value), number(0) {}
  MessageValue(file_pos value) : text(nullptr), number(value) {}
};

// Prints a format holding at most one conversion ("%s", "%i", "%li", "%lu",
// "%c", "%0.2x"), filled in with the value.
void print_message(Run& run, const char* format, MessageValue value);

}  // namespace tresk
