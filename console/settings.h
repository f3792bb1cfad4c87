// The settings for runs from shell scripts and loops, which the user gives
// through the environment; without them every run behaves as it always
// has. The core asks the host for them and reads nothing else of the
// environment; read_settings is the one place that reads and checks them.
#pragma once

#include "record/run.h"

namespace tresk {

// Reads every setting into run.settings, once, as the run begins. A value is
// compared without regard to letter case, and an empty one is the same as
// none. Any other value is told in one line on standard error, which names
// it and the default the run keeps:
//   tresk: TRESK_PAUSE='no' is unknown; the default holds: pauses
// TRESK_PAUSE=0: no pause at all, neither at the end of a run nor in the
// screens. TRESK_STATUS=strict: a run that printed an error line, or whose
// From or UpTo statement never found its pattern, exits with status 2, and
// each such failure is told on standard error (console/shell_errors.h).
void read_settings(Run& run);

bool pauses_skipped(Run& run);
bool strict_status(Run& run);

// TRESK_SUMS=FILE: copies the name of the file of sums and a closing 0 into
// `file` and returns true; false when the variable is not set, is empty or
// does not fit `capacity` bytes. The name is taken as written
// (channels/sums.h).
bool sums_file(Run& run, char* file, size_t capacity);

}  // namespace tresk
