#include "formats/number.h"

#include <gtest/gtest.h>

#include <string>

namespace tresk {
namespace {

struct NumberCase {
  const char* text;
  uint64_t expected;
  const char* why;
};

const NumberCase number_cases[] = {
    {"", 0, "empty text"},
    {"k", 0, "a suffix without digits"},
    {"x", 0, "a prefix without digits"},
    {"0x", 0, "zero and prefix, no digits"},
    {".", 0, "only a grouping point"},
    {"abc", 0, "letters are no decimal digits"},
    {"1G", 1073741824u, "G is 2^30"},
    {"1g", 1073741824u, "suffixes in lower case"},
    {"1024 M", 1073741824u, "a blank before the suffix"},
    {"1048.576K", 1073741824u, "points group digits"},
    {"0x4000.0000", 1073741824u, "points among hex digits"},
    {"  7 M", 7u * 1048576u, "leading blanks"},
    {"-12", 12, "a sign is passed over"},
    {"+0x10", 16, "a sign before hex"},
    {"- 12", 0, "no blanks after the sign"},
    {"0x1F", 31, "hex prefix"},
    {"x1F", 31, "hex prefix without zero"},
    {"0X1f", 31, "upper-case prefix, mixed digits"},
    {"000x1F", 31, "hex prefix after several zeros"},
    {"0 x10", 0, "a blank ends the zeros; x is no suffix"},
    {"12ab", 12, "hex letters end decimal digits"},
    {"0.5K", 5u * 1024u, "the point is no decimal point"},
    {"1.2.3", 123, "points anywhere among the digits"},
    {".5", 5, "a leading point"},
    {"1.K", 1024, "a trailing point before the suffix"},
    {"0x1 K", 1024, "suffix after hex and a blank"},
    {"0x1g", 1073741824u, "suffix letters are no hex digits"},
    {"1Kxyz", 1024, "text after the suffix is ignored"},
    {"10 0", 10, "digits after a blank are ignored"},
    {"1 .5", 1, "a point after a blank ends the number"},
    {"3G", 3221225472u, "largest multiple of G that fits"},
    {"4G", 4294967296u, "numbers are 64 bits wide: 4G is 2^32"},
    {"4096M", 4294967296u, "2^32 by M"},
    {"5G", 5368709120u, "beyond 2^32 by G"},
    {"4294967296", 4294967296u, "2^32 in decimal"},
    {"0x1.0000.0000", 4294967296u, "2^32 in hex"},
    {"4294967297", 4294967297u, "2^32 + 1"},
    {"0xFFFF.FFFF", 4294967295u, "all 32 bits set"},
    {"18446744073709551615", 18446744073709551615u, "the largest value in decimal"},
    {"0xFFFF.FFFF.FFFF.FFFF", 18446744073709551615u, "the largest value in hex"},
    {"18446744073709551616", 0, "2^64 wraps to 0"},
    {"0x1.0000.0000.0000.0000", 0, "2^64 in hex wraps to 0"},
    {"18446744073709551617", 1, "2^64 + 1 wraps to 1"},
    {"17179869183G", 18446744072635809792u, "the largest multiple of G"},
    {"17179869184G", 0, "the shift keeps the low 64 bits"},
    {"17179869185G", 1073741824u, "the shift wraps"},
    {"8589934592G", 9223372036854775808u, "2^63: the sign bit of a position"},
    {"\t\v\f\r\n 42", 42, "every blank is passed over"},
    {"\37712", 0, "a byte from 0x80 on is no blank and no digit"},
    {"\24012", 0, "a non-breaking space is no blank"},
    {"12\377K", 12, "a byte from 0x80 on ends the digits and is no suffix"},
    {"0", 0, "a lone zero"},
    {"007", 7, "leading zeros of a decimal number"},
    {"0x.1F", 31, "a point right after the prefix"},
    {"0xaBcD", 0xABCD, "hex digits in both cases"},
    {"++5", 0, "one sign at most"},
    {"+-5", 0, "a second sign is no digit"},
    {"-0x10", 16, "a minus before hex is passed over too"},
    {"12x5", 12, "an x after decimal digits ends them and is no suffix"},
    {"1m", 1048576u, "M in lower case"},
    {"2M", 2097152u, "M is 2^20"},
    {"1KK", 1024, "only one suffix applies"},
    {"1Mjunk", 1048576u, "junk after the suffix is ignored"},
    {"  12 \t k junk", 12u * 1024u, "several blanks before the suffix"},
    {"0x10 0", 16, "hex digits after a blank are ignored"},
    {"99999999999", 99999999999u, "eleven decimal digits"},
    {"0xFFFFFFFFF", 68719476735u, "nine hex digits"},
    {"99999999999999999999", 7766279631452241919u, "the decimal accumulation wraps modulo 2^64"},
    {"0x1FFFF.FFFF.FFFF.FFFF", 18446744073709551615u, "the hex accumulation wraps modulo 2^64"},
    {"4294967295", 4294967295u, "the largest value in decimal"},
};

// Failures here are not fatal, so one run reports every row that is wrong, and the trace names its
// text and rule.
TEST(ParseNumber, FollowsTheNumberFormat) {
  for (const NumberCase& c : number_cases) {
    SCOPED_TRACE(std::string("'") + c.text + "': " + c.why);
    EXPECT_EQ(parse_number(c.text), c.expected);
  }
}

// What read_number reports besides the value. Offsets count characters from the start of the text.
struct ReadingCase {
  const char* text;
  // Leading blanks stand before it, so '  7 M' begins at 2; a sign or prefix already belongs to
  // the number.
  uint32_t begin;
  // One past the last character that belongs to the number. Blanks behind the digits or the suffix
  // are included even when nothing usable follows: '10 0' ends at 3, just before the second 0.
  uint32_t end;
  // Digits behind the last point, or -1 without a point. 0 is different from -1: in '1.K' a point
  // is there, but no digit follows it. In '0xFFFF.FFFF' hex digits are counted the same way,
  // giving 4.
  int32_t last_group;
  // 0 when no sign was written. The sign is only reported here, since the value ignores it.
  char sign;
  // The letter in the case it was written, or 0 for none.
  char suffix;
  // Separates a written zero from no number at all, which both have the value 0. '0x' has a digit,
  // its zero; 'x' has none.
  bool has_digit;
  // True once a digit or the suffix shift carries out of 32 bits. 4095M still fits; 4096M is 2^12
  // * 2^20 = 2^32 and does not. Leading zeros and 0G lose nothing, so the length of the text does
  // not decide it.
  bool wrapped;
  const char* why;
};

const ReadingCase reading_cases[] = {
    {"", 0, 0, -1, 0, 0, false, false, "empty text"},
    {"junk", 0, 0, -1, 0, 0, false, false, "no number: it ends where it begins"},
    {"x", 0, 1, -1, 0, 0, false, false, "a prefix is no digit"},
    {"0x", 0, 2, -1, 0, 0, true, false, "a zero is a digit"},
    {"  7 M", 2, 5, -1, 0, 'M', true, false, "leading blanks, a blank before the suffix"},
    {"1K xyz", 0, 3, -1, 0, 'K', true, false, "blanks behind the suffix belong to the number"},
    {"1,5M", 0, 1, -1, 0, 0, true, false, "a comma ends the number"},
    {"10 0", 0, 3, -1, 0, 0, true, false, "digits behind a blank are not read"},
    {"12ab", 0, 2, -1, 0, 0, true, false, "hex letters end decimal digits"},
    {"-12", 0, 3, -1, '-', 0, true, false, "a minus passed over"},
    {"+0x10", 0, 5, -1, '+', 0, true, false, "a plus before hex"},
    {"- 12", 0, 2, -1, '-', 0, false, false, "a blank behind the sign: no digit, it ends at the 1"},
    {"1.44M", 0, 5, 2, 0, 'M', true, false, "two digits behind the point"},
    {"0.5K", 0, 4, 1, 0, 'K', true, false, "a point behind a zero"},
    {"1.2.3", 0, 5, 1, 0, 0, true, false, "the last point counts"},
    {"1.K", 0, 3, 0, 0, 'K', true, false, "no digit behind the point"},
    {"1048.576k", 0, 9, 3, 0, 'k', true, false, "the suffix as written"},
    {"4294967296", 0, 10, -1, 0, 0, true, false, "2^32 fits"},
    {"0x1.0000.0000", 0, 13, 4, 0, 0, true, false, "2^32 in hex fits"},
    {"4G", 0, 2, -1, 0, 'G', true, false, "4G fits"},
    {"18446744073709551615", 0, 20, -1, 0, 0, true, false, "the largest decimal value"},
    {"18446744073709551616", 0, 20, -1, 0, 0, true, true, "its last digit carries out"},
    {"18446744073709551620", 0, 20, -1, 0, 0, true, true, "a carry before the last digit"},
    {"184467440737095516150", 0, 21, -1, 0, 0, true, true, "wrapped digits stay wrapped"},
    {"00018446744073709551615", 0, 23, -1, 0, 0, true, false, "leading zeros add nothing"},
    {"0xFFFF.FFFF.FFFF.FFFF", 0, 21, 4, 0, 0, true, false, "the largest hex value"},
    {"0x1.0000.0000.0000.0000", 0, 23, 4, 0, 0, true, true, "2^64 in hex"},
    {"0x0000FFFFFFFFFFFFFFFF", 0, 22, -1, 0, 0, true, false,
     "hex zeros behind the prefix add nothing"},
    {"17179869183G", 0, 12, -1, 0, 'G', true, false, "the largest multiple of G"},
    {"17179869184G", 0, 12, -1, 0, 'G', true, true, "the shift carries out"},
    {"17592186044415M", 0, 15, -1, 0, 'M', true, false, "the largest multiple of M"},
    {"17592186044416M", 0, 15, -1, 0, 'M', true, true, "the next one"},
    {"18014398509481983K", 0, 18, -1, 0, 'K', true, false, "the largest multiple of K"},
    {"18014398509481984K", 0, 18, -1, 0, 'K', true, true, "the next one"},
    {"0G", 0, 2, -1, 0, 'G', true, false, "no bit to shift out"},
};

TEST(ReadNumber, TellsWhereTheNumberStandsAndWhetherItWrapped) {
  for (const ReadingCase& c : reading_cases) {
    SCOPED_TRACE(std::string("'") + c.text + "': " + c.why);
    const NumberReading number = read_number(c.text);
    // The reading table holds no values of its own; this ties read_number to parse_number, whose
    // results the first table fixes.
    EXPECT_EQ(number.value, parse_number(c.text));
    EXPECT_EQ(number.begin, c.begin);
    EXPECT_EQ(number.end, c.end);
    EXPECT_EQ(number.last_group, c.last_group);
    EXPECT_EQ(number.sign, c.sign);
    EXPECT_EQ(number.suffix, c.suffix);
    EXPECT_EQ(number.has_digit, c.has_digit);
    EXPECT_EQ(number.wrapped, c.wrapped);
  }
}

// Every group behind a point counts, not just the last: '1.23.456' ends in three digits but is
// uneven because of the 23. Hex numbers are exempt, so '0x1.2' is even, and so is a number without
// points. In '12.345,6' the comma ends the number, and the 6 behind it is no group.
TEST(ReadNumber, TellsWhetherDecimalGroupsBehindAPointAreOtherThanThreeDigits) {
  const struct {
    const char* text;
    bool uneven;
  } cases[] = {
      {"1.5", true},     {"2.5K", true},         {"1.2.3", true},      {"1.K", true},
      {"1.234.5", true}, {"1.23.456", true},     {"1048.576K", false}, {"1.000.000", false},
      {"15", false},     {"0x4000.0000", false}, {"0x1.2", false},     {"12.345,6", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(read_number(c.text).uneven_groups, c.uneven);
  }
}

// An end reported too early would cut off something that counts: '0x1 K' without its K would give
// 1 instead of 1024.
TEST(ReadNumber, NothingFromItsEndOnChangesTheValue) {
  for (const NumberCase& c : number_cases) {
    SCOPED_TRACE(c.text);
    const NumberReading number = read_number(c.text);
    // Copies just the first number.end characters. For '1Kxyz' that leaves '1K', which has to give
    // 1024 again.
    EXPECT_EQ(parse_number(std::string(c.text, number.end).c_str()), number.value);
  }
}

}  // namespace
}  // namespace tresk
