// Counted names and failed opens inside whole Repeat runs.
#include <gtest/gtest.h>

#include <string>

#include "support/run_fixture.h"

namespace tresk {
namespace {

using testing::sample_bytes;

class CountedCycleTest : public testing::RunFixture {};

// The stem is one digit, so the names run out after ten pieces, 0.bin to 9.bin.
std::string piece_name(int number) {
  return std::to_string(number) + ".bin";
}

// The progress of a later pass and its trace line, which ends in a blank.
std::string pass_trace(int pass, const std::string& input, const std::string& output) {
  // Stops right behind the output's name; the caller adds the closing quote, the count and the
  // blank. Pass 2 from a to b gives "2 Copy 'a' => 'b" behind the carriage return.
  std::string text = "\r";
  text += std::to_string(pass);
  text += " Copy '";
  text += input;
  text += "' => '";
  text += output;
  return text;
}

TEST_F(CountedCycleTest, CreateWhoseNameWrapsEndsTheCycleWithoutOverwriting) {
  // Twenty passes of 10 bytes would fit into these 200, so it is the name that ends the cycle, not
  // the input.
  const std::string big = sample_bytes(200);
  put_file("big.bin", big);
  EXPECT_EQ(run(":Read big.bin\n:Repeat 20 :Create 0.bin :Copy 10\n"), 0);

  std::string expected = "Repeat 20\nCopy 'big.bin' => '0.bin' 10 ";
  for (int pass = 2; pass <= 10; ++pass)
    expected += pass_trace(pass, "big.bin", piece_name(pass - 1)) + "' 10 ";
  // Pass 11 would count 9.bin up to 0.bin and overwrite the first piece. The error names the
  // wrapped name, and no trace line follows.
  expected += "\r11 Tresk => Error opening '0.bin'\n";
  EXPECT_EQ(body(), expected);
  for (int piece = 0; piece <= 9; ++piece) {
    SCOPED_TRACE(piece_name(piece));
    // The input stays open from pass to pass, so piece 3 holds bytes 30 to 39. Piece 0 still
    // holding bytes 0 to 9 shows that it was not created again.
    EXPECT_EQ(file_bytes(piece_name(piece)), big.substr(static_cast<size_t>(piece) * 10, 10));
  }
}

TEST_F(CountedCycleTest, ReadWhoseNameWrapsEndsTheCycleSilently) {
  std::string joined;
  for (int piece = 0; piece <= 9; ++piece) {
    std::string bytes = sample_bytes(5, static_cast<uint32_t>(piece + 1));
    put_file(piece_name(piece), bytes);
    joined += bytes;
  }
  // Without an end of the names the line would join the same pieces again.
  EXPECT_EQ(run(":Create all.bin\n:Repeat 20 :Read 0.bin :Copy\n"), 0);

  std::string expected = "Repeat 20\nCopy '0.bin' => 'all.bin' 5 ";
  for (int pass = 2; pass <= 10; ++pass)
    expected += pass_trace(pass, piece_name(pass - 1), "all.bin") + "' 5 ";
  // Only the number of pass 11 appears: for an input, running out of names is the normal end and
  // prints no error.
  expected += "\r11 ";
  EXPECT_EQ(body(), expected);
  EXPECT_EQ(file_bytes("all.bin"), joined);
}

// Repeat arms both inputs: each pass opens the next piece, whichever input
// the line reads.
TEST_F(CountedCycleTest, EitherInputCountsItsNameUpPassByPass) {
  std::string joined;
  for (int piece = 0; piece <= 3; ++piece) {
    const std::string bytes = sample_bytes(5, static_cast<uint32_t>(piece + 20));
    put_file("part0" + std::to_string(piece) + ".bin", bytes);
    // The fourth piece exists but is not expected in the output: the count of 3 ends the cycle
    // here, not a missing file.
    if (piece < 3) joined += bytes;
  }
  for (const char* line :
       {":Repeat 3 :Read part00.bin :Copy\n", ":Repeat 3 :ReadB part00.bin :CopyB\n"}) {
    SCOPED_TRACE(line);
    // Create stands in front of each line, so the second run starts with an empty joined.bin and
    // must give the same bytes and text as the first.
    EXPECT_EQ(run(std::string(":Create joined.bin\n") + line), 0);
    EXPECT_EQ(file_bytes("joined.bin"), joined);
    std::string expected = "Repeat 3\nCopy 'part00.bin' => 'joined.bin' 5 ";
    for (int pass = 2; pass <= 3; ++pass)
      expected +=
          pass_trace(pass, "part0" + std::to_string(pass - 1) + ".bin", "joined.bin") + "' 5 ";
    EXPECT_EQ(body(), expected);
  }
}

TEST_F(CountedCycleTest, MissingFirstInputEndsTheCycleSilently) {
  EXPECT_EQ(run(":Create all.bin\n:Repeat :Read none00.bin :Copy\n:ReadB none.bin\n"), 0);
  EXPECT_EQ(body(), "Repeat 0\nTresk => Error opening 'none.bin'\n")
      << "silent only inside the cycle; the next line is outside it";
  // The empty file shows that the Copy behind the failed Read wrote nothing.
  EXPECT_EQ(file_bytes("all.bin"), "");
}

TEST_F(CountedCycleTest, FailedCreateIsReportedAndTheCycleGoesOn) {
  put_file("big.bin", sample_bytes(100));
  EXPECT_EQ(run(":Read big.bin\n:Repeat 3 :Create nosuch/p0.bin :Copy 10\n"), 0);
  // The name counts up from p0 to p1 although the open failed, and each Copy reports the output
  // that is not open. No transfer finishes, so the second pass begins with the "Nothing to" line;
  // no line for p2 is expected.
  EXPECT_EQ(body(),
            "Repeat 3\n"
            "Tresk => Error opening 'nosuch/p0.bin'\n"
            "Tresk => Error writing 'nosuch/p0.bin'\n"
            "Nothing to 'Repeat'\n"
            "Tresk => Error opening 'nosuch/p1.bin'\n"
            "Tresk => Error writing 'nosuch/p1.bin'\n");
}

}  // namespace
}  // namespace tresk
