#pragma once

#include "record/run.h"

namespace tresk {

// The whole run: picks the script from the command line (none: "tresk.job";
// "/c" or "?c": the command summary; any other switch: the usage screen),
// opens it, runs its statements one by one, closes the channels, prints
// "<OK>" and pauses three seconds. Returns the exit status: 1 when the script
// cannot be opened; 2 when TRESK_STATUS is "strict" and the run printed an
// error line or a From or UpTo statement never found its pattern; else 0.
// `run` must have been reset.
int run_script(Run& run, int argc, const char* const* argv);

// One step of a run whose script is open: takes the next statement and runs
// it, or skips it in a stopping cycle. Returns false once the script has ended.
bool run_next_statement(Run& run);

// After the last statement: the last pass's line stays, the buffer is left
// as if every block had passed through it, and the channels are closed.
void end_statements(Run& run);

}  // namespace tresk
