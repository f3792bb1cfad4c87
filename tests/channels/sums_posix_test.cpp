// TRESK_SUMS on POSIX: pipes, links, names that need the escape, a sparse
// file larger than 4 GiB, a file gone before the sums, a folder without
// write permission.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

const std::string hello_sum = "2cf24dba5fb0a30e26e83b2ac5b9e29e1b161e5c1fa7425e73043362938b9824";
const std::string xy_sum = "769a4e6d0003189c7e96c5d9b7e810a0d11c3a12832527ec94b0f86d277f51ca";

class SumsPosixTest : public RunFixture {
 protected:
  void SetUp() override {
    if (!TestHost::digest_available())
      GTEST_SKIP() << "the system's SHA-256 library cannot be loaded";
  }
  TestHost& sums_host(const char* file = "SUMS") {
    TestHost& host = recording_run();
    host.environment["TRESK_SUMS"] = file;
    host.environment["TRESK_STATUS"] = "strict";
    return host;
  }
};

TEST_F(SumsPosixTest, APipeGetsANoteAndNoLine) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  ASSERT_EQ(write(ends[1], "hello", 5), 5);
  close(ends[1]);
  const std::string name = "/dev/fd/" + std::to_string(ends[0]);
  sums_host();
  EXPECT_EQ(run_here(":Read " + name + " :Create out.bin :Copy\n"), 0);  // no error
  close(ends[0]);
  EXPECT_EQ(body(),
            "Copy '" + name + "' => 'out.bin' 5\nTresk: no sum of '" + name + "', not a file\n");
  EXPECT_EQ(file_bytes("SUMS"), hello_sum + "  out.bin\n");
}

TEST_F(SumsPosixTest, LinksToOneFileGiveOneLineUnderTheFirstName) {
  put_file("a.bin", "xy");
  std::filesystem::create_symlink("a.bin", "soft.bin");
  std::filesystem::create_hard_link("a.bin", "hard.bin");
  sums_host();
  EXPECT_EQ(run_here(":Read soft.bin :ReadB a.bin :Read hard.bin :ReadB ../" +
                     std::filesystem::current_path().filename().string() + "/a.bin\n"),
            0);
  EXPECT_EQ(file_bytes("SUMS"), xy_sum + "  soft.bin\n");
}

// A script line ends at a carriage return or a line feed, so a backslash is
// the one byte to escape that a script can name.
TEST_F(SumsPosixTest, ANameWithABackslashIsEscaped) {
  put_file("in.bin", "xy");
  sums_host();
  EXPECT_EQ(run_here(":Read in.bin :Create back\\slash\\.bin :Copy\n"), 0);
  EXPECT_EQ(file_bytes("SUMS"), xy_sum + "  in.bin\n\\" + xy_sum + "  back\\\\slash\\\\.bin\n");
}

TEST_F(SumsPosixTest, ASparseFileLargerThan4GiBIsSummedHolesAndAll) {
  const int fd = open("big.bin", O_CREAT | O_WRONLY | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  const bool made = pwrite(fd, "END!", 4, off_t(1) << 32) == 4;
  close(fd);
  ASSERT_TRUE(made);
  sums_host();
  EXPECT_EQ(run_here(":Read big.bin :RPos END-4 :Create tail.bin :Copy\n"), 0);
  EXPECT_EQ(file_bytes("SUMS"),
            "b2993b156d935b472ff2894e4b6a87b85568bad08339f1d3aa41d0671b841140  big.bin\n"
            "21b0d0d55742c0af2836af97c9bf88aaed61c3f16635078c511f18172121effe  tail.bin\n");
}

TEST_F(SumsPosixTest, AFileGoneBeforeTheSumsIsAnErrorLine) {
  put_file("in.bin", "xy");
  sums_host();
  EXPECT_EQ(run_here(":Read in.bin :Create gone.bin :Copy\n:System rm gone.bin\n"), 2);
  EXPECT_EQ(body(), "Copy 'in.bin' => 'gone.bin' 2\nTresk => Error reading 'gone.bin'\n");
  EXPECT_EQ(file_bytes("SUMS"), xy_sum + "  in.bin\n");
}

TEST_F(SumsPosixTest, AFolderWithoutWritePermissionStopsTheRun) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes in any folder";
  put_file("in.bin", "xy");
  std::filesystem::create_directory("locked");
  chmod("locked", 0555);
  sums_host("locked/SUMS");
  EXPECT_EQ(run_here(":Read in.bin :Create out.bin :Copy\n"), 1);
  chmod("locked", 0755);
  EXPECT_EQ(console(), "Tresk: reading 'test.job'\nTresk => Error writing sums 'locked/SUMS'\n");
  EXPECT_FALSE(file_exists("out.bin"));
  EXPECT_TRUE(std::filesystem::is_empty("locked"));
}

}  // namespace
}  // namespace tresk::testing
