/*
 * Turns one parsed statement into work on the run's channels. A constant table ties each command
 * word to an operation and, through member pointers into Run, to the channels it uses, so one
 * operation serves several words: Copy and CopyB differ only in their input. dispatch_statement
 * looks the word up, has a waiting block read back unless the row lets it wait, and only then
 * hands the row and the argument to run_operation. The table is never written; what changes lives
 * in the Run that is passed along.
 */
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

// The row must have an input: applying a null member pointer is undefined. Copy, up_to, from and
// skip_dup rows all set one.
Channel& input_of(Run& run, const Command& command) {
  return run.*(command.input);
}
// The same rule holds for the output, which copy, up_to and fill rows set.
Channel& output_of(Run& run, const Command& command) {
  return run.*(command.output);
}

// Opening and positioning rows name one channel, an input or the output.
Channel& named_channel(Run& run, const Command& command) {
  // The input is tested first, so a row used here should set just one of the two: ReadB gives
  // source_b, while Create, with no input, gives target.
  return command.input != nullptr ? input_of(run, command) : output_of(run, command);
}

// In the order in which the words are tried.
const Command command_table[] = {
    {.word = "Read", .input = &Run::source, .operation = Operation::open, .mode = OpenMode::read},
    {.word = "ReadB",
     .input = &Run::source_b,
     .operation = Operation::open,
     .mode = OpenMode::read},
    {.word = "Create",
     .output = &Run::target,
     .operation = Operation::open,
     .mode = OpenMode::create,
     .lets_block_wait = true},
    {.word = "Write",
     .output = &Run::target,
     .operation = Operation::open,
     .mode = OpenMode::write,
     .lets_block_wait = true},
    {.word = "RPos", .input = &Run::source, .operation = Operation::seek},
    {.word = "RPosB", .input = &Run::source_b, .operation = Operation::seek},
    {.word = "WPos", .output = &Run::target, .operation = Operation::seek},
    {.word = "Copy",
     .input = &Run::source,
     .output = &Run::target,
     .operation = Operation::copy,
     .lets_block_wait = true},
    {.word = "CopyB",
     .input = &Run::source_b,
     .output = &Run::target,
     .operation = Operation::copy,
     .lets_block_wait = true},
    {.word = "UpTo", .input = &Run::source, .output = &Run::target, .operation = Operation::up_to},
    {.word = "UpToB",
     .input = &Run::source_b,
     .output = &Run::target,
     .operation = Operation::up_to},
    {.word = "From", .input = &Run::source, .operation = Operation::from},
    {.word = "FromB", .input = &Run::source_b, .operation = Operation::from},
    {.word = "Fill", .output = &Run::target, .operation = Operation::fill},
    {.word = "System", .operation = Operation::shell},
    {.word = "SkipDup", .input = &Run::source, .operation = Operation::skip_dup},
    {.word = "Repeat", .operation = Operation::repeat, .lets_block_wait = true},
};

// The closing 0 is compared like any letter, so a prefix is no match: "read" against "ReadB" fails
// at the fifth place, 0 against 'b'.
bool same_word(const char* word, const char* candidate) {
  for (;; ++word, ++candidate) {
    if (to_lower(static_cast<unsigned char>(*word)) !=
        to_lower(static_cast<unsigned char>(*candidate)))
      return false;
    // Both words hold equal characters here, so a 0 in one ends both, and the loop never steps
    // past either end.
    if (*word == 0) return true;
  }
}

// Runs the row's operation on the row's channels with the argument.
void run_operation(Run& run, const Command& command, const char* argument) {
  switch (command.operation) {
    case Operation::open:
      return open_statement(run, named_channel(run, command), command.mode, argument);
    case Operation::seek:
      return seek_channel(run, named_channel(run, command), argument);
    case Operation::copy:
      (void)copy_block(run, input_of(run, command), output_of(run, command), argument);
      return;
    case Operation::up_to:
      (void)copy_up_to(run, input_of(run, command), output_of(run, command), argument);
      return;
    case Operation::from:
      (void)find_pattern(run, input_of(run, command), argument);
      return;
    case Operation::fill:
      (void)write_fill(run, output_of(run, command), argument);
      return;
    case Operation::shell:
      // System's row does not let a block wait, so dispatch_statement has had it read back before
      // the command runs.
      return run_shell(run, argument);
    case Operation::skip_dup:
      (void)skip_duplicate(run, input_of(run, command), argument);
      return;
    case Operation::repeat:
      return repeat_line(run, argument);
  }
}

}  // namespace

CommandRows command_rows() {
  // The count comes from the array itself, so an added row is counted without further change.
  return {command_table, static_cast<uint32_t>(sizeof command_table / sizeof command_table[0])};
}

// The result points into the static table, so it stays valid and is not to be freed.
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
  // An unknown word has already had the waiting block read back when its error is reported.
  if (command == nullptr) {
    report_error(run, 1, "unknown command '%s'", statement.command_word);
    return;
  }
  run_operation(run, *command, statement.argument);
}

}  // namespace tresk
