#include "console/progress.h"

#include "console/print.h"
#include "target.h"

namespace tresk {

namespace {

constexpr uint32_t grace_milliseconds = 1000;  // work this short shows no line
constexpr uint32_t redraw_milliseconds = 250;  // at most four drawings a second
constexpr uint16_t line_width = 28;            // "  1.23 GiB  100%  1.23 GiB/s", padded
constexpr uint16_t screen_width = 80;  // the line must end before the last column of a screen
                                       // this wide, or the terminal would wrap it

bool line_stands(const ConsoleView& view) {
  return view.progress_drawn != view.work_began;
}

// A number of bytes in at most three significant digits and a binary unit:
// "999 B", "0.97 KiB", "12.3 MiB", "123 GiB". Digits are cut, not rounded.
size_t put_amount(char* out, file_size bytes) {
  static const char units[][4] = {"B", "KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  file_size whole = bytes;
  uint32_t rest = 0;  // what the last step left over, in 1024ths of the unit
  size_t unit = 0;
  while (whole >= 1000 && unit + 1 < sizeof units / sizeof units[0]) {
    rest = static_cast<uint32_t>(whole % 1024);
    whole /= 1024;
    ++unit;
  }
  size_t length = put_decimal(out, whole);
  if (unit != 0 && whole < 10) {
    const uint32_t hundredths = rest * 100 / 1024;
    out[length++] = '.';
    out[length++] = static_cast<char>('0' + hundredths / 10);
    out[length++] = static_cast<char>('0' + hundredths % 10);
  } else if (unit != 0 && whole < 100) {
    out[length++] = '.';
    out[length++] = static_cast<char>('0' + rest * 10 / 1024);
  }
  out[length++] = ' ';
  for (const char* letter = units[unit]; *letter != 0; ++letter) out[length++] = *letter;
  return length;
}

uint32_t percent_of(file_size part, file_size whole) {
  if (part >= whole) return 100;
  const file_size widest = static_cast<file_size>(-1);
  // Of a whole too large to take part * 100, a hundredth of it is taken;
  // the share may then come out at 100 itself, but never more.
  return static_cast<uint32_t>(whole > widest / 100 ? part / (whole / 100) : part * 100 / whole);
}

file_size per_second(file_size bytes, uint32_t milliseconds) {
  return bytes / milliseconds * 1000 + bytes % milliseconds * 1000 / milliseconds;
}

// The bytes the work will have moved in all: the limit, or the bytes moved
// and those from the input's position to its end where that is less. The
// position stays where it is. 0 when neither is known.
file_size work_size(Host& host, native_int input, file_size moved, file_size limit) {
  file_size left = 0;
  if (!bytes_to_end(host, input, left)) return limit;
  const file_size to_end = moved + left;
  return limit != 0 && limit < to_end ? limit : to_end;
}

// The line for `moved` bytes of `total` (0: not known) after `elapsed`
// milliseconds of work, padded with blanks to line_width.
void compose_line(char* line, file_size moved, file_size total, uint32_t elapsed) {
  size_t length = 0;
  line[length++] = ' ';
  line[length++] = ' ';
  length += put_amount(line + length, moved);
  if (total != 0) {
    line[length++] = ' ';
    line[length++] = ' ';
    length += put_decimal(line + length, percent_of(moved, total));
    line[length++] = '%';
  }
  line[length++] = ' ';
  line[length++] = ' ';
  length += put_amount(line + length, per_second(moved, elapsed));
  line[length++] = '/';
  line[length++] = 's';
  memset(line + length, ' ', line_width - length);
}

}  // namespace

void start_progress_clock(Run& run) {
  if (!run.host->console_is_terminal()) return;
  erase_progress(run);  // the line of earlier work, if it still stands
  ConsoleView& view = run.console;
  view.work_began = static_cast<clock_reading>(run.host->clock_milliseconds());
  view.progress_drawn = view.work_began;
}

void draw_progress_when_due(Run& run, const Channel& input, file_size moved, file_size limit) {
  Host& host = *run.host;
  if (!host.console_is_terminal()) return;
  ConsoleView& view = run.console;
  const uint32_t now = host.clock_milliseconds();
  const uint32_t elapsed = now - view.work_began;
  const bool stands = line_stands(view);
  if (elapsed < grace_milliseconds) return;
  if (stands && now - view.progress_drawn < redraw_milliseconds) return;
  if (!stands && view.column + line_width >= screen_width) return;
  // The line stands behind the cursor, which goes back over it to redraw it.
  char text[2 * line_width];
  const size_t back = stands ? line_width : 0;
  memset(text, '\b', back);
  compose_line(text + back, moved, work_size(host, input.handle, moved, limit), elapsed);
  host.console_write(text, back + line_width);
  view.progress_drawn = static_cast<clock_reading>(now);
}

void erase_progress(Run& run) {
  ConsoleView& view = run.console;
  if (!line_stands(view)) return;
  char text[3 * line_width];
  memset(text, '\b', line_width);
  memset(text + line_width, ' ', line_width);
  memset(text + 2 * line_width, '\b', line_width);
  run.host->console_write(text, sizeof text);
  view.progress_drawn = view.work_began;
}

}  // namespace tresk
