/*
 * Checks how hex text becomes bytes: digits pair up from left to right across whatever stands
 * between them, other characters are passed over, and an unpaired last digit yields no byte. A
 * table of short texts covers the format, and a recording callback shows how each character was
 * judged. Two long texts then check a full-length statement and the point where writing stops.
 * Where bytes are compared, the buffer is first filled with 0xEE, so that a byte the parser did
 * not write shows up.
 */
#include "formats/hex_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tresk {
namespace {

struct HexCase {
  const char* text;
  std::vector<uint8_t> expected;
  const char* why;
};

const HexCase hex_cases[] = {
    {"000001ba", {0x00, 0x00, 0x01, 0xBA}, "pairs from left to right, no byte swapping"},
    {"00000.1.ba", {0x00, 0x00, 0x01, 0xBA}, "points group the digits"},
    {"de ad", {0xDE, 0xAD}, "a blank between the pairs"},
    {"DEAD beef", {0xDE, 0xAD, 0xBE, 0xEF}, "letter case does not matter"},
    {"abc", {0xAB}, "an unpaired last digit adds no byte"},
    {"a", {}, "a single digit"},
    {"", {}, "empty text"},
    {"zz", {}, "no hex digit at all"},
    {"0x1F", {0x01}, "no prefix: the x is passed over, the last F is unpaired"},
    {"1-2-3-4", {0x12, 0x34}, "dashes between the digits"},
    {"g0g0", {0x00}, "letters from g on are no hex digits"},
    {"0.d 0-a", {0x0D, 0x0A}, "a pair split by several characters"},
    {"0d0a", {0x0D, 0x0A}, "the same bytes written plainly"},
    {"ff", {0xFF}, "the largest byte"},
    {"FfFf", {0xFF, 0xFF}, "mixed case within a pair"},
    {"1\t2\n3", {0x12}, "tab and line feed are passed over"},
    {"\377a\200b\xa0", {0xAB}, "bytes from 0x80 on are no hex digits"},
    {"x0123456789abcdefABCDEF",
     {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0xAB, 0xCD, 0xEF},
     "every digit value"},
};

TEST(ParseHexPattern, FollowsTheHexPatternFormat) {
  for (const HexCase& c : hex_cases) {
    SCOPED_TRACE(std::string("'") + c.text + "': " + c.why);
    PatternBuffer pattern;
    std::memset(pattern.bytes, 0xEE, sizeof pattern.bytes);  // left-overs must not leak in
    int32_t count = parse_hex_pattern(pattern, c.text);
    // Fatal on a mismatch, because the next check builds its range from count, and a wrong count
    // could reach outside the buffer.
    ASSERT_EQ(count, static_cast<int32_t>(c.expected.size()));
    EXPECT_EQ(std::vector<uint8_t>(pattern.bytes, pattern.bytes + count), c.expected);
  }
}

// Every character of the text, in order: 'd' for a digit taken, '-' for one
// passed over.
std::string looks_of(const char* text, int32_t& count) {
  std::string looks;
  // The lambda captures nothing and gets its string through the context pointer, so looks has to
  // outlive the parse.
  const PatternWatch watch{[](void* context, uint32_t index, bool digit) {
                             std::string& seen = *static_cast<std::string*>(context);
                             // The length so far is the index due next, so a skipped, repeated or
                             // out-of-order call fails here.
                             EXPECT_EQ(index, seen.size());
                             seen += digit ? 'd' : '-';
                           },
                           &looks};
  PatternBuffer pattern;
  count = parse_hex_pattern(pattern, text, &watch);
  return looks;
}

// The zeros of the prefixes count as digits: '0x80 0x02' has six, which pair as 08 00 02 and give
// 3 bytes. In 'abc' the c is reported as taken although it adds no byte.
TEST(ParseHexPattern, WatchIsToldOfEachDigitAndOfWhatIsPassedOver) {
  int32_t count = 0;
  EXPECT_EQ(looks_of("0x80 0x02", count), "d-dd-d-dd");
  EXPECT_EQ(count, 3);
  EXPECT_EQ(looks_of("0d-0a", count), "dd-dd");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(looks_of("abc", count), "ddd");
  EXPECT_EQ(count, 1);
  EXPECT_EQ(looks_of("", count), "");
  EXPECT_EQ(count, 0);
}

TEST(ParseHexPattern, LongestStatementTextGives1023Bytes) {
  const std::string digits = "0123456789abcdef";
  std::string text;
  while (text.size() < 2047) text += digits[text.size() % 16];
  std::vector<uint8_t> expected;
  // With 2047 digits the last pair starts at 2044; the digit at 2046 has no partner and is left
  // out, which makes 1023 bytes.
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    expected.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));

  PatternBuffer pattern;
  std::memset(pattern.bytes, 0xEE, sizeof pattern.bytes);
  ASSERT_EQ(parse_hex_pattern(pattern, text.c_str()), 1023);
  EXPECT_EQ(std::vector<uint8_t>(pattern.bytes, pattern.bytes + 1023), expected);
  EXPECT_EQ(pattern.bytes[1024], 0xEE) << "nothing is written behind the last digit pair";
}

TEST(ParseHexPattern, TextLongerThanAnyStatementStaysInsideTheBuffer) {
  struct Guarded {
    PatternBuffer pattern;
    uint8_t guard[64];
  } guarded;
  std::memset(&guarded, 0xEE, sizeof guarded);
  // Three digits for each byte of room give one and a half times as many pairs as fit, so the
  // count has to stop at pattern_buffer_size.
  const std::string text(3 * pattern_buffer_size, '7');
  int32_t count = parse_hex_pattern(guarded.pattern, text.c_str());
  EXPECT_EQ(count, static_cast<int32_t>(pattern_buffer_size));
  EXPECT_EQ(guarded.pattern.bytes[pattern_buffer_size - 1], 0x77);
  for (uint8_t byte : guarded.guard) ASSERT_EQ(byte, 0xEE);
}

}  // namespace
}  // namespace tresk
