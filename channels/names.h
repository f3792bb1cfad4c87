#pragma once

#include "record/run.h"

namespace tresk {

enum class NameStep : uint8_t {
  fresh,      // the name is a new one
  exhausted,  // the count-up went round: every character was at its last value
};

// Copies a file name into the channel's name buffer, cut at the buffer's limit.
void store_name(Channel& channel, const char* name);

// Counts the stem of the channel's name up by one, in place: the last
// character of the base name before its extension steps, digits with carry
// into the character on the left, letters keeping their case; a character of
// no class becomes 'A' and carries on. '\', '/' and then ':' end the directory
// part. A carry out of the first character is dropped; when every character
// stood at its last value ('9', 'Z', 'z') the result is `exhausted`.
NameStep count_up_name(Channel& channel);

// The naming rule of the opening statements: count mode 0 stores the
// argument, 1 stores it and starts counting, 2 counts the stored name up.
NameStep set_channel_name(Channel& channel, const char* argument);

}  // namespace tresk
