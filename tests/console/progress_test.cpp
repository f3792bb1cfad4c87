// The progress line of long work, driven directly: when it shows, what it
// says, how often it is redrawn, and that erasing it leaves the screen as it
// was. The fine clock of the test host moves only when a test sets it, and
// the input is a real file of the test's folder.
#include "console/progress.h"

#include <gtest/gtest.h>

#include <cstring>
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
    std::strcpy(run_->source.name, "in.bin");
    std::strcpy(run_->statement.command_word, "Copy");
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

// The line of the Copy from in.bin with its figures.
std::string line_of(const std::string& figures) {
  return "Copy 'in.bin'" + figures;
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
      {"bytes below a kibibyte stand whole", 1, true, 999, 0, 1000,
       "  999 B  99%  999 B/s  0:01 left"},
      {"a thousand bytes are shown in the next unit", 3000, true, 1000, 0, 1000,
       "  0.97 KiB  25%  0.97 KiB/s  0:03 left"},
      {"two decimals below ten, digits cut; no size, no time left", 0, false, 1536 * kibibyte, 0,
       2000, "  1.50 MiB  768 KiB/s"},
      {"one decimal below a hundred", 0, false, 45 * mebibyte + 512 * kibibyte, 0, 1000,
       "  45.5 MiB  45.5 MiB/s"},
      {"none from a hundred on", 0, false, 999 * mebibyte, 0, 1000, "  999 MiB  999 MiB/s"},
      {"the rate counts milliseconds", 0, false, 3 * gibibyte, 0, 1500, "  3.00 GiB  2.00 GiB/s"},
      {"the share is of the limit where the input goes further", 2000, true, 250, 1000, 1000,
       "  250 B  25%  250 B/s  0:03 left"},
      {"the share is of the input where the limit goes further", 750, true, 250, 4000, 1000,
       "  250 B  25%  250 B/s  0:03 left"},
      {"an input that cannot tell its end: the limit alone", 0, false, 100, 400, 1000,
       "  100 B  25%  100 B/s  0:03 left"},
      {"a share never passes 100", 0, true, 5000, 4000, 1000,
       "  4.88 KiB  100%  4.88 KiB/s  0:00 left"},
      {"minutes and hours left", 3600 * 1000, true, 1000, 0, 1000,
       "  0.97 KiB  0%  0.97 KiB/s  1:00:00 left"},
      {"ten minutes left", 600 * 1000, true, 1000, 0, 1000,
       "  0.97 KiB  0%  0.97 KiB/s  10:00 left"},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.why);
    open_input(c.input_left + 10, 10);
    if (!c.input_tells_size) host_->arm(HostCall::seek, 1, Fault::fail, true);
    begin_at(5000);
    show_at(5000 + c.elapsed, c.moved, c.limit);
    EXPECT_EQ(console(), line_of(c.line));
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
  const std::string first = line_of("  2 B  2%  2 B/s  0:49 left");
  EXPECT_EQ(console(), first);
  host_->console.clear();
  show_at(6249, 3, 100);
  EXPECT_EQ(console(), "") << "a quarter second has not passed since the line was drawn";
  show_at(6250, 4, 100);
  const std::string second = line_of("  4 B  4%  3 B/s  0:32 left");
  EXPECT_EQ(console(), std::string(first.size(), '\b') + second)
      << "the cursor goes back over the line and draws it anew";
  host_->console.clear();
  show_at(8000, 90, 100);
  EXPECT_EQ(console(), std::string(second.size(), '\b') + line_of("  90 B  90%  30 B/s  0:01 left"))
      << "a line as long as the one before";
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
  begin_at(8000);  // new work, its line drawn where the old one stood
  show_at(9000, 70);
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

// The line ends before the screen line's last column: the terminal's width
// where it tells one, 80 where it does not.
TEST_F(ProgressTest, TheLineEndsBeforeTheLastColumnOfTheTerminal) {
  const std::string line = line_of("  50 B  50%  25 B/s  0:02 left");  // 43 characters
  const struct {
    uint16_t width;
    size_t column;  // where the line begins
    const char* shows;
  } cases[] = {
      {0, 36, "Copy 'in.bin'  50 B  50%  25 B/s  0:02 left"},
      {0, 37, ""},  // a name this short is not shortened
      {44, 0, "Copy 'in.bin'  50 B  50%  25 B/s  0:02 left"},
      {43, 0, ""},
      {200, 150, "Copy 'in.bin'  50 B  50%  25 B/s  0:02 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " columns, from " + std::to_string(c.column));
    open_input(50);
    host_->width = c.width;
    print_text(*run_, std::string(c.column, 'a').c_str());
    begin_at(5000);
    show_at(7000, 50);
    EXPECT_EQ(console(), std::string(c.column, 'a') + c.shows);
    if (*c.shows != 0) {
      EXPECT_LT(c.column + line.size(), c.width != 0 ? c.width : 80u) << "where it shows";
    }
  }
}

TEST_F(ProgressTest, ALongNameKeepsItsEndsAndWholeCharacters) {
  open_input(50);
  host_->width = 60;
  // Ten bytes of its head would end inside the second 'é'.
  std::strcpy(run_->source.name, "folder/\xc3\xa9\xc3\xa9-2026/a-long-name-of-a-piece.bin");
  begin_at(5000);
  show_at(7000, 50);
  EXPECT_EQ(console(), "Copy 'folder/\xc3\xa9...piece.bin'  50 B  50%  25 B/s  0:02 left");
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

// Whole runs of long work. With the clock moving half a second on every host
// call, each operation runs long enough to show its line several times; the
// run without a moving clock shows none. The screens must end alike and the
// files hold the same bytes; off a terminal the bytes must not change at all.
class ProgressRunTest : public RunFixture {
 protected:
  ProgressRunTest() {
    std::string big = sample_bytes(1 << 20);
    big.replace(900000, 6, "\xca\xfe\xba\xbe\xca\xfe");
    big.replace(800000, 4096, big.substr(0, 4096));  // a duplicate of the first 4 KiB
    put_file("big.bin", big);
    put_file("zeros.bin", std::string(4096, '\0'));
  }
  std::string run_watched(const std::string& script, bool terminal, bool clock_moves,
                          bool host_copies) {
    fresh_run();
    host_->terminal = terminal;
    host_->milliseconds_per_call = clock_moves ? 500 : 0;
    host_->host_copies = host_copies;
    host_->copy_step = 65536;  // the host's copy in steps, so that the line can move
    run_here(script);
    return console();
  }
};

struct WorkCase {
  const char* why;
  const char* script;
  std::vector<std::string> outputs;  // the files the run writes
};

TEST_F(ProgressRunTest, ProgressShowsOnATerminalAndLeavesNoTrace) {
  const WorkCase cases[] = {
      {"Copy to the end", ":Read big.bin :Create out.bin :Copy\n", {"out.bin"}},
      {"Copy of a size", ":Read big.bin :Create out.bin :Copy 1000000\n", {"out.bin"}},
      {"CopyB", ":ReadB big.bin :Create out.bin :CopyB 700K\n", {"out.bin"}},
      {"UpTo", ":Read big.bin :Create out.bin :UpTo cafebabecafe\n", {"out.bin"}},
      {"UpToB to the end", ":ReadB big.bin :Create out.bin :UpToB 0102030405060708\n", {"out.bin"}},
      {"From that finds, then a short Copy",
       ":Read big.bin :From cafebabecafe :Create o.bin :Copy 6\n",
       {"o.bin"}},
      {"From that prints nothing", ":Read big.bin :From cafebabecafe\n", {}},
      {"FromB to the end", ":ReadB big.bin :FromB 0102030405060708\n:CopyB\n", {}},
      {"SkipDup that finds", ":Read big.bin :Create o.bin :Copy 4K :SkipDup :Copy 16\n", {"o.bin"}},
      {"SkipDup that finds nothing",
       ":Read zeros.bin :Create o.bin :Copy 4K :Read big.bin :SkipDup\n",
       {"o.bin"}},
      {"a split whose pass lines are rewritten",
       ":Read big.bin\n:Repeat :Create p00.bin :Copy 300K\n",
       {"p00.bin", "p01.bin", "p03.bin"}},
      {"a split by UpTo in passes",
       ":Read big.bin\n:Repeat 2 :Create q0.bin :UpTo cafebabecafe\n",
       {"q0.bin", "q1.bin"}},
      {"a second operation behind a pass's text",
       ":Read big.bin\n:Repeat 2 :Create r0.bin :Copy 100 :From cafebabecafe :Copy 10\n",
       {"r0.bin", "r1.bin"}},
  };
  for (const WorkCase& c : cases) {
    for (const bool host_copies : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (host_copies ? ", host copy" : ", buffer only"));
      const std::string still = run_watched(c.script, true, false, host_copies);
      std::vector<std::string> files;
      for (const std::string& name : c.outputs) files.push_back(file_bytes(name));
      EXPECT_EQ(still.find('\b'), std::string::npos) << "no clock moved: no line";
      const std::string watched = run_watched(c.script, true, true, host_copies);
      EXPECT_NE(watched.find("B/s"), std::string::npos) << "the work showed its line";
      EXPECT_EQ(render(watched), render(still));
      for (size_t i = 0; i < c.outputs.size(); ++i) EXPECT_EQ(file_bytes(c.outputs[i]), files[i]);
      const std::string piped_still = run_watched(c.script, false, false, host_copies);
      EXPECT_EQ(run_watched(c.script, false, true, host_copies), piped_still);
    }
  }
}

}  // namespace
}  // namespace tresk::testing
