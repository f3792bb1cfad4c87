// The real program with its output on a pseudo-terminal: the README's split
// and join examples leave on the screen what their last pass printed, the
// demo's next line stands below its join, pass lines fit a narrow window,
// while through a pipe their bytes stay as they always were. With its input
// on one: an end of input typed there ends a Copy.
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "console/terminal_screen.h"
#include "support/run_fixture.h"
#include "support/scratch_folder.h"

namespace tresk {
namespace {

using testing::render;

class TerminalTest : public ::testing::Test {
 protected:
  TerminalTest() : scratch_("tresk-pty") {}

  // Runs the job of examples/ in the folder, without pauses, with standard
  // output on a pseudo-terminal or a pipe; returns all it wrote there.
  std::string run_example(const char* job, bool terminal) {
    std::ifstream in(std::string(TRESK_SOURCE_DIR) + "/examples/" + job, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return run_job(job, text.str(), terminal);
  }

  // The same for a job of the given text, on a pseudo-terminal of that many
  // columns (0: one that tells none).
  std::string run_job(const char* job, const std::string& text, bool terminal,
                      unsigned short columns = 0) {
    scratch_.put_file(job, text);
    int reader = -1;
    int writer = -1;
    if (terminal) {
      struct winsize size = {};
      size.ws_row = 24;
      size.ws_col = columns;
      if (openpty(&reader, &writer, nullptr, nullptr, columns != 0 ? &size : nullptr) != 0)
        std::abort();
    } else {
      int ends[2];
      if (pipe(ends) != 0) std::abort();
      reader = ends[0];
      writer = ends[1];
    }
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      dup2(writer, 1);
      close(reader);
      close(writer);
      if (chdir(scratch_.folder().c_str()) != 0) _exit(120);
      setenv("TRESK_PAUSE", "0", 1);
      execl(TRESK_BINARY, TRESK_BINARY, job, static_cast<char*>(nullptr));
      _exit(121);
    }
    close(writer);
    std::string output;
    char buffer[4096];
    // A pipe ends with 0, a terminal with an error once the program is gone.
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
      output.append(buffer, static_cast<size_t>(n));
    close(reader);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << job;
    return output;
  }

  testing::ScratchFolder scratch_;
};

TEST_F(TerminalTest, SplitAndJoinExamplesShowTheirLastPass) {
  scratch_.put_file("big.bin", testing::sample_bytes(5 * 1048576 / 2));
  EXPECT_EQ(render(run_example("split.job", true)),
            (std::vector<std::string>{"Tresk: reading 'split.job'", "Repeat 0",
                                      "3 Copy 'big.bin' => 'part02.bin' 524288", "", "<OK>", ""}));
  EXPECT_EQ(render(run_example("join.job", true)),
            (std::vector<std::string>{"Tresk: reading 'join.job'", "Repeat 0",
                                      "3 Copy 'part02.bin' => 'joined.bin' 524288", "<OK>", ""}));
  EXPECT_EQ(scratch_.file_bytes("joined.bin"), scratch_.file_bytes("big.bin"));

  EXPECT_EQ(run_example("split.job", false),
            "Tresk: reading 'split.job'\n"
            "Repeat 0\n"
            "Copy 'big.bin' => 'part00.bin' 1048576 "
            "\r2 Copy 'big.bin' => 'part01.bin' 1048576 "
            "\r3 Copy 'big.bin' => 'part02.bin' 524288\n"
            "\n<OK>\n");
}

// A split with long names in a window of 60 columns: every pass line ends
// before the last column, so that each carriage return goes back to the start
// of its pass's line and the screen keeps one line of the last pass, its
// names cut in their middle and its count whole. Through a pipe the names
// stay whole.
TEST_F(TerminalTest, PassLinesFitANarrowWindow) {
  const std::string job =
      ":Read a-rather-long-name-for-a-disk-image.bin\n"
      ":Repeat :Create a-rather-long-name-for-a-piece-00.bin :Copy 1K\n";
  scratch_.put_file("a-rather-long-name-for-a-disk-image.bin", testing::sample_bytes(2500));
  const std::vector<std::string> screen = render(run_job("long.job", job, true, 60), 60);
  EXPECT_EQ(screen,
            (std::vector<std::string>{"Tresk: reading 'long.job'", "Repeat 0",
                                      "3 Copy 'a-rather-...mage.bin' => 'a-rather-...e-02.bin' 452",
                                      "", "<OK>", ""}));
  EXPECT_EQ(scratch_.file_bytes("a-rather-long-name-for-a-piece-02.bin").size(), 452u);

  EXPECT_EQ(run_job("long.job", job, false),
            "Tresk: reading 'long.job'\n"
            "Repeat 0\n"
            "Copy 'a-rather-long-name-for-a-disk-image.bin' => "
            "'a-rather-long-name-for-a-piece-00.bin' 1024 "
            "\r2 Copy 'a-rather-long-name-for-a-disk-image.bin' => "
            "'a-rather-long-name-for-a-piece-01.bin' 1024 "
            "\r3 Copy 'a-rather-long-name-for-a-disk-image.bin' => "
            "'a-rather-long-name-for-a-piece-02.bin' 452\n"
            "\n<OK>\n");
}

// The demo's sample: 200019 bytes, a record between two markers in the
// middle, as examples/demo.sh makes it.
std::string demo_sample() {
  std::string head;
  for (uint32_t i = 0, x = 7; i < 100000; ++i) {
    x = (x * 75 + 74) % 65537;
    head += static_cast<char>(65 + x % 26);
  }
  return head + "\xca\xfe\xba\xberecord-body\xde\xad\xbe\xef" + head;
}

TEST_F(TerminalTest, TheLineAfterACycleStartsOnAScreenLineOfItsOwn) {
  scratch_.put_file("sample.bin", demo_sample());
  const std::vector<std::string> screen = render(run_example("demo.job", true));
  const std::string joined = "4 Copy 'piece03.bin' => 'joined.bin' 3411";
  const auto at = std::find(screen.begin(), screen.end(), joined);
  ASSERT_NE(at, screen.end()) << ::testing::PrintToString(screen);
  ASSERT_NE(at + 1, screen.end());
  EXPECT_EQ(at[1], "UpTo 'sample.bin' => 'record.bin' 15");

  const std::string piped = run_example("demo.job", false);
  EXPECT_NE(piped.find("\r4 Copy 'piece03.bin' => 'joined.bin' 3411 \r5 UpTo 'sample.bin' => "
                       "'record.bin' 15\n"),
            std::string::npos)
      << "through a pipe the bytes stay as they were";
}

// What a person types at a terminal that is the source: a line, then the
// end of input (Ctrl-D), then another line and another end. A read that
// returns nothing ends the input there: the sized Copy takes the first line
// alone, and the next Copy reads on from the terminal.
TEST_F(TerminalTest, AnEndOfInputTypedAtTheTerminalEndsASizedCopy) {
  scratch_.put_file("typed.job",
                    ":Read /dev/stdin :Create o.bin :Copy 8\n"
                    ":Create rest.bin :Copy\n");
  int typist = -1;
  int terminal = -1;
  if (openpty(&typist, &terminal, nullptr, nullptr, nullptr) != 0) std::abort();
  struct termios modes;
  if (tcgetattr(terminal, &modes) != 0) std::abort();
  modes.c_lflag = (modes.c_lflag | ICANON) & ~static_cast<tcflag_t>(ECHO);
  if (tcsetattr(terminal, TCSANOW, &modes) != 0) std::abort();
  const std::string typed = std::string("abc\n") + static_cast<char>(modes.c_cc[VEOF]) + "more\n" +
                            static_cast<char>(modes.c_cc[VEOF]);
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(terminal, 0);
    close(typist);
    close(terminal);
    if (chdir(scratch_.folder().c_str()) != 0) _exit(120);
    setenv("TRESK_PAUSE", "0", 1);
    execl(TRESK_BINARY, TRESK_BINARY, "typed.job", static_cast<char*>(nullptr));
    _exit(121);
  }
  close(terminal);
  ASSERT_EQ(write(typist, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
  // A run that waits for more input is ended by taking the terminal away.
  int status = 0;
  bool ended = false;
  for (int tenth = 0; tenth < 100 && !ended; ++tenth) {
    ended = waitpid(pid, &status, WNOHANG) == pid;
    const struct timespec pause = {0, 100000000L};
    if (!ended) nanosleep(&pause, nullptr);
  }
  close(typist);
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  EXPECT_TRUE(ended) << "the run still waited for input";
  EXPECT_EQ(scratch_.file_bytes("o.bin"), "abc\n");
  EXPECT_EQ(scratch_.file_bytes("rest.bin"), "more\n");
}

}  // namespace
}  // namespace tresk
