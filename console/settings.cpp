#include "console/settings.h"

#include "formats/chars.h"
#include "target.h"

namespace tresk {

namespace {

// A setting that is either off or switched on by one word.
struct WordSetting {
  const char* name;        // the environment variable
  const char* word;        // the value that switches it on, in lower case
  const char* default_is;  // what the run does without it, for the line on a value it does not know
  bool Settings::*on;      // the field it sets
};

constexpr WordSetting word_settings[] = {
    {"TRESK_PAUSE", "0", "pauses", &Settings::pauses_skipped},
    {"TRESK_STATUS", "strict", "status 0 after errors", &Settings::strict},
#if TRESK_KEEPS_SUMS
    {"TRESK_SYNC", "1", "no flush at closing", &Settings::sync},
#endif
};

constexpr size_t value_capacity = 32;  // a longer value reads as none

bool same_word(const char* value, const char* word) {
  while (*word != 0 && to_lower(static_cast<unsigned char>(*value)) == *word) ++value, ++word;
  return *value == 0 && *word == 0;
}

void tell(Run& run, const char* text) {
  run.host->error_write(text, strlen(text));
}

// "tresk: NAME='value' is unknown; the default holds: DEFAULT"
void tell_unknown(Run& run, const WordSetting& setting, const char* value) {
  tell(run, "tresk: ");
  tell(run, setting.name);
  tell(run, "='");
  tell(run, value);
  tell(run, "' is unknown; the default holds: ");
  tell(run, setting.default_is);
  tell(run, "\n");
}

}  // namespace

void read_settings(Run& run) {
  for (const WordSetting& setting : word_settings) {
    char value[value_capacity] = {};
    const bool given = run.host->read_environment(setting.name, value, sizeof value);
    const bool on = given && same_word(value, setting.word);
    run.settings.*setting.on = on;
    if (given && value[0] != 0 && !on) tell_unknown(run, setting, value);
  }
}

bool pauses_skipped(Run& run) {
  return run.settings.pauses_skipped;
}

bool strict_status(Run& run) {
  return run.settings.strict;
}

bool sums_file(Run& run, char* file, size_t capacity) {
  return run.host->read_environment("TRESK_SUMS", file, capacity) && file[0] != 0;
}

}  // namespace tresk
