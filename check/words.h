#pragma once

#include <string_view>

namespace tresk::check {

// The command word nearest to `word` (letter case aside) within two edits
// (insert, delete, replace, or swap two neighbours), or empty.
std::string_view nearest_command_word(std::string_view word);

// Every command word tresk knows, as its command table spells it.
extern const std::string_view command_words[17];

}  // namespace tresk::check
