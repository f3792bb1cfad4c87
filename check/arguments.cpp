#include "check/arguments.h"

#include <string>
#include <vector>

#include "channels/position.h"
#include "formats/chars.h"
#include "formats/hex_pattern.h"
#include "formats/number.h"

namespace tresk::check {

namespace {

constexpr size_t none = std::string_view::npos;

void add(Findings& out, ArgumentPlace place, size_t index, std::string text) {
  out.push_back({place.line, static_cast<uint32_t>(place.column + index), Severity::warning,
                 std::move(text)});
}

// An index past the end is no blank, which lets check_position ask about the second character of a
// one-character rest.
bool blank_at(std::string_view text, size_t at) {
  return at < text.size() && is_blank(static_cast<unsigned char>(text[at]));
}

// The number as written, without the points that group its digits and its
// leading zeros: "1.44M" is "144M".
std::string without_points(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != '.') kept += c;
  // One digit stays: "0.5" becomes "05" and then "5", while "0M" keeps its zero because no digit
  // follows it.
  while (kept.size() > 1 && kept[0] == '0' && is_digit(static_cast<unsigned char>(kept[1])))
    kept.erase(0, 1);
  return kept;
}

// The findings of a number that read_number read from `text`.
void check_reading(std::string_view text, const NumberReading& number, ArgumentPlace place,
                   Findings& out) {
  if (!number.has_digit) {
    if (!text.empty()) add(out, place, 0, quoted(text) + " holds no number and is read as 0");
    return;
  }
  const std::string value = std::to_string(number.value);
  const std::string_view written = text.substr(number.begin, number.end - number.begin);
  if (number.uneven_groups) {
    const std::string meant = without_points(written);
    add(out, place, number.begin,
        quoted(written) + " means " + meant + (meant == value ? "" : " = " + value) +
            ": '.' only groups digits, it is no decimal point");
  }
  if (number.wrapped)
    add(out, place, number.begin,
        quoted(written) + " wraps to " + value + ": numbers count modulo 2^64");
  if (number.end < text.size())
    add(out, place, number.end,
        quoted(text) + " is read as " + value + ": the number ends at '" + text[number.end] + "'");
}

// Which characters of a pattern's text parse_hex_pattern took as digits.
struct PatternDigits {
  // Indexed by position in the text, so it must hold one element per character before the parser
  // calls look.
  std::vector<bool> taken;
  uint32_t count = 0;
  size_t last = none;  // the last digit taken

  static void look(void* context, uint32_t index, bool digit) {
    PatternDigits& digits = *static_cast<PatternDigits*>(context);
    digits.taken[index] = digit;
    if (!digit) return;
    ++digits.count;
    digits.last = index;
  }
};

// The first '0' digit that begins a word and is followed by 'x': a C prefix.
size_t prefix_place(std::string_view text, const PatternDigits& digits) {
  for (size_t at = 0; at + 1 < text.size(); ++at) {
    // In "10x2" the '0' follows a digit and not a blank, so it is no prefix.
    const bool word_start = at == 0 || blank_at(text, at - 1);
    if (digits.taken[at] && text[at] == '0' && word_start &&
        to_lower(static_cast<unsigned char>(text[at + 1])) == 'x')
      return at;
  }
  return none;
}

// The first character passed over that is neither a blank nor a '.', ':'
// or '-' (which group digits) nor the 'x' behind the '0' of a prefix.
size_t stray_place(std::string_view text, const PatternDigits& digits, size_t prefix_at) {
  for (size_t at = 0; at < text.size(); ++at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // Excuses each 'x' behind a '0' from the first prefix on: in "0x41 0x42" also the one at index
    // 6, so the one prefix finding covers both. The test at > prefix_at also keeps text[at - 1]
    // inside the text.
    const bool prefix_x =
        prefix_at != none && at > prefix_at && to_lower(c) == 'x' && text[at - 1] == '0';
    const bool groups = c == '.' || c == ':' || c == '-';
    if (!digits.taken[at] && !is_blank(c) && !groups && !prefix_x) return at;
  }
  return none;
}

// The first digit of the first byte whose two digits stand apart.
size_t parted_place(std::string_view text, const PatternDigits& digits) {
  size_t first = none;
  for (size_t at = 0; at < text.size(); ++at) {
    if (!digits.taken[at]) continue;
    if (first == none) {
      first = at;
      continue;
    }
    if (at != first + 1) return first;
    // The pair is complete and the next digit begins a new byte; a digit left over at the end is
    // not reported here.
    first = none;
  }
  return none;
}

}  // namespace

void check_number(std::string_view text, ArgumentPlace place, Findings& out) {
  // The parser reads up to a terminating zero, which a string_view does not promise.
  const std::string whole(text);
  check_reading(text, read_number(whole.c_str()), place, out);
}

void check_position(std::string_view text, ArgumentPlace place, Findings& out) {
  const std::string whole(text);
  const PositionReading position = read_position(whole.c_str());
  const bool keyword = position.origin == SeekFrom::end;
  const size_t mark = position.offset_at;
  const std::string_view rest = text.substr(mark);
  const NumberReading& offset = position.offset;
  if (keyword && rest.empty()) return;
  if (offset.sign != 0 && !offset.has_digit && blank_at(rest, 1)) {
    add(out, place, mark,
        quoted(text) + (keyword ? " is the end itself" : " does not move") + ": a blank after '" +
            offset.sign + "' makes the offset 0");
    return;
  }
  if (keyword && !offset.has_digit) {
    add(out, place, mark,
        quoted(text) + " is read as " + quoted(text.substr(0, mark)) + ": '" + rest[0] +
            "' begins no number");
    return;
  }
  // The reading counts from rest, so the column moves on by mark: in "END-1x" the 'x' is index 2
  // of rest but 5 of text.
  check_reading(rest, offset, {place.line, static_cast<uint32_t>(place.column + mark)}, out);
}

void check_pattern(std::string_view text, Operation operation, ArgumentPlace place, Findings& out) {
  PatternBuffer pattern;
  PatternDigits digits;
  digits.taken.assign(text.size(), false);
  const PatternWatch watch{PatternDigits::look, &digits};
  const std::string whole(text);
  // This call also fills digits through the watch, so the scans below depend on it having run. The
  // bytes in pattern are not used.
  if (parse_hex_pattern(pattern, whole.c_str(), &watch) == 0) {
    const char* effect = operation == Operation::from    ? "From does nothing"
                         : operation == Operation::up_to ? "UpTo copies to the end of the input"
                                                         : "Fill writes nothing";
    add(out, place, 0,
        (text.empty() ? std::string("empty pattern") : quoted(text) + " gives no whole byte") +
            ": " + effect);
    return;
  }
  const size_t prefix_at = prefix_place(text, digits);
  const size_t stray_at = stray_place(text, digits, prefix_at);
  if (prefix_at != none)
    add(out, place, prefix_at,
        "'0x' is no prefix in a hex pattern: the 'x' is passed over and the '0' pairs with the "
        "next digit");
  if (stray_at != none)
    add(out, place, stray_at,
        std::string("'") + text[stray_at] + "' is no hex digit and is passed over");
  // A prefix or a stray character parts digits by itself: in "0x41" the '0' and the '4' would be
  // reported as a parted byte on top of the prefix finding.
  const size_t parted_at =
      prefix_at == none && stray_at == none ? parted_place(text, digits) : none;
  if (parted_at != none) {
    // parted_place returns a place only after it has met the second digit, so this search ends
    // inside the text.
    size_t second = parted_at + 1;
    while (!digits.taken[second]) ++second;
    add(out, place, parted_at,
        quoted(text.substr(parted_at, second - parted_at + 1)) + " is the one byte " +
            text[parted_at] + text[second] + ": the two hex digits of a byte stand apart");
  }
  // An odd count means at least one digit, so last is set: "41 4" has three digits and drops the
  // '4' at index 3.
  if (digits.count % 2 != 0)
    add(out, place, digits.last,
        "odd number of hex digits (" + std::to_string(digits.count) + "): the last digit '" +
            text[digits.last] + "' is dropped");
}

}  // namespace tresk::check
