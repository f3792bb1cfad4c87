// The command table: each word, what it does and on which channels.
#pragma once

#include "record/run.h"

namespace tresk {

enum class Action : uint8_t { open, seek, copy, up_to, from, fill, shell, skip_dup, repeat };

struct Command {
  const char* word;  // compared whole, without regard to letter case
  Action action;
  Channel Run::*channel;  // the channel opened, positioned, read or written; 0 for none
  OpenMode mode;          // for Action::open
};

// The table row whose word equals `word` in any letter case, or 0.
const Command* find_command(const char* word);

// Runs the statement's operation; an unknown word is the error line
// "unknown command '%s'".
void dispatch_statement(Run& run, const Statement& statement);

}  // namespace tresk
