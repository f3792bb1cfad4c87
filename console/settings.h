// The two settings for runs from shell scripts and loops, which the user
// gives through the environment; without them every run behaves as it
// always has. The core asks the host for them and reads nothing else of the
// environment.
#pragma once

#include "record/run.h"

namespace tresk {

// TRESK_PAUSE=0: no pause at all, neither at the end of a run nor in the
// screens. Any other value keeps the pauses.
bool pauses_skipped(Run& run);

// TRESK_STATUS=strict: a run that printed an error line exits with status 2.
// Any other value keeps the status 0.
bool strict_status(Run& run);

}  // namespace tresk
