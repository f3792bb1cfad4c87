/*
 * Checks how a channel's name is counted up in place and when that happens. A table gives names
 * before and after count_up_name, which works from the stem's last character to the left, as a
 * counter with carry, and keeps the length. The last test shows how the count mode makes
 * set_channel_name choose between its argument and the stored name.
 */
#include "channels/names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tresk {
namespace {

// `why` goes into the trace, so that a failing row explains itself.
struct CountCase {
  const char* before;
  const char* after;
  NameStep step;
  const char* why;
};

constexpr NameStep fresh = NameStep::fresh;
constexpr NameStep exhausted = NameStep::exhausted;

// In "file-9.bin" the 9 becomes 0 and carries, the dash becomes 'A' and carries on, and the 'e'
// becomes 'f' and stops the carry: "filfA0.bin". A step is exhausted when the carry leaves the
// stem with every character started over; the name is rewritten even then. In "\3779" the octal
// escape ends after three digits, so the 9 is a character of its own.
const CountCase count_cases[] = {
    {"part09.bin", "part10.bin", fresh, "a digit carries into the next digit"},
    {"img_009.raw", "img_010.raw", fresh, "the carry stops at the first digit below 9"},
    {"c:\\data\\part00.bin", "c:\\data\\part01.bin", fresh, "drive and directory stay"},
    {"part99.bin", "paru00.bin", fresh, "the carry runs into the letters; no digit is added"},
    {"part0Z.bin", "part1A.bin", fresh, "an upper-case letter carries into a digit"},
    {"AZ", "BA", fresh, "upper-case letters keep their case"},
    {"A9z", "B0a", fresh, "each position keeps its class"},
    {"out.ext", "ouu.ext", fresh, "the extension never changes"},
    {"z", "a", exhausted, "a lone last letter starts over"},
    {"Z", "A", exhausted, "a lone last upper-case letter starts over"},
    {"9", "0", exhausted, "a lone last digit starts over"},
    {"99", "00", exhausted, "every digit at its last value"},
    {"zz9", "aa0", exhausted, "every character at its last value"},
    {"z.bin", "a.bin", exhausted, "a one-letter stem at its last value"},
    {"d\\Z9.bin", "d\\A0.bin", exhausted, "only the stem decides, not the directory"},
    {"x_z.dat", "yAa.dat", fresh, "a character of no class becomes 'A' and carries on"},
    {"file-9.bin", "filfA0.bin", fresh, "a dash becomes 'A' and carries on"},
    {".99", "A00", fresh, "a no-class character reached by the carry gives a fresh name"},
    {"_", "A", fresh, "a lone no-class character becomes 'A'"},
    {"\3779", "A0", fresh, "a byte from 0x80 on belongs to no class"},
    {"a.b.c", "a.c.c", fresh, "only the last '.' begins the extension"},
    {".bin", ".bio", fresh, "a '.' that begins the base name begins no extension"},
    {"name.", "namf.", fresh, "the extension may be just the '.'"},
    {"d.1\\p09", "d.1\\p10", fresh, "a '.' in a directory name begins no extension"},
    {"c:x9", "c:y0", fresh, "a drive without a directory"},
    {"d.r/x9", "d.r/y0", fresh, "'/' separates directories like '\\'"},
    {"a\\b/c9", "a\\b/d0", fresh, "the last of '\\' and '/' ends the directory part"},
    {"x\\a:9", "x\\bA0", fresh, "behind a directory a ':' is an ordinary character"},
    {"", "", fresh, "an empty name has no stem"},
    {"dir/", "dir/", fresh, "a name that ends in '/' has no stem"},
    {"dir\\", "dir\\", fresh, "a name that ends in '\\' has no stem"},
    {"c:", "c:", fresh, "a name that ends in ':' has no stem"},
};

TEST(CountUpName, CountsTheStemInPlace) {
  for (const CountCase& c : count_cases) {
    SCOPED_TRACE(std::string("'") + c.before + "' -> '" + c.after + "': " + c.why);
    Channel channel{};
    // The filler makes a write behind the terminating 0 visible; with zeros there, a stray 0 would
    // go unnoticed.
    std::memset(channel.name, '#', sizeof channel.name);  // what lies behind the name must stay
    std::memcpy(channel.name, c.before, std::strlen(c.before) + 1);
    char expected[text_capacity];
    // Starts from the filled buffer and lays the expected name over it. Both names of a row are
    // equally long, so everything from the terminating 0 on must stay as it was.
    std::memcpy(expected, channel.name, sizeof expected);
    std::memcpy(expected, c.after, std::strlen(c.after) + 1);

    EXPECT_EQ(count_up_name(channel), c.step);
    EXPECT_STREQ(channel.name, c.after);
    EXPECT_EQ(std::memcmp(channel.name, expected, sizeof expected), 0)
        << "nothing behind the name is touched";
  }
}

TEST(CountUpName, LongestNameKeepsItsLength) {
  Channel channel{};
  // 2043 letters and the 4 characters added next make 2047, the most a name holds; its terminating
  // 0 takes the last byte of the buffer. The carry has to run through the whole stem without
  // adding a character.
  std::string name(text_limit - 4, 'z');
  name += "9.bn";
  std::memcpy(channel.name, name.c_str(), name.size() + 1);
  EXPECT_EQ(count_up_name(channel), NameStep::exhausted);
  EXPECT_EQ(std::string(channel.name), std::string(text_limit - 4, 'a') + "0.bn");
}

// The stored name and the argument differ in stem and number, so the result shows which of them
// was used. Only the counting row changes old09 to old10; the armed row takes new07 as it is and
// leaves the counting to the next call.
TEST(SetChannelName, CountModeDecidesBetweenArgumentAndCountUp) {
  struct ModeCase {
    CountMode mode_before;
    const char* argument;
    const char* name_after;
    CountMode mode_after;
    const char* why;
  } const cases[] = {
      {CountMode::off, "new07.bin", "new07.bin", CountMode::off,
       "off: the argument becomes the name"},
      {CountMode::armed, "new07.bin", "new07.bin", CountMode::counting,
       "armed: the argument becomes the name, then counting"},
      {CountMode::counting, "new07.bin", "old10.bin", CountMode::counting,
       "counting: the stored name counts up, the argument is ignored"},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.why);
    Channel channel{};
    std::strcpy(channel.name, "old09.bin");
    channel.count_mode = c.mode_before;
    EXPECT_EQ(set_channel_name(channel, c.argument), NameStep::fresh);
    EXPECT_STREQ(channel.name, c.name_after);
    EXPECT_EQ(channel.count_mode, c.mode_after);
  }
}

}  // namespace
}  // namespace tresk
