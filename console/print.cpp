#include "console/print.h"

#include "console/progress.h"
#include "target.h"

namespace tresk {

namespace {

constexpr uint16_t widest_column = 0xffff;  // the column counts no further

// Writes blanks from the cursor over what the screen line still shows of
// its text from before its last carriage return.
void cover_old_text(Run& run) {
  ConsoleView& view = run.console;
  char blanks[16];
  memset(blanks, ' ', sizeof blanks);
  while (view.column < view.covered) {
    const uint16_t left = static_cast<uint16_t>(view.covered - view.column);
    const uint16_t count = left < sizeof blanks ? left : static_cast<uint16_t>(sizeof blanks);
    run.host->console_write(blanks, count);
    view.column = static_cast<uint16_t>(view.column + count);
  }
}

// Writes a piece of a screen line, which holds no carriage return and no
// line break, and moves the column on by the characters the terminal shows.
void write_on_line(Run& run, const char* text, size_t length) {
  ConsoleView& view = run.console;
#if TRESK_CONSOLE_COLUMNS
  const size_t columns = run.host->console_columns(text, length);
#else
  const size_t columns = length;
#endif
  const size_t room = static_cast<size_t>(widest_column - view.column);
  view.column = static_cast<uint16_t>(columns < room ? view.column + columns : widest_column);
  run.host->console_write(text, length);
}

// Writes to a terminal, following the screen line: before a carriage return
// or a line break, blanks cover what is left of the line's older, longer
// text, so the screen shows exactly the text printed since the return.
void write_to_terminal(Run& run, const char* text, size_t length) {
  ConsoleView& view = run.console;
  size_t start = 0;
  for (size_t i = 0; i < length; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    write_on_line(run, text + start, i - start);
    cover_old_text(run);
    run.host->console_write(text + i, 1);
    view.covered = text[i] == '\r' ? view.column : 0;
    view.column = 0;
    start = i + 1;
  }
  write_on_line(run, text + start, length - start);
}

// "\r%li ": the number of the current Repeat pass.
void write_pass_number(Run& run) {
  print_char(run, '\r');
  print_signed(run, run.state.pass_number);
  print_char(run, ' ');
}

// Every print goes through here. A line for the shell goes to standard
// error as it is. Off a terminal the bytes go out as they are; on a
// terminal a progress line is erased and a pass number held back goes
// first.
void put(Run& run, const char* text, size_t length) {
  if (run.console.to_errors) {
    run.host->error_write(text, length);
    return;
  }
  if (!run.host->console_is_terminal()) {
    run.host->console_write(text, length);
    return;
  }
  if (length == 0) return;
  end_progress(run);
  if (run.console.cycle_over) {
    run.console.cycle_over = false;
    if (run.console.column != 0 && text[0] != '\n') write_to_terminal(run, "\n", 1);
  }
  if (run.console.pass_pending) {
    run.console.pass_pending = false;
    write_pass_number(run);
  }
  write_to_terminal(run, text, length);
}

}  // namespace

void print_pass_number(Run& run) {
  if (run.host->console_is_terminal()) {
    run.console.pass_pending = true;
  } else {
    write_pass_number(run);
  }
}

void drop_pass_number(Run& run) {
  run.console.pass_pending = false;
}

void print_cycle_end(Run& run) {
  run.console.cycle_over = run.host->console_is_terminal();
}

void hand_console_over(Run& run) {
  if (!run.host->console_is_terminal()) return;
  if (run.console.pass_pending) {
    run.console.pass_pending = false;
    write_pass_number(run);
  }
  run.console.column = 0;
  run.console.covered = 0;
}

void end_console(Run& run) {
  end_progress(run);
  run.host->console_flush();
}

void print_text(Run& run, const char* text) {
  put(run, text, strlen(text));
}

void print_char(Run& run, char c) {
  put(run, &c, 1);
}

size_t put_decimal(char* out, file_size value) {
  size_t count = 1;
  for (file_size rest = value / 10; rest != 0; rest /= 10) ++count;
  for (size_t i = count; i-- > 0; value /= 10) out[i] = static_cast<char>('0' + value % 10);
  return count;
}

void print_unsigned(Run& run, file_size value) {
  char digits[24];
  put(run, digits, put_decimal(digits, value));
}

void print_signed(Run& run, int32_t value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    print_char(run, '-');
    magnitude = 0u - magnitude;
  }
  print_unsigned(run, magnitude);
}

void print_hex_byte(Run& run, uint8_t value) {
  static const char digits[] = "0123456789abcdef";
  char pair[2] = {digits[value >> 4], digits[value & 15]};
  put(run, pair, 2);
}

void print_message(Run& run, const char* format, MessageValue value) {
  const char* p = format;
  while (*p != 0) {
    const char* percent = p;
    while (*percent != 0 && *percent != '%') ++percent;
    put(run, p, static_cast<size_t>(percent - p));
    if (*percent == 0) return;
    p = percent + 1;
    if (*p == '0' && p[1] == '.' && p[2] == '2' && p[3] == 'x') {
      print_hex_byte(run, static_cast<uint8_t>(value.number));
      p += 4;
      continue;
    }
    if (*p == 'l') ++p;
    switch (*p) {
      case 's':
        print_text(run, value.text != nullptr ? value.text : "");
        break;
      case 'i':
        print_signed(run, static_cast<int32_t>(value.number));
        break;
      case 'u':
        print_unsigned(run, static_cast<file_size>(value.number));
        break;
      case 'c':
        print_char(run, static_cast<char>(value.number));
        break;
      case '%':
        print_char(run, '%');
        break;
      default:
        return;  // no such conversion in any message
    }
    ++p;
  }
}

}  // namespace tresk
