// Checks of one statement's argument text: numbers, positions and hex
// patterns, as the core's parsers read them. Each adds its findings to
// `out`, at `line` and at `column` plus the index of the character concerned
// (`column` is that of the argument's first character).
#pragma once

#include <string_view>

#include "check/findings.h"
#include "interp/commands.h"

namespace tresk::check {

struct ArgumentPlace {
  uint32_t line;
  uint32_t column;  // column of the argument's first character
};

// A size, count or distance (Copy, SkipDup, Repeat): a '.' before a suffix
// that looks like a decimal point, a value that wraps, text after the number.
void check_number(std::string_view text, ArgumentPlace place, Findings& out);

// RPos, RPosB, WPos: the keyword, a sign that a blank parts from its digits,
// then the number as above.
void check_position(std::string_view text, ArgumentPlace place, Findings& out);

// From, UpTo, Fill (`operation` tells which): a "0x" prefix, characters that
// are passed over, an unpaired last digit, a pattern of no byte.
void check_pattern(std::string_view text, Operation operation, ArgumentPlace place, Findings& out);

}  // namespace tresk::check
