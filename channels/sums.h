// TRESK_SUMS=FILE: when the run ends, FILE lists every file that the run
// opened by Read, ReadB, Create or Write and whose bytes can be read again
// (regular files and block devices), once per file under the first name it
// was opened by, in the order of first opening, each with the SHA-256 of
// its bytes as the run leaves them, in the lines that `sha256sum -c` reads:
// 64 lower-case hex digits, two blanks, the name. A name holding '\', a line
// feed or a carriage return has them as "\\", "\n" and "\r" and its line
// begins with '\'. Every line ends with a line feed.
//
// The sums are taken by reading every listed file again once the channels
// are closed: bytes the host copied never pass through the core, and a later
// statement may change bytes that did.
//
// FILE is written to a temporary file beside it, FILE with ".tresk-tmp"
// added, made before the first statement and renamed over FILE before
// "<OK>"; a run that is killed leaves FILE as it was.
#pragma once

#include "record/run.h"

namespace tresk {

// What the temporary file's name adds to FILE.
constexpr char sums_temporary_suffix[] = ".tresk-tmp";

// Before the first statement: when TRESK_SUMS names a file (an empty value
// names none), makes the temporary file and returns true. Returns false
// after one error line when the host has no SHA-256 or the temporary file
// cannot be made (then nothing was made); the run must not start. Returns
// true, doing nothing, when TRESK_SUMS is not set. A build without sums
// answers a set TRESK_SUMS with one line saying so, and false.
bool begin_sums(Run& run);

// After the channels are closed, before "<OK>": writes the sums and renames
// the temporary file over FILE. A listed file that cannot be read again is
// an error line ("reading '%s'") and has no line; a stream gets a note.
// FILE is left as it was, after an error line, when it is one of the run's
// own files or cannot be written. Does nothing when the run keeps no sums.
void end_sums(Run& run);

#if TRESK_KEEPS_SUMS
// After a channel was opened: puts its file on the host's roll, when the
// run keeps sums.
void roll_channel(Run& run, const Channel& channel);
#else
inline void roll_channel(Run&, const Channel&) {}
#endif

}  // namespace tresk
