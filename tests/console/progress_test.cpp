// The progress line of long work, driven directly: when it shows, what it
// says, how often it is redrawn, and that erasing it leaves the screen as it
// was. The fine clock of the test host moves only when a test sets it, and
// the input is a real file of the test's folder.
#include "console/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/print.h"
#include "console/terminal_screen.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

constexpr file_size kibibyte = 1024;
constexpr file_size mebibyte = 1024 * kibibyte;
constexpr file_size gibibyte = 1024 * mebibyte;

class ProgressTest : public RunFixture {
 protected:
  // A terminal, and an input of `length` bytes read up to `position`.
  void open_input(size_t length, file_pos position = 0) {
    put_file("in.bin", std::string(length, 'x'));
    fresh_run();
    host_->terminal = true;
    run_->source.handle = host_->open_file("in.bin", OpenMode::read);
    host_->seek_file(run_->source.handle, position, SeekFrom::start);
  }
  // Work begins now and reports after `milliseconds`.
  void begin_at(uint32_t milliseconds) {
    host_->milliseconds = milliseconds;
    begin_progress(*run_);
  }
  void show_at(uint32_t milliseconds, file_size moved, file_size limit = 0) {
    host_->milliseconds = milliseconds;
    show_progress(*run_, run_->source, moved, limit);
  }
  file_pos input_position() { return host_->seek_file(run_->source.handle, 0, SeekFrom::current); }
};

std::string padded(const std::string& text) {
  return text + std::string(28 - text.size(), ' ');
}

struct LineCase {
  const char* why;
  size_t input_left;      // bytes from the input's position to its end, behind those moved
  bool input_tells_size;  // false: the input's seeks fail
  file_size moved;
  file_size limit;
  uint32_t elapsed;  // milliseconds of work
  const char* line;
};

TEST_F(ProgressTest, TheLineShowsBytesShareAndRate) {
  const LineCase cases[] = {
      {"bytes below a kibibyte stand whole", 1, true, 999, 0, 1000, "  999 B  99%  999 B/s"},
      {"a thousand bytes are shown in the next unit", 3000, true, 1000, 0, 1000,
       "  0.97 KiB  25%  0.97 KiB/s"},
      {"two decimals below ten, digits cut", 0, false, 1536 * kibibyte, 0, 2000,
       "  1.50 MiB  768 KiB/s"},
      {"one decimal below a hundred", 0, false, 45 * mebibyte + 512 * kibibyte, 0, 1000,
       "  45.5 MiB  45.5 MiB/s"},
      {"none from a hundred on", 0, false, 999 * mebibyte, 0, 1000, "  999 MiB  999 MiB/s"},
      {"the rate counts milliseconds", 0, false, 3 * gibibyte, 0, 1500, "  3.00 GiB  2.00 GiB/s"},
      {"the share is of the limit where the input goes further", 2000, true, 250, 1000, 1000,
       "  250 B  25%  250 B/s"},
      {"the share is of the input where the limit goes further", 750, true, 250, 4000, 1000,
       "  250 B  25%  250 B/s"},
      {"an input that cannot tell its end: the limit alone", 0, false, 100, 400, 1000,
       "  100 B  25%  100 B/s"},
      {"a share never passes 100", 0, true, 5000, 4000, 1000, "  4.88 KiB  100%  4.88 KiB/s"},
      {"the widest line fits its width", 0, true, 1023 * gibibyte, 0, 1000,
       "  0.99 TiB  100%  0.99 TiB/s"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.why);
    open_input(c.input_left + 10, 10);
    if (!c.input_tells_size) host_->arm(HostCall::seek, 1, Fault::fail, true);
    begin_at(5000);
    show_at(5000 + c.elapsed, c.moved, c.limit);
    EXPECT_EQ(console(), padded(c.line));
    if (c.input_tells_size) {
      EXPECT_EQ(input_position(), 10) << "the input stays where it was";
    }
  }
}

TEST_F(ProgressTest, NoLineInTheFirstSecondThenAtMostFourASecond) {
  open_input(100);
  begin_at(5000);
  show_at(5999, 1, 100);
  EXPECT_EQ(console(), "") << "work of less than a second shows nothing";
  show_at(6000, 2, 100);
  EXPECT_EQ(console(), padded("  2 B  2%  2 B/s"));
  host_->console.clear();
  show_at(6249, 3, 100);
  EXPECT_EQ(console(), "") << "a quarter second has not passed since the line was drawn";
  show_at(6250, 4, 100);
  EXPECT_EQ(console(), std::string(28, '\b') + padded("  4 B  4%  3 B/s"))
      << "the cursor goes back over the line and draws it anew";
}

// Whatever the line stood behind, erasing it leaves the screen as it was:
// after the text of a line, and where a pass line's old text still stands.
TEST_F(ProgressTest, ErasingLeavesTheScreenAsItWas) {
  open_input(100);
  print_text(*run_, "Tresk: reading 'a.job'\nCopy 'a' => 'b' 5 ");
  const std::vector<std::string> before = render(console());
  begin_at(5000);
  show_at(7000, 50);
  show_at(7500, 60);
  EXPECT_NE(render(console()), before);
  end_progress(*run_);
  EXPECT_EQ(render(console()), before);
  const size_t length = console().size();
  end_progress(*run_);
  EXPECT_EQ(console().size(), length) << "an erased line is not erased again";
}

TEST_F(ProgressTest, ThePrintThatFollowsErasesTheLineFirst) {
  open_input(100);
  print_text(*run_, "Repeat 0\n");
  begin_at(5000);
  show_at(7000, 50);
  print_text(*run_, "Copy 'in.bin' => 'x' 3\n");
  EXPECT_EQ(render(console()),
            (std::vector<std::string>{"Repeat 0", "Copy 'in.bin' => 'x' 3", ""}));
}

TEST_F(ProgressTest, NoLineWhereItWouldReachTheLastColumn) {
  open_input(100);
  print_text(*run_, std::string(52, 'a').c_str());
  begin_at(5000);
  show_at(7000, 50);
  EXPECT_EQ(console(), std::string(52, 'a')) << "52 columns and 28 reach the 80th";
  fresh_run();
  host_->terminal = true;
  print_text(*run_, std::string(51, 'a').c_str());
  begin_at(5000);
  show_at(7000, 50);
  EXPECT_EQ(console().size(), 51u + 28u);
}

TEST_F(ProgressTest, OffATerminalNothingIsPrinted) {
  open_input(100);
  host_->terminal = false;
  host_->milliseconds_per_call = 500;
  begin_progress(*run_);
  for (file_size moved = 0; moved < 10; ++moved) show_progress(*run_, run_->source, moved, 0);
  end_progress(*run_);
  EXPECT_EQ(console(), "");
}

}  // namespace
}  // namespace tresk::testing
