// The Repeat cycle: passes, counted names, how a cycle ends, and its console
// picture byte for byte (carriage returns and trailing blanks included).
#include "interp/repeat.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class RepeatTest : public RunFixture {};

constexpr size_t mebibyte = 1048576;

// big.bin holds 2621440 bytes, so three passes copy 1048576, 1048576 and 524288. Read stands on
// the line before and runs once, which lets each Copy go on where the last one stopped. The Copy
// that reaches the end of the input ends its console line with a line break; one with input left
// ends in a blank.
TEST_F(RepeatTest, SplitIntoPiecesOfOneMebibyte) {
  const std::string big = sample_bytes(5 * mebibyte / 2, 41);
  put_file("big.bin", big);
  run(":Read big.bin\n:Repeat :Create part00.bin :Copy 1M\n");
  EXPECT_EQ(console(), console_of("Repeat 0\n"
                                  "Copy 'big.bin' => 'part00.bin' 1048576 "
                                  "\r2 Copy 'big.bin' => 'part01.bin' 1048576 "
                                  "\r3 Copy 'big.bin' => 'part02.bin' 524288\n"));
  EXPECT_EQ(file_bytes("part00.bin"), big.substr(0, mebibyte));
  EXPECT_EQ(file_bytes("part01.bin"), big.substr(mebibyte, mebibyte));
  EXPECT_EQ(file_bytes("part02.bin"), big.substr(2 * mebibyte));
  EXPECT_FALSE(file_exists("part03.bin"));

  run(":Create all.bin\n:Repeat :Read part00.bin :Copy\n");
  EXPECT_EQ(file_bytes("all.bin"), big);
}

// The second Copy takes the last byte, and the cycle ends there. If the end showed only at the
// next read, a third pass would already have created an empty part02.bin.
TEST_F(RepeatTest, ASplitThatEndsOnAPieceBoundaryMakesNoEmptyPiece) {
  const std::string big = sample_bytes(2 * mebibyte, 42);
  put_file("big.bin", big);
  run(":Read big.bin\n:Repeat :Create part00.bin :Copy 1M\n");
  EXPECT_EQ(console(), console_of("Repeat 0\n"
                                  "Copy 'big.bin' => 'part00.bin' 1048576 "
                                  "\r2 Copy 'big.bin' => 'part01.bin' 1048576\n"));
  EXPECT_EQ(file_bytes("part01.bin"), big.substr(mebibyte));
  EXPECT_FALSE(file_exists("part02.bin"));
}

TEST_F(RepeatTest, JoinEndsSilentlyAtTheFirstMissingPiece) {
  const std::string parts[] = {sample_bytes(1000, 1), sample_bytes(40000, 2), sample_bytes(3, 3)};
  put_file("part00.bin", parts[0]);
  put_file("part01.bin", parts[1]);
  put_file("part02.bin", parts[2]);
  run(":Create all.bin\n:Repeat :Read part00.bin :Copy\n");
  // The fourth pass shows its number, fails to open part03.bin and skips its Copy.
  EXPECT_EQ(console(), console_of("Repeat 0\n"
                                  "Copy 'part00.bin' => 'all.bin' 1000 "
                                  "\r2 Copy 'part01.bin' => 'all.bin' 40000 "
                                  "\r3 Copy 'part02.bin' => 'all.bin' 3 "
                                  "\r4 "));
  EXPECT_EQ(file_bytes("all.bin"), parts[0] + parts[1] + parts[2]);
}

// A new pass starts the line from its first statement, so Read runs again too. Counting begins
// behind Repeat in pass 1: Create takes part, paru, parv, while Read, standing before it, lags one
// step: big, big, bih. Both first pieces therefore hold the same 100 bytes.
TEST_F(RepeatTest, StatementsBeforeRepeatTakeTheirNameAgainThenCountUp) {
  const std::string big = sample_bytes(1000, 43);
  put_file("big.bin", big);
  run(":Read big.bin :Repeat 3 :Create part.bin :Copy 100\n");
  // Pass 2 reopens big.bin at its start; pass 3 counts it up to bih.bin,
  // which is missing, so no progress number 3.
  EXPECT_EQ(console(), console_of("Repeat 3\n"
                                  "Copy 'big.bin' => 'part.bin' 100 "
                                  "\r2 Copy 'big.bin' => 'paru.bin' 100 "));
  EXPECT_EQ(file_bytes("part.bin"), big.substr(0, 100));
  EXPECT_EQ(file_bytes("paru.bin"), big.substr(0, 100));
  EXPECT_FALSE(file_exists("parv.bin"));

  const std::string other = sample_bytes(500, 44);
  put_file("bih.bin", other);
  run(":Read big.bin :Repeat 3 :Create part.bin :Copy 100\n");
  EXPECT_EQ(console(), console_of("Repeat 3\n"
                                  "Copy 'big.bin' => 'part.bin' 100 "
                                  "\r2 Copy 'big.bin' => 'paru.bin' 100 "
                                  "\r3 Copy 'bih.bin' => 'parv.bin' 100 "));
  EXPECT_EQ(file_bytes("parv.bin"), other.substr(0, 100));
}

// Pass 1 does no work, so pass 2 prints the message at Repeat in place of a number, runs the rest
// of the line once more and is the last. That gives two echo commands, not five.
TEST_F(RepeatTest, ALineWithoutWorkEndsAfterItsSecondPass) {
  run(":Repeat 5 :System echo hi\n:Create after.bin\n:Fill 41\n");
  EXPECT_EQ(console(), console_of("Repeat 5\nNothing to 'Repeat'\nFill '41' => 'after.bin'\n"));
  EXPECT_EQ(host_->commands, std::vector<std::string>(2, "echo hi"));
}

// With a count, Fill keeps the cycle going: three passes of two bytes give six, and passes 2 and 3
// print only their number. Without a count neither input nor limit would stop it, so Fill is no
// work there and pass 2 is the last, at four bytes.
TEST_F(RepeatTest, FillIsWorkOnlyInACountedCycle) {
  run(":Create x.bin\n:Repeat 3 :Fill 00ff\n");
  EXPECT_EQ(console(), console_of("Repeat 3\nFill '00.ff' => 'x.bin'\n\r2 \r3 "));
  EXPECT_EQ(file_bytes("x.bin"), std::string("\x00\xff\x00\xff\x00\xff", 6));

  run(":Create x.bin\n:Repeat :Fill 00ff\n");
  EXPECT_EQ(console(), console_of("Repeat 0\n"
                                  "Fill '00.ff' => 'x.bin'\n"
                                  "Nothing to 'Repeat'\n"
                                  "Fill '00.ff' => 'x.bin'\n"));
  EXPECT_EQ(file_bytes("x.bin"), std::string("\x00\xff\x00\xff", 4));
}

TEST_F(RepeatTest, TheCountLimitsThePasses) {
  // in.bin holds 35 bytes: a cycle without a limit takes four passes of 10.
  put_file("in.bin", sample_bytes(35, 45));
  const std::string copy = "Copy 'in.bin' => 'out.bin' ";
  const std::string four_passes =
      copy + "10 \r2 " + copy + "10 \r3 " + copy + "10 \r4 " + copy + "5\n";
  struct Case {
    const char* argument;
    std::string body;
    size_t copied;
    const char* why;
  };
  const Case cases[] = {
      {"", "Repeat 0\n" + four_passes, 35, "no count: no limit"},
      {" 0", "Repeat 0\n" + four_passes, 35, "0: no limit"},
      {" 1K", "Repeat 1024\n" + four_passes, 35, "a count in the number format"},
      {" 1", "Repeat 1\n" + copy + "10 ", 10, "one pass, no progress number"},
      {" 2", "Repeat 2\n" + copy + "10 \r2 " + copy + "10 ", 20, "two passes"},
      {" 4G", "Repeat 2147483647\n" + four_passes, 35, "2^32 is limited to the largest"},
      {" 0x1.0000.0000.0000.0000", "Repeat 0\n" + four_passes, 35, "2^64 wraps to 0: no limit"},
      {" 2147483647", "Repeat 2147483647\n" + four_passes, 35, "the largest count"},
      {" 2147483648", "Repeat 2147483647\n" + four_passes, 35, "2^31 is limited to the largest"},
      {" xFFFFFFFF", "Repeat 2147483647\n" + four_passes, 35, "all bits set is limited too"},
      {" 3G", "Repeat 2147483647\n" + four_passes, 35, "3G is limited too"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    run(std::string(":Read in.bin\n:Create out.bin\n:Repeat") + c.argument + " :Copy 10\n");
    EXPECT_EQ(console(), console_of(c.body));
    EXPECT_EQ(file_bytes("out.bin"), sample_bytes(35, 45).substr(0, c.copied));
  }
}

// The message belongs to the second pass. A count of 1 has none, so that line ends silently.
TEST_F(RepeatTest, RepeatAloneOnALine) {
  const char* cases[][2] = {
      {":Repeat\n", "Repeat 0\nNothing to 'Repeat'\n"},
      {":Repeat 1K\n", "Repeat 1024\nNothing to 'Repeat'\n"},
      {":Repeat 1\n", "Repeat 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    run(c[0]);
    EXPECT_EQ(console(), console_of(c[1]));
  }
}

// Pass 2 gets the last 50 bytes and ends the cycle with three counted passes unused. Pass 3 must
// not start, because its Create would leave an empty p2.bin.
TEST_F(RepeatTest, ACountCutShortByTheEndOfTheInput) {
  const std::string small = sample_bytes(150, 46);
  put_file("small.bin", small);
  run(":Read small.bin\n:Repeat 5 :Create p0.bin :Copy 100\n");
  EXPECT_EQ(console(), console_of("Repeat 5\n"
                                  "Copy 'small.bin' => 'p0.bin' 100 "
                                  "\r2 Copy 'small.bin' => 'p1.bin' 50\n"));
  EXPECT_EQ(file_bytes("p0.bin"), small.substr(0, 100));
  EXPECT_EQ(file_bytes("p1.bin"), small.substr(100));
  EXPECT_FALSE(file_exists("p2.bin"));
}

// A position at the end and one ten bytes behind it act alike: Copy moves 0 bytes, still prints
// its line and ends the cycle in the middle of pass 1. Create ran before it, so e.bin exists.
TEST_F(RepeatTest, AnInputAlreadyAtItsEndStopsTheFirstPass) {
  put_file("in.bin", "abc");
  for (const char* rpos : {"END", "END+10"}) {
    SCOPED_TRACE(rpos);
    run(std::string(":Read in.bin\n:RPos ") + rpos + "\n:Repeat :Create e.bin :Copy :Fill 41\n");
    EXPECT_EQ(console(), console_of("Repeat 0\nCopy 'in.bin' => 'e.bin' 0\n"));
    EXPECT_TRUE(file_exists("e.bin"));
    EXPECT_EQ(file_bytes("e.bin"), "") << "the rest of the pass is skipped";
  }
}

TEST_F(RepeatTest, ASecondRepeatOnTheLineStartsNoNewCycle) {
  put_file("a.bin", sample_bytes(100, 47));
  const std::string copy = "Copy 'a.bin' => 'b.bin' 10 ";
  struct Case {
    const char* line;
    std::string body;
    size_t copied;
    const char* why;
  };
  // In the first row the second Repeat acts as if pass 2 had reached it: no work so far, so the
  // message comes and one Copy follows. In the third row both Repeats take a number in each round,
  // so Copy runs at 1, 3 and 5 and moves 30 bytes.
  const Case cases[] = {
      {":Repeat 3 :Repeat 2 :Copy 10", "Repeat 3\nNothing to 'Repeat'\n" + copy, 10,
       "in a started cycle with passes left: no further pass"},
      {":Repeat 1 :Repeat 5 :Copy 10", "Repeat 1\n" + copy, 10,
       "in a started cycle without passes left: nothing"},
      {":Repeat 5 :Copy 10 :Repeat",
       "Repeat 5\n" + copy + "\r2 \r3 " + copy + "\r4 \r5 " + copy + "\r6 ", 30,
       "in an active cycle: one pass fewer and the next number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    run(std::string(":Read a.bin\n:Create b.bin\n") + c.line + "\n");
    EXPECT_EQ(console(), console_of(c.body));
    EXPECT_EQ(file_bytes("b.bin"), sample_bytes(100, 47).substr(0, c.copied));
  }
}

// The two passes use up bytes 0 to 19 of a.bin. The next line creates p0.bin anew while the input
// position stays, so the file ends up with bytes 20 to 24 only.
TEST_F(RepeatTest, TheLineAfterACycleTakesItsNamesAsWritten) {
  const std::string data = sample_bytes(100, 48);
  put_file("a.bin", data);
  run(":Read a.bin\n:Repeat 2 :Create p0.bin :Copy 10\n:Create p0.bin :Copy 5\n");
  EXPECT_EQ(console(), console_of("Repeat 2\n"
                                  "Copy 'a.bin' => 'p0.bin' 10 "
                                  "\r2 Copy 'a.bin' => 'p1.bin' 10 "
                                  "Copy 'a.bin' => 'p0.bin' 5\n"));
  EXPECT_EQ(file_bytes("p0.bin"), data.substr(20, 5));
  EXPECT_EQ(file_bytes("p1.bin"), data.substr(10, 10));
  EXPECT_FALSE(file_exists("p2.bin"));
  // A count mode still on after the cycle would count up the names of later statements.
  EXPECT_EQ(run_->state.cycle_state, CycleState::idle);
  EXPECT_EQ(run_->target.count_mode, CountMode::off);
  EXPECT_EQ(run_->source.count_mode, CountMode::off);
  EXPECT_EQ(run_->source_b.count_mode, CountMode::off);
}

// 4142 is AB in hex. Pass 1 copies 0123 and stops before the pattern. Pass 2 starts on that AB,
// does not take it as a match and copies ABxyz; otherwise it would copy nothing and never move on.
// Pass 3 takes the remaining AB.
TEST_F(RepeatTest, ACycleOfUpToStopsWhenItsInputEnds) {
  // The last UpTo finds no more bytes than the pattern is long: it copies
  // them, leaves the input at its end and so ends the cycle.
  put_file("in.bin", "0123ABxyzAB");
  run(":Read in.bin\n:Repeat :Create p0.bin :UpTo 4142\n");
  EXPECT_EQ(console(), console_of("Repeat 0\n"
                                  "UpTo 'in.bin' => 'p0.bin' 4 "
                                  "\r2 UpTo 'in.bin' => 'p1.bin' 5 "
                                  "\r3 UpTo 'in.bin' => 'p2.bin' 2\n"));
  EXPECT_EQ(file_bytes("p2.bin"), "AB");
}

// The input is far longer than two passes need, so its end cannot stop the cycle. The message
// stands between the errors because pass 2 prints it at Repeat and then still tries its Copy.
TEST_F(RepeatTest, AFailedCopyIsNoWork) {
  put_file("in.bin", sample_bytes(100000, 49));
  TestHost& host = use_faulty_host();
  host.faulty_writes = "out.bin";
  run_here(":Create out.bin\n:Read in.bin :Repeat :Copy 10\n");
  EXPECT_EQ(console(), console_of("Repeat 0\n"
                                  "Tresk => Error writing 'out.bin'\n"
                                  "Nothing to 'Repeat'\n"
                                  "Tresk => Error writing 'out.bin'\n"));
}

// A Copy without a target takes no input: o11 starts at byte 4, right behind the bytes of o08. The
// name counts on through the failed passes, with a carry from o09 to o10. Passes 2 and 3 are idle
// in a row, yet the count runs to its end because pass 1 did work.
TEST_F(RepeatTest, ACountedCycleRunsItsCountThroughPassesWithoutWork) {
  // o09 and o10 are folders: those two passes fail to open their piece and
  // to write it, and the cycle goes on with the next bytes of a.bin.
  const std::string data = sample_bytes(40, 50);
  put_file("a.bin", data);
  ASSERT_EQ(mkdir("o09", 0777), 0);
  ASSERT_EQ(mkdir("o10", 0777), 0);
  run(":Read a.bin\n:Repeat 6 :Create o08 :Copy 4\n");
  EXPECT_EQ(body(),
            "Repeat 6\n"
            "Copy 'a.bin' => 'o08' 4 "
            "\r2 Tresk => Error opening 'o09'\nTresk => Error writing 'o09'\n"
            "\r3 Tresk => Error opening 'o10'\nTresk => Error writing 'o10'\n"
            "\r4 Copy 'a.bin' => 'o11' 4 "
            "\r5 Copy 'a.bin' => 'o12' 4 "
            "\r6 Copy 'a.bin' => 'o13' 4 ");
  EXPECT_EQ(file_bytes("o08"), data.substr(0, 4));
  EXPECT_EQ(file_bytes("o11"), data.substr(4, 4));
  EXPECT_EQ(file_bytes("o12"), data.substr(8, 4));
  EXPECT_EQ(file_bytes("o13"), data.substr(12, 4));
  EXPECT_FALSE(file_exists("o14"));
}

TEST_F(RepeatTest, AFillThatSucceedsIsNoWorkInACycleWithoutCount) {
  // After the first pass every write to out.bin moves at most one byte, as
  // on a target that is all but full: each Copy fails with a short write,
  // each Fill of one byte succeeds. Two passes without work end the cycle.
  put_file("in.bin", sample_bytes(18 * 600, 51));
  TestHost& host = use_faulty_host();
  host.faulty_writes = "out.bin";
  // The two writes let through are the Copy and the Fill of pass 1.
  host.writes_before_fault = 2;
  host.write_cap = 1;
  run_here(":Read in.bin :Create out.bin\n:Repeat :Copy 600 :WPos 0 :Fill 41 :WPos END\n");
  const std::string failed = "Tresk => Error writing 'out.bin'\n";
  // The message comes where number 4 would stand, and no third error follows it: once a cycle has
  // worked, the rest of the line is not run again after the message.
  EXPECT_EQ(body(),
            "Repeat 0\n"
            "Copy 'in.bin' => 'out.bin' 600 "
            "\r2 " +
                failed + "\r3 " + failed + "Nothing to 'Repeat'\n");
}

// An endless cycle outlives the pass counter: the counter stops at its
// largest value, and every later pass shows that number.
TEST_F(RepeatTest, ThePassNumberStopsAtItsLargestValue) {
  tresk::Run& run = fresh_run();
  run.state.cycle_state = CycleState::active;  // a cycle without a count, past its first pass
  run.state.repeat_count = -1;
  // One below the largest value: the first call reaches 2147483647, and the other two must stay
  // there instead of overflowing.
  run.state.pass_number = 2147483646;
  for (int pass = 0; pass < 3; ++pass) {
    // Without this the calls would count as idle, and two idle passes end a cycle without a count.
    run.state.idle_passes = 0;  // each pass did work
    repeat_line(run, "");
  }
  EXPECT_EQ(run.state.pass_number, 2147483647);
  EXPECT_EQ(console(), "\r2147483647 \r2147483647 \r2147483647 ");
}

}  // namespace
}  // namespace tresk::testing
