#include "interp/commands.h"

#include "channels/open.h"
#include "channels/position.h"
#include "channels/read_back.h"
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

Channel& input_of(Run& run, const Command& command) {
  return run.*(command.input);
}
Channel& output_of(Run& run, const Command& command) {
  return run.*(command.output);
}

// Opening and positioning rows name one channel, an input or the output.
Channel& named_channel(Run& run, const Command& command) {
  return command.input != nullptr ? input_of(run, command) : output_of(run, command);
}

void open_named(Run& run, const Command& command, const char* argument) {
  open_statement(run, named_channel(run, command), command.mode, argument);
}

void seek_named(Run& run, const Command& command, const char* argument) {
  seek_channel(run, named_channel(run, command), argument);
}

void copy(Run& run, const Command& command, const char* argument) {
  (void)copy_block(run, input_of(run, command), output_of(run, command), argument);
}

void up_to(Run& run, const Command& command, const char* argument) {
  (void)copy_up_to(run, input_of(run, command), output_of(run, command), argument);
}

void from(Run& run, const Command& command, const char* argument) {
  (void)find_pattern(run, input_of(run, command), argument);
}

void fill(Run& run, const Command& command, const char* argument) {
  (void)write_fill(run, output_of(run, command), argument);
}

void skip_dup(Run& run, const Command& command, const char* argument) {
  (void)skip_duplicate(run, input_of(run, command), argument);
}

void shell(Run& run, const Command&, const char* argument) {
  run_shell(run, argument);
}

void repeat(Run& run, const Command&, const char* argument) {
  repeat_line(run, argument);
}

// In the order in which the words are tried.
const Command command_table[] = {
    {.word = "Read", .handler = open_named, .input = &Run::source, .mode = OpenMode::read},
    {.word = "ReadB", .handler = open_named, .input = &Run::source_b, .mode = OpenMode::read},
    {.word = "Create",
     .handler = open_named,
     .output = &Run::target,
     .mode = OpenMode::create,
     .lets_block_wait = true},
    {.word = "Write",
     .handler = open_named,
     .output = &Run::target,
     .mode = OpenMode::write,
     .lets_block_wait = true},
    {.word = "RPos", .handler = seek_named, .input = &Run::source},
    {.word = "RPosB", .handler = seek_named, .input = &Run::source_b},
    {.word = "WPos", .handler = seek_named, .output = &Run::target},
    {.word = "Copy",
     .handler = copy,
     .input = &Run::source,
     .output = &Run::target,
     .lets_block_wait = true},
    {.word = "CopyB",
     .handler = copy,
     .input = &Run::source_b,
     .output = &Run::target,
     .lets_block_wait = true},
    {.word = "UpTo", .handler = up_to, .input = &Run::source, .output = &Run::target},
    {.word = "UpToB", .handler = up_to, .input = &Run::source_b, .output = &Run::target},
    {.word = "From", .handler = from, .input = &Run::source},
    {.word = "FromB", .handler = from, .input = &Run::source_b},
    {.word = "Fill", .handler = fill, .output = &Run::target},
    {.word = "System", .handler = shell},
    {.word = "SkipDup", .handler = skip_dup, .input = &Run::source},
    {.word = "Repeat", .handler = repeat, .lets_block_wait = true},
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
  // Every statement but those that let it wait may see the buffer, close the
  // block's input or change its file.
  if (command == nullptr || !command->lets_block_wait) read_back_block(run);
  if (command == nullptr) {
    report_error(run, 1, "unknown command '%s'", statement.command_word);
    return;
  }
  command->handler(run, *command, statement.argument);
}

}  // namespace tresk
