// Fuzz input as the text of one statement part: at most 2047 characters,
// ended by a 0, as the splitter hands it on.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "record/run.h"

namespace tresk::fuzzing {

struct TextInput {
  char text[text_capacity];
  size_t length;

  TextInput(const uint8_t* data, size_t size) {
    length = size < text_limit ? size : text_limit;
    memcpy(text, data, length);
    text[length] = 0;
  }
};

}  // namespace tresk::fuzzing
