#include "channels/position.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "channels/open.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk {
namespace {

using testing::TestHost;
using Seek = TestHost::Seek;

constexpr file_pos file_length = 1000;
constexpr file_pos gib = 1073741824;

class PositionTest : public testing::RunFixture {
 protected:
  // A fresh run on a recording host with in.bin (1000 bytes) open on source.
  TestHost& open_source() {
    put_file("in.bin", std::string(static_cast<size_t>(file_length), 'i'));
    TestHost& host = recording_run();
    open_statement(*run_, run_->source, OpenMode::read, "in.bin");
    EXPECT_GT(run_->source.handle, 0);
    return host;
  }

  void place(file_pos position) {
    ASSERT_EQ(host_->native().seek_file(run_->source.handle, position, SeekFrom::start), position);
  }
};

struct PositionCase {
  const char* argument;
  file_pos expected;
  const char* why;
};

// Each case starts at position 500 of the 1000-byte file.
const PositionCase position_cases[] = {
    {"", 0, "no argument: the start"},
    {"0", 0, "offset 0 from the start"},
    {"junk", 0, "no number: the start"},
    {"  200", 200, "leading blanks"},
    {"100", 100, "from the start"},
    {"0x64", 100, "a hex offset"},
    {"1K", 1024, "a suffix; behind the end is allowed"},
    {"END", 1000, "the end"},
    {"end", 1000, "the keyword in lower case"},
    {"End", 1000, "the keyword in mixed case"},
    {" END", 1000, "blanks before the keyword"},
    {"END -4", 996, "backwards from the end"},
    {"END-4", 996, "backwards from the end, no blank"},
    {"end-0x4", 996, "a hex offset back from the end"},
    {"END - 4", 1000, "a blank after the sign makes the number 0"},
    {"END 4", 1004, "forwards from the end"},
    {"END+4", 1004, "a plus sign from the end"},
    {"TOP", 1000, "TOP is the end as well"},
    {"top 10", 1010, "forwards from the end"},
    {"ENDING", 1000, "only three characters are compared"},
    {"Topaz", 1000, "only three characters are compared"},
    {"EN", 0, "two letters are no keyword"},
    {"+100", 600, "forwards from the current position"},
    {"-100", 400, "backwards from the current position"},
    {"+0x10", 516, "a hex offset from the current position"},
    {"- 100", 500, "a blank after the sign makes the number 0"},
    {"-0", 500, "no move from the current position"},
};

TEST_F(PositionTest, ArgumentChoosesOriginAndOffset) {
  for (const PositionCase& c : position_cases) {
    SCOPED_TRACE(std::string("'") + c.argument + "': " + c.why);
    open_source();
    place(500);
    seek_channel(*run_, run_->source, c.argument);
    EXPECT_EQ(position_of(run_->source), c.expected);
    EXPECT_EQ(console(), "");
  }
}

struct ReadingCase {
  const char* argument;
  SeekFrom origin;
  uint32_t offset_at;
  uint32_t offset;  // the offset's value
  char sign;
  const char* why;
};

const ReadingCase reading_cases[] = {
    {"", SeekFrom::start, 0, 0, 0, "nothing: the start"},
    {"  200", SeekFrom::start, 2, 200, 0, "the offset behind the leading blanks"},
    {" end", SeekFrom::end, 4, 0, 0, "the keyword behind blanks"},
    {"END - 4", SeekFrom::end, 4, 0, '-', "the offset behind the keyword's blanks, its sign"},
    {"top 10", SeekFrom::end, 4, 10, 0, "TOP in lower case"},
    {"ENDING", SeekFrom::end, 3, 0, 0, "three characters make the keyword"},
    {"EN", SeekFrom::start, 0, 0, 0, "two letters are no keyword"},
    {"-100", SeekFrom::current, 0, 100, '-', "a sign seeks from the current position"},
    {"  +0x10", SeekFrom::current, 2, 16, '+', "a sign behind blanks"},
};

TEST(ReadPosition, TellsOriginAndWhereTheOffsetStands) {
  for (const ReadingCase& c : reading_cases) {
    SCOPED_TRACE(std::string("'") + c.argument + "': " + c.why);
    const PositionReading position = read_position(c.argument);
    EXPECT_EQ(position.origin, c.origin);
    EXPECT_EQ(position.offset_at, c.offset_at);
    EXPECT_EQ(position.offset.value, c.offset);
    EXPECT_EQ(position.offset.sign, c.sign);
    EXPECT_EQ(position.offset.begin, 0u) << "no blank stands in front of the offset";
  }
}

TEST_F(PositionTest, SeekBeforeTheStartFailsOnceAndLeavesThePosition) {
  open_source();
  place(50);
  seek_channel(*run_, run_->source, "-100");
  EXPECT_EQ(console(), "Tresk => Error seeking in.bin\n");
  EXPECT_EQ(position_of(run_->source), 50);
}

TEST_F(PositionTest, EverySeekIsMadeAfterAFailure) {
  TestHost& host = open_source();
  seek_channel(*run_, run_->source, "-0xFFFF.FFFF");
  const native_int h = run_->source.handle;
  EXPECT_EQ(host.seeks(), (std::vector<Seek>{{h, 0, SeekFrom::current},
                                             {h, -gib, SeekFrom::current},
                                             {h, -gib, SeekFrom::current},
                                             {h, -gib, SeekFrom::current},
                                             {h, -(gib - 1), SeekFrom::current}}));
  std::string four_failures;
  for (int i = 0; i < 4; ++i) four_failures += "Tresk => Error seeking in.bin\n";
  EXPECT_EQ(console(), four_failures);
  EXPECT_EQ(position_of(run_->source), 0);
}

struct StepCase {
  const char* argument;
  file_pos start;
  std::vector<std::pair<file_pos, SeekFrom>> seeks;
  file_pos expected;
  const char* why;
};

const StepCase step_cases[] = {
    {"0x4000.0000",
     0,
     {{0, SeekFrom::start}, {gib, SeekFrom::current}},
     gib,
     "exactly one GiB: no step, one last seek"},
    {"0x4000.0001",
     0,
     {{0, SeekFrom::start}, {gib, SeekFrom::current}, {1, SeekFrom::current}},
     gib + 1,
     "one byte more: one step and a last seek of 1"},
    {"0x8000.0000",
     0,
     {{0, SeekFrom::start}, {gib, SeekFrom::current}, {gib, SeekFrom::current}},
     2 * gib,
     "two GiB: one step"},
    {"3G",
     0,
     {{0, SeekFrom::start},
      {gib, SeekFrom::current},
      {gib, SeekFrom::current},
      {gib, SeekFrom::current}},
     3 * gib,
     "three GiB: two steps and a last seek of a whole GiB"},
    {"0xFFFF.FFFF",
     0,
     {{0, SeekFrom::start},
      {gib, SeekFrom::current},
      {gib, SeekFrom::current},
      {gib, SeekFrom::current},
      {gib - 1, SeekFrom::current}},
     4 * gib - 1,
     "the largest offset: three steps"},
    {"-3G",
     3 * gib + gib / 2,
     {{0, SeekFrom::current},
      {-gib, SeekFrom::current},
      {-gib, SeekFrom::current},
      {-gib, SeekFrom::current}},
     gib / 2,
     "backwards from the current position"},
    {"END 2G",
     0,
     {{0, SeekFrom::end}, {gib, SeekFrom::current}, {gib, SeekFrom::current}},
     file_length + 2 * gib,
     "forwards from the end"},
    {"",
     0,
     {{0, SeekFrom::start}, {0, SeekFrom::current}},
     0,
     "no offset: origin and a last seek of 0"},
};

TEST_F(PositionTest, LongDistancesMoveInStepsOfOneGiB) {
  for (const StepCase& c : step_cases) {
    SCOPED_TRACE(std::string("'") + c.argument + "': " + c.why);
    TestHost& host = open_source();
    place(c.start);
    seek_channel(*run_, run_->source, c.argument);
    std::vector<Seek> expected;
    for (const auto& [offset, origin] : c.seeks)
      expected.push_back({run_->source.handle, offset, origin});
    EXPECT_EQ(host.seeks(), expected);
    EXPECT_EQ(position_of(run_->source), c.expected);
    EXPECT_EQ(console(), "");
  }
}

TEST_F(PositionTest, ChannelThatIsNotOpenReportsEverySeekAndCallsNoHost) {
  TestHost& host = recording_run();
  open_statement(*run_, run_->source, OpenMode::read, "missing.bin");
  host.console.clear();

  seek_channel(*run_, run_->source, "3G");
  std::string failures;
  for (int i = 0; i < 4; ++i) failures += "Tresk => Error seeking missing.bin\n";
  EXPECT_EQ(console(), failures) << "the origin, two steps and the last seek";

  host.console.clear();
  seek_channel(*run_, run_->target, "END");
  EXPECT_EQ(console(), "Tresk => Error seeking \nTresk => Error seeking \n")
      << "a channel that never had a name";
  EXPECT_TRUE(host.seeks().empty()) << "the not-open handle never reaches the host";
}

TEST_F(PositionTest, PositioningStatementsOnChannelsThatAreNotOpen) {
  TestHost& host = recording_run();
  EXPECT_EQ(run_on_host(":RPos 10\n:RPosB END\n:WPos -5\n"), 0);
  std::string expected;
  for (int i = 0; i < 6; ++i) expected += "Tresk => Error seeking \n";
  EXPECT_EQ(body(), expected);
  EXPECT_TRUE(host.seeks().empty());
}

}  // namespace
}  // namespace tresk
