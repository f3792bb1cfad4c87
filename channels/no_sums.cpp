// The sums of a build that keeps none: a set TRESK_SUMS is refused.
#include "channels/sums.h"
#include "console/print.h"
#include "console/settings.h"

namespace tresk {

bool begin_sums(Run& run) {
  char value[128];  // longer than any name this system opens
  if (!sums_file(run, value, sizeof value)) return true;
  print_text(run, "Tresk => this build keeps no sums\n");
  return false;
}

void end_sums(Run&) {}

}  // namespace tresk
