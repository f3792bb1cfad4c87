// The tresk-check program itself: its lines and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "support/run_fixture.h"

namespace tresk::check {
namespace {

// tresk-check is built beside tresk.
const std::string check_binary = std::string(TRESK_BINARY) + "-check";

class CheckBinaryTest : public testing::RunFixture {
 protected:
  // Runs tresk-check in the test's folder; returns its exit status.
  int check(const std::string& arguments, std::string& output) {
    // popen with "r" catches standard output alone, so 2>&1 joins standard error to the same pipe;
    // the expected texts match whichever stream a line is written to.
    return shell(check_binary + " " + arguments + " 2>&1", output);
  }

  // Runs a shell command line in the test's folder; returns its exit status.
  int shell(const std::string& command, std::string& output) {
    // The text is appended to output, which is not emptied first, so a test that compares a later
    // run clears the string in between. -1 means that no exit status was had; the tests expect 0,
    // 1 or 2, so it fails them.
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    char block[4096];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
    const int status = ::pclose(pipe);
    // The status word holds an exit code only after a normal exit. For a pipeline the shell gives
    // the status of its last command, which is why tresk-check stands last in the piped tests.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(CheckBinaryTest, PrintsEachFindingAndExitsWithTheWorstStatus) {
  put_file("clean.job", ":Read big.bin :Create out.bin :Copy 1M\n");
  put_file("big.bin", "");
  put_file("warned.job", ":Read big.bin :Create out.bin :Copy 1,5M\n");
  put_file("wrong.job", ":Cpoy\n");
  std::string output;
  EXPECT_EQ(check("clean.job", output), 0);
  EXPECT_EQ(output, "");
  EXPECT_EQ(check("clean.job warned.job", output), 1);
  // Column 38 is the comma: ":Read big.bin " takes 14 columns, ":Create out.bin " 16 and ":Copy "
  // 6, so '1' stands at 37.
  EXPECT_EQ(output, "warned.job:1:38: warning: '1,5M' is read as 1: the number ends at ','\n");
  output.clear();
  EXPECT_EQ(check("warned.job wrong.job missing.job", output), 2);
  EXPECT_EQ(output,
            "warned.job:1:38: warning: '1,5M' is read as 1: the number ends at ','\n"
            "wrong.job:1:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n"
            "missing.job:1:1: error: the script cannot be read\n");
  EXPECT_FALSE(file_exists("out.bin"));  // nothing is run
}

TEST_F(CheckBinaryTest, TheStatusIsTheWorstOfAllFilesWhicheverComesLast) {
  put_file("clean.job", ":Create out.bin :Fill 00\n");
  put_file("warned.job", ":Create out.bin :Fill 0x00\n");
  put_file("wrong.job", ":Cpoy\n:Create out.bin :Fill 0x00\n");  // an error, then a warning
  // Only the statuses are compared here, so the output of the five runs may pile up.
  std::string output;
  EXPECT_EQ(check("wrong.job", output), 2);
  EXPECT_EQ(check("wrong.job clean.job", output), 2);
  EXPECT_EQ(check("warned.job clean.job", output), 1);
  EXPECT_EQ(check("wrong.job warned.job", output), 2);
  EXPECT_EQ(check("clean.job wrong.job clean.job", output), 2);
}

TEST_F(CheckBinaryTest, DashReadsTheScriptFromStandardInput) {
  std::string output;
  EXPECT_EQ(check("- < /dev/null", output), 0);
  EXPECT_EQ(output, "");
  output.clear();
  EXPECT_EQ(shell("printf ':Create o.bin :Fill 00\\n:Cpoy\\n' | " + check_binary + " -", output),
            2);
  EXPECT_EQ(output, "<stdin>:2:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n");
}

TEST_F(CheckBinaryTest, HelpAndVersionAreSwitchesWhereNoFileHasTheirName) {
  std::string output;
  // The switch wins over the file behind it: missing.job is not reported and the status stays 0.
  EXPECT_EQ(check("--version missing.job", output), 0);
  EXPECT_EQ(output, "tresk " TRESK_VERSION "\n");
  output.clear();
  EXPECT_EQ(check("--help", output), 0);
  // The usage line with its line end is 27 characters long; help text behind it is not compared.
  EXPECT_EQ(output.substr(0, 27), "usage: tresk-check FILE...\n");
  put_file("--version", ":Cpoy\n");
  output.clear();
  EXPECT_EQ(check("--version", output), 2);
  EXPECT_EQ(output, "--version:1:2: error: unknown command 'Cpoy', did you mean 'Copy'?\n");
}

// Endless lines and long streams are read a piece at a time, in a process
// that may map no more than 64 MiB.
TEST_F(CheckBinaryTest, ScriptsAreReadInBoundedMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer maps terabytes of shadow memory, beyond any address limit";
#endif
  // ulimit -v counts in KiB, so 65536 is 64 MiB, and every process the shell starts inherits the
  // limit.
  const std::string bounded = "ulimit -v 65536; ";
  std::string output;
  EXPECT_EQ(
      shell(bounded + "head -c 1G /dev/urandom | " + check_binary + " - >/dev/null 2>&1", output),
      2)
      << "random bytes hold unknown commands";
  put_file("sparse.job", "");
  // truncate needs an existing file, hence the empty one made first. It lengthens the file to 10
  // GiB without writing data, and the added part reads as NUL bytes.
  ASSERT_EQ(::truncate("sparse.job", 10LL << 30), 0);
  EXPECT_EQ(shell(bounded + check_binary + " sparse.job 2>&1", output), 0);
  EXPECT_EQ(output, "") << "one line of 10 GiB of NUL bytes: no text, no finding";
}

TEST_F(CheckBinaryTest, NoFileIsAnError) {
  std::string output;
  EXPECT_EQ(check("", output), 2);
  EXPECT_EQ(output, "usage: tresk-check FILE...\n");
}

}  // namespace
}  // namespace tresk::check
