// parse_number on any text: it never fails, and it reads only the text.
#include "formats/number.h"
#include "text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tresk::fuzzing::TextInput input(data, size);
  const uint32_t value = tresk::parse_number(input.text);
  // Blanks in front change nothing.
  tresk::fuzzing::TextInput padded(reinterpret_cast<const uint8_t*>(" "), 1);
  if (input.length < tresk::text_limit) {
    memcpy(padded.text + 1, input.text, input.length + 1);
    if (tresk::parse_number(padded.text) != value) __builtin_trap();
  }
  return 0;
}
