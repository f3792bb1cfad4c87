#include "console/print.h"

#include "console/progress.h"
#include "target.h"

namespace tresk {

namespace {

constexpr uint16_t widest_column = 0xffff;  // the column counts no further

bool continues_character(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;  // a UTF-8 byte behind the first
}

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

uint16_t screen_width(Host& host) {
  const uint16_t told = host.console_width();
  return told != 0 ? told : usual_screen_width;
}

size_t screen_line_room(Run& run) {
  if (!run.host->console_is_terminal()) return no_room_limit;
  const ConsoleView& view = run.console;
  size_t column = view.cycle_over ? 0 : view.column;
  if (view.pass_pending) {
    char digits[24];
    column = put_decimal(digits, static_cast<uint32_t>(run.state.pass_number)) + 1;
  }
  const size_t width = screen_width(*run.host);
  return width > column + 1 ? width - column - 1 : 0;
}

NameCut cut_name(const char* name, size_t length, size_t kept) {
  size_t head = (kept + 1) / 2;
  size_t tail_at = length - kept / 2;
  while (head > 0 && continues_character(name[head])) --head;
  while (tail_at < length && continues_character(name[tail_at])) ++tail_at;
  return {head, tail_at};
}

void print_name_within(Run& run, const char* name, size_t room) {
  const size_t length = strlen(name);
  if (length <= room) {
    put(run, name, length);
    return;
  }
  const size_t least = 3 + 2 * kept_name_ends;
  const NameCut cut = cut_name(name, length, (room > least ? room : least) - 3);
  put(run, name, cut.head);
  put(run, "...", 3);
  put(run, name + cut.tail_at, length - cut.tail_at);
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
