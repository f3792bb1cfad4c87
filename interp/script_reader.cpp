#include "interp/script_reader.h"

#include "console/report.h"
#include "console/shell_errors.h"
#include "formats/chars.h"
#include "interp/commands.h"

namespace tresk {

namespace {

constexpr int ctrl_z = 26;

uint32_t significant_length(const char* line) {
  uint32_t length = 0;
  while (line[length] != 0) ++length;
  return length;
}

bool blank_at(const char* text, uint32_t index) {
  return is_blank(static_cast<unsigned char>(text[index]));
}

// The script's next byte, 0 to 255, or -1 at its end. A read that fails ends
// the script just as its end does; the next call asks the host again.
int next_script_byte(Run& run) {
  ScriptReader& reader = run.reader;
  if (reader.used == reader.filled) {
    if (reader.handle <= 0) return -1;
    const io_result got = run.host->read_file(reader.handle, reader.bytes, script_buffer_size);
    if (got <= 0) return -1;
    reader.used = 0;
    reader.filled = static_cast<io_size>(got);
  }
  const uint8_t c = reader.bytes[reader.used++];
  // Lines are counted as editors count them: CR, LF and CR LF each end one.
  if (c == '\n' ? !reader.after_cr : c == '\r') ++reader.line_ends;
  reader.after_cr = c == '\r';
  return c;
}

// The current line is done with: each searching statement of it that looked
// for its pattern and never found it is told to the shell.
void close_line_searches(Run& run) {
  if (!run.settings.strict) return;
  ScriptReader& reader = run.reader;
  const char* line = reader.line;
  for (uint32_t at = 0; line[at] != 0; ++at) {
    // Statements begin at the line's first ':' and at each ':' behind a blank.
    const bool begins =
        line[at] == ':' && (at == 0 || blank_at(line, at - 1) || memchr(line, ':', at) == nullptr);
    if (!begins || !pattern_never_found(run, at)) continue;
    reader.cursor = at;
    (void)next_statement(run, true);
    const Command* command = find_command(run.statement.command_word);
    if (command == nullptr ||
        (command->operation != Operation::from && command->operation != Operation::up_to))
      continue;
    tell_missing_pattern(run, run.statement.argument);
  }
  reader.cursor = significant_length(line);
  forget_line_searches(run);
}

// The line being read: what is stored of it and what was passed over.
struct LineScan {
  uint32_t blanks;   // leading blanks passed over
  uint32_t stored;   // characters stored in the reader's line
  uint32_t dropped;  // characters behind the limit, passed over unseen
  bool text_ended;   // a ';' or NUL was stored: nothing behind it is looked at
  bool comment;      // that was a ';'
  bool too_long;     // the significant text went on behind the limit
};

// A ';' or NUL ends the significant text, the first one only.
void end_text_at(LineScan& scan, int c) {
  if ((c == ';' || c == 0) && !scan.text_ended) {
    scan.text_ended = true;
    scan.comment = c == ';';
  }
}

// Takes one byte of the line that ends no line: leading blanks are passed
// over, the rest stored up to the limit (a ';' as the 0 that ends the text).
void take_line_byte(char* line, LineScan& scan, int c) {
  if (scan.stored == 0 && is_blank(static_cast<unsigned char>(c))) {
    ++scan.blanks;
    return;
  }
  if (scan.stored == text_limit) {
    // The limit is reached; only a comment's tail may be dropped unseen. A
    // ';' or NUL right at the limit ends the text there (the 0 is put at
    // the line's end).
    end_text_at(scan, c);
    scan.too_long = scan.too_long || !scan.text_ended;
    ++scan.dropped;
    return;
  }
  end_text_at(scan, c);
  line[scan.stored++] = c == ';' ? 0 : static_cast<char>(c);
}

// What the reader does behind a line end.
enum class LineEnd : uint8_t {
  hand_on,      // the line is the next significant line (or the script ended behind none)
  read_on,      // the line is passed over: the next one is read
  script_over,  // the script ended behind a refused line
};

// Closes the line at `c`, the CR, LF or Ctrl-Z that ended it (-1: the
// script's end): sets `length` to its significant text's, tells `watch` of
// the cut and refuses a line that went on behind the limit, with its error
// line.
LineEnd end_line(Run& run, ScriptWatch* watch, const LineScan& scan, int c, uint32_t& length) {
  char* line = run.reader.line;
  line[scan.stored] = 0;
  length = scan.too_long ? 0 : significant_length(line);
  if (watch != nullptr) {
    const uint32_t span = scan.stored + scan.dropped + (c < 0 ? 0u : 1u);
    watch->line_cut(watch->context, {scan.blanks, span, length, scan.too_long, scan.comment});
  }
  if (scan.too_long) {
    report_error(run, 1, "line longer than %i characters", static_cast<file_pos>(text_limit));
    line[0] = 0;
    // The refused line held text, so a Ctrl-Z behind it ends only that line.
    return c < 0 ? LineEnd::script_over : LineEnd::read_on;
  }
  // An empty or comment line is passed over, but for the script's last.
  const bool line_break = c == '\r' || c == '\n';
  return !line_break || length != 0 ? LineEnd::hand_on : LineEnd::read_on;
}

}  // namespace

bool open_script(Run& run, const char* name) {
  ScriptReader& reader = run.reader;
  reader.script_name = name;
  const native_int handle = run.host->open_script(name);
  reader.handle = handle > 0 ? handle : 0;
  reader.used = reader.filled = 0;
  return handle > 0;
}

uint32_t read_script_line(Run& run, ScriptWatch* watch) {
  ScriptReader& reader = run.reader;
  reader.line_number = reader.line_ends + 1;
  LineScan scan{};
  for (;;) {
    const int c = next_script_byte(run);
    if (c >= 0 && c != ctrl_z && c != '\r' && c != '\n') {
      take_line_byte(reader.line, scan, c);
      continue;
    }
    uint32_t length = 0;
    const LineEnd end = end_line(run, watch, scan, c, length);
    if (end == LineEnd::hand_on && length != 0) return length;
    if (end != LineEnd::read_on) break;
    reader.line_number = reader.line_ends + 1;  // the next line's
    scan = LineScan{};
  }
  reader.line_number = 0;  // the script is used up
  return 0;
}

bool next_statement(Run& run, bool restart, ScriptWatch* watch) {
  ScriptReader& reader = run.reader;
  const char* line = reader.line;
  if (line[reader.cursor] == 0) {
    if (!restart) {
      close_line_searches(run);
      if (read_script_line(run, watch) == 0) return false;
      run.state.cycle_state = CycleState::idle;
    }
    reader.cursor = 0;
  }
  uint32_t at = reader.cursor;
  while (line[at] != 0 && line[at] != ':') ++at;
  const uint32_t colon = at;
  reader.statement_at = colon;
  if (line[at] == ':') ++at;

  Statement& statement = run.statement;
  const uint32_t word_at = at;
  uint32_t word = 0;
  while (line[at] != 0 && !blank_at(line, at)) statement.command_word[word++] = line[at++];
  statement.command_word[word] = 0;
  while (blank_at(line, at)) ++at;
  if (watch != nullptr) watch->places = {colon, word_at, at};

  uint32_t length = 0;
  if (line[at] != ':') {
    while (line[at] != 0 && !(blank_at(line, at) && line[at + 1] == ':'))
      statement.argument[length++] = line[at++];
    while (length > 0 && blank_at(statement.argument, length - 1)) --length;
  }
  statement.argument[length] = 0;
  reader.cursor = at;
  return true;
}

}  // namespace tresk
