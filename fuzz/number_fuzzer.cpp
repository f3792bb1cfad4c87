// read_number on any text: it never fails, it reads only the text, and the
// places it tells stand inside it.
#include "formats/number.h"
#include "text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tresk::fuzzing::TextInput input(data, size);
  const tresk::NumberReading number = tresk::read_number(input.text);
  const uint64_t value = number.value;
  if (tresk::parse_number(input.text) != value) __builtin_trap();
  if (number.begin > number.end || number.end > strlen(input.text)) __builtin_trap();
  if (!number.has_digit && value != 0) __builtin_trap();
  // Nothing from the number's end on changes what it reads.
  tresk::fuzzing::TextInput kept(data, size);
  kept.text[number.end] = 0;
  const tresk::NumberReading cut = tresk::read_number(kept.text);
  if (cut.value != value || cut.wrapped != number.wrapped || cut.end != number.end)
    __builtin_trap();
  // Blanks in front change nothing.
  tresk::fuzzing::TextInput padded(reinterpret_cast<const uint8_t*>(" "), 1);
  if (input.length < tresk::text_limit) {
    memcpy(padded.text + 1, input.text, input.length + 1);
    if (tresk::parse_number(padded.text) != value) __builtin_trap();
  }
  return 0;
}
