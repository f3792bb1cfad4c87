#include "host/dos/dos_calls.h"
#include "host/dos/dos_host.h"
#include "interp/run_loop.h"

namespace {

tresk::Run run;       // the run's records, in static storage
tresk::DosHost host;  // constant-initialised: no constructor runs
char argument[128];   // the first word of the command tail

// Takes the first word of the command tail (PSP offset 80h: a length byte,
// the text, a CR); DOS has no quoting, so a blank always ends it. Returns the
// argument count as C programs see it.
int first_argument() {
  uint8_t length = tresk_peek_far(tresk_psp_segment, 0x80);
  uint16_t at = 0x81;
  uint16_t end = static_cast<uint16_t>(at + (length < 127 ? length : 127));
  while (at < end && (tresk_peek_far(tresk_psp_segment, at) == ' ' ||
                      tresk_peek_far(tresk_psp_segment, at) == '\t')) {
    ++at;
  }
  uint16_t used = 0;
  for (; at < end; ++at) {
    char c = static_cast<char>(tresk_peek_far(tresk_psp_segment, at));
    if (c == ' ' || c == '\t' || c == '\r') break;
    argument[used++] = c;
  }
  argument[used] = 0;
  return used == 0 ? 1 : 2;
}

// This build keeps no undo journal and flushes no file at its closing: a
// run asked for either does not start.
bool asks_what_dos_lacks() {
  char value[128];
  return (host.read_environment("TRESK_UNDO", value, sizeof value) && value[0] != 0) ||
         (host.read_environment("TRESK_SYNC", value, sizeof value) && value[0] != 0);
}

}  // namespace

extern "C" int tresk_dos_main() {
  const char* argv[3] = {"TRESK", argument, nullptr};
  int argc = first_argument();
  if (asks_what_dos_lacks()) {
    static const char line[] = "tresk: DOS has neither TRESK_UNDO nor TRESK_SYNC\n";
    host.error_write(line, sizeof line - 1);
    host.exit_process(1);
    return 1;
  }
  tresk::reset_run(run, host);
  int status = tresk::run_script(run, argc, argv);
  host.exit_process(status);
  return status;
}
