#pragma once

#include "record/run.h"

namespace tresk {

// System: runs the argument text as one command of the system's command
// interpreter and waits for it to end. Prints nothing, whatever the outcome.
void run_shell(Run& run, const char* command);

}  // namespace tresk
