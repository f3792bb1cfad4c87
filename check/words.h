#pragma once

#include <stdint.h>

#include <string_view>

#include "interp/commands.h"

namespace tresk::check {

// What a statement does, as far as the checks are concerned.
enum class Kind : uint8_t { open, seek, copy, up_to, from, fill, shell, skip_dup, repeat };

// The kind of a row of tresk's command table, told by the row's own word.
Kind kind_of(const Command& command);

// The channel an opening row opens: its input, or else its output.
inline Channel Run::*opened_channel(const Command& command) {
  return command.input != nullptr ? command.input : command.output;
}

// The command word nearest to `word` (letter case aside) within two edits
// (insert, delete, replace, or swap two neighbours), or empty.
std::string_view nearest_command_word(std::string_view word);

// Every command word tresk knows, as its command table spells it, and its kind.
struct CommandWord {
  std::string_view word;
  Kind kind;
};
extern const CommandWord command_words[17];

}  // namespace tresk::check
