#include "console/progress.h"

#include "console/print.h"
#include "target.h"

namespace tresk {

namespace {

constexpr uint32_t grace_milliseconds = 1000;  // work this short shows no line
constexpr uint32_t redraw_milliseconds = 250;  // at most four drawings a second
constexpr uint16_t widest_line = 160;          // the longest progress line drawn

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

// "m:ss", or "h:mm:ss" from an hour on.
size_t put_duration(char* out, file_size seconds) {
  size_t length = 0;
  const file_size hours = seconds / 3600;
  if (hours != 0) {
    length += put_decimal(out, hours);
    out[length++] = ':';
    out[length++] = static_cast<char>('0' + seconds / 600 % 6);
  } else if (seconds / 600 != 0) {
    out[length++] = static_cast<char>('0' + seconds / 600 % 6);
  }
  out[length++] = static_cast<char>('0' + seconds / 60 % 10);
  out[length++] = ':';
  out[length++] = static_cast<char>('0' + seconds % 60 / 10);
  out[length++] = static_cast<char>('0' + seconds % 10);
  return length;
}

// The figures of the line: "  88.8 MiB  29%  86.9 MiB/s  0:03 left" for
// `moved` bytes of `total` (0: not known) after `elapsed` milliseconds.
size_t put_figures(char* out, file_size moved, file_size total, uint32_t elapsed) {
  size_t length = 0;
  out[length++] = ' ';
  out[length++] = ' ';
  length += put_amount(out + length, moved);
  if (total != 0) {
    out[length++] = ' ';
    out[length++] = ' ';
    length += put_decimal(out + length, percent_of(moved, total));
    out[length++] = '%';
  }
  const file_size rate = per_second(moved, elapsed);
  out[length++] = ' ';
  out[length++] = ' ';
  length += put_amount(out + length, rate);
  out[length++] = '/';
  out[length++] = 's';
  if (total != 0 && rate != 0) {
    out[length++] = ' ';
    out[length++] = ' ';
    const file_size left = total > moved ? total - moved : 0;
    length += put_duration(out + length, (left + rate - 1) / rate);
    memcpy(out + length, " left", 5);
    length += 5;
  }
  return length;
}

// The line "<word> '<name>'<figures>" in at most `room` characters; a name
// too long for it keeps its two ends around "...", cut between whole UTF-8
// characters. 0 when not even that fits.
size_t compose_line(char* line, size_t room, const char* word, const char* name,
                    const char* figures, size_t figures_length) {
  const size_t word_length = strlen(word);
  const size_t name_length = strlen(name);
  const size_t fixed = word_length + 3 + figures_length;  // the word, " '", "'" and the figures
  if (fixed + 3 + 2 * kept_name_ends > room && fixed + name_length > room) return 0;
  size_t length = 0;
  memcpy(line, word, word_length);
  length += word_length;
  line[length++] = ' ';
  line[length++] = '\'';
  if (fixed + name_length <= room) {
    memcpy(line + length, name, name_length);
    length += name_length;
  } else {
    const NameCut cut = cut_name(name, name_length, room - fixed - 3);
    memcpy(line + length, name, cut.head);
    length += cut.head;
    memcpy(line + length, "...", 3);
    length += 3;
    memcpy(line + length, name + cut.tail_at, name_length - cut.tail_at);
    length += name_length - cut.tail_at;
  }
  line[length++] = '\'';
  memcpy(line + length, figures, figures_length);
  return length + figures_length;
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
  // The line ends before the screen line's last column, so that the terminal
  // never wraps it.
  const size_t width = screen_width(host);
  const size_t room = width > view.column + 1u ? width - view.column - 1u : 0;
  char figures[64];
  const size_t figures_length =
      put_figures(figures, moved, work_size(host, input.handle, moved, limit), elapsed);
  // The line stands behind the cursor, which goes back over it to redraw
  // it; blanks cover what a longer line before it left.
  char text[2 * widest_line];
  const size_t back = stands ? view.progress_width : 0;
  memset(text, '\b', back);
  size_t length = compose_line(text + back, room < widest_line ? room : widest_line,
                               run.statement.command_word, input.name, figures, figures_length);
  if (length == 0 && !stands) return;
  if (length < back) {
    memset(text + back + length, ' ', back - length);
    length = back;
  }
  // Kept before the write: a signal that ends the run while the line goes
  // out finds it standing and erases it (end_console).
  view.progress_width = static_cast<progress_columns>(length);
  view.progress_drawn = static_cast<clock_reading>(now);
  host.console_write(text, back + length);
}

void erase_progress(Run& run) {
  ConsoleView& view = run.console;
  if (!line_stands(view)) return;
  char text[3 * widest_line];
  const size_t width = view.progress_width;
  memset(text, '\b', width);
  memset(text + width, ' ', width);
  memset(text + 2 * width, '\b', width);
  run.host->console_write(text, 3 * width);
  view.progress_width = 0;
  view.progress_drawn = view.work_began;
}

}  // namespace tresk
