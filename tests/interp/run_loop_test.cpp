/*
 * Runs the whole program, from command-line arguments or from script text, and checks its exit
 * status, its console bytes and the places where it pauses. run_arguments and run return the
 * status; console() and pauses() then describe that latest run alone, so a test reads them before
 * it starts the next. A pause is noted with the number of console bytes printed before it, which
 * ties it to an exact place in the text. Failing statements leave the status at 0; a script that
 * cannot be opened gives 1 and the usage screen.
 */
#include "interp/run_loop.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "console/command_summary.h"
#include "support/run_fixture.h"

namespace tresk {
namespace {

using Pauses = std::vector<std::pair<size_t, uint32_t>>;  // console bytes before, seconds

const char* const usage_head[] = {
    "",
    "Tresk 2.1   03.Mai.2005",
    "-----------------------",
    "Should be useful for file splitting, joining, merging, patching....",
    "",
    "Usage:",
    "------",
    "Tresk script_file  =>  process 'script_file' default: 'Tresk.job'",
    "Tresk con          =>  process commands 'typed in' / end with <Ctrl-Z>",
    "Tresk /c           =>  display list of commands which could be used",
    "                       for scripting",
    "",
};

// Adds the line ends that the tables leave out. A count below the table's size gives the text up
// to that line, which is how the place of the first help pause is found.
std::string lines(const char* const* first, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += std::string(first[i]) + "\n";
  return text;
}

// The expected help text is built from this table, so its length is pinned separately, at compile
// time.
static_assert(std::size(testing::command_summary) == 41);

std::string help_text() {
  return lines(testing::command_summary, std::size(testing::command_summary));
}
std::string usage_head_text() {
  return lines(usage_head, std::size(usage_head));
}

class RunLoopTest : public testing::RunFixture {
 protected:
  Pauses pauses() const {
    Pauses result;
    for (const testing::TestHost::Pause& pause : host_->pauses())
      result.emplace_back(pause.console_offset, pause.seconds);
    return result;
  }

  // The usage screen: its twelve fixed lines, then the terms block that ends
  // in an empty line, and the five-second pause after it all.
  void expect_usage_screen(size_t from) {
    const std::string& all = console();
    // substr throws when `from` lies behind the end, so the check must stop the helper first. It
    // leaves only this function; the calling test goes on.
    ASSERT_GE(all.size(), from);
    const std::string screen = all.substr(from);
    EXPECT_EQ(screen.substr(0, usage_head_text().size()), usage_head_text());
    EXPECT_GT(screen.size(), usage_head_text().size()) << "the terms-of-use block follows";
    EXPECT_EQ(screen.substr(screen.size() - 2), "\n\n") << "the screen ends in an empty line";
    EXPECT_EQ(pauses(), (Pauses{{all.size(), 5}}));
  }
};

TEST_F(RunLoopTest, CommandSummaryIsPrintedByteForByteWithTwoPauses) {
  put_file("tresk.job", ":Create never.bin\n");  // a switch opens no script
  // What these share is '/' or '?' followed by a c in either case; the characters behind it make
  // no difference.
  for (const char* argument : {"/c", "/C", "?c", "/commands", "?Copy"}) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(run_arguments({argument}), 0);
    EXPECT_EQ(console(), help_text());
    const size_t after_line_24 = lines(testing::command_summary, 24).size();
    EXPECT_EQ(pauses(), (Pauses{{after_line_24, 5}, {console().size(), 5}}));
  }
  EXPECT_FALSE(file_exists("never.bin"));
}

TEST_F(RunLoopTest, OtherSwitchesShowTheUsageScreen) {
  put_file("tresk.job", ":Create never.bin\n");
  // No c follows the switch character in these, and a bare one counts as well. The status is 0,
  // unlike the same screen after a missing script.
  for (const char* argument : {"/", "?", "/x", "/?", "?help"}) {
    SCOPED_TRACE(argument);
    EXPECT_EQ(run_arguments({argument}), 0);
    expect_usage_screen(0);
  }
  EXPECT_FALSE(file_exists("never.bin"));
}

TEST_F(RunLoopTest, HelpAndVersionAnswerAtOnceWhenNoScriptHasTheirName) {
  EXPECT_EQ(run_arguments({"nosuch.job"}), 1);
  // Cuts off the "not found" line and keeps the usage screen, which --help must then print without
  // the message and without the pause.
  const std::string usage = console().substr(console().find('\n') + 1);
  EXPECT_EQ(run_arguments({"--version"}), 0);
  EXPECT_EQ(console(), "tresk " TRESK_VERSION "\n");
  EXPECT_EQ(pauses(), Pauses{});
  EXPECT_EQ(run_arguments({"--help"}), 0);
  EXPECT_EQ(console(), usage) << "the usage screen alone";
  EXPECT_EQ(pauses(), Pauses{});
  // Only the exact spelling is answered. These near misses are taken as script names and fail with
  // status 1.
  for (const char* other : {"--Help", "--versions", "-help"}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(run_arguments({other}), 1);
    EXPECT_EQ(console(), "Tresk => '" + std::string(other) + "' not found\n" + usage);
  }
  put_file("--help", ":Bogus\n");  // a script of that name is the script
  EXPECT_EQ(run_arguments({"--help"}), 0);
  EXPECT_EQ(console(), "Tresk: reading '--help'\nTresk => Error unknown command 'Bogus'\n\n<OK>\n");
}

TEST_F(RunLoopTest, MissingScriptGivesMessageUsageAndStatusOne) {
  EXPECT_EQ(run_arguments({"nosuch.job"}), 1);
  const std::string message = "Tresk => 'nosuch.job' not found\n";
  EXPECT_EQ(console().substr(0, message.size()), message);
  expect_usage_screen(message.size());
}

// The default name is opened in lower case, although the usage text spells it 'Tresk.job'; this
// matters where file names are case-sensitive.
TEST_F(RunLoopTest, NoArgumentRunsTreskJob) {
  EXPECT_EQ(run_arguments({}), 1);
  const std::string message = "Tresk => 'tresk.job' not found\n";
  EXPECT_EQ(console().substr(0, message.size()), message);
  expect_usage_screen(message.size());

  put_file("tresk.job", ":Bogus\n");
  EXPECT_EQ(run_arguments({}), 0);
  EXPECT_EQ(console(),
            "Tresk: reading 'tresk.job'\nTresk => Error unknown command 'Bogus'\n\n<OK>\n");
}

TEST_F(RunLoopTest, DirectoryIsNoScript) {
  ASSERT_EQ(mkdir("folder.job", 0777), 0);
  EXPECT_EQ(run_arguments({"folder.job"}), 1);
  const std::string message = "Tresk => 'folder.job' not found\n";
  EXPECT_EQ(console().substr(0, message.size()), message);
  expect_usage_screen(message.size());
}

// An absolute path begins with the switch character '/', so the program has to tell the two apart.
// "/c" is a switch, but "/c/" is a path that names no script.
TEST_F(RunLoopTest, AbsolutePathOfAScriptFileIsTheScript) {
  put_file("abs.job", ":Bogus\n");
  const std::string path = folder() + "/abs.job";
  ASSERT_EQ(path[0], '/');
  EXPECT_EQ(run_arguments({path}), 0);
  EXPECT_EQ(console(),
            "Tresk: reading '" + path + "'\nTresk => Error unknown command 'Bogus'\n\n<OK>\n");

  // A path of two or more segments is a script even where it names nothing
  // or a folder: a typo fails as a missing script does.
  for (const std::string& wrong : {folder() + "/missing.job", folder(), folder() + "/",
                                   std::string("/nosuch/c.job"), std::string("/c/")}) {
    SCOPED_TRACE(wrong);
    EXPECT_EQ(run_arguments({wrong}), 1);
    const std::string message = "Tresk => '" + wrong + "' not found\n";
    EXPECT_EQ(console().substr(0, message.size()), message);
    expect_usage_screen(message.size());
  }
}

// The first argument alone decides between script and switch. b.job does not exist, and nothing
// complains about it.
TEST_F(RunLoopTest, OnlyTheFirstArgumentCounts) {
  put_file("a.job", ":Bogus\n");
  EXPECT_EQ(run_arguments({"a.job", "/c", "b.job"}), 0);
  EXPECT_EQ(console(), "Tresk: reading 'a.job'\nTresk => Error unknown command 'Bogus'\n\n<OK>\n");

  EXPECT_EQ(run_arguments({"/c", "a.job"}), 0);
  EXPECT_EQ(console(), help_text());
}

TEST_F(RunLoopTest, CommandWordsIgnoreLetterCase) {
  put_file("in.bin", "0123456789");
  // RPos 2 skips "01"; the first Copy takes "234" and the second goes on with "56".
  EXPECT_EQ(run(":read in.bin\n:CREATE out.bin\n:rPoS 2\n:COPY 3\n:copy 2\n"), 0);
  EXPECT_EQ(file_bytes("out.bin"), "23456");
  EXPECT_EQ(console().find("unknown command"), std::string::npos) << console();
}

TEST_F(RunLoopTest, UnknownAndEmptyCommandWordsGiveOneErrorLineEach) {
  put_file("in.bin", "0123456789");
  // Copy2 is no form of Copy, "Read x" has no colon, and a blank right behind the colon leaves the
  // word empty. The last Copy still gets "012", so none of the three moved the input.
  EXPECT_EQ(run(":Read in.bin :Create out.bin\n:Copy2 10\nRead x\n: Copy 4\n:Copy 3\n"), 0);
  EXPECT_EQ(body(),
            "Tresk => Error unknown command 'Copy2'\n"
            "Tresk => Error unknown command ''\n"
            "Tresk => Error unknown command ''\n"
            "Copy 'in.bin' => 'out.bin' 3\n");
  EXPECT_EQ(file_bytes("out.bin"), "012");
}

// The failed Read still leaves its name behind for the error of the Copy. Fill runs before any
// Create, so its message has an empty target name.
TEST_F(RunLoopTest, RunOfOnlyFailuresStillEndsWithOk) {
  EXPECT_EQ(run(":Read missing.bin\n:Copy\n:Fill 00\n:Bogus\n:Create /nosuch/dir/x.bin\n"), 0);
  EXPECT_EQ(console(),
            "Tresk: reading 'test.job'\n"
            "Tresk => Error opening 'missing.bin'\n"
            "Tresk => Error reading 'missing.bin'\n"
            "Tresk => Error writing ''\n"
            "Tresk => Error unknown command 'Bogus'\n"
            "Tresk => Error opening '/nosuch/dir/x.bin'\n"
            "\n<OK>\n");
  EXPECT_EQ(pauses(), (Pauses{{console().size(), 3}}));
}

TEST_F(RunLoopTest, ScriptOfCommentsPrintsReadingAndOkThenPausesThreeSeconds) {
  EXPECT_EQ(run("; nothing to do\r\n\r\n   ; really nothing\r\n"), 0);
  EXPECT_EQ(console(), "Tresk: reading 'test.job'\n\n<OK>\n");
  EXPECT_EQ(pauses(), (Pauses{{console().size(), 3}}));
}

}  // namespace
}  // namespace tresk
