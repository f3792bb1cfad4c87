#include "check/arguments.h"

#include <string>

#include "check/number_shape.h"
#include "formats/chars.h"
#include "formats/hex_pattern.h"
#include "formats/number.h"

namespace tresk::check {

namespace {

void add(Findings& out, ArgumentPlace place, size_t index, std::string text) {
  out.push_back({place.line, static_cast<uint32_t>(place.column + index), Severity::warning,
                 std::move(text)});
}

// The digits and suffix without the points that group them: "1.44M" is "144M".
std::string without_points(std::string_view text) {
  std::string kept;
  for (char c : text)
    if (c != '.') kept += c;
  while (kept.size() > 1 && kept[0] == '0' && is_digit(static_cast<unsigned char>(kept[1])))
    kept.erase(0, 1);
  return kept;
}

}  // namespace

void check_number(std::string_view text, ArgumentPlace place, Findings& out) {
  const std::string whole(text);
  const NumberShape shape = scan_number(whole);
  const uint32_t value = parse_number(whole.c_str());
  const std::string_view number = text.substr(shape.begin, shape.end - shape.begin);
  if (!shape.has_digit) {
    if (!text.empty()) add(out, place, 0, quoted(text) + " holds no number and is read as 0");
    return;
  }
  if (shape.suffix_at != npos && (shape.last_group == 1 || shape.last_group == 2))
    add(out, place, shape.begin,
        quoted(number) + " means " + without_points(number) + " = " + std::to_string(value) +
            ": '.' only groups digits, it is no decimal point");
  if (shape.wraps)
    add(out, place, shape.begin,
        quoted(number) + " wraps to " + std::to_string(value) + ": numbers count modulo 4G");
  if (shape.end < text.size())
    add(out, place, shape.end,
        quoted(text) + " is read as " + std::to_string(value) + ": the number ends at '" +
            text[shape.end] + "'");
}

void check_position(std::string_view text, ArgumentPlace place, Findings& out) {
  size_t mark = 0;
  while (mark < text.size() && is_blank(static_cast<unsigned char>(text[mark]))) ++mark;
  const bool keyword = is_position_keyword(text.substr(mark));
  if (keyword) {
    mark += 3;
    while (mark < text.size() && is_blank(static_cast<unsigned char>(text[mark]))) ++mark;
    if (mark == text.size()) return;
  }
  const std::string rest(text.substr(mark));
  const bool sign = rest[0] == '+' || rest[0] == '-';
  if (sign && rest.size() > 1 && is_blank(static_cast<unsigned char>(rest[1])) &&
      parse_number(rest.c_str()) == 0) {
    add(out, place, mark,
        quoted(text) + (keyword ? " is the end itself" : " does not move") + ": a blank after '" +
            rest[0] + "' makes the offset 0");
    return;
  }
  const NumberShape shape = scan_number(rest);
  if (keyword && !shape.has_digit) {
    add(out, place, mark,
        quoted(text) + " is read as " + quoted(text.substr(0, mark)) + ": '" + rest[0] +
            "' begins no number");
    return;
  }
  check_number(rest, {place.line, static_cast<uint32_t>(place.column + mark)}, out);
}

void check_pattern(std::string_view text, Kind kind, ArgumentPlace place, Findings& out) {
  PatternBuffer pattern;
  const std::string whole(text);
  const int32_t bytes = parse_hex_pattern(pattern, whole.c_str());
  if (bytes == 0) {
    const char* effect = kind == Kind::from    ? "From does nothing"
                         : kind == Kind::up_to ? "UpTo copies to the end of the input"
                                               : "Fill writes nothing";
    add(out, place, 0,
        (text.empty() ? std::string("empty pattern") : quoted(text) + " gives no whole byte") +
            ": " + effect);
    return;
  }
  const PatternShape shape = scan_pattern(text);
  if (shape.prefix_at != npos)
    add(out, place, shape.prefix_at,
        "'0x' is no prefix in a hex pattern: the 'x' is passed over and the '0' pairs with the "
        "next digit");
  if (shape.stray_at != npos)
    add(out, place, shape.stray_at,
        std::string("'") + text[shape.stray_at] + "' is no hex digit and is passed over");
  if (shape.digits % 2 != 0)
    add(out, place, shape.last_digit_at,
        "odd number of hex digits (" + std::to_string(shape.digits) + "): the last digit '" +
            text[shape.last_digit_at] + "' is dropped");
}

}  // namespace tresk::check
