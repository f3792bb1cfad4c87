// Console output of the run: plain text, numbers and the one-value message
// formats of the error lines.
#pragma once

#include "record/run.h"

namespace tresk {

void print_text(Run& run, const char* text);
void print_char(Run& run, char c);
void print_unsigned(Run& run, file_size value);
void print_signed(Run& run, int32_t value);
void print_hex_byte(Run& run, uint8_t value);  // two lower-case hex digits

// Writes the decimal digits of the value to `out` (20 at most) and returns
// how many; print_unsigned and the progress line both spell numbers so.
size_t put_decimal(char* out, file_size value);

// The columns of the terminal's screen lines, 80 where it tells none.
constexpr uint16_t usual_screen_width = 80;
uint16_t screen_width(Host& host);

// The room of a line that must not wrap on a terminal: the columns from
// where the next output begins (behind a pass number held back, or on the
// next screen line after a cycle) to the screen line's last column, which it
// leaves free. `no_room_limit` off a terminal.
constexpr size_t no_room_limit = static_cast<size_t>(-1);
size_t screen_line_room(Run& run);

// A name shortened in its middle: its first `head` bytes, "...", and its
// bytes from `tail_at` on, both cuts between whole UTF-8 characters; the two
// parts hold at most `kept` bytes. The progress line and the pass lines cut
// names so.
constexpr size_t kept_name_ends = 2;  // a shortened name keeps at least this much of each end
struct NameCut {
  size_t head;
  size_t tail_at;
};
NameCut cut_name(const char* name, size_t length, size_t kept);

// Prints the name whole where it fits `room` characters, else cut in its
// middle to fit them, keeping at least `kept_name_ends` of each end.
void print_name_within(Run& run, const char* name, size_t room);

// The progress of a Repeat cycle: "\r%li " with the number of the pass that
// begins. Where the console is a terminal the number is held back until the
// pass prints something, so that a pass that prints nothing leaves the line
// of the pass before it standing; there, too, each line that a carriage
// return starts is padded with blanks over the longer text it overwrites.
void print_pass_number(Run& run);
// Forgets a pass number held back: its pass is over and printed nothing.
void drop_pass_number(Run& run);
// A Repeat cycle has ended. Where the console is a terminal the first output
// after it starts on a screen line of its own, unless it begins with a line
// break: the cycle's last trace line may end in a blank.
void print_cycle_end(Run& run);
// Before a command of the system writes to the console: a pass number held
// back is shown, and the screen line starts afresh, as the command's own
// output most likely ends with a line break.
void hand_console_over(Run& run);

// The process ends before its run does (a signal): a progress line is
// erased and the console output the host holds goes out. Makes no other
// calls than console_write and console_flush.
void end_console(Run& run);

// The one value a message format is filled in with.
struct MessageValue {
  const char* text;  // for "%s"; 0 for a number
  file_pos number;   // for "%i", "%li", "%lu", "%c"
  MessageValue(const char* value) : text(value), number(0) {}
  MessageValue(file_pos value) : text(nullptr), number(value) {}
};

// Prints a format holding at most one conversion ("%s", "%i", "%li", "%lu",
// "%c", "%0.2x"), filled in with the value.
void print_message(Run& run, const char* format, MessageValue value);

}  // namespace tresk
