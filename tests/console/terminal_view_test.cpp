// The console on a terminal, judged the way the terminal draws it: a pass
// line of a Repeat cycle that a shorter one overwrites leaves nothing of
// itself standing, and a pass that prints nothing leaves the line before it.
// Off a terminal the bytes stay as they always were.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/terminal_screen.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class TerminalViewTest : public RunFixture {
 protected:
  void run_on(bool terminal, const std::string& script, uint16_t width = 0) {
    put_file("test.job", script);
    fresh_run();
    host_->terminal = terminal;
    host_->width = width;
    const char* argv[] = {"tresk", "test.job"};
    run_script(*run_, 2, argv);
  }
};

constexpr size_t mebibyte = 1048576;

struct ScreenCase {
  const char* why;
  std::vector<std::pair<std::string, size_t>> files;  // name, length
  const char* script;
  std::vector<std::string> screen;  // the whole screen at the end of the run
};

TEST_F(TerminalViewTest, TheScreenShowsExactlyTheTextOfTheLastPass) {
  const ScreenCase cases[] = {
      {"a split whose last piece is shorter",
       {{"big.bin", 5 * mebibyte / 2}},
       ":Read big.bin\n:Repeat :Create part00.bin :Copy 1M\n",
       {"Tresk: reading 'test.job'", "Repeat 0", "3 Copy 'big.bin' => 'part02.bin' 524288", "",
        "<OK>", ""}},
      {"a join whose last pass finds no file and prints nothing",
       {{"part00.bin", mebibyte}, {"part01.bin", mebibyte}, {"part02.bin", mebibyte / 2}},
       ":Create joined.bin\n:Repeat :Read part00.bin :Copy\n",
       {"Tresk: reading 'test.job'", "Repeat 0", "3 Copy 'part02.bin' => 'joined.bin' 524288",
        "<OK>", ""}},
      {"silent passes of a counted Fill show no number",
       {},
       ":Create x.bin\n:Repeat 3 :Fill 00ff\n:Create y.bin :Fill 41\n",
       {"Tresk: reading 'test.job'", "Repeat 3", "Fill '00.ff' => 'x.bin'", "Fill '41' => 'y.bin'",
        "", "<OK>", ""}},
      {"a piece much shorter than the one before, then a longer one",
       {{"part00.bin", 100000}, {"part01.bin", 3}, {"part02.bin", 20}},
       ":Create all.bin\n:Repeat 3 :Read part00.bin :Copy\n:Bogus\n",
       {"Tresk: reading 'test.job'", "Repeat 3", "3 Copy 'part02.bin' => 'all.bin' 20",
        "Tresk => Error unknown command 'Bogus'", "", "<OK>", ""}},
      {"the line after a join starts below the join's last pass",
       {{"piece0.bin", 5}, {"piece1.bin", 3}, {"in.bin", 4}},
       ":Create all.bin\n:Repeat :Read piece0.bin :Copy\n:Read in.bin :Create o.bin :UpTo ff\n",
       {"Tresk: reading 'test.job'", "Repeat 0", "2 Copy 'piece1.bin' => 'all.bin' 3",
        "UpTo 'in.bin' => 'o.bin' 4", "", "<OK>", ""}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.why);
    for (const auto& [name, length] : c.files) put_file(name, sample_bytes(length));
    run_on(true, c.script);
    EXPECT_EQ(render(console()), c.screen);
  }
}

// Whenever a carriage return begins the next pass, the line of the pass
// before shows exactly that pass's text, also where it is shorter than the
// line it overwrote.
TEST_F(TerminalViewTest, EachPassLineIsCoveredBeforeTheNextBegins) {
  put_file("part00.bin", sample_bytes(100000));
  put_file("part01.bin", sample_bytes(3));
  put_file("part02.bin", sample_bytes(2000));
  put_file("part03.bin", sample_bytes(1));
  run_on(true, ":Create all.bin\n:Repeat :Read part00.bin :Copy\n");
  const std::string& bytes = console();
  int returns = 0;
  for (size_t at = bytes.find('\r'); at != std::string::npos; at = bytes.find('\r', at + 1)) {
    ++returns;
    const size_t previous = bytes.rfind('\r', at - 1);
    const size_t line_start =
        previous == std::string::npos ? bytes.rfind('\n', at) + 1 : previous + 1;
    std::string pass_text = bytes.substr(line_start, at - line_start);
    pass_text.erase(pass_text.find_last_not_of(' ') + 1);
    SCOPED_TRACE(pass_text);
    EXPECT_EQ(render(bytes.substr(0, at)).back(), pass_text);
  }
  EXPECT_EQ(returns, 3) << "passes 2 to 4 begin with a carriage return; pass 5 prints nothing";
  EXPECT_EQ(render(bytes).at(2), "4 Copy 'part03.bin' => 'all.bin' 1");
}

// The screen a run leaves on a terminal of some width that wraps long lines.
struct WidthCase {
  const char* why;
  uint16_t width;  // the columns the terminal tells; 0 for none
  const char* script;
  std::vector<std::string> screen;  // the screen at the end
};

TEST_F(TerminalViewTest, PassLinesEndBeforeTheLastColumnWithTheirNamesCutInTheMiddle) {
  const WidthCase cases[] = {
      {"both names cut, the count whole",
       60,
       ":Read a-rather-long-name-for-a-disk-image.bin\n"
       ":Repeat :Create a-rather-long-name-for-a-piece-00.bin :Copy 1K\n",
       {"Tresk: reading 'test.job'", "Repeat 0",
        "3 Copy 'a-rather-...mage.bin' => 'a-rather-...e-02.bin' 452", "", "<OK>", ""}},
      {"a short input stays whole, the output takes what is left",
       40,
       ":Read in.bin\n:Repeat :Create a-rather-long-name-for-a-piece-00.bin :Copy 1K\n",
       {"Tresk: reading 'test.job'", "Repeat 0", "3 Copy 'in.bin' => 'a-rath...2.bin' 452", "",
        "<OK>", ""}},
      {"a terminal that tells no width has 80 columns",
       0,
       ":Read a-rather-long-name-for-a-disk-image.bin\n"
       ":Repeat :Create a-rather-long-name-for-a-piece-00.bin :Copy 1K\n",
       {"Tresk: reading 'test.job'", "Repeat 0",
        "3 Copy 'a-rather-long-...isk-image.bin' => 'a-rather-long-...-piece-02.bin' 452", "",
        "<OK>", ""}},
      {"names that fit stay whole",
       60,
       ":Read in.bin\n:Repeat :Create part00.bin :Copy 1K\n",
       {"Tresk: reading 'test.job'", "Repeat 0", "3 Copy 'in.bin' => 'part02.bin' 452", "", "<OK>",
        ""}},
      {"names cut between whole characters",
       40,
       ":Read in.bin\n:Repeat :Create x\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4"
       "\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4\xc3\xa4-0.bin :Copy 1K\n",
       {"Tresk: reading 'test.job'", "Repeat 0",
        "3 Copy 'in.bin' => 'x\xc3\xa4\xc3\xa4...2.bin' 452", "", "<OK>", ""}},
      {"a transfer outside a cycle keeps its names, and wraps",
       40,
       ":Read a-rather-long-name-for-a-disk-image.bin :Create all-of-the-disk-image-in-one.bin "
       ":Copy\n",
       {"Tresk: reading 'test.job'", "Copy 'a-rather-long-name-for-a-disk-imag",
        "e.bin' => 'all-of-the-disk-image-in-one.", "bin' 2500", "", "<OK>", ""}},
  };
  put_file("a-rather-long-name-for-a-disk-image.bin", sample_bytes(2500));
  put_file("in.bin", sample_bytes(2500));
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.why);
    run_on(true, c.script, c.width);
    EXPECT_EQ(render(console(), c.width != 0 ? c.width : 80), c.screen);
  }
}

// The second transfer of a pass has the room that the first one left, and
// where even the ends of its names do not fit, the count stays whole.
TEST_F(TerminalViewTest, APassLineSharesItsRoomAndNeverCutsTheCount) {
  put_file("in.bin", sample_bytes(3000));
  put_file("a-rather-long-name-for-a-disk-image.bin", sample_bytes(1024));
  run_on(true,
         ":Read in.bin :ReadB a-rather-long-name-for-a-disk-image.bin :Create out.bin\n"
         ":Repeat :Copy 1K :CopyB 1K\n",
         80);
  EXPECT_EQ(render(console(), 80),
            (std::vector<std::string>{
                "Tresk: reading 'test.job'", "Repeat 0",
                "Copy 'in.bin' => 'out.bin' 1024 Copy 'a-rather-l...image.bin' => 'out.bin' 1024",
                "", "<OK>", ""}));
  put_file("a-rather-long-name-for-a-disk-image.bin", sample_bytes(2500));
  run_on(true,
         ":Read a-rather-long-name-for-a-disk-image.bin\n"
         ":Repeat 2 :Create a-rather-long-name-for-a-piece-00.bin :Copy 1K\n",
         20);
  EXPECT_EQ(body(),
            "Repeat 2\n"
            "Copy 'a-...in' => 'a-...in' 1024 \r2 Copy 'a-...in' => 'a-...in' 1024 ");
}

TEST_F(TerminalViewTest, OffATerminalTheBytesStayAsTheyWere) {
  put_file("part00.bin", sample_bytes(1000));
  put_file("part01.bin", sample_bytes(3));
  run_on(false,
         ":Create all.bin\n:Repeat :Read part00.bin :Copy\n:Create x.bin\n:Repeat 3 :Fill 00ff\n");
  EXPECT_EQ(body(),
            "Repeat 0\n"
            "Copy 'part00.bin' => 'all.bin' 1000 "
            "\r2 Copy 'part01.bin' => 'all.bin' 3 "
            "\r3 Repeat 3\n"
            "Fill '00.ff' => 'x.bin'\n"
            "\r2 \r3 ");
}

// A command's own output is not followed: a pass number held back goes out
// before the command runs, and the line starts afresh behind it.
TEST_F(TerminalViewTest, ACommandOfAPassComesAfterThePassNumber) {
  struct CommandHost : TestHost {
    int run_command(const char* text) override {
      console_at_command.push_back(console);
      return TestHost::run_command(text);
    }
    std::vector<std::string> console_at_command;
  };
  put_file("big.bin", sample_bytes(30));
  put_file("test.job", ":Read big.bin\n:Repeat 2 :Create p0.bin :System echo hi :Copy 10\n");
  fresh_run();
  auto host = std::make_unique<CommandHost>();
  const CommandHost& seen = *host;
  host_ = std::move(host);
  reset_run(*run_, *host_);
  host_->terminal = true;
  const char* argv[] = {"tresk", "test.job"};
  run_script(*run_, 2, argv);
  const std::string pass_one = "Tresk: reading 'test.job'\nRepeat 2\n";
  const std::string pass_two = pass_one + "Copy 'big.bin' => 'p0.bin' 10 \r2 ";
  EXPECT_EQ(seen.console_at_command, (std::vector<std::string>{pass_one, pass_two}));
  EXPECT_EQ(body(), "Repeat 2\nCopy 'big.bin' => 'p0.bin' 10 \r2 Copy 'big.bin' => 'p1.bin' 10 ");
}

}  // namespace
}  // namespace tresk::testing
