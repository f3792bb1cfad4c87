#include "console/print.h"

#include "record/bytes.h"

namespace tresk {

void print_text(Run& run, const char* text) {
  run.host->console_write(text, strlen(text));
}

void print_char(Run& run, char c) {
  run.host->console_write(&c, 1);
}

void print_unsigned(Run& run, file_size value) {
  char digits[24];
  size_t start = sizeof digits;
  do {
    digits[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  run.host->console_write(digits + start, sizeof digits - start);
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
  run.host->console_write(pair, 2);
}

void print_message(Run& run, const char* format, MessageValue value) {
  const char* p = format;
  while (*p != 0) {
    const char* percent = p;
    while (*percent != 0 && *percent != '%') ++percent;
    run.host->console_write(p, static_cast<size_t>(percent - p));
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
