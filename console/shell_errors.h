// What a strict run (TRESK_STATUS=strict) tells the shell on standard error
// besides its console output, in the form compilers and coreutils use:
//   tresk: JOB:LINE: MESSAGE: REASON
// JOB is the script as the command line names it ("con" for the console),
// LINE the script line that the statement stands on, MESSAGE the text of
// the error line behind "Tresk => ", and REASON the system's own words,
// only where a call of the host failed and the host has words for it. A
// failure of no script line (before the script is read, or as the run
// ends) leaves out ":LINE". Nothing of it changes the console output.
#pragma once

#include "console/print.h"

namespace tresk {

// Starts a line for the shell: the console output so far goes out first, a
// progress line is erased, "tresk: JOB:LINE: " is written, and the prints
// that follow go to standard error.
void begin_shell_line(Run& run);
// Ends it: ": REASON" where the host has a reason for its last failed
// call, and a line break; prints go to the console again.
void end_shell_line(Run& run);

// A statement begins: a reason that the host still holds belongs to an
// earlier one.
void forget_failure(Run& run);

// What From and UpTo note of the statement that runs (the one whose ':'
// stands at reader.statement_at), in a strict run: it looked for its
// pattern, and it found it.
void note_search_began(Run& run);
void note_pattern_found(Run& run);

// True when the statement whose ':' stands at `colon` of the current line
// looked for its pattern and never found it.
bool pattern_never_found(const Run& run, uint32_t colon);
// Tells the shell "pattern 'ca.fe.ba.be' not found" for such a statement,
// with the bytes of its pattern argument, and marks the run as failed.
void tell_missing_pattern(Run& run, const char* argument);
// Forgets the searches of the line; its statements will not run again.
void forget_line_searches(Run& run);

}  // namespace tresk
