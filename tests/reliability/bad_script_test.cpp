// Scripts that are broken, hostile or not text at all: each run ends with
// "<OK>" and status 0, prints what the rules say for it, and the good
// statements around the bad ones still do their work.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

using namespace std::string_literals;

class BadScriptTest : public RunFixture {
 protected:
  BadScriptTest() { put_file("in.bin", input); }

  // Runs the script and checks the frame of every run: the reading line,
  // "<OK>" at the end and status 0.
  void run_framed(const std::string& script) {
    EXPECT_EQ(run(script), 0);
    const std::string& all = console();
    EXPECT_EQ(all.rfind("Tresk: reading 'test.job'\n", 0), 0u);
    ASSERT_GE(all.size(), 6u);
    EXPECT_EQ(all.substr(all.size() - 6), "\n<OK>\n");
  }

  const std::string input = sample_bytes(100000, 21);
};

struct ScriptCase {
  std::string script;
  std::string body;  // console between the reading line and "<OK>"
  std::string out;   // what out.bin must hold afterwards
  const char* why;
};

std::string copy_trace(size_t count) {
  return "Copy 'in.bin' => 'out.bin' " + std::to_string(count) + "\n";
}

TEST_F(BadScriptTest, MalformedLinesAreReportedOrCutAndTheGoodStatementsStillWork) {
  const std::string error = "Tresk => Error ";
  const std::vector<ScriptCase> cases = {
      {":Read in.bin :Fill " + std::string(5000, '4') + "\n:Create out.bin :Copy 10\n",
       error + "line longer than 2047 characters\nTresk => Error reading ''\n", "",
       "an overlong line is refused whole, so the Read on it never happens"},
      {":Read in.bin\0:Create gone.bin\n:Create out.bin :Copy 7\n"s, copy_trace(7),
       input.substr(0, 7), "a NUL byte ends the line's text: nothing behind it runs"},
      {":Read in.bin :Create out.bin :Cop\x1ay 5\n:Copy 3\n",
       error + "unknown command 'Cop'\n" + error + "unknown command ''\n" + copy_trace(3),
       input.substr(0, 3),
       "Ctrl-Z in the middle of a line ends that line; the text behind it is the next line"},
      {":Read in.bin\r:Create out.bin\r:Copy 9\r", copy_trace(9), input.substr(0, 9),
       "a lone CR ends a line"},
      {":Read in.bin\r\r\n\n\r:Create out.bin\n\r:Copy 4", copy_trace(4), input.substr(0, 4),
       "mixed line ends and a last line without one"},
      {":Cr\xe9\x80te out.bin\n:Read in.bin :Create out.bin :Copy 2\n",
       error + "unknown command 'Cr\xe9\x80te'\n" + copy_trace(2), input.substr(0, 2),
       "bytes from 0x80 up in a command word make an unknown word, shown as they are"},
      {":Read in.bin :Create out.bin :RPos -5 :Copy 6\n",
       error + "seeking in.bin\n" + copy_trace(6), input.substr(0, 6),
       "a position before the start is reported and moves nothing"},
      {":Read in.bin :Create out.bin :RPos -3G :Copy 6\n",
       error + "seeking in.bin\n" + error + "seeking in.bin\n" + error + "seeking in.bin\n" +
           copy_trace(6),
       input.substr(0, 6), "a distance of three GiB backwards is three steps, each refused"},
      {":Read in.bin :Create out.bin :RPos END+4G :Copy\n:RPos END-3 :Copy\n",
       "Copy 'in.bin' => 'out.bin' 0\n" + copy_trace(3), input.substr(input.size() - 3),
       "far behind the end is no failure: the input has ended there"},
      {":Read in.bin :Create out.bin :RPos 99999999999 :Copy\n", "Copy 'in.bin' => 'out.bin' 0\n",
       "", "a position past 32 bits is one seek, and lands behind the end here"},
      {":Read in.bin :Create out.bin :RPos 10 :RPos -5G :Copy 6\n",
       error + "seeking in.bin\n" + copy_trace(6), input.substr(10, 6),
       "a far seek before the start is one failure; the position stays where it was"},
      {":Read in.bin :Create out.bin :RPos 10 :RPos +0x8000.0000.0000.0000 :Copy 6\n",
       error + "seeking in.bin\n" + copy_trace(6), input.substr(10, 6),
       "2^63 is past every position: one failure, and the position stays"},
  };
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.why);
    put_file("out.bin", "");
    run_framed(c.script);
    EXPECT_EQ(body(), c.body);
    EXPECT_TRUE(file_bytes("out.bin") == c.out) << "out.bin differs";
  }
}

TEST_F(BadScriptTest, WritingFarBehindTheEndExtendsTheFileWithZeros) {
  run_framed(":Create out.bin :WPos 5000000 :Fill 41\n");
  EXPECT_EQ(body(), "Fill '41' => 'out.bin'\n");
  EXPECT_EQ(file_bytes("out.bin"), std::string(5000000, '\0') + "A");
}

TEST_F(BadScriptTest, ScriptThatIsNotTextEndsWithOk) {
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::string noise = sample_bytes(20000, seed);
    run_framed(noise);
    EXPECT_TRUE(host_->commands.empty()) << "no noise should reach the shell";
  }
}

TEST_F(BadScriptTest, HighBytesInCountedNamesCountLikeAnyOtherCharacter) {
  run_framed(":Repeat 3 :Create \xe9t\xe9\x30\x30.bin :Fill 41.42\n");
  EXPECT_EQ(file_bytes("\xe9t\xe9\x30\x30.bin"), "AB");
  EXPECT_EQ(file_bytes("\xe9t\xe9\x30\x31.bin"), "AB");
  EXPECT_EQ(file_bytes("\xe9t\xe9\x30\x32.bin"), "AB");
  // A stem of bytes of no class: each becomes 'A' and carries on.
  run_framed(":Repeat 2 :Create \xe9\xff.bin :Fill 43\n");
  EXPECT_EQ(file_bytes("\xe9\xff.bin"), "C");
  EXPECT_EQ(file_bytes("AA.bin"), "C");
}

TEST_F(BadScriptTest, CountedNamesWithAnEmptyBaseNameStayInTheirBuffer) {
  // The longest that fits on the line ":Repeat 3 :Create <name> :Fill 41".
  const std::string longest_folder = std::string(2019, 'd') + "/";
  // Nothing to count up: a folder fails to open each pass, the Fill has no
  // target, and a pass without work ends the cycle after the second one.
  auto failing = [](const std::string& name) {
    const std::string pass =
        "Tresk => Error opening '" + name + "'\nTresk => Error writing '" + name + "'\n";
    return "Repeat 3\n" + pass + "Nothing to 'Repeat'\n" + pass;
  };
  // A name that is a plain file here is opened again and again unchanged.
  [[maybe_unused]] auto opening = [](const std::string& name) {
    return "Repeat 3\nFill '41' => '" + name + "'\n\r2 \r3 ";
  };
  struct Case {
    std::string name;
    std::string body;
    const char* why;
  };
  const Case cases[] = {
      {"", failing(""), "no name at all"},
      {"sub/", failing("sub/"), "a folder name ends in '/'"},
      {longest_folder, failing(longest_folder), "the longest name, a folder"},
#ifndef _WIN32
      {"sub\\", opening("sub\\"), "a name ending in '\\' (a plain file name on POSIX)"},
      {"c:", opening("c:"), "only a drive (a plain file name on POSIX)"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    run_framed(":Repeat 3 :Create " + c.name + " :Fill 41\n");
    EXPECT_EQ(body(), c.body);
  }
}

TEST_F(BadScriptTest, RepeatCountsAtAndBeyondTwoToTheThirtyFirst) {
  struct Case {
    const char* count;
    const char* shown;
    const char* why;
  };
  const Case cases[] = {
      {"2147483647", "2147483647", "the largest count"},
      {"2147483648", "2147483647", "2^31 becomes the largest count"},
      {"4294967295", "2147483647", "all 32 bits set"},
      {"4294967296", "2147483647", "2^32 counts whole: the largest count"},
      {"99999999999", "2147483647", "beyond 32 bits: the largest count"},
      {"18446744073709551615", "2147483647", "all 64 bits set"},
      {"18446744073709551616", "0", "2^64 wraps to 0: no limit"},
      {"18446744073709551617", "1", "2^64 + 1 wraps to one pass"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    for (const char* piece : {"p00.bin", "p01.bin", "p02.bin"}) std::remove(piece);
    run_framed(":Read in.bin\n:Repeat " + std::string(c.count) + " :Create p00.bin :Copy 40000\n");
    EXPECT_EQ(body().substr(0, body().find('\n') + 1), "Repeat " + std::string(c.shown) + "\n");
    const bool one_pass = std::string(c.shown) == "1";
    EXPECT_EQ(file_bytes("p00.bin"), input.substr(0, 40000));
    if (one_pass) {
      EXPECT_FALSE(file_exists("p01.bin"));
      continue;
    }
    EXPECT_EQ(file_bytes("p01.bin"), input.substr(40000, 40000));
    EXPECT_EQ(file_bytes("p02.bin"), input.substr(80000));
    EXPECT_FALSE(file_exists("p03.bin")) << "the end of the input ends the cycle";
  }
}

}  // namespace
}  // namespace tresk::testing
