#include "console/settings.h"

#include "target.h"

namespace tresk {

namespace {

// Whether the variable is set to exactly `expected`.
bool setting_is(Run& run, const char* name, const char* expected) {
  char value[8] = {};  // longer values are none of the expected ones
  return run.host->read_environment(name, value, sizeof value) &&
         memcmp(value, expected, strlen(expected) + 1) == 0;
}

}  // namespace

bool pauses_skipped(Run& run) {
  return setting_is(run, "TRESK_PAUSE", "0");
}

bool strict_status(Run& run) {
  return setting_is(run, "TRESK_STATUS", "strict");
}

}  // namespace tresk
