// The real program, run as a child process from a temporary folder with its
// standard input and output on pipes. Each run pauses at its end (three
// seconds, five for a screen), so there are only a few of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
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
  double last_output = 0;      // seconds from start until its last output came through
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
      if (before_exec_) before_exec_();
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
      outcome.last_output = now_seconds() - start;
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
  // Runs in the child just before the program starts.
  std::function<void()> before_exec_;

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

TEST_F(BinaryTest, HelpAndVersionAnswerWithoutAPause) {
  const Outcome version = run_tresk({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, "tresk " TRESK_VERSION "\n");
  const Outcome help = run_tresk({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.substr(0, 25), "\nTresk 2.1   03.Mai.2005\n");
  EXPECT_EQ(help.output.find("not found"), std::string::npos);
  EXPECT_LT(version.wall, 2.5) << "far shorter than a pause of five seconds";
  EXPECT_LT(help.wall, 2.5);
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
  // three clock seconds at the end, lasts nearly three seconds after the
  // last output. Without one the program exits right behind its output,
  // however long a busy machine took to start it and do the work.
  const double no_pause = 1.5;
  put_file("clean.job", ":Create out.bin :Fill 41\n");
  put_file("bogus.job", ":Bogus\n:Create out.bin :Fill 41\n");
  environment_ = {"TRESK_PAUSE=0"};
  Outcome quick = run_tresk({"bogus.job"});
  EXPECT_EQ(quick.status, 0) << "the status is strict only when asked";
  EXPECT_EQ(quick.output,
            "Tresk: reading 'bogus.job'\nTresk => Error unknown command 'Bogus'\n"
            "Fill '41' => 'out.bin'\n\n<OK>\n");
  EXPECT_LT(quick.wall - quick.last_output, no_pause) << "no pause at the end";

  environment_ = {"TRESK_PAUSE=0", "TRESK_STATUS=strict"};
  struct Case {
    const char* script;
    int status;
  };
  for (const Case& c : {Case{"bogus.job", 2}, Case{"clean.job", 0}, Case{"missing.job", 1}}) {
    SCOPED_TRACE(c.script);
    Outcome outcome = run_tresk({c.script});
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_LT(outcome.wall - outcome.last_output, no_pause)
        << "no pause, neither at the end nor in the usage screen";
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

// A mistyped absolute script path fails as a missing script does, so that
// `tresk "$PWD/x.job" || echo failed` sees it, also with the strict status.
TEST_F(BinaryTest, AnAbsolutePathThatNamesNoScriptIsAFailureNotASwitch) {
  const std::string folder = path("");
  for (const char* status : {"TRESK_STATUS=normal", "TRESK_STATUS=strict"}) {
    environment_ = {"TRESK_PAUSE=0", status};
    for (const std::string& argument : {path("missing.job"), folder}) {
      SCOPED_TRACE(std::string(status) + " " + argument);
      Outcome outcome = run_tresk({argument});
      EXPECT_EQ(outcome.status, 1);
      const std::string head = "Tresk => '" + argument + "' not found\n\nTresk 2.1";
      EXPECT_EQ(outcome.output.substr(0, head.size()), head);
    }
  }
}

// A stream or a device ends where a read finds nothing: a cycle over one
// stops after its last bytes, with no empty piece, and a device with no end
// feeds every pass. A file whose size reads 0 (procfs) or more than it holds
// (sysfs) ends where its bytes end.
TEST_F(BinaryTest, StreamsAndDevicesEndWhereAReadFindsNothing) {
  environment_ = {"TRESK_PAUSE=0"};
  std::string data48;
  for (int i = 0; i < 48; ++i) data48 += static_cast<char>('a' + i % 26);
  struct Case {
    const char* needs;  // a file the case reads, or nullptr
    std::string script;
    std::string input;                                        // what standard input brings
    std::vector<std::pair<const char*, std::string>> pieces;  // name, bytes ("?16": any 16)
    bool many_descriptors;  // /dev/stdin opens past descriptor 1024
  };
  const Case cases[] = {
      {"/dev/urandom",
       ":Read /dev/urandom\n:Repeat 3 :Create p0.bin :Copy 16\n",
       "",
       {{"p0.bin", "?16"}, {"p1.bin", "?16"}, {"p2.bin", "?16"}},
       false},
      {nullptr,
       ":Read /dev/stdin\n:Repeat :Create p0.bin :Copy 16\n",
       data48,
       {{"p0.bin", data48.substr(0, 16)},
        {"p1.bin", data48.substr(16, 16)},
        {"p2.bin", data48.substr(32)}},
       false},
      {nullptr,
       ":Read /dev/stdin\n:Repeat :Create p0.bin :Copy 16\n",
       data48.substr(0, 20),
       {{"p0.bin", data48.substr(0, 16)}, {"p1.bin", data48.substr(16, 4)}},
       true},
      {"/proc/version",
       ":Read /proc/version :From 20 :Create p0.bin :Copy 8\n",
       "",
       {{"p0.bin", " version"}},
       false},
      {"/sys/class/net/lo/address",
       ":Read /sys/class/net/lo/address\n:Repeat :Create p0.bin :Copy 16\n",
       "",
       {{"p0.bin", "?16"}, {"p1.bin", "?2"}},
       false},
  };
  const char* const pieces[] = {"p0.bin", "p1.bin", "p2.bin", "p3.bin", "p4.bin",
                                "p5.bin", "p6.bin", "p7.bin", "p8.bin", "p9.bin"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    if (c.needs != nullptr && access(c.needs, R_OK) != 0) {
      std::cout << "left out, " << c.needs << " is missing\n";
      continue;
    }
    for (const char* piece : pieces) std::filesystem::remove(path(piece));
    before_exec_ = nullptr;
    if (c.many_descriptors) {
      before_exec_ = [] {
        struct rlimit limit;
        if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 1200) _exit(122);
        limit.rlim_cur = limit.rlim_max < 4096 ? limit.rlim_max : 4096;
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(122);
        for (int fd = 3; fd < 1100; ++fd) (void)dup2(2, fd);
      };
    }
    put_file("stream.job", c.script);
    Outcome outcome = run_tresk({"stream.job"}, c.input);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    for (const auto& [name, bytes] : c.pieces) {
      SCOPED_TRACE(name);
      std::ifstream in(path(name), std::ios::binary);
      const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      if (bytes[0] == '?') {
        EXPECT_EQ(got.size(), std::stoul(bytes.substr(1)));
      } else {
        EXPECT_EQ(got, bytes);
      }
    }
    EXPECT_FALSE(std::filesystem::exists(path(pieces[c.pieces.size()])))
        << "no piece after the last bytes";
  }
}

// From, UpTo and SkipDup on a pipe and a device find what they find in a
// file: the bytes they read past where they leave the input are read again
// by the next statement.
TEST_F(BinaryTest, SearchesOnAPipeOrADeviceLeaveTheBytesTheyReadPast) {
  environment_ = {"TRESK_PAUSE=0"};
  const std::string marked =
      "xxxx\xca\xfe\xba\xbe"
      "AAAA\xca\xfe\xba\xbe"
      "BBBB";
  struct Case {
    std::string script;
    std::string input;                                       // what standard input brings
    std::vector<std::pair<const char*, std::string>> files;  // name, bytes (or their start)
    bool start_only;
  };
  const Case cases[] = {
      {":Read /dev/stdin\n:Repeat :Create p0.bin :UpTo ca.fe.ba.be\n",
       marked,
       {{"p0.bin", "xxxx"}, {"p1.bin", marked.substr(4, 8)}, {"p2.bin", marked.substr(12)}},
       false},
      {":Read /dev/stdin :From ca.fe.ba.be :Create p0.bin :Copy\n",
       marked,
       {{"p0.bin", marked.substr(4)}},
       false},
      {":Read /dev/stdin :Create p0.bin :Copy 4 :SkipDup :Copy\n",
       "ABCDxxABCDyy",
       {{"p0.bin", "ABCDyy"}},
       false},
      {":Read /dev/urandom :From ca :Create p0.bin :Copy 4\n", "", {{"p0.bin", "\xca"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    for (const char* name : {"p0.bin", "p1.bin", "p2.bin"}) std::filesystem::remove(path(name));
    put_file("search.job", c.script);
    Outcome outcome = run_tresk({"search.job"}, c.input);
    EXPECT_EQ(outcome.status, 0) << outcome.output;
    EXPECT_EQ(outcome.output.find("Error"), std::string::npos) << outcome.output;
    for (const auto& [name, bytes] : c.files) {
      std::ifstream in(path(name), std::ios::binary);
      const std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(c.start_only ? got.substr(0, bytes.size()) : got, bytes) << name;
    }
  }
}

// A sparse file as long as a file can be, on tmpfs (ext4 refuses one):
// reads and writes near the largest offset ask only for what lies below it.
TEST_F(BinaryTest, ReadsNearTheLargestOffsetEndCleanly) {
  constexpr long tmpfs_magic = 0x01021994;
  struct statfs info;
  if (statfs("/dev/shm", &info) != 0 || info.f_type != tmpfs_magic)
    GTEST_SKIP() << "/dev/shm is no tmpfs, and other file systems hold no file of 2^63 - 1 bytes";
  char pattern[] = "/dev/shm/tresk-largest-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string folder = pattern;
  const std::string huge = folder + "/h.bin";
  const std::string out = folder + "/o.bin";
  const int fd = open(huge.c_str(), O_WRONLY | O_CREAT, 0644);
  const bool made = fd >= 0 && ftruncate(fd, 0x7fffffffffffffffLL) == 0;
  if (fd >= 0) close(fd);
  if (made) {
    environment_ = {"TRESK_PAUSE=0"};
    struct Case {
      std::string script;
      std::string body;  // the lines between the reading line and <OK>
      off_t written;
    };
    const std::string head = ":Read " + huge + " :Create " + out + " ";
    const std::string copy = "Copy 'h.bin' => 'o.bin' ";
    const Case cases[] = {
        {head + ":RPos END :Copy", copy + "0\n", 0},
        {head + ":RPos END :Copy 10", copy + "0\n", 0},
        {head + ":RPos END-10 :Copy 20", copy + "10\n", 10},
        {head + ":RPos END-40000 :Copy 80000", copy + "40000\n", 40000},
        {head + ":RPos END-100000 :UpTo ca.fe", "UpTo 'h.bin' => 'o.bin' 100000\n", 100000},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.script);
      put_file("big.job", c.script + "\n");
      Outcome outcome = run_tresk({"big.job"});
      EXPECT_EQ(outcome.status, 0);
      const std::string reading = "Tresk: reading 'big.job'\n";
      std::string expected = reading + c.body + "\n<OK>\n";
      // The trace names the files as the script gives them.
      for (const char* name : {"'h.bin'", "'o.bin'"}) {
        const size_t at = expected.find(name);
        expected.replace(at, std::strlen(name), "'" + folder + "/" + std::string(name + 1));
      }
      EXPECT_EQ(outcome.output, expected);
      struct stat written;
      EXPECT_EQ(stat(out.c_str(), &written), 0);
      EXPECT_EQ(written.st_size, c.written);
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  if (!made) GTEST_SKIP() << "tmpfs made no file of 2^63 - 1 bytes here";
}

// A disk image of three extents in 8 MiB of holes: the copy holds the
// image's bytes, and about as few blocks as the image; one written over a
// file of 0xff bytes reads as zeros where the image has its holes.
TEST_F(BinaryTest, ACopyOfASparseImageKeepsItsHoles) {
  const std::string image = path("img.bin");
  const int fd = open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const std::string extent(64 * 1024, 'x');
  bool written = ftruncate(fd, 8 << 20) == 0;
  for (off_t at : {off_t(1) << 20, off_t(4) << 20, (off_t(8) << 20) - 64 * 1024 - 3})
    written = written && pwrite(fd, extent.data(), extent.size(), at) == 64 * 1024;
  close(fd);
  ASSERT_TRUE(written);
  struct stat made;
  ASSERT_EQ(stat(image.c_str(), &made), 0);
  if (made.st_blocks * 512 >= made.st_size)
    GTEST_SKIP() << "the scratch folder's file system makes no holes";
  std::string bytes(8 << 20, '\0');
  for (size_t at : {size_t(1) << 20, size_t(4) << 20, (size_t(8) << 20) - 64 * 1024 - 3})
    bytes.replace(at, extent.size(), extent);
  put_file("over.bin", std::string(3 << 20, '\xff'));
  environment_ = {"TRESK_PAUSE=0"};
  put_file("copy.job", ":Read img.bin :Create new.bin :Copy :Write over.bin :RPos 0 :Copy\n");
  EXPECT_EQ(run_tresk({"copy.job"}).status, 0);
  for (const char* name : {"new.bin", "over.bin"}) {
    SCOPED_TRACE(name);
    std::ifstream file(path(name), std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    EXPECT_TRUE(copied == bytes) << "the bytes differ";
  }
  struct stat copy;
  ASSERT_EQ(stat(path("new.bin").c_str(), &copy), 0);
  EXPECT_LE(copy.st_blocks, made.st_blocks + 16) << "the holes were filled";
}

}  // namespace
}  // namespace tresk
