// The real program, run as a child process from a temporary folder with its
// standard input and output on pipes. Each run pauses at its end (three
// seconds, five for a screen), so there are only a few of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/command_summary.h"
#include "support/scratch_folder.h"

namespace tresk {
namespace {

double now_seconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double cpu_seconds_of_children() {
  struct rusage usage;
  getrusage(RUSAGE_CHILDREN, &usage);
  auto seconds = [](const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Outcome {
  int status = -1;             // exit status, or -1 when the program did not exit
  std::string output;          // everything it wrote to standard output
  double wall = 0;             // seconds from start to exit
  double cpu = 0;              // user and system time of the child
  double ok_seen = -1;         // seconds from start until "<OK>" came through the pipe
  bool running_at_ok = false;  // whether the program had not yet exited then
};

class BinaryTest : public ::testing::Test {
 protected:
  BinaryTest() : scratch_("tresk-e2e") {}

  std::string path(const std::string& name) const { return scratch_.path(name); }
  void put_file(const std::string& name, const std::string& bytes) const {
    scratch_.put_file(name, bytes);
  }

  // Runs the program in the folder with the arguments, `input` on its
  // standard input, and collects its output until it exits. The program
  // starts just after a whole second of the wall clock, so a pause of n clock
  // seconds lasts a little under n seconds. `hostile` starts it with standard
  // input closed, SIGPIPE at its default, and nobody reading its output.
  Outcome run_tresk(const std::vector<std::string>& arguments, const std::string& input = "",
                    bool hostile = false) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    struct timespec rest = {0, 1050000000L - now.tv_nsec};
    if (rest.tv_nsec >= 1000000000L) rest = {1, rest.tv_nsec - 1000000000L};
    nanosleep(&rest, nullptr);

    int to_child[2];
    int from_child[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0) std::abort();
    const double cpu_before = cpu_seconds_of_children();
    const double start = now_seconds();
    pid_t pid = fork();
    if (pid == 0) {
      dup2(to_child[0], 0);
      dup2(from_child[1], 1);
      close(to_child[0]);
      close(to_child[1]);
      close(from_child[0]);
      close(from_child[1]);
      if (hostile) {
        close(0);
        signal(SIGPIPE, SIG_DFL);
      }
      if (chdir(scratch_.folder().c_str()) != 0) _exit(120);
      // The batch settings of whoever runs the tests do not reach the program.
      unsetenv("TRESK_PAUSE");
      unsetenv("TRESK_STATUS");
      for (std::string& setting : environment_) putenv(setting.data());
      std::vector<char*> argv{const_cast<char*>(TRESK_BINARY)};
      for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execv(TRESK_BINARY, argv.data());
      _exit(121);
    }
    close(to_child[0]);
    close(from_child[1]);
    if (!input.empty() &&
        write(to_child[1], input.data(), input.size()) != static_cast<ssize_t>(input.size()))
      ADD_FAILURE() << "the script did not fit the pipe";
    close(to_child[1]);
    if (hostile) close(from_child[0]);

    Outcome outcome;
    int status = 0;
    bool reaped = false;  // a program that ended by "<OK>" was waited for there
    char buffer[4096];
    while (!hostile) {
      ssize_t n = read(from_child[0], buffer, sizeof buffer);
      if (n <= 0) break;
      outcome.output.append(buffer, static_cast<size_t>(n));
      if (outcome.ok_seen < 0 && outcome.output.find("\n<OK>\n") != std::string::npos) {
        outcome.ok_seen = now_seconds() - start;
        const pid_t ended = waitpid(pid, &status, WNOHANG);
        outcome.running_at_ok = ended == 0;
        reaped = ended == pid;
      }
    }
    if (!hostile) close(from_child[0]);
    if (!reaped) waitpid(pid, &status, 0);
    outcome.wall = now_seconds() - start;
    outcome.cpu = cpu_seconds_of_children() - cpu_before;
    if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
  }

  // Settings ("NAME=value") that the runs get in their environment.
  std::vector<std::string> environment_;

 private:
  tresk::testing::ScratchFolder scratch_;
};

TEST_F(BinaryTest, CommandSummaryIsPrintedWithItsTwoPauses) {
  Outcome outcome = run_tresk({"/c"});
  std::string expected;
  for (const char* line : testing::command_summary) expected += std::string(line) + "\n";
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, expected);
  EXPECT_GE(outcome.wall, 8.0) << "two pauses of five clock seconds each";
  EXPECT_LT(outcome.wall, 10.9) << "each pause waits five clock seconds, not six";
}

TEST_F(BinaryTest, MissingScriptExitsWithStatusOneAfterTheUsageScreen) {
  Outcome outcome = run_tresk({"nosuch.job"});
  EXPECT_EQ(outcome.status, 1);
  const std::string head =
      "Tresk => 'nosuch.job' not found\n"
      "\n"
      "Tresk 2.1   03.Mai.2005\n"
      "-----------------------\n";
  EXPECT_EQ(outcome.output.substr(0, head.size()), head);
  EXPECT_NE(
      outcome.output.find("Tresk /c           =>  display list of commands which could be used\n"
                          "                       for scripting\n"),
      std::string::npos);
  EXPECT_GE(outcome.wall, 4.0) << "the usage screen's pause comes before the exit";
  EXPECT_LT(outcome.wall, 5.9) << "the pause waits five clock seconds, not six";
}

TEST_F(BinaryTest, ScriptOfCommentsShowsOkAtOnceThenPausesWithoutCpu) {
  put_file("only.job", "; nothing but comments\n\n   ; and blanks\n");
  Outcome outcome = run_tresk({"only.job"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "Tresk: reading 'only.job'\n\n<OK>\n");
  EXPECT_GE(outcome.wall, 2.0);
  EXPECT_LT(outcome.wall, 3.9) << "the pause waits three clock seconds, not four";
  EXPECT_LT(outcome.cpu, 0.5) << "the pause is no busy wait";
  // The output is flushed to the pipe before the pause, not at the exit.
  EXPECT_TRUE(outcome.running_at_ok);
  EXPECT_GE(outcome.wall - outcome.ok_seen, 2.0) << "<OK> came through before the pause";
}

TEST_F(BinaryTest, ConsoleNameReadsTheScriptFromStandardInput) {
  Outcome outcome = run_tresk({"con"}, ":Create made.bin\n:Bogus\n\x1a:Create after.bin\n");
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Tresk: reading 'con'\nTresk => Error unknown command 'Bogus'\n\n<OK>\n");
  EXPECT_TRUE(std::filesystem::exists(path("made.bin")));
  EXPECT_FALSE(std::filesystem::exists(path("after.bin")))
      << "Ctrl-Z at a line's start ends the script";
}

TEST_F(BinaryTest, ClosedInputAndVanishedReaderNeitherBreakNorKillTheRun) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += static_cast<char>(i * 7 + i / 256);
  put_file("in.bin", bytes);
  put_file("copy.job", ":Read in.bin\n:Create out.bin\n:Copy\n");
  // Nobody reads the output: writing the console fails, and must neither raise
  // SIGPIPE nor stop the work. Standard input is closed as well.
  Outcome outcome = run_tresk({"copy.job"}, "", true);
  EXPECT_EQ(outcome.status, 0) << "the program exits normally, not by a signal";
  std::ifstream in(path("out.bin"), std::ios::binary);
  std::string copied((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(copied == bytes) << "out.bin holds " << copied.size() << " bytes";
}

TEST_F(BinaryTest, BatchSettingsEndTheRunAtOnceAndTellErrorsByTheStatus) {
  // The run starts just after a whole second, so the shortest pause, the
  // three clock seconds at the end, lasts nearly three seconds: a run
  // without a pause is far shorter, also on a busy machine.
  const double no_pause = 2.5;
  put_file("clean.job", ":Create out.bin :Fill 41\n");
  put_file("bogus.job", ":Bogus\n:Create out.bin :Fill 41\n");
  environment_ = {"TRESK_PAUSE=0"};
  Outcome quick = run_tresk({"bogus.job"});
  EXPECT_EQ(quick.status, 0) << "the status is strict only when asked";
  EXPECT_EQ(quick.output,
            "Tresk: reading 'bogus.job'\nTresk => Error unknown command 'Bogus'\n"
            "Fill '41' => 'out.bin'\n\n<OK>\n");
  EXPECT_LT(quick.wall, no_pause) << "no pause at the end";

  environment_ = {"TRESK_PAUSE=0", "TRESK_STATUS=strict"};
  struct Case {
    const char* script;
    int status;
  };
  for (const Case& c : {Case{"bogus.job", 2}, Case{"clean.job", 0}, Case{"missing.job", 1}}) {
    SCOPED_TRACE(c.script);
    Outcome outcome = run_tresk({c.script});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_LT(outcome.wall, no_pause) << "no pause, neither at the end nor in the usage screen";
  }
}

// An absolute path that names a pipe or a device is a script, not a switch.
TEST_F(BinaryTest, ScriptsComeThroughAPipeOrFromADevice) {
  environment_ = {"TRESK_PAUSE=0"};
  Outcome piped = run_tresk({"/dev/stdin"}, ":Create piped.bin :Fill 41\n:Bogus\n");
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output,
            "Tresk: reading '/dev/stdin'\nFill '41' => 'piped.bin'\n"
            "Tresk => Error unknown command 'Bogus'\n\n<OK>\n");
  EXPECT_TRUE(std::filesystem::exists(path("piped.bin")));

  Outcome empty = run_tresk({"/dev/null"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_EQ(empty.output, "Tresk: reading '/dev/null'\n\n<OK>\n");
}

TEST_F(BinaryTest, ACommandsOutputComesAfterEverythingPrintedBeforeIt) {
  // Standard output is a pipe, where the program's own lines wait in its
  // buffer: they must be through before the command writes to the same pipe.
  put_file("shell.job", ":Bogus\n:System echo from the command\n:Bogus\n");
  Outcome outcome = run_tresk({"shell.job"});
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output,
            "Tresk: reading 'shell.job'\n"
            "Tresk => Error unknown command 'Bogus'\n"
            "from the command\n"
            "Tresk => Error unknown command 'Bogus'\n"
            "\n<OK>\n");
}

}  // namespace
}  // namespace tresk
