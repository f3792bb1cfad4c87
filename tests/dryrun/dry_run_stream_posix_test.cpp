// The dry run of a job that reads a stream (a FIFO in the scratch folder,
// fed by a thread) against the real run fed the same bytes: the same
// console, the same files; and what happens past the bytes the dry run
// keeps.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dryrun/dry_run.h"
#include "dryrun/preview_host.h"
#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::check {
namespace {

class DryRunStreamTest : public testing::RunFixture {
 protected:
  // Feeds `bytes` into the FIFO "in.fifo" once a reader opens it.
  static std::thread feed(const std::string& bytes) {
    return std::thread([bytes] {
      // A run that stops reading early closes the FIFO: the write then
      // fails with EPIPE, and the signal stays with this thread.
      sigset_t pipe_signal;
      sigemptyset(&pipe_signal);
      sigaddset(&pipe_signal, SIGPIPE);
      pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
      const int fd = ::open("in.fifo", O_WRONLY);
      if (fd < 0) return;
      size_t done = 0;
      while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      ::close(fd);
    });
  }

  // The run of the script over the FIFO fed `bytes`, through a previewing
  // host when `preview` is given; returns the console.
  std::string run_fed(const std::string& script, const std::string& bytes, PreviewHost* preview,
                      testing::TestHost& host) {
    put_file("test.job", script);
    host.keep_log = false;
    std::thread feeder = feed(bytes);
    static tresk::Run records;
    reset_run(records, preview != nullptr ? static_cast<Host&>(*preview) : host);
    const char* argv[] = {"tresk", "test.job"};
    (void)run_script(records, 2, argv);
    feeder.join();
    return host.console;
  }
};

TEST_F(DryRunStreamTest, PredictsWhatTheRunMakesOfTheSameBytes) {
  const std::string bytes = testing::sample_bytes(70000, 5);
  const struct {
    const char* why;
    const char* script;
    std::vector<const char*> made;
  } rows[] = {
      {"a split into pieces",
       ":Read in.fifo\n:Repeat :Create p0.bin :Copy 16K\n",
       {"p0.bin", "p1.bin", "p2.bin", "p3.bin", "p4.bin"}},
      {"the pieces read back",
       ":Read in.fifo :Create a.bin :Copy 40000 :Create b.bin :Copy\n"
       ":Read b.bin :RPos 100 :Create c.bin :Copy 50\n:Write a.bin :WPos 3 :Fill 41\n",
       {"a.bin", "b.bin", "c.bin"}},
      {"a position on a stream", ":Read in.fifo :RPos 10 :Create a.bin :Copy 5\n", {"a.bin"}},
      {"skipping a repeated block",
       ":Read in.fifo :Create a.bin :Copy 4 :SkipDup 100 :Copy 8\n",
       {"a.bin"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
    ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
    testing::TestHost dry_host;
    PreviewHost preview(dry_host);
    const std::string dry = run_fed(row.script, bytes, &preview, dry_host);
    std::vector<std::string> previewed;
    for (const char* name : row.made) {
      EXPECT_FALSE(file_exists(name)) << name;
      std::string made;
      EXPECT_TRUE(preview.final_bytes(name, made)) << name;
      previewed.push_back(made);
    }
    testing::TestHost real_host;
    EXPECT_EQ(dry, run_fed(row.script, bytes, nullptr, real_host));
    for (size_t i = 0; i < row.made.size(); ++i)
      EXPECT_TRUE(file_bytes(row.made[i]) == previewed[i]) << row.made[i];
  }
}

// Past the bytes the dry run keeps, the file's line says so and names the
// statement, and the status is 3; an error line's 2 goes before it.
TEST_F(DryRunStreamTest, AFileBeyondTheBytesKeptIsNotPreviewed) {
  const struct {
    const char* script;
    int status;
    const char* last;
  } rows[] = {
      {":Read in.fifo :Create a.bin :Copy 100 :Create b.bin :Copy 5000\n", 3,
       "tresk-check: 1 file not previewed"},
      {":Read in.fifo :Create a.bin :Copy 100 :Create b.bin :Copy 5000\n"
       ":Read b.bin :Create c.bin :Copy\n",
       3, "  new      'c.bin' 5000 bytes, not previewed: from ':Copy' on"},
      {":Read in.fifo :Create a.bin :Copy 100 :Create b.bin :Copy 5000\n:Read missing.bin\n", 2,
       "tresk-check: 1 file not previewed"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.script);
    for (const auto& entry : std::filesystem::directory_iterator("."))
      std::filesystem::remove_all(entry.path());
    ASSERT_EQ(::mkfifo("in.fifo", 0600), 0);
    put_file("test.job", row.script);
    testing::TestHost host;
    host.keep_log = false;
    std::thread feeder = feed(testing::sample_bytes(10000, 3));
    EXPECT_EQ(dry_run(host, "test.job", 1000), row.status);
    feeder.join();
    const std::string& text = host.console;
    EXPECT_NE(text.find("  new      'a.bin' 100 bytes\n"
                        "  new      'b.bin' 5000 bytes, not previewed: from ':Copy 5000' on"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(row.last), std::string::npos) << text;
  }
}

// A device read is read as the run reads it; a device written is not
// previewed: its line names the statement that opened it, and the status
// is 3.
TEST_F(DryRunStreamTest, DevicesAreReadAsTheRunReadsThemAndNotPreviewedAsOutput) {
  put_file("in.bin", "abcde");
  put_file("test.job", ":Read /dev/zero :Create z.bin :Copy 100\n");
  testing::TestHost dry_host;
  dry_host.keep_log = false;
  PreviewHost preview(dry_host);
  static tresk::Run records;
  reset_run(records, preview);
  const char* argv[] = {"tresk", "test.job"};
  (void)run_script(records, 2, argv);
  std::string zeros;
  EXPECT_TRUE(preview.final_bytes("z.bin", zeros));
  EXPECT_EQ(zeros, std::string(100, '\0'));
  EXPECT_EQ(dry_host.console, console_of("Copy '/dev/zero' => 'z.bin' 100\n"));
  put_file("test.job", ":Read in.bin :Create /dev/null :Copy\n");
  testing::TestHost host;
  host.keep_log = false;
  EXPECT_EQ(dry_run(host, "test.job"), 3);
  EXPECT_NE(host.console.find("the run would leave:\n"
                              "  device   '/dev/null' 5 bytes would go to it, not previewed "
                              "(opened by ':Create /dev/null')\n"),
            std::string::npos)
      << host.console;
}

}  // namespace
}  // namespace tresk::check
