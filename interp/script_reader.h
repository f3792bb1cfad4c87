#pragma once

#include "record/run.h"

namespace tresk {

// One line end that the reader met, dropped lines included.
struct LineCut {
  uint32_t blanks;  // leading blanks passed over in front of the line's first character
  uint32_t span;    // characters from that one to the line's end, those passed over behind
                    // the limit and the CR, LF or Ctrl-Z that ended the line included
  uint32_t length;  // significant characters handed on; 0 for a refused, empty or comment line
  bool refused;     // longer than text_limit: passed over with an error line
  bool comment;     // a ';' ended the significant text
};

// Where the parts of the last statement stand in the reader's line.
struct StatementPlaces {
  uint32_t colon;     // the ':' in front of the command word; the line's end when none follows
                      // the cursor
  uint32_t word;      // the command word's first character
  uint32_t argument;  // the argument's first character
};

// What the reader and the splitter tell a program that points at the parts
// of a script (tresk-check); a run asks for none of it. Each line cut of a
// script adds up: the bytes of the script are the blanks and spans of its
// cuts, in order.
struct ScriptWatch {
  void (*line_cut)(void* context, const LineCut& cut);  // called at every line end
  void* context;
  StatementPlaces places;  // set by every next_statement
};

// Opens the script for the reader through the host; false when the host
// cannot open it. Reading starts at the script's first byte.
bool open_script(Run& run, const char* name);

// Reads the next significant line of the script into the reader's line:
// leading blanks, empty lines and comment lines are dropped, ';' or a NUL
// byte ends the significant text, and CR, LF or CR LF end a line. Ctrl-Z or
// the end of the stream ends the line read so far. A line whose significant
// text is longer than 2047 characters is refused with one error line and
// passed over. Returns the length of the significant text; 0 means the
// script is used up. Tells `watch` of every line end.
uint32_t read_script_line(Run& run, ScriptWatch* watch = nullptr);

// Cuts the next statement out of the current line: ':', the command word up
// to a blank, blanks, and the argument up to the end of the line or a blank
// directly followed by ':', trailing blanks removed. When the line is used
// up, `restart` takes it again from its start, else the next line is read
// (and the cycle state goes back to 0). Returns false at the end of the
// script. Tells `watch` of the lines read and where the statement's parts
// stand.
bool next_statement(Run& run, bool restart, ScriptWatch* watch = nullptr);

}  // namespace tresk
