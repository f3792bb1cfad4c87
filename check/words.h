// The command words as the checker looks at them: the rows of tresk's own
// command table.
#pragma once

#include <string_view>

#include "interp/commands.h"

namespace tresk::check {

// The channel an opening row opens: its input, or else its output.
inline Channel Run::*opened_channel(const Command& command) {
  return command.input != nullptr ? command.input : command.output;
}

// The word of the command table nearest to `word` (letter case aside)
// within two edits (insert, delete, replace, or swap two neighbours), or
// empty.
std::string_view nearest_command_word(std::string_view word);

}  // namespace tresk::check
