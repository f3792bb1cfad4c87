// tresk-check --run as a program: the folder is left as it was, down to the
// times of its files, and the report and the status say what the run would do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "support/run_fixture.h"

namespace tresk::check {
namespace {

const std::string check_binary = std::string(TRESK_BINARY) + "-check";

struct Seen {
  std::string bytes;
  struct timespec modified, changed;
};

class DryRunBinaryTest : public testing::RunFixture {
 protected:
  int dry_run(const std::string& job, std::string& output) {
    return shell(check_binary + " --run " + job, output);
  }

  // Runs the shell command, standard error with standard output.
  static int shell(const std::string& command, std::string& output) {
    output.clear();
    std::FILE* pipe = ::popen(("(" + command + ") 2>&1").c_str(), "r");
    if (pipe == nullptr) return -1;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    const int status = ::pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::map<std::string, Seen> folder_state() const {
    std::map<std::string, Seen> state;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      const std::string name = entry.path().filename().string();
      struct stat info;
      EXPECT_EQ(::stat(name.c_str(), &info), 0);
      state[name] = {file_bytes(name), info.st_mtim, info.st_ctim};
    }
    return state;
  }
};

bool operator==(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}
bool operator==(const Seen& a, const Seen& b) {
  return a.bytes == b.bytes && a.modified == b.modified && a.changed == b.changed;
}

TEST_F(DryRunBinaryTest, TellsWhatAPatchASplitAndACommandWouldDoAndWritesNothing) {
  put_file("disk.img", std::string(1000, '\0'));
  put_file("big.bin", testing::sample_bytes(2500));
  put_file("patch.job", ":Write disk.img :WPos 256 :Fill deadbeef\n");
  put_file("split.job",
           ":Read big.bin\n:Repeat :Create part00.bin :Copy 1K\n:System touch made.txt\n");
  put_file("wrong.job", ":Read missing.bin :Create out.bin :Copy\n");
  const auto before = folder_state();
  std::string output;
  EXPECT_EQ(dry_run("patch.job", output), 0);
  EXPECT_EQ(output,
            "Tresk: reading 'patch.job'\n"
            "Fill 'de.ad.be.ef' => 'disk.img'\n"
            "\n<OK>\n"
            "\ntresk-check: nothing was written; the run would leave:\n"
            "  changed  'disk.img' 1000 bytes (was 1000), 4 bytes differ, the first at 256 "
            "(0x100): 00 00 00 00 -> de ad be ef\n"
            "tresk-check: 0 files new, 1 file changed, 4 bytes written\n");
  EXPECT_EQ(dry_run("split.job", output), 0);
  EXPECT_NE(output.find("Copy 'big.bin' => 'part02.bin' 452\n"), std::string::npos) << output;
  EXPECT_NE(output.find("the run would leave:\n"
                        "  new      'part00.bin' 1024 bytes\n"
                        "  new      'part01.bin' 1024 bytes\n"
                        "  new      'part02.bin' 452 bytes\n"
                        "  not run  System 'touch made.txt': "),
            std::string::npos)
      << output;
  EXPECT_NE(output.find("tresk-check: 3 files new, 0 files changed, 2500 bytes written\n"),
            std::string::npos);
  EXPECT_EQ(dry_run("wrong.job", output), 2);
  EXPECT_NE(output.find("  new      'out.bin' 0 bytes\n"), std::string::npos) << output;
  EXPECT_EQ(dry_run("missing.job", output), 1);
  EXPECT_EQ(output.find("nothing was written"), std::string::npos);
  EXPECT_TRUE(folder_state() == before);
  EXPECT_EQ(dry_run("patch.job split.job", output), 0);  // only the first word counts
  EXPECT_EQ(output.rfind("Tresk: reading 'patch.job'\n", 0), 0u) << output;
  EXPECT_EQ(output.find("part00"), std::string::npos) << output;
  EXPECT_EQ(shell(check_binary + " split.job --run", output), 2);
  EXPECT_EQ(output, "tresk-check: put --run before the job\n");
}

// A pipe is read once, as the run reads it: the dry run predicts the
// pieces the run makes of the same bytes.
TEST_F(DryRunBinaryTest, PredictsWhatTheRunMakesOfAPipe) {
  put_file("f", testing::sample_bytes(100));
  put_file("s.job", ":Read /dev/stdin\n:Repeat :Create p0.bin :Copy 16\n");
  std::string dry, real;
  EXPECT_EQ(shell("head -c 48 f | " + check_binary + " --run s.job", dry), 0);
  EXPECT_FALSE(file_exists("p0.bin"));
  EXPECT_EQ(shell("head -c 48 f | TRESK_PAUSE=0 " + std::string(TRESK_BINARY) + " s.job", real), 0);
  EXPECT_EQ(dry.substr(0, real.size()), real);
  EXPECT_EQ(dry.substr(real.size()),
            "\ntresk-check: nothing was written; the run would leave:\n"
            "  new      'p0.bin' 16 bytes\n"
            "  new      'p1.bin' 16 bytes\n"
            "  new      'p2.bin' 16 bytes\n"
            "tresk-check: 3 files new, 0 files changed, 48 bytes written\n");
  EXPECT_EQ(file_bytes("p2.bin"), testing::sample_bytes(100).substr(32, 16));
}

}  // namespace
}  // namespace tresk::check
