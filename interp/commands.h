// The command table: each word, its operation and the channels it works on.
#pragma once

#include "record/run.h"

namespace tresk {

struct Command;

// Runs a row's operation on the row's channels with the statement's argument.
using Handler = void (*)(Run& run, const Command& command, const char* argument);

struct Command {
  const char* word;                // compared whole, without regard to letter case
  Handler handler;                 // the operation
  Channel Run::*input = nullptr;   // the channel opened, positioned or read
  Channel Run::*output = nullptr;  // the channel opened, positioned or written
  OpenMode mode = OpenMode::read;  // how the row's channel is opened; given only on rows that open
  bool lets_block_wait = false;    // a Copy's block waiting to be read back may wait on through
                                   // the statement (channels/read_back.h)
};

// The table row whose word equals `word` in any letter case, or 0.
const Command* find_command(const char* word);

// Runs the statement's operation; an unknown word is the error line
// "unknown command '%s'".
void dispatch_statement(Run& run, const Statement& statement);

}  // namespace tresk
