#pragma once

#include "record/run.h"

namespace tresk {

// Opens the script for the reader through the host; false when the host
// cannot open it. Reading starts at the script's first byte.
bool open_script(Run& run, const char* name);

// Reads the next significant line of the script into the reader's line:
// leading blanks, empty lines and comment lines are dropped, ';' or a NUL
// byte ends the significant text, and CR, LF or CR LF end a line. Ctrl-Z or
// the end of the stream ends the line read so far. A line whose significant
// text is longer than 2047 characters is refused with one error line and
// passed over. Returns the length of the significant text; 0 means the
// script is used up.
uint32_t read_script_line(Run& run);

// Cuts the next statement out of the current line: ':', the command word up
// to a blank, blanks, and the argument up to the end of the line or a blank
// directly followed by ':', trailing blanks removed. When the line is used
// up, `restart` takes it again from its start, else the next line is read
// (and the cycle state goes back to 0). Returns false at the end of the
// script.
bool next_statement(Run& run, bool restart);

}  // namespace tresk
