// The command table: each word, its operation and the channels it works on.
#pragma once

#include "record/run.h"

namespace tresk {

// What a row does with its channels and the statement's argument.
enum class Operation : uint8_t {
  open,      // opens its channel in the row's mode (Read, ReadB, Create, Write)
  seek,      // moves its channel's position (RPos, RPosB, WPos)
  copy,      // Copy, CopyB
  up_to,     // UpTo, UpToB
  from,      // From, FromB
  fill,      // Fill
  shell,     // System
  skip_dup,  // SkipDup
  repeat,    // Repeat
};

struct Command {
  const char* word;                // compared whole, without regard to letter case
  Channel Run::*input = nullptr;   // the channel opened, positioned or read
  Channel Run::*output = nullptr;  // the channel opened, positioned or written
  Operation operation;             // what dispatch_statement runs
  OpenMode mode = OpenMode::read;  // how the row's channel is opened; given only on rows that open
  bool lets_block_wait = false;    // a Copy's block waiting to be read back may wait on through
                                   // the statement (channels/read_back.h)
};

// The rows of the command table, in the order in which the words are tried.
struct CommandRows {
  const Command* first;
  uint32_t count;
  const Command* begin() const { return first; }
  const Command* end() const { return first + count; }
};
CommandRows command_rows();

// The table row whose word equals `word` in any letter case, or 0.
const Command* find_command(const char* word);

// Runs the statement's operation; an unknown word is the error line
// "unknown command '%s'".
void dispatch_statement(Run& run, const Statement& statement);

}  // namespace tresk
