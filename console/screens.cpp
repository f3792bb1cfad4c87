#include "console/screens.h"

#include "console/print.h"
#include "console/settings.h"

namespace tresk {

namespace {

const char* const help_lines[] = {
    "Command Summary:",
    "----------------",
    ":Read   in.ext           ; open 'in.ext'  for reading",
    ":ReadB  in2.ext          ; as above: open 2nd source file for reading",
    ":Write  out.ext          ; open 'out.ext' for writing",
    ":Create out.ext          ; open 'out.ext' for writing",
    "                         ; existing file will be truncated to lenght 0",
    ":Wpos  {end}{+/-}{offset}; position file pointer for writing to 'offset'",
    "                         ; preceding '+' or '-' means 'from current position'",
    "                         ; 'end +' or 'end -' means from 'end of file'",
    ":Rpos  {end}{+/-}{offset}; as above: for reading",
    ":RposB {end}{+/-}{offset}; as above: for reading 2nd source file",
    "",
    ":Copy   {max_size}       ; copy until end of file (or optional 'max_size')",
    ":CopyB  {max_size}       ; as above: copy from 2nd source file",
    ":From   hex_pattern      ; set read pointer to 1st occurrence of 'hex_pattern'",
    "                         ; will point to end of file if not found",
    ":FromB  hex_pattern      ; as above: for reading 2nd source file",
    ":UpTo   hex_pattern      ; copy until 'hex_pattern' is encountered excluding",
    "                         ; 'hex_pattern' itself;",
    ":UpToB  hex_pattern      ; as above: for reading 2nd source file",
    ":Fill   hex_pattern      ; write 'hex_pattern' to output file",
    ":SkipDup {distance}      ; can only be used after a 'copy' smaller 8K byte",
    "                         ; will search (an optional 'distance') for a duplicat",
    "",
    "                         ; of the last copied block an move read pointer behin",
    "",
    "",
    ":Repeat {n} command(s)   ; repeat 'command(s)' (optional 'n' times)",
    "                         ; 'commands' will be processed from left to right",
    "                         ; read/write filename in this line will be counted up",
    "",
    ":System DOS-command      ; execute DOS-command",
    "",
    "Number Format:        1G = 1024 M = 1048.576K = 0x4000.0000",
    "--------------        '.' ignored / for better readability only",
    "",
    "Hex Pattern Format:   000001ba = 00000.1.ba",
    "-------------------   hex digits are processed as pairs from left to right",
    "                      '.' and blanks for better readability only",
    "                      no byte swapping / no word/double word conversion",
    nullptr,
};

// One text, not a table of lines: it takes no pointer per line.
const char usage_screen[] =
    "\n"
    "Tresk 2.1   03.Mai.2005\n"
    "-----------------------\n"
    "Should be useful for file splitting, joining, merging, patching....\n"
    "\n"
    "Usage:\n"
    "------\n"
    "Tresk script_file  =>  process 'script_file' default: 'Tresk.job'\n"
    "Tresk con          =>  process commands 'typed in' / end with <Ctrl-Z>\n"
    "Tresk /c           =>  display list of commands which could be used\n"
    "                       for scripting\n"
    "\n"
    "Free software: use, copy and share it at no charge.\n"
    "It comes without any warranty; check its results before you rely on them\n"
    "and keep a copy of every file that a script writes to.\n"
    "Questions and reports: the project's issue tracker.\n"
    "For batch jobs: TRESK_PAUSE=0 (no pauses), TRESK_STATUS=strict (2 on errors)\n"
    "\n";

constexpr int help_lines_per_page = 24;

void print_line(Run& run, const char* line) {
  print_text(run, line);
  print_char(run, '\n');
}

}  // namespace

void show_help(Run& run) {
  int printed = 0;
  for (const char* const* line = help_lines; *line != nullptr; ++line) {
    print_line(run, *line);
    if (++printed % help_lines_per_page == 0) wait_seconds(run, 5);
  }
  wait_seconds(run, 5);
}

void print_usage(Run& run) {
  print_text(run, usage_screen);
}

void show_usage(Run& run) {
  print_usage(run);
  wait_seconds(run, 5);
}

void wait_seconds(Run& run, uint32_t seconds) {
  Host& host = *run.host;
  host.console_flush();
  if (pauses_skipped(run)) return;
  uint32_t start = host.clock_seconds();
  while (host.clock_seconds() - start < seconds) host.idle();
}

}  // namespace tresk
