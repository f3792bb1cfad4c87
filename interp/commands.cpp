#include "interp/commands.h"

#include "channels/open.h"
#include "channels/position.h"
#include "console/report.h"
#include "console/shell.h"
#include "formats/chars.h"
#include "interp/repeat.h"
#include "ops/copy.h"
#include "ops/fill.h"
#include "ops/from.h"
#include "ops/skip_dup.h"
#include "ops/up_to.h"

namespace tresk {

namespace {

// In the order in which the words are tried. Copy and UpTo read the row's
// channel and write target.
const Command command_table[] = {
    {"Read", Action::open, &Run::source, OpenMode::read},
    {"ReadB", Action::open, &Run::source_b, OpenMode::read},
    {"Create", Action::open, &Run::target, OpenMode::create},
    {"Write", Action::open, &Run::target, OpenMode::write},
    {"RPos", Action::seek, &Run::source, OpenMode::read},
    {"RPosB", Action::seek, &Run::source_b, OpenMode::read},
    {"WPos", Action::seek, &Run::target, OpenMode::read},
    {"Copy", Action::copy, &Run::source, OpenMode::read},
    {"CopyB", Action::copy, &Run::source_b, OpenMode::read},
    {"UpTo", Action::up_to, &Run::source, OpenMode::read},
    {"UpToB", Action::up_to, &Run::source_b, OpenMode::read},
    {"From", Action::from, &Run::source, OpenMode::read},
    {"FromB", Action::from, &Run::source_b, OpenMode::read},
    {"Fill", Action::fill, &Run::target, OpenMode::read},
    {"System", Action::shell, nullptr, OpenMode::read},
    {"SkipDup", Action::skip_dup, &Run::source, OpenMode::read},
    {"Repeat", Action::repeat, nullptr, OpenMode::read},
};

bool same_word(const char* word, const char* candidate) {
  for (;; ++word, ++candidate) {
    if (to_lower(static_cast<unsigned char>(*word)) !=
        to_lower(static_cast<unsigned char>(*candidate)))
      return false;
    if (*word == 0) return true;
  }
}

}  // namespace

const Command* find_command(const char* word) {
  for (const Command& command : command_table)
    if (same_word(word, command.word)) return &command;
  return nullptr;
}

void dispatch_statement(Run& run, const Statement& statement) {
  const Command* command = find_command(statement.command_word);
  if (command == nullptr) {
    report_error(run, 1, "unknown command '%s'", statement.command_word);
    return;
  }
  const char* argument = statement.argument;
  Channel* channel = command->channel != nullptr ? &(run.*(command->channel)) : nullptr;
  switch (command->action) {
    case Action::open:
      open_statement(run, *channel, command->mode, argument);
      break;
    case Action::seek:
      seek_channel(run, *channel, argument);
      break;
    case Action::copy:
      copy_block(run, *channel, run.target, argument);
      break;
    case Action::up_to:
      copy_up_to(run, *channel, run.target, argument);
      break;
    case Action::from:
      find_pattern(run, *channel, argument);
      break;
    case Action::fill:
      write_fill(run, *channel, argument);
      break;
    case Action::shell:
      run_shell(run, argument);
      break;
    case Action::skip_dup:
      skip_duplicate(run, *channel, argument);
      break;
    case Action::repeat:
      repeat_line(run, argument);
      break;
  }
}

}  // namespace tresk
