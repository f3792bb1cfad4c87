// The checker's own view of a script (its lines, the parts of a number or a
// pattern, the command words, the position keyword) held against what the
// core makes of the same text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "check/number_shape.h"
#include "check/script_lines.h"
#include "check/words.h"
#include "formats/hex_pattern.h"
#include "formats/number.h"
#include "interp/commands.h"
#include "interp/script_reader.h"
#include "support/run_fixture.h"

namespace tresk::check {
namespace {

using namespace std::string_literals;

class AgreementTest : public testing::RunFixture {
 protected:
  // The significant lines the core's reader returns, a refused line as "refused".
  std::vector<std::string> core_lines(const std::string& script) {
    put_file("lines.job", script);
    tresk::Run& reading = fresh_run();
    EXPECT_TRUE(open_script(reading, "lines.job"));
    std::vector<std::string> lines;
    size_t refusals = 0;
    while (read_script_line(reading) != 0 && lines.size() < 100) {
      for (; refusals < count_refusals(); ++refusals) lines.push_back("refused");
      lines.emplace_back(reading.reader.line);
    }
    for (; refusals < count_refusals(); ++refusals) lines.push_back("refused");
    return lines;
  }

  size_t count_refusals() const {
    size_t count = 0;
    for (size_t at = 0; (at = console().find("line longer than", at)) != std::string::npos; ++at)
      ++count;
    return count;
  }
};

std::vector<std::string> checker_lines(const std::string& script) {
  std::vector<std::string> lines;
  for (const ScriptLine& line : read_script_lines(script))
    lines.push_back(line.too_long ? "refused"s : line.text.substr(0, line.length));
  return lines;
}

TEST_F(AgreementTest, LinesAreThoseOfTheCoreReader) {
  const std::string limit(2047, 'a');
  const std::string scripts[] = {
      "",
      ":Read a\n:Copy\n",
      ":Read a\r\n:Copy\r\n",
      ":Read a\r:Copy\r",
      "  \t\v\f:Read a   \n\n\n   \n:Copy",
      "; comment\n  ; indented comment\n:Copy ; tail\n",
      ":Read a\x1a:Copy\n",
      "\x1a\n:Copy\n",
      "; comment\x1a:Copy\n",
      ":Read a\0:Copy\n\0\n:Copy 1\n"s,
      ":Read \xff\xfe\n",
      limit + "\n:Copy\n",
      limit + "a\n:Copy\n",
      "   " + limit + "\n",
      limit + ";" + limit + "\n:Copy\n",
      limit + "a;\n",
      limit + "a\x1a:Copy\n",
      limit + "a",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script.substr(0, 40));
    EXPECT_EQ(checker_lines(script), core_lines(script));
  }
}

TEST(NumberAgreementTest, ShapeReadsTheValueOfTheCoreParser) {
  const char* const texts[] = {
      "",
      "k",
      "x",
      "0x",
      ".",
      "abc",
      "1G",
      "1024 M",
      "1048.576K",
      "0x4000.0000",
      "  7 M",
      "-12",
      "+0x10",
      "- 12",
      "000X1F",
      "0 x10",
      "12ab",
      "0.5K",
      "1.2.3",
      ".5",
      "1.K",
      "0x1 K",
      "0x1g",
      "1Kxyz",
      "10 0",
      "1 .5",
      "3G",
      "4G",
      "4096M",
      "5G",
      "4294967296",
      "4294967297",
      "0x1.0000.0000",
      "0xFFFF.FFFF",
      "1,5M",
      "99999999999999999999999",
      "0x123456789abcdef0123",
      "1.44M",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const NumberShape shape = scan_number(text);
    const uint32_t value = parse_number(text);
    EXPECT_EQ(shape.wraps, shape.exact > UINT32_MAX);
    if (shape.exact < uint64_t{1} << 40) {
      EXPECT_EQ(static_cast<uint32_t>(shape.exact), value);
    }
    if (!shape.has_digit) {
      EXPECT_EQ(value, 0u);
    }
    // Nothing from the end of the number on changes the value.
    EXPECT_EQ(parse_number(std::string(text, shape.end).c_str()), value);
  }
}

TEST(PatternAgreementTest, DigitsPairUpAsInTheCoreParser) {
  const char* const texts[] = {"",
                               "a",
                               "zz",
                               "abc",
                               "000001ba",
                               "00000.1.ba",
                               "0x1F",
                               "1-2-3-4",
                               "g0g0",
                               "de ad",
                               "\xff"
                               "12",
                               "0.d 0-a"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    PatternBuffer pattern;
    EXPECT_EQ(static_cast<int32_t>(scan_pattern(text).digits / 2),
              parse_hex_pattern(pattern, text));
  }
}

TEST(CommandWordAgreementTest, EveryWordIsACommandOfTheTable) {
  std::vector<const Command*> rows;
  for (const CommandWord& row : command_words) {
    const std::string_view word = row.word;
    SCOPED_TRACE(std::string(word));
    const Command* command = find_command(std::string(word).c_str());
    ASSERT_NE(command, nullptr);
    EXPECT_STREQ(command->word, std::string(word).c_str());
    for (const Command* seen : rows) EXPECT_NE(seen, command);
    rows.push_back(command);
  }
}

class KeywordAgreementTest : public testing::RunFixture {};

TEST_F(KeywordAgreementTest, KeywordIsTheOneThatSeeksFromTheEnd) {
  const char* const arguments[] = {"END", "end",   "TOP", "Topaz", "ENDING", "EN",
                                   "ENX", "tOp 0", "0",   "",      " end",   "xEND"};
  for (const char* argument : arguments) {
    SCOPED_TRACE(argument);
    put_file("in.bin", std::string(100, 'a'));
    run(":Read in.bin :RPos "s + argument + " :Create out.bin :Copy");
    EXPECT_EQ(file_bytes("out.bin").empty(),
              is_position_keyword(std::string_view(argument).substr(argument[0] == ' ')));
  }
}

}  // namespace
}  // namespace tresk::check
