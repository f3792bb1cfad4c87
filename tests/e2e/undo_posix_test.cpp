// The real program under TRESK_UNDO: runs killed with SIGKILL at random
// moments are put back by tresk-check --undo, and what cannot be journaled
// or would lose the journal is refused before anything changes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <string>

#include "host/sha256_library.h"
#include "support/run_fixture.h"
#include "support/scratch_folder.h"

namespace tresk {
namespace {

class UndoBinaryTest : public ::testing::Test {
 protected:
  UndoBinaryTest() : scratch_("tresk-undo") {}

  // Starts tresk on the job in the scratch folder with the journal `undo`;
  // its output goes to log.txt, its errors to errors.txt.
  pid_t start(const std::string& job, const char* undo = "undo.journal") {
    scratch_.put_file("test.job", job);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(scratch_.folder().c_str()) != 0) _exit(120);
      const int out = open("log.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open("errors.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0) _exit(120);
      dup2(out, 1);
      dup2(err, 2);
      setenv("TRESK_PAUSE", "0", 1);
      setenv("TRESK_UNDO", undo, 1);
      execl(TRESK_BINARY, TRESK_BINARY, "test.job", static_cast<char*>(nullptr));
      _exit(121);
    }
    return pid;
  }
  static int wait_for(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
  int run(const std::string& job, const char* undo = "undo.journal") {
    const int status = wait_for(start(job, undo));
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // tresk-check with the arguments; its output in check.txt, its errors in
  // check-errors.txt.
  int check(const std::string& arguments, const std::string& environment = "") {
    const std::string command = "cd '" + scratch_.folder() + "' && " + environment +
                                " " TRESK_CHECK_BINARY " " + arguments +
                                " >check.txt 2>check-errors.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string digest_of(const std::string& name) {
    const std::string bytes = scratch_.file_bytes(name);
    const native_int digest = sha256_.begin();
    EXPECT_GT(digest, 0);
    uint8_t sum[sha256_size];
    sha256_.update(digest, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    sha256_.finish(digest, sum);
    return std::string(reinterpret_cast<char*>(sum), sha256_size);
  }

  testing::ScratchFolder scratch_;
  Sha256Library sha256_;
};

TEST_F(UndoBinaryTest, RunsKilledAtRandomMomentsAreTakenBack) {
  const std::string old = testing::sample_bytes(16 << 20, 1);
  scratch_.put_file("new.bin", testing::sample_bytes(16 << 20, 2));
  const std::string job = ":Read new.bin :Write img.bin :Copy\n";
  scratch_.put_file("img.bin", old);
  const std::string old_digest = digest_of("img.bin");
  const auto begun = std::chrono::steady_clock::now();
  ASSERT_EQ(run(job), 0);
  const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - begun);
  ASSERT_NE(digest_of("img.bin"), old_digest);
  std::mt19937 random(30);
  std::uniform_int_distribution<long> moment(0, whole.count());
  int changed = 0;  // runs killed once they had changed the file
  for (int i = 0; i < 20; ++i) {
    scratch_.put_file("img.bin", old);
    std::remove(scratch_.path("undo.journal").c_str());
    const pid_t pid = start(job);
    const long wait = moment(random);
    const struct timespec pause = {wait / 1000000, (wait % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    wait_for(pid);
    changed += digest_of("img.bin") != old_digest;
    // Killed before it made its journal, the run changed nothing.
    struct stat facts;
    if (stat(scratch_.path("undo.journal").c_str(), &facts) == 0) {
      EXPECT_EQ(check("--undo undo.journal"), 0) << scratch_.file_bytes("check-errors.txt");
    }
    EXPECT_EQ(digest_of("img.bin"), old_digest) << "killed after " << wait << " us";
  }
  EXPECT_GT(changed, 0) << "no run was killed in the middle";
}

TEST_F(UndoBinaryTest, ARestoreTellsEachFileAndLeavesAFileChangedSinceAlone) {
  scratch_.put_file("a.bin", "old bytes");
  scratch_.put_file("b.bin", "other old bytes");
  ASSERT_EQ(run(":Write a.bin :Fill 4e.45.57\n:Create made.bin :Fill 41\n:Create b.bin :Fill 42\n"),
            0);
  scratch_.put_file("b.bin", "changed by hand");
  EXPECT_EQ(check("--undo undo.journal"), 2);
  const std::string folder = scratch_.folder();
  EXPECT_EQ(scratch_.file_bytes("check.txt"),
            "restored '" + folder + "/a.bin'\nremoved '" + folder + "/made.bin'\n");
  EXPECT_EQ(scratch_.file_bytes("check-errors.txt"),
            "tresk-check: '" + folder + "/b.bin' changed since the run; left alone\n");
  EXPECT_EQ(scratch_.file_bytes("a.bin"), "old bytes");
  EXPECT_EQ(scratch_.file_bytes("b.bin"), "changed by hand");
  struct stat facts;
  EXPECT_NE(stat(scratch_.path("made.bin").c_str(), &facts), 0);
  // A second restore finds the files as the first left them.
  EXPECT_EQ(check("--undo undo.journal"), 2);
  EXPECT_EQ(scratch_.file_bytes("a.bin"), "old bytes");
}

TEST_F(UndoBinaryTest, AFileOfSumsPutOverAnOldOneIsTakenBack) {
  scratch_.put_file("a.bin", "old bytes");
  scratch_.put_file("SUMS", "yesterday's sums\n");
  setenv("TRESK_SUMS", "SUMS", 1);  // for the run's process, which takes this environment
  const int status = run(":Write a.bin :Fill 4e.45.57\n");
  unsetenv("TRESK_SUMS");
  ASSERT_EQ(status, 0) << scratch_.file_bytes("log.txt");
  ASSERT_NE(scratch_.file_bytes("SUMS"), "yesterday's sums\n");
  EXPECT_EQ(check("--undo undo.journal"), 0) << scratch_.file_bytes("check-errors.txt");
  EXPECT_EQ(scratch_.file_bytes("SUMS"), "yesterday's sums\n");
  EXPECT_EQ(scratch_.file_bytes("a.bin"), "old bytes");
  struct stat facts;
  EXPECT_NE(stat(scratch_.path("SUMS.tresk-tmp").c_str(), &facts), 0);
}

TEST_F(UndoBinaryTest, WhatCannotBeJournaledIsRefusedBeforeAnythingChanges) {
  scratch_.put_file("a.bin", "old bytes");
  const std::string patch = ":Write a.bin :Fill 4e.45.57\n";
  // A journal that exists already, or cannot be made: one line, status 1.
  scratch_.put_file("undo.journal", "yesterday's");
  EXPECT_EQ(run(patch), 1);
  EXPECT_EQ(scratch_.file_bytes("errors.txt"),
            "tresk: TRESK_UNDO: 'undo.journal' exists already; take it back or remove it "
            "first\n");
  EXPECT_EQ(scratch_.file_bytes("undo.journal"), "yesterday's");
  EXPECT_EQ(run(patch, "no-folder/undo.journal"), 1);
  EXPECT_EQ(scratch_.file_bytes("errors.txt"),
            "tresk: TRESK_UNDO: 'no-folder/undo.journal' cannot be made: No such file or "
            "directory\n");
  EXPECT_EQ(scratch_.file_bytes("a.bin"), "old bytes");
  EXPECT_EQ(scratch_.file_bytes("log.txt"), "");
  // A pipe as output is not opened.
  ASSERT_EQ(mkfifo(scratch_.path("pipe").c_str(), 0600), 0);
  std::remove(scratch_.path("undo.journal").c_str());
  EXPECT_EQ(run(":Write pipe :Fill 41\n"), 0);
  EXPECT_EQ(scratch_.file_bytes("errors.txt"),
            "tresk: TRESK_UNDO: 'pipe' is a pipe or character device, which cannot be journaled; "
            "not opened\n");
  EXPECT_NE(scratch_.file_bytes("log.txt").find("Error opening 'pipe'"), std::string::npos);
  // The journal is no file of the run.
  std::remove(scratch_.path("undo.journal").c_str());
  EXPECT_EQ(run(":Create undo.journal :Fill 41\n"), 0);
  EXPECT_NE(scratch_.file_bytes("log.txt").find("Error opening 'undo.journal'"), std::string::npos);
  EXPECT_EQ(check("--undo undo.journal"), 0);
  // The restore is a mode of its own.
  EXPECT_EQ(check("--undo undo.journal test.job"), 2);
  EXPECT_EQ(check("test.job --undo undo.journal"), 2);
  EXPECT_EQ(check("--run --undo undo.journal"), 2);
  EXPECT_EQ(scratch_.file_bytes("check-errors.txt"),
            "tresk-check: --undo takes one journal and nothing else\n");
}

TEST_F(UndoBinaryTest, TheDryRunMakesNoJournalAndSaysOneWouldBeMade) {
  scratch_.put_file("a.bin", "old bytes");
  scratch_.put_file("test.job", ":Write a.bin :Fill 4e.45.57\n");
  EXPECT_EQ(check("--run test.job", "TRESK_UNDO=undo.journal"), 0);
  const std::string report = scratch_.file_bytes("check.txt");
  EXPECT_NE(report.find("\ntresk-check: the run would keep the undo journal 'undo.journal'; none "
                        "was made\n"),
            std::string::npos)
      << report;
  struct stat facts;
  EXPECT_NE(stat(scratch_.path("undo.journal").c_str(), &facts), 0);
  EXPECT_EQ(scratch_.file_bytes("a.bin"), "old bytes");
}

}  // namespace
}  // namespace tresk
