#include "check/checker.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "channels/names.h"
#include "channels/position.h"
#include "check/arguments.h"
#include "check/line_places.h"
#include "check/script_host.h"
#include "check/words.h"
#include "formats/chars.h"
#include "formats/hex_pattern.h"
#include "formats/number.h"
#include "interp/repeat.h"
#include "interp/script_reader.h"
#include "ops/skip_dup.h"

namespace tresk::check {

namespace {

constexpr uint32_t passes_looked_at = 100;
constexpr size_t names_kept = 4096;                    // names of openings kept to look up later
constexpr uint32_t passes_counted_at_most = 1u << 20;  // of a pass count known from a file's size

// One statement as the splitter cut it, with the places of its parts.
struct Placed {
  const Command* command;  // 0 for an unknown word
  std::string word;
  std::string argument;
  uint32_t line;
  uint32_t line_column;      // the line's first character
  uint32_t colon_column;     // the ':' before the word; 0 when the line holds none
  uint32_t word_column;      // the word's first character
  uint32_t argument_column;  // the argument's first character
};

// A channel that an earlier statement opened.
struct Opened {
  Channel Run::*channel;
  std::string name;    // as the opening statement gave it
  uint32_t line;       // where that statement stands
  bool moved = false;  // a later statement read from it or moved it: it may stand at its end
};

// A file that holds bytes now, emptied by a Create to which nothing has
// been written yet.
struct Emptied {
  std::string name;
  int64_t size;   // its bytes at check time, which the Create throws away
  uint32_t line;  // where the Create stands
};

// What earlier statements of the script left behind.
struct ScriptFacts {
  bool copied = false;      // a Copy or UpTo has run: SkipDup has a block to compare
  bool copy_sized = false;  // the last Copy or UpTo was a Copy of `copy_size` bytes
  uint64_t copy_size = 0;
  std::string copy_argument;            // that Copy's argument as written
  bool shell_ran = false;               // a System line could have made any file
  std::set<std::string> known;          // names given to Create and Write, or noted once
  std::vector<Opened> opened;           // the last opening of each channel
  Channel Run::*just_opened = nullptr;  // the channel the statement before opened
  std::optional<Emptied> emptied;       // the target, while a Create has emptied it unwritten

  const Opened* opening_of(Channel Run::*channel) const {
    for (const Opened& opening : opened)
      if (opening.channel == channel) return &opening;
    return nullptr;
  }
  Opened* opening_of(Channel Run::*channel) {
    for (Opened& opening : opened)
      if (opening.channel == channel) return &opening;
    return nullptr;
  }
};

// A statement of a Repeat line that reads from an input.
struct LineReader {
  Channel Run::*channel;
  uint32_t statements = 0;  // the line's statements that read from it
  uint64_t piece = 0;       // the size of its sized Copy, 0 when there is none
};

// A counted name, checked when its line's passes are known.
struct CountedName {
  Placed statement;
  uint32_t fewer;  // passes that take the stated name, not a counted one, beyond the first
};

// The Repeat line being checked.
struct LineFacts {
  uint32_t repeats = 0;
  uint32_t count = 0;                  // the first Repeat's count, 0 for none
  uint32_t passes = passes_looked_at;  // passes the first Repeat allows, at most 100
  std::vector<LineReader> readers;     // the inputs the line reads from
  std::vector<CountedName> counted_names;
  std::vector<Placed> openings_before;  // opening statements in front of the first Repeat
  std::vector<Channel Run::*> counted;  // channels whose first opening was checked
  std::vector<Placed> empty_copies;     // its Copy statements of a size that reads 0
  bool may_end = false;  // a statement of the line may end its cycle, or leaves it without work

  // True the first time the channel is named on the line.
  bool first_on_line(Channel Run::*channel) {
    if (std::find(counted.begin(), counted.end(), channel) != counted.end()) return false;
    counted.push_back(channel);
    return true;
  }
};

// The line that the reader handed on last.
struct ReadLine {
  uint32_t number = 0;   // line of the file
  uint32_t column = 0;   // column of its first character
  uint32_t length = 0;   // characters of significant text
  bool comment = false;  // a ';' ended them
};

struct Checker {
  Checker(LinePlaces& line_places, NameExists name_exists, FileSize file_size, FindingSink to)
      : places(line_places), exists(name_exists), size_of(file_size), sink(to) {}

  LinePlaces& places;
  NameExists exists;
  FileSize size_of;
  FindingSink sink;
  Findings out;  // the findings of the line being checked
  ScriptFacts facts;
  LineFacts line;
  ReadLine read_line;
  size_t read = 0;  // bytes of the script the reader has cut into lines
  std::unique_ptr<Run> run = std::make_unique<Run>();
  Channel counter{};  // counts names up, as a channel of tresk does

  void add(uint32_t line_number, uint32_t column, Severity severity, std::string text) {
    out.push_back({line_number, column, severity, std::move(text)});
  }
  static void line_cut(void* context, const LineCut& cut) {
    static_cast<Checker*>(context)->take_line(cut);
  }
  void take_line(const LineCut& cut);
  void end_line();
  uint32_t line_passes() const;
  void note_reader(const Placed& statement);
  Placed placed(const StatementPlaces& at) const;
  void check_statement(const Placed& statement);
  void check_unknown(const Placed& statement);
  bool check_channels(const Placed& statement);
  void check_seek(const Placed& statement);
  void check_skip_dup(const Placed& statement);
  void check_glued(const Placed& statement);
  void check_opening(const Placed& statement);
  void check_repeat(const Placed& statement);
  void check_counting(const Placed& statement, uint32_t passes);
  void check_counted_outputs(uint32_t passes);
  void check_emptied(const Placed& statement);
  void check_shell(const Placed& statement);
  void note_line_end(const Placed& statement, bool channels_open);
  void check_endless();
};

void Checker::take_line(const LineCut& cut) {
  end_line();
  const size_t begin = read + cut.blanks;
  read = begin + cut.span;
  const LinePlace place = places.place_of(begin);
  (void)places.place_of(read);  // the line ends up to the next line are passed
  if (cut.refused) {
    add(place.line, place.column + text_limit, Severity::error,
        "line longer than " + std::to_string(text_limit) + " characters: tresk passes over it");
    return;
  }
  if (cut.length == 0) return;
  read_line = {place.line, place.column, cut.length, cut.comment};
  line = LineFacts{};
}

// The findings of a line stand in the order of their columns. Its counted
// names are checked once all of its statements are known.
void Checker::end_line() {
  check_endless();
  const uint32_t passes = line_passes();
  for (const CountedName& name : line.counted_names)
    if (passes > name.fewer) check_counting(name.statement, passes - name.fewer);
  check_counted_outputs(passes);
  line.counted_names.clear();
  std::stable_sort(out.begin(), out.end(),
                   [](const Finding& a, const Finding& b) { return a.column < b.column; });
  for (const Finding& finding : out) sink.take(sink.context, finding);
  out.clear();
}

// The passes of the line's cycle as far as the text tells them. When one
// sized Copy is the only statement of the line that reads from an input
// opened on an earlier line, on a file of known size, the cycle ends where
// that Copy leaves the input at its end.
uint32_t Checker::line_passes() const {
  if (line.repeats == 0 || size_of == nullptr) return line.passes;
  uint32_t passes = 0;  // none known yet
  for (const LineReader& reader : line.readers) {
    const Opened* opening = facts.opening_of(reader.channel);
    if (reader.statements != 1 || reader.piece == 0 || opening == nullptr ||
        opening->line >= read_line.number)
      continue;
    const int64_t size = size_of(opening->name.c_str());
    if (size < 0) continue;
    const uint64_t whole = static_cast<uint64_t>(size);
    const uint64_t pieces = whole / reader.piece + (whole % reader.piece != 0 ? 1 : 0);
    uint32_t known = static_cast<uint32_t>(
        std::min<uint64_t>(std::max<uint64_t>(pieces, 1), passes_counted_at_most));
    if (line.count != 0) known = std::min(known, line.count);
    if (passes == 0 || known < passes) passes = known;
  }
  return passes != 0 ? passes : line.passes;
}

// Counts the statements that read from each input of the line.
void Checker::note_reader(const Placed& statement) {
  const Command& command = *statement.command;
  if (command.input == nullptr || command.operation == Operation::open) return;
  auto reader = std::find_if(line.readers.begin(), line.readers.end(),
                             [&](const LineReader& r) { return r.channel == command.input; });
  if (reader == line.readers.end()) reader = line.readers.insert(reader, {command.input});
  ++reader->statements;
  if (command.operation == Operation::copy && !statement.argument.empty())
    reader->piece = parse_number(statement.argument.c_str());
}

Placed Checker::placed(const StatementPlaces& at) const {
  const Statement& statement = run->statement;
  const bool colon = run->reader.line[at.colon] == ':';
  return {find_command(statement.command_word),
          statement.command_word,
          statement.argument,
          read_line.number,
          read_line.column,
          colon ? read_line.column + at.colon : 0,
          read_line.column + at.word,
          read_line.column + at.argument};
}

void Checker::check_statement(const Placed& statement) {
  if (statement.command == nullptr) {
    facts.just_opened = nullptr;
    return check_unknown(statement);
  }
  note_reader(statement);
  check_emptied(statement);
  check_glued(statement);
  const bool channels_open = check_channels(statement);
  note_line_end(statement, channels_open);
  if (channels_open && statement.command->operation == Operation::seek) check_seek(statement);
  if (statement.command->operation != Operation::open) facts.just_opened = nullptr;
  // A finding about an empty argument points at the command word.
  const ArgumentPlace place{statement.line, statement.argument.empty() ? statement.word_column
                                                                       : statement.argument_column};
  switch (statement.command->operation) {
    case Operation::open:
      return check_opening(statement);
    case Operation::seek:
      return check_position(statement.argument, place, out);
    case Operation::copy:
      facts.copied = true;
      facts.copy_sized = !statement.argument.empty();
      facts.copy_size = parse_number(statement.argument.c_str());
      facts.copy_argument = statement.argument;
      return check_number(statement.argument, place, out);
    case Operation::up_to:
      facts.copied = true;
      facts.copy_sized = false;
      [[fallthrough]];
    case Operation::from:
    case Operation::fill:
      return check_pattern(statement.argument, statement.command->operation, place, out);
    case Operation::shell:
      return check_shell(statement);
    case Operation::skip_dup:
      if (channels_open) check_skip_dup(statement);
      return check_number(statement.argument, place, out);
    case Operation::repeat:
      return check_repeat(statement);
  }
}

void Checker::check_unknown(const Placed& statement) {
  std::string text = "unknown command " + quoted(statement.word);
  uint32_t column = statement.colon_column;
  if (statement.colon_column == 0) {
    text += ": the line holds no ':'";
    column = statement.line_column;
  } else if (statement.word.empty() && statement.argument_column != statement.word_column) {
    text = "':' is followed by a blank: the command word is empty";
    column = statement.colon_column;
  } else {
    if (!statement.word.empty()) column = statement.word_column;
    const std::string_view nearest = nearest_command_word(statement.word);
    if (!nearest.empty()) text += ", did you mean " + quoted(nearest) + "?";
  }
  add(statement.line, column, Severity::error, std::move(text));
}

// The words of the statements that open the channel: "'Read'", or
// "'Create' or 'Write'".
std::string opening_words(Channel Run::*channel) {
  std::string words;
  for (const Command& row : command_rows()) {
    if (row.operation != Operation::open || opened_channel(row) != channel) continue;
    if (!words.empty()) words += " or ";
    words += quoted(row.word);
  }
  return words;
}

// How often the run prints an error line: "", " twice", " 3 times".
std::string times(uint32_t lines) {
  return lines == 1 ? "" : lines == 2 ? " twice" : " " + std::to_string(lines) + " times";
}

// A statement on a channel that no earlier statement opened fails for
// certain; the run tests the input before the output, and reports the first
// that is not open. False when it fails so.
bool Checker::check_channels(const Placed& statement) {
  const Command& command = *statement.command;
  const Operation operation = command.operation;
  if (operation == Operation::open || operation == Operation::shell ||
      operation == Operation::repeat)
    return true;
  if (operation == Operation::from) {  // a From without a pattern returns before its test
    PatternBuffer pattern;
    if (parse_hex_pattern(pattern, statement.argument.c_str()) == 0) return true;
  }
  const bool seek = operation == Operation::seek;
  for (Channel Run::*channel : {command.input, command.output}) {
    if (channel == nullptr || facts.opening_of(channel) != nullptr) continue;
    const bool input = channel == command.input;
    const char* run_words = seek ? "seeking " : input ? "reading ''" : "writing ''";
    // Every seek of a position fails on a channel that is not open.
    const uint32_t lines = seek ? position_seeks(read_position(statement.argument.c_str())) : 1;
    add(statement.line, statement.word_column, Severity::error,
        quoted(statement.word) +
            (seek    ? " moves"
             : input ? " reads from"
                     : " writes to") +
            " no open file: no " + opening_words(channel) +
            " comes before it, and the run reports \"Error " + run_words + "\"" + times(lines));
    return false;
  }
  return true;
}

// Right after its opening a channel stands at 0: a step backwards from there
// fails.
void Checker::check_seek(const Placed& statement) {
  Channel Run::*channel = opened_channel(*statement.command);
  if (facts.just_opened != channel) return;
  const PositionReading position = read_position(statement.argument.c_str());
  if (position.origin != SeekFrom::current || position.offset.sign != '-' ||
      position.offset.value == 0)
    return;
  const Opened& opening = *facts.opening_of(channel);
  // The seek to the origin succeeds; each step back from 0 fails.
  add(statement.line, statement.word_column, Severity::error,
      quoted(statement.argument) + " moves back from 0: right after " + opening_words(channel) +
          " the position is 0, and the run reports \"Error seeking " + opening.name + "\"" +
          times(position_seeks(position) - 1));
}

void Checker::check_skip_dup(const Placed& statement) {
  if (!facts.copied) {
    add(statement.line, statement.word_column, Severity::warning,
        "'SkipDup' with no Copy or UpTo before it: it has no block to compare");
  } else if (facts.copy_sized && facts.copy_size > skip_block_limit) {
    const std::string limit = std::to_string(skip_block_limit);
    add(statement.line, statement.word_column, Severity::warning,
        "'SkipDup' after 'Copy " + facts.copy_argument +
            "': it fails with \"Error last copied "
            "block larger than " +
            limit + "\" unless fewer than " + std::to_string(skip_block_limit + 1) +
            " bytes were left to copy");
  }
}

// A ':' inside an argument that is followed by a command word begins no
// statement: only a ':' behind a blank does.
void Checker::check_glued(const Placed& statement) {
  if (statement.command->operation == Operation::shell) return;
  const std::string& argument = statement.argument;
  for (size_t colon = argument.find(':'); colon != std::string::npos;
       colon = argument.find(':', colon + 1)) {
    size_t end = colon + 1;
    while (end < argument.size() && argument[end] != ':' &&
           !is_blank(static_cast<unsigned char>(argument[end])))
      ++end;
    const std::string word = argument.substr(colon + 1, end - colon - 1);
    if (word.empty() || find_command(word.c_str()) == nullptr) continue;
    add(statement.line, statement.argument_column + static_cast<uint32_t>(colon), Severity::warning,
        quoted(word) + " follows a ':' inside the argument " + quoted(argument) + " of " +
            quoted(statement.word) + ": a statement begins only behind a blank, so " +
            quoted(statement.word) + " takes it all");
    return;
  }
}

void Checker::check_opening(const Placed& statement) {
  const Command& command = *statement.command;
  const std::string& name = statement.argument;
  const bool known = facts.known.count(name) != 0 || exists(name.c_str());
  // A file that an earlier statement wrote holds what the script gave it,
  // not what it holds now.
  const int64_t size = command.mode == OpenMode::create && size_of != nullptr && !facts.shell_ran &&
                               facts.known.count(name) == 0
                           ? size_of(name.c_str())
                           : -1;
  if (size > 0) facts.emptied = Emptied{name, size, statement.line};
  if (command.mode == OpenMode::read && !known && !facts.shell_ran)
    add(statement.line, statement.argument_column, Severity::note,
        quoted(name) + " does not exist in the current folder, and no earlier statement makes it");
  if (command.mode == OpenMode::write && !known)
    add(statement.line, statement.argument_column, Severity::note,
        quoted(name) + " does not exist: Write creates it");
  if (facts.known.size() < names_kept) facts.known.insert(name);
  Channel Run::*channel = opened_channel(command);
  facts.just_opened = channel;
  const Opened opening{channel, name, statement.line};
  auto earlier = std::find_if(facts.opened.begin(), facts.opened.end(),
                              [&](const Opened& o) { return o.channel == channel; });
  if (earlier == facts.opened.end())
    facts.opened.push_back(opening);
  else
    *earlier = opening;
  if (line.repeats == 0) {
    line.openings_before.push_back(statement);
  } else if (line.first_on_line(channel)) {
    line.counted_names.push_back({statement, 0});
  }
}

void Checker::check_repeat(const Placed& statement) {
  if (++line.repeats > 1) {
    add(statement.line, statement.word_column, Severity::warning,
        "a second 'Repeat' on one line starts no new cycle");
    return;
  }
  check_number(statement.argument, {statement.line, statement.argument_column}, out);
  const uint32_t count = pass_count(statement.argument.c_str());
  line.count = count;
  if (count != 0 && count < line.passes) line.passes = count;
  for (const Placed& opening : line.openings_before) {
    add(opening.line, opening.word_column, Severity::warning,
        quoted(opening.word) + " stands in front of 'Repeat': pass 2 takes " +
            quoted(opening.argument) + " again, and its name counts up only from pass 3");
    // Its name stays for two passes, so it counts up on one pass fewer.
    if (line.first_on_line(opened_channel(*opening.command)))
      line.counted_names.push_back({opening, 1});
  }
}

// A counted name runs out when the count-up carries into the characters in
// front of its counting field (the last run of digits or of letters of one
// case in its stem), or when every character went round.
void Checker::check_counting(const Placed& statement, uint32_t passes) {
  store_name(counter, statement.argument.c_str());
  const std::string first = counter.name;
  if (first.empty()) return;
  NameStep step = count_up_name(counter);
  std::string previous = first, current = counter.name;
  size_t field_end = 0;  // one past the field's last character: the first count-up changes it
  for (size_t i = 0; i < first.size(); ++i)
    if (first[i] != current[i]) field_end = i + 1;
  if (field_end == 0) return;
  if (first.rfind("/dev/", 0) == 0) {
    const bool reads = statement.command->mode == OpenMode::read;
    add(statement.line, statement.argument_column, Severity::warning,
        "counted name " + quoted(first) + " is a device: pass 2 opens " + quoted(current) +
            (reads ? ", which is no device" : ", a regular file in /dev"));
    return;
  }
  auto class_of = [](char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return is_digit(u) ? 1 : is_upper(u) ? 2 : is_lower(u) ? 3 : 0;
  };
  size_t field_begin = field_end - 1;
  while (field_begin > 0 && class_of(first[field_begin - 1]) == class_of(first[field_end - 1]) &&
         class_of(first[field_end - 1]) != 0)
    --field_begin;
  for (uint32_t names = 1; names < passes; ++names) {
    const bool carried = current.compare(0, field_begin, previous, 0, field_begin) != 0;
    if (step == NameStep::exhausted || carried) {
      const bool reads = statement.command->mode == OpenMode::read;
      std::string effect = ": the next pass opens " + quoted(current);
      if (step == NameStep::exhausted && reads)
        effect = ": the next pass ends the cycle there, without a message";
      else if (step == NameStep::exhausted)
        effect = ": the next pass ends the cycle with \"Error opening " + quoted(current) +
                 "\", and the rest of the input stays uncopied";
      add(statement.line, statement.argument_column, Severity::warning,
          "counted name " + quoted(first) + " gives only " + std::to_string(names) +
              (names == 1 ? " name" : " names") + effect);
      return;
    }
    previous = current;
    step = count_up_name(counter);
    current = counter.name;
  }
}

// On a Repeat line that counts up an input, an output opened behind the
// Repeat counts up too: one file a pass. Where its name counts in digits that
// is most likely meant (a copy one to one); a name such as 'all.bin' rather
// wanted all the pieces, and gets one each.
void Checker::check_counted_outputs(uint32_t passes) {
  if (line.repeats == 0 || passes < 2) return;
  const Placed* input = nullptr;
  for (const CountedName& name : line.counted_names) {
    // An input in front of the Repeat is warned as such.
    if (name.statement.command->mode != OpenMode::read || name.fewer != 0) continue;
    store_name(counter, name.statement.argument.c_str());
    (void)count_up_name(counter);
    if (name.statement.argument != counter.name) input = &name.statement;
  }
  if (input == nullptr) return;
  for (const CountedName& name : line.counted_names) {
    const Placed& output = name.statement;
    // A device is warned of as such.
    if (output.command->mode == OpenMode::read || name.fewer != 0 ||
        output.argument.rfind("/dev/", 0) == 0)
      continue;
    store_name(counter, output.argument.c_str());
    const std::string first = counter.name;
    (void)count_up_name(counter);
    const std::string second = counter.name;
    (void)count_up_name(counter);
    const std::string third = counter.name;
    size_t stepped = first.size();  // the character the first count-up steps
    for (size_t i = 0; i < first.size() && i < second.size(); ++i)
      if (first[i] != second[i]) stepped = i;
    if (stepped == first.size()) continue;
    const std::string counts = quoted(output.word) + " counts " + quoted(first) +
                               " up as the line counts up " + quoted(input->argument);
    if (is_digit(static_cast<unsigned char>(first[stepped]))) {
      add(output.line, output.argument_column, Severity::note,
          counts + ": each pass makes a file of its own (" + quoted(second) +
              " on pass 2), a copy one to one");
    } else {
      add(output.line, output.argument_column, Severity::warning,
          counts + ": " + quoted(first) + " gets the first pass's bytes only, pass 2 makes " +
              quoted(second) + " and pass 3 " + quoted(third) +
              "; to gather every pass in one file, open it on a line in front of the 'Repeat'");
    }
  }
}

// A WPos away from 0 on a file that Create emptied, before anything was
// written to it, most likely meant to patch the file: its bytes are gone.
void Checker::check_emptied(const Placed& statement) {
  if (!facts.emptied || statement.command->output != &Run::target) return;
  if (statement.command->operation != Operation::seek) {
    facts.emptied.reset();  // a write, or another opening of the target
    return;
  }
  // In an empty file every origin is 0; a step back fails instead.
  const PositionReading position = read_position(statement.argument.c_str());
  if (position.offset.sign == '-' || position.offset.value == 0) return;
  const Emptied& emptied = *facts.emptied;
  add(statement.line, statement.word_column, Severity::warning,
      quoted(statement.word + " " + statement.argument) +
          " moves into the file that 'Create' emptied on line " + std::to_string(emptied.line) +
          ": the " + std::to_string(emptied.size) + " bytes that " + quoted(emptied.name) +
          " holds now would be lost, and zeros stand in front of the write; 'Write' opens it "
          "without emptying it");
  facts.emptied.reset();
}

// A Copy of a size that reads 0 moves nothing and is work all the same: a
// cycle of such copies ends by none of them. Notes such copies, and the
// statements that may end the line's cycle: an opening of an input (its name
// counts up, and the cycle ends where it cannot be opened), another transfer
// or anything that reads or moves an input (the input may reach its end), a
// command of the system, and a statement that fails (no work).
void Checker::note_line_end(const Placed& statement, bool channels_open) {
  const Command& command = *statement.command;
  const Operation operation = command.operation;
  const bool empty_copy = operation == Operation::copy && !statement.argument.empty() &&
                          parse_number(statement.argument.c_str()) == 0;
  if (command.input != nullptr && operation != Operation::open && !empty_copy) {
    Opened* opening = facts.opening_of(command.input);
    if (opening != nullptr) opening->moved = true;
  }
  if (empty_copy && channels_open) {
    line.empty_copies.push_back(statement);
    return;
  }
  const bool opens_input = operation == Operation::open && command.mode == OpenMode::read;
  if (!channels_open || opens_input || operation == Operation::shell ||
      (command.input != nullptr && operation != Operation::open))
    line.may_end = true;
}

// A cycle without a count whose only transfers are Copy statements of a size
// that reads 0, on inputs that hold bytes and stand where their opening put
// them, and that no statement can end: it ends only when the names it counts
// up run out, or never.
void Checker::check_endless() {
  const std::vector<Placed> copies = std::move(line.empty_copies);  // the line is checked once
  line.empty_copies.clear();
  if (line.repeats == 0 || line.count != 0 || copies.empty() || line.may_end ||
      size_of == nullptr || facts.shell_ran)
    return;
  for (const Placed& copy : copies) {
    const Opened* opening = facts.opening_of(copy.command->input);
    if (opening == nullptr || opening->moved || size_of(opening->name.c_str()) <= 0) return;
  }
  const Placed& first = copies.front();
  add(first.line, first.argument_column, Severity::error,
      quoted(first.word + " " + first.argument) +
          " moves no byte, and no statement of the line can end its cycle: " +
          (line.counted_names.empty() ? "it never ends" : "it ends only when the names run out"));
}

void Checker::check_shell(const Placed& statement) {
  facts.shell_ran = true;
  facts.emptied.reset();  // the command may write to the file
  const bool last_on_line = run->reader.line[run->reader.cursor] == 0;
  if (last_on_line && read_line.comment)
    add(statement.line, read_line.column + read_line.length, Severity::warning,
        "';' begins a comment: the System text ends before it");
}

}  // namespace

bool check_stream(ScriptSource source, NameExists exists, FileSize size_of, FindingSink sink) {
  ScriptHost host(source);
  Checker checker(host.places(), exists, size_of, sink);
  Run& run = *checker.run;
  reset_run(run, host);
  (void)open_script(run, "script");  // the host holds one script only
  ScriptWatch watch{Checker::line_cut, &checker, {}};
  while (next_statement(run, false, &watch)) checker.check_statement(checker.placed(watch.places));
  checker.end_line();
  return !host.read_failed();
}

Findings check_script(std::string_view script, NameExists exists, FileSize size_of) {
  TextSource text{script};
  Findings findings;
  const FindingSink sink{[](void* context, const Finding& finding) {
                           static_cast<Findings*>(context)->push_back(finding);
                         },
                         &findings};
  (void)check_stream(text.source(), exists, size_of, sink);
  return findings;
}

}  // namespace tresk::check
