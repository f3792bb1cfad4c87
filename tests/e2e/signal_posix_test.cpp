// The real program, ended by a signal while it copies from a pipe into a
// file, its output going to a log file: the log holds what the run printed
// up to the signal, and the program ends by the signal (a shell shows 128
// and its number). A signal it was started with ignored stays ignored. A
// strict run writes its error lines to standard error as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "console/terminal_screen.h"
#include "support/scratch_folder.h"

namespace tresk {
namespace {

class SignalTest : public ::testing::Test {
 protected:
  SignalTest() : scratch_("tresk-signal") {}

  // Starts the program on `job` in the scratch folder, its standard input
  // on a pipe that `feed_` writes, its standard output in log.txt (or on
  // the terminal `terminal`, when it is not -1) and its standard error in
  // errors.txt. `ignored` is a signal it starts with ignored (0: none);
  // `file_limit` a limit of the size of the files it writes (0: none).
  pid_t start(const char* job, int ignored = 0, rlim_t file_limit = 0,
              const char* status_setting = nullptr, int terminal = -1) {
    int to_child[2];
    if (pipe(to_child) != 0) std::abort();
    const std::string log = scratch_.path("log.txt");
    const std::string errors = scratch_.path("errors.txt");
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(to_child[0], 0);
      close(to_child[0]);
      close(to_child[1]);
      const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || chdir(scratch_.folder().c_str()) != 0) _exit(120);
      if (terminal >= 0) setsid();
      dup2(terminal >= 0 ? terminal : out, 1);
      dup2(err, 2);
      for (int number : {SIGINT, SIGTERM, SIGHUP}) signal(number, SIG_DFL);
      if (ignored != 0) signal(ignored, SIG_IGN);
      if (file_limit != 0) {
        struct rlimit limit = {file_limit, file_limit};
        setrlimit(RLIMIT_FSIZE, &limit);
      }
      setenv("TRESK_PAUSE", "0", 1);
      if (status_setting != nullptr) {
        setenv("TRESK_STATUS", status_setting, 1);
      } else {
        unsetenv("TRESK_STATUS");
      }
      execl(TRESK_BINARY, TRESK_BINARY, job, static_cast<char*>(nullptr));
      _exit(121);
    }
    close(to_child[0]);
    feed_ = to_child[1];
    return pid;
  }

  void feed(const std::string& bytes) {
    ASSERT_EQ(write(feed_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void end_feed() {
    if (feed_ >= 0) close(feed_);
    feed_ = -1;
  }

  // Waits until the file holds `size` bytes or more; false after 20 seconds.
  bool wait_for_size(const std::string& name, off_t size) const {
    struct timespec pause = {0, 20000000L};
    for (int tries = 0; tries < 1000; ++tries) {
      struct stat info;
      if (stat(scratch_.path(name).c_str(), &info) == 0 && info.st_size >= size) return true;
      nanosleep(&pause, nullptr);
    }
    return false;
  }

  std::string file(const std::string& name) const { return scratch_.file_bytes(name); }

  ~SignalTest() override { end_feed(); }

  int feed_ = -1;
  tresk::testing::ScratchFolder scratch_;
};

TEST_F(SignalTest, ASignalWhileCopyingLeavesTheHeldOutputInTheLog) {
  scratch_.put_file("copy.job",
                    ":Create first.bin :Fill 41\n:Read /dev/stdin :Create out.bin :Copy\n");
  for (int number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(number));
    unlink(scratch_.path("out.bin").c_str());  // the last run's copy is no sign of this one's
    const pid_t pid = start("copy.job");
    feed(std::string(40000, 'x'));  // a block and more: the copy writes whole blocks
    ASSERT_TRUE(wait_for_size("out.bin", 32768)) << "the copy is under way";
    ASSERT_EQ(kill(pid, number), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    end_feed();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the program ends by the signal, not by exit";
    EXPECT_EQ(WTERMSIG(status), number);
    EXPECT_EQ(file("log.txt"), "Tresk: reading 'copy.job'\nFill '41' => 'first.bin'\n")
        << "the lines the run printed before the signal";
  }
}

TEST_F(SignalTest, ASignalOnATerminalErasesTheProgressLine) {
  scratch_.put_file("copy.job",
                    ":Create first.bin :Fill 41\n:Read /dev/stdin :Create out.bin :Copy\n");
  int screen = -1;
  int terminal = -1;
  ASSERT_EQ(openpty(&screen, &terminal, nullptr, nullptr, nullptr), 0);
  const pid_t pid = start("copy.job", 0, 0, nullptr, terminal);
  close(terminal);
  feed(std::string(32768, 'x'));
  ASSERT_TRUE(wait_for_size("out.bin", 32768));
  // Work that goes on for more than a second shows its progress line with
  // the next block.
  struct timespec grace = {1, 300000000L};
  nanosleep(&grace, nullptr);
  feed(std::string(32768, 'x'));
  std::string shown;
  char buffer[4096];
  struct pollfd ready = {screen, POLLIN, 0};
  while (shown.find("KiB") == std::string::npos && poll(&ready, 1, 20000) == 1) {
    const ssize_t n = read(screen, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  ASSERT_NE(shown.find("KiB"), std::string::npos) << "a progress line stands";
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  // A terminal ends with an error once the program is gone.
  for (ssize_t n; (n = read(screen, buffer, sizeof buffer)) > 0;)
    shown.append(buffer, static_cast<size_t>(n));
  close(screen);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(testing::render(shown),
            (std::vector<std::string>{"Tresk: reading 'copy.job'", "Fill '41' => 'first.bin'", ""}))
      << "the screen as it was before the progress line";
}

TEST_F(SignalTest, ASignalStartedIgnoredStaysIgnored) {
  scratch_.put_file("copy.job", ":Read /dev/stdin :Create out.bin :Copy\n");
  const pid_t pid = start("copy.job", SIGHUP);
  feed(std::string(32768, 'a'));
  ASSERT_TRUE(wait_for_size("out.bin", 32768));
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  feed("def");
  end_feed();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "as under nohup, the run goes on";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(file("out.bin"), std::string(32768, 'a') + "def");
  EXPECT_EQ(file("log.txt"),
            "Tresk: reading 'copy.job'\nCopy '/dev/stdin' => 'out.bin' 32771\n\n<OK>\n");
}

// A write that the file size limit stops short is tried once more, and the
// write that fails then gives the reason.
TEST_F(SignalTest, AStrictRunTellsTheShellWhyAWriteFellShort) {
  scratch_.put_file("in.bin", std::string(3000, 'y'));
  scratch_.put_file("big.job", ":Read in.bin\n:Create out.bin\n:Copy\n:Bogus\n");
  const pid_t pid = start("big.job", 0, 1000, "strict");
  end_feed();
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(file("out.bin").size(), 1000u);
  EXPECT_EQ(file("log.txt"),
            "Tresk: reading 'big.job'\nTresk => Error writing out.bin\n"
            "Tresk => Error unknown command 'Bogus'\n\n<OK>\n")
      << "standard output as without the setting";
  EXPECT_EQ(file("errors.txt"),
            "tresk: big.job:3: Error writing out.bin: " + std::string(std::strerror(EFBIG)) +
                "\ntresk: big.job:4: Error unknown command 'Bogus'\n");
}

}  // namespace
}  // namespace tresk
