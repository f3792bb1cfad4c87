/*
 * Checks the console layer by itself: single messages, waiting, and the two screens, without
 * running a script. Output and waiting go through a test host that records its calls in order,
 * each with the length of console text at that moment. From that record flushed_at_idle() tells
 * whether text was still held back when a wait began. The tests that loop over cases take a new
 * run for each, so that text, clock and events start afresh.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/print.h"
#include "console/report.h"
#include "console/screens.h"
#include "support/run_fixture.h"

namespace tresk {
namespace {

// At every tick of a pause, whether all output was flushed first.
std::vector<bool> flushed_at_idle(const testing::TestHost& host) {
  // Remembers how much text the latest flush covered. At a wait this must equal the text written
  // so far; if anything was printed in between, the offsets differ and the tick counts as false.
  std::vector<bool> flushed;
  size_t flushed_up_to = 0;
  for (const testing::HostEvent& event : host.events) {
    if (event.call == testing::HostCall::flush) flushed_up_to = event.console_offset;
    if (event.call == testing::HostCall::idle)
      flushed.push_back(flushed_up_to == event.console_offset);
  }
  return flushed;
}

class ConsoleTest : public testing::RunFixture {};

TEST_F(ConsoleTest, ReportErrorPrintsOneLineOnlyWhenTheConditionHolds) {
  // Zero means no error, while negative and positive values both count as one, as the next two
  // calls show.
  report_error(*run_, 0, "reading '%s'", "a.bin");
  EXPECT_EQ(console(), "");
  report_error(*run_, -1, "reading '%s'", "a.bin");
  report_error(*run_, 1, "closing #%i", file_pos{7});
  EXPECT_EQ(console(), "Tresk => Error reading 'a.bin'\nTresk => Error closing #7\n");
}

TEST_F(ConsoleTest, MessageFormatsFillInTheirOneValue) {
  // The numbers reach past 32 bits, as 5368709120 does, and down to the lowest 32-bit value,
  // written as a difference because its digits alone do not fit an int. The last format has no
  // place for its value, which is then ignored.
  struct FormatCase {
    const char* format;
    MessageValue value;
    const char* expected;
  } const cases[] = {
      {"opening '%s'", "x.bin", "opening 'x.bin'"},
      {"opening '%s'", "", "opening ''"},
      {"seeking %s", "d\\p.bin", "seeking d\\p.bin"},
      {"closing #%i", file_pos{-3}, "closing #-3"},
      {"closing #%i", file_pos{2147483647}, "closing #2147483647"},
      {"Repeat %li", file_pos{-2147483647 - 1}, "Repeat -2147483648"},
      {"Copy %lu", file_pos{5368709120}, "Copy 5368709120"},
      {"Copy %lu", file_pos{0}, "Copy 0"},
      {"end%c", file_pos{' '}, "end "},
      {"%0.2x!", file_pos{0x0A}, "0a!"},
      {"%0.2x", file_pos{0xFF}, "ff"},
      {"no value", file_pos{1}, "no value"},
  };
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(c.format);
    fresh_run();
    print_message(*run_, c.format, c.value);
    EXPECT_EQ(console(), c.expected);
  }
}

TEST_F(ConsoleTest, WaitSecondsFlushesAndWaitsWholeClockSeconds) {
  // From 0xFFFFFFFE three seconds lead to 1, so a wait that compared the clock with a later end
  // time by size would go wrong. The sum expected below wraps in the same way.
  for (uint32_t start : {1000000u, 0xFFFFFFFEu}) {  // also across the clock's wrap
    SCOPED_TRACE(start);
    testing::TestHost watching;
    tresk::Run run;
    reset_run(run, watching);
    watching.clock = start;
    print_text(run, "before");
    wait_seconds(run, 3);
    EXPECT_EQ(watching.clock, start + 3u);
    // Three entries mean one tick for each second; all true means the text was out before the
    // first.
    EXPECT_EQ(flushed_at_idle(watching), (std::vector<bool>{true, true, true}));
    wait_seconds(run, 0);
    EXPECT_EQ(watching.clock, start + 3u) << "no wait for 0 seconds";
  }
}

TEST_F(ConsoleTest, ScreensFlushBeforeEachPause) {
  for (bool help : {true, false}) {
    SCOPED_TRACE(help ? "command summary" : "usage screen");
    testing::TestHost host;
    tresk::Run run;
    reset_run(run, host);
    if (help) {
      show_help(run);
    } else {
      show_usage(run);
    }
    // The length of the list checks the total wait, 10 or 5 ticks, and its values check the flush
    // before each of them.
    EXPECT_EQ(flushed_at_idle(host), std::vector<bool>(help ? 10 : 5, true));
  }
}

}  // namespace
}  // namespace tresk
