// System between file operations: the command text it hands over, that the
// command has ended before the next statement, and its place in a cycle.
#include <gtest/gtest.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Scripts mix System with file statements, and the results are checked from three sides: the files
// left behind, the console text and the host's record of commands. The commands really run, since
// the first test reads back a file that only the shell could have made. Where order matters, the
// console length recorded at each command's start is compared with the traces expected by then.
class ShellStatementTest : public RunFixture {};

TEST_F(ShellStatementTest, TheNextStatementSeesTheFileTheCommandMade) {
  run(":System echo made> made.txt\n:Read made.txt\n:Create copy.txt\n:Copy\n");
  const std::string made = file_bytes("made.txt");
  // The line end that echo writes depends on the shell, so only four bytes are fixed and the
  // expected trace takes its size from the file.
  ASSERT_EQ(made.substr(0, 4), "made");
  EXPECT_EQ(console(),
            console_of("Copy 'made.txt' => 'copy.txt' " + std::to_string(made.size()) + "\n"));
  EXPECT_EQ(file_bytes("copy.txt"), made);
}

TEST_F(ShellStatementTest, TheCommandEndsBeforeTheStatementBehindIt) {
  put_file("a.bin", "abc");
  TestHost& host = recording_run();
  run_here(":Read a.bin\n:Create o.bin\n:System echo done :Copy\n:System echo again :Copy\n");
  EXPECT_EQ(host.commands, (std::vector<std::string>{"echo done", "echo again"}));
  const std::string trace = "Copy 'a.bin' => 'o.bin' 3\n";
  EXPECT_EQ(console(), console_of(trace + "Copy 'a.bin' => 'o.bin' 0\n"));
  // Nothing of the Copy behind a command was printed when that command started.
  const std::vector<const HostEvent*> commands = host.events_of(HostCall::command);
  ASSERT_EQ(commands.size(), 2u);
  // The first command sees only the opening line; the second sees 26 bytes more, the one trace of
  // the first Copy, so that Copy ran between them.
  EXPECT_EQ(commands[0]->console_offset, std::string("Tresk: reading 'test.job'\n").size());
  EXPECT_EQ(commands[1]->console_offset, commands[0]->console_offset + trace.size());
}

TEST_F(ShellStatementTest, TheCommandTextEndsAtABlankBeforeAColon) {
  struct Case {
    const char* line;
    const char* command;
    const char* why;
  };
  const Case cases[] = {
      {":System echo a:b c:\\temp :Fill", "echo a:b c:\\temp",
       "colons without a blank before them stay"},
      {":System   echo x   :Fill", "echo x", "blanks around the text are dropped"},
      {":System echo x ; a comment", "echo x", "the line ends at a semicolon"},
      {":System\t echo x\t", "echo x", "tabs are blanks"},
      {":System", "", "no text at all"},
      {":System :Fill", "", "the next statement right behind"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    run(std::string(c.line) + "\n");
    // One entry is expected even where the text is empty: System then still calls the host once,
    // with an empty string.
    EXPECT_EQ(host_->commands, std::vector<std::string>{c.command});
  }
}

TEST_F(ShellStatementTest, ACommandRunsOnEveryPassAndIsNoWork) {
  put_file("in.bin", sample_bytes(100));
  // Three passes take 30 of the 100 bytes, so each Copy finds its full 10.
  run(":Read in.bin\n:Create o.bin\n:Repeat 3 :Copy 10 :System echo pass>> log.txt\n");
  EXPECT_EQ(host_->commands, std::vector<std::string>(3, "echo pass>> log.txt"));
  EXPECT_EQ(console(), console_of("Repeat 3\n"
                                  "Copy 'in.bin' => 'o.bin' 10 \r2 "
                                  "Copy 'in.bin' => 'o.bin' 10 \r3 "
                                  "Copy 'in.bin' => 'o.bin' 10 "));
}

}  // namespace
}  // namespace tresk::testing
