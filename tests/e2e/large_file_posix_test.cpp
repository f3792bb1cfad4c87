// Files beyond 4 GiB: positions and counts are not cut to 32 bits. The file
// is sparse, so it takes no disk space; reading it through takes seconds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class LargeFileTest : public RunFixture {
 protected:
  static constexpr uint64_t size = 5368709120;  // 5 GiB

  void SetUp() override {
    int fd = open("big.bin", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    ASSERT_EQ(pwrite(fd, "WXYZ", 4, static_cast<off_t>(size - 4)), 4);
    ASSERT_EQ(close(fd), 0);
  }

  // These runs write 5 GiB, far beyond where the host ends a runaway run.
  int run(const std::string& script) {
    recording_run().write_limit = ~file_size(0);
    return run_here(script);
  }
};

TEST_F(LargeFileTest, CopyWithoutSizeCopiesAllAndCountsEveryByte) {
  run(":Read big.bin\n:Create /dev/null\n:Copy\n");
  EXPECT_EQ(console(),
            "Tresk: reading 'test.job'\n"
            "Copy 'big.bin' => '/dev/null' 5368709120\n"
            "\n<OK>\n");
  EXPECT_EQ(run_->state.last_transfer_size, size);
}

TEST_F(LargeFileTest, PositionsFromTheEndReachTheLastBytes) {
  run(":Read big.bin\n:RPos END-4\n:Create last.bin\n:Copy\n"
      ":RPos END-100\n:From 5758595a\n:Create found.bin\n:Copy\n"
      ":RPos END-10\n:Create zeros.bin\n:UpTo 5758595a\n");
  EXPECT_EQ(file_bytes("last.bin"), "WXYZ");
  EXPECT_EQ(file_bytes("found.bin"), "WXYZ");
  EXPECT_EQ(file_bytes("zeros.bin"), std::string(6, '\0'));
  EXPECT_EQ(console(),
            "Tresk: reading 'test.job'\n"
            "Copy 'big.bin' => 'last.bin' 4\n"
            "Copy 'big.bin' => 'found.bin' 4\n"
            "UpTo 'big.bin' => 'zeros.bin' 6\n"
            "\n<OK>\n");
}

}  // namespace
}  // namespace tresk::testing
