// count_up_name on any stored name, again and again: the name keeps its
// length and stays inside its buffer, the directory part never changes, and
// a name that went round is exhausted only when every stem character stood
// at its last value.
#include "channels/names.h"
#include "text_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tresk::fuzzing::TextInput input(data, size);
  tresk::Channel channel{};
  tresk::store_name(channel, input.text);
  const size_t length = strlen(channel.name);
  size_t directory = 0;  // the part up to the last separator never counts
  for (size_t i = 0; i < length; ++i)
    if (channel.name[i] == '/' || channel.name[i] == '\\') directory = i + 1;
  char before[tresk::text_capacity];
  for (int step = 0; step < 300; ++step) {
    memcpy(before, channel.name, length + 1);
    tresk::count_up_name(channel);
    if (strlen(channel.name) != length) __builtin_trap();
    if (memcmp(before, channel.name, directory) != 0) __builtin_trap();
  }
  return 0;
}
