// Faults that the operating system makes, met by the real program: a full
// device, a directory where a file should be, a folder that does not exist,
// the file-size limit, and a standard output that is closed or whose reader
// goes away. The program reports each failure on its error line, never dies
// of a signal, and finishes the rest of its file work. Each run pauses three
// seconds at its end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_fixture.h"
#include "support/scratch_folder.h"

namespace tresk::testing {
namespace {

enum class Output {
  pipe,          // read to the end
  closed,        // descriptor 1 closed before the program starts
  closed_early,  // the reader takes 10 bytes and closes its end
};

struct Outcome {
  bool exited = false;  // ended by exit, not by a signal
  int status = -1;
  int signal = 0;
  std::string output;
};

class RealFaultTest : public ::testing::Test {
 protected:
  RealFaultTest() : scratch_("tresk-fault") {}

  std::string path(const std::string& name) const { return scratch_.path(name); }
  void put_file(const std::string& name, const std::string& bytes) const {
    scratch_.put_file(name, bytes);
  }
  std::string file_bytes(const std::string& name) const { return scratch_.file_bytes(name); }

  // Runs the program on x.job in the folder. `file_limit` > 0 sets the
  // file-size limit in bytes, as `ulimit -f` does.
  Outcome run_job(const std::string& script, Output output, rlim_t file_limit = 0) {
    put_file("x.job", script);
    int from_child[2];
    if (pipe(from_child) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(scratch_.folder().c_str()) != 0) _exit(120);
      int null_fd = open("/dev/null", O_RDONLY);
      dup2(null_fd, 0);
      if (output == Output::closed) {
        close(1);
      } else {
        dup2(from_child[1], 1);
      }
      close(from_child[0]);
      close(from_child[1]);
      if (file_limit > 0) {
        struct rlimit limit = {file_limit, file_limit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(121);
      }
      signal(SIGPIPE, SIG_DFL);  // as a shell leaves it
      signal(SIGXFSZ, SIG_DFL);
      execl(TRESK_BINARY, "tresk", "x.job", static_cast<char*>(nullptr));
      _exit(122);
    }
    close(from_child[1]);
    Outcome outcome;
    char buffer[4096];
    if (output == Output::closed_early) {
      size_t got = 0;
      while (got < 10) {
        ssize_t n = read(from_child[0], buffer, 10 - got);
        if (n <= 0) break;
        outcome.output.append(buffer, static_cast<size_t>(n));
        got += static_cast<size_t>(n);
      }
    } else {
      for (;;) {
        ssize_t n = read(from_child[0], buffer, sizeof buffer);
        if (n <= 0) break;
        outcome.output.append(buffer, static_cast<size_t>(n));
      }
    }
    close(from_child[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.exited = WIFEXITED(status);
    if (outcome.exited) outcome.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
  }

  const std::string input = sample_bytes(300000, 41);

 private:
  ScratchFolder scratch_;
};

TEST_F(RealFaultTest, FullDeviceAsTargetOfCopyUpToAndFill) {
  put_file("in.bin", input);
  Outcome outcome = run_job(
      ":Read in.bin :Create /dev/full :Copy\n"
      ":RPos 0 :UpTo de.ad.be.ef\n"
      ":Fill 41.42\n"
      ":Create ok.bin :RPos 1000 :Copy 5000\n",
      Output::pipe);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Tresk: reading 'x.job'\n"
            "Tresk => Error writing /dev/full\n"
            "Tresk => Error writing /dev/full\n"
            "Tresk => Error writing '/dev/full'\n"
            "Copy 'in.bin' => 'ok.bin' 5000\n"
            "\n<OK>\n");
  EXPECT_TRUE(file_bytes("ok.bin") == input.substr(1000, 5000));
}

TEST_F(RealFaultTest, DirectoryAsInputAndOutputInAMissingFolder) {
  put_file("in.bin", input);
  std::filesystem::create_directory(path("adir"));
  Outcome outcome = run_job(
      ":Read adir :Create nofolder/out.bin :Copy\n"
      ":Read in.bin :Create out.bin :Copy\n",
      Output::pipe);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Tresk: reading 'x.job'\n"
            "Tresk => Error opening 'adir'\n"
            "Tresk => Error opening 'nofolder/out.bin'\n"
            "Tresk => Error reading 'adir'\n"
            "Copy 'in.bin' => 'out.bin' 300000\n"
            "\n<OK>\n");
  EXPECT_TRUE(file_bytes("out.bin") == input);
  EXPECT_FALSE(std::filesystem::exists(path("nofolder")));
}

TEST_F(RealFaultTest, FileSizeLimitInTheMiddleOfACopyIsAWriteError) {
  put_file("in.bin", input);
  const rlim_t limit = 100 * 1024;  // `ulimit -f 100`
  Outcome outcome = run_job(
      ":Read in.bin :Create out.bin :Copy\n"
      ":Create small.bin :RPos 0 :Copy 5000\n",
      Output::pipe, limit);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Tresk: reading 'x.job'\n"
            "Tresk => Error writing out.bin\n"
            "Copy 'in.bin' => 'small.bin' 5000\n"
            "\n<OK>\n");
  const std::string written = file_bytes("out.bin");
  EXPECT_EQ(written.size(), limit) << "everything up to the limit was written";
  EXPECT_TRUE(written == input.substr(0, written.size()));
  EXPECT_TRUE(file_bytes("small.bin") == input.substr(0, 5000));
}

// A shift within one file that the file-size limit stops (`ulimit -f`,
// like a full medium): the error is printed, and every byte of the file is
// still in it, in front as it was or moved; where the file system makes
// room ahead, nothing moved at all.
TEST_F(RealFaultTest, FileSizeLimitStopsAShiftWithinAFileWithoutLosingBytes) {
  put_file("f.bin", input);
  const rlim_t limit = 300 * 1024;  // behind the file's end, in front of its new one
  Outcome outcome = run_job(":Read f.bin :Write f.bin :WPos 10000 :Copy\n", Output::pipe, limit);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.output, "Tresk: reading 'x.job'\nTresk => Error writing f.bin\n\n<OK>\n");
  const std::string file = file_bytes("f.bin");
  size_t front = 0;
  while (front < input.size() && front < file.size() && file[front] == input[front]) ++front;
  size_t tail = 0;  // bytes at the end that stand moved
  while (tail < input.size() && input.size() + 10000 - tail - 1 < file.size() &&
         file[input.size() + 10000 - tail - 1] == input[input.size() - tail - 1])
    ++tail;
  EXPECT_GE(front + tail, input.size()) << front << " bytes as they were, " << tail << " moved";
}

// A split and a join that print more than any output buffer holds before
// their file work.
std::string chatty_split_and_join() {
  std::string script;
  for (int i = 0; i < 3000; ++i) script += ":Say hello\n";
  return script +
         ":Read in.bin\n:Repeat :Create part00.bin :Copy 64K\n"
         ":Create joined.bin\n:Repeat :Read part00.bin :Copy\n";
}

TEST_F(RealFaultTest, ClosedStandardOutputLeavesTheFileWorkDone) {
  put_file("in.bin", input);
  Outcome outcome = run_job(chatty_split_and_join(), Output::closed);
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(file_bytes("joined.bin") == input);
  EXPECT_TRUE(file_bytes("part04.bin") == input.substr(4 * 65536));
}

TEST_F(RealFaultTest, ReaderThatGoesAwayEarlyLeavesTheFileWorkDone) {
  // As in `tresk x.job | head -c 10`.
  put_file("in.bin", input);
  Outcome outcome = run_job(chatty_split_and_join(), Output::closed_early);
  EXPECT_EQ(outcome.output, "Tresk: rea");
  EXPECT_TRUE(outcome.exited) << "signal " << outcome.signal;
  EXPECT_EQ(outcome.status, 0);
  EXPECT_TRUE(file_bytes("joined.bin") == input);
  EXPECT_TRUE(file_bytes("part04.bin") == input.substr(4 * 65536));
}

}  // namespace
}  // namespace tresk::testing
