#include "console/shell_errors.h"

#include "console/progress.h"
#include "formats/chars.h"
#include "target.h"

namespace tresk {

namespace {

bool bit_set(const uint8_t* bits, uint32_t colon) {
  const uint32_t slot = colon / 8;
  return (bits[slot / 8] >> (slot % 8) & 1) != 0;
}

void set_bit(uint8_t* bits, uint32_t colon) {
  const uint32_t slot = colon / 8;
  bits[slot / 8] = static_cast<uint8_t>(bits[slot / 8] | 1u << (slot % 8));
}

}  // namespace

void begin_shell_line(Run& run) {
  end_progress(run);
  run.host->console_flush();  // a log that takes both streams keeps their order
  run.console.to_errors = true;
  print_text(run, "tresk: ");
  print_text(run, run.reader.script_name);
  if (run.reader.line_number != 0) {
    print_char(run, ':');
    print_unsigned(run, run.reader.line_number);
  }
  print_text(run, ": ");
}

void end_shell_line(Run& run) {
  const char* reason = run.host->take_failure_reason();
  if (reason != nullptr && reason[0] != 0) {
    print_text(run, ": ");
    print_text(run, reason);
  }
  print_char(run, '\n');
  run.console.to_errors = false;
}

void forget_failure(Run& run) {
  (void)run.host->take_failure_reason();
}

void note_search_began(Run& run) {
  if (run.settings.strict) set_bit(run.markers.searched, run.reader.statement_at);
}

void note_pattern_found(Run& run) {
  if (run.settings.strict) set_bit(run.markers.found, run.reader.statement_at);
}

bool pattern_never_found(const Run& run, uint32_t colon) {
  return bit_set(run.markers.searched, colon) && !bit_set(run.markers.found, colon);
}

void tell_missing_pattern(Run& run, const char* argument) {
  run.markers.missing = true;
  begin_shell_line(run);
  print_text(run, "pattern '");
  // The bytes as the pattern parser takes them: digit pairs from left to
  // right, every other character passed over.
  char pair[3] = {0, 0, 0};
  bool first = true;
  for (const char* c = argument; *c != 0; ++c) {
    if (hex_value(static_cast<unsigned char>(*c)) < 0) continue;
    pair[pair[0] == 0 ? 0 : 1] = static_cast<char>(to_lower(static_cast<unsigned char>(*c)));
    if (pair[1] == 0) continue;
    if (!first) print_char(run, '.');
    print_text(run, pair);
    pair[0] = pair[1] = 0;
    first = false;
  }
  print_text(run, "' not found");
  (void)run.host->take_failure_reason();  // no call failed: the pattern is not there
  print_char(run, '\n');
  run.console.to_errors = false;
}

void forget_line_searches(Run& run) {
  memset(run.markers.searched, 0, sizeof run.markers.searched);
  memset(run.markers.found, 0, sizeof run.markers.found);
}

}  // namespace tresk
