#include "check/checker.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "channels/names.h"
#include "check/arguments.h"
#include "check/line_places.h"
#include "check/script_host.h"
#include "check/words.h"
#include "formats/chars.h"
#include "formats/number.h"
#include "interp/script_reader.h"

namespace tresk::check {

namespace {

constexpr uint32_t passes_looked_at = 100;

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

// What earlier statements of the script left behind.
struct ScriptFacts {
  bool copied = false;          // a Copy or UpTo has run: SkipDup has a block to compare
  bool shell_ran = false;       // a System line could have made any file
  std::set<std::string> known;  // names given to Create and Write, or noted once
};

// The Repeat line being checked.
struct LineFacts {
  uint32_t repeats = 0;
  uint32_t passes = passes_looked_at;   // passes the first Repeat allows, at most 100
  std::vector<Placed> openings_before;  // opening statements in front of the first Repeat
  std::vector<Channel Run::*> counted;  // channels whose first opening was checked

  // True the first time the channel is named on the line.
  bool first_on_line(Channel Run::*channel) {
    if (std::find(counted.begin(), counted.end(), channel) != counted.end()) return false;
    counted.push_back(channel);
    return true;
  }
};

// The line that the reader handed on last.
struct ReadLine {
  uint32_t number = 0;  // line of the file
  uint32_t column = 0;  // column of its first character
  size_t begin = 0;     // offset of that character in the script
  uint32_t length = 0;  // characters of significant text
};

struct Checker {
  Checker(std::string_view text, NameExists name_exists) : script(text), exists(name_exists) {}

  std::string_view script;
  NameExists exists;
  Findings out;
  ScriptFacts facts;
  LineFacts line;
  LinePlaces places{script};
  ReadLine read_line;
  size_t read = 0;           // bytes of the script the reader has cut into lines
  size_t line_findings = 0;  // the first finding of the current line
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
  Placed placed(const StatementPlaces& at) const;
  void check_statement(const Placed& statement);
  void check_unknown(const Placed& statement);
  void check_opening(const Placed& statement);
  void check_repeat(const Placed& statement);
  void check_counting(const Placed& statement, uint32_t passes);
  void check_shell(const Placed& statement);
};

void Checker::take_line(const LineCut& cut) {
  end_line();
  const size_t begin = read + cut.blanks;
  read = begin + cut.span;
  if (cut.refused) {
    const LinePlace place = places.place_of(begin);
    add(place.line, place.column + text_limit, Severity::error,
        "line longer than " + std::to_string(text_limit) + " characters: tresk passes over it");
    return;
  }
  if (cut.length == 0) return;
  const LinePlace place = places.place_of(begin);
  read_line = {place.line, place.column, begin, cut.length};
  line = LineFacts{};
}

// The findings of a line stand in the order of their columns.
void Checker::end_line() {
  std::stable_sort(out.begin() + static_cast<std::ptrdiff_t>(line_findings), out.end(),
                   [](const Finding& a, const Finding& b) { return a.column < b.column; });
  line_findings = out.size();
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
  if (statement.command == nullptr) return check_unknown(statement);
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
      return check_number(statement.argument, place, out);
    case Operation::up_to:
      facts.copied = true;
      [[fallthrough]];
    case Operation::from:
    case Operation::fill:
      return check_pattern(statement.argument, statement.command->operation, place, out);
    case Operation::shell:
      return check_shell(statement);
    case Operation::skip_dup:
      if (!facts.copied)
        add(statement.line, statement.word_column, Severity::warning,
            "'SkipDup' with no Copy or UpTo before it: it has no block to compare");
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

void Checker::check_opening(const Placed& statement) {
  const Command& command = *statement.command;
  const std::string& name = statement.argument;
  const bool known = facts.known.count(name) != 0 || exists(name.c_str());
  if (command.mode == OpenMode::read && !known && !facts.shell_ran)
    add(statement.line, statement.argument_column, Severity::note,
        quoted(name) + " does not exist in the current folder, and no earlier statement makes it");
  if (command.mode == OpenMode::write && !known)
    add(statement.line, statement.argument_column, Severity::note,
        quoted(name) + " does not exist: Write creates it");
  facts.known.insert(name);
  if (line.repeats == 0) {
    line.openings_before.push_back(statement);
  } else if (line.first_on_line(opened_channel(command))) {
    check_counting(statement, line.passes);
  }
}

void Checker::check_repeat(const Placed& statement) {
  if (++line.repeats > 1) {
    add(statement.line, statement.word_column, Severity::warning,
        "a second 'Repeat' on one line starts no new cycle");
    return;
  }
  check_number(statement.argument, {statement.line, statement.argument_column}, out);
  const uint32_t count = parse_number(statement.argument.c_str());
  if (count != 0 && count < line.passes) line.passes = count;
  for (const Placed& opening : line.openings_before) {
    add(opening.line, opening.word_column, Severity::warning,
        quoted(opening.word) + " stands in front of 'Repeat': pass 2 takes " +
            quoted(opening.argument) + " again, and its name counts up only from pass 3");
    // Its name stays for two passes, so it counts up on one pass fewer.
    if (line.first_on_line(opened_channel(*opening.command)) && line.passes > 1)
      check_counting(opening, line.passes - 1);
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
      add(statement.line, statement.argument_column, Severity::warning,
          "counted name " + quoted(first) + " gives only " + std::to_string(names) +
              (names == 1 ? " name" : " names") + ": the next pass opens " + quoted(current));
      return;
    }
    previous = current;
    step = count_up_name(counter);
    current = counter.name;
  }
}

void Checker::check_shell(const Placed& statement) {
  facts.shell_ran = true;
  const bool last_on_line = run->reader.line[run->reader.cursor] == 0;
  const size_t behind = read_line.begin + read_line.length;  // what ended the line's text
  if (last_on_line && behind < script.size() && script[behind] == ';')
    add(statement.line, read_line.column + read_line.length, Severity::warning,
        "';' begins a comment: the System text ends before it");
}

}  // namespace

Findings check_script(std::string_view script, NameExists exists) {
  ScriptHost host(script);
  Checker checker(script, exists);
  Run& run = *checker.run;
  reset_run(run, host);
  (void)open_script(run, "script");  // the host holds one script only
  ScriptWatch watch{Checker::line_cut, &checker, {}};
  while (next_statement(run, false, &watch)) checker.check_statement(checker.placed(watch.places));
  checker.end_line();
  return std::move(checker.out);
}

}  // namespace tresk::check
