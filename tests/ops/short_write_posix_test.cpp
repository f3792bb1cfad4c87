// A write that the system cuts short part way, as the file-size limit does:
// the POSIX host reports the bytes that reached the file, so the Copy counts
// them in last_transfer_size and a SkipDup behind it searches for them.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class ShortWriteTest : public RunFixture {
 protected:
  // Runs the script with files limited to `limit` bytes and ends the process:
  // status 0 when the console and o.bin are as expected. The limit would
  // hold for the rest of the tests too, so this runs in a child process.
  [[noreturn]] void run_limited(const std::string& script, rlim_t limit,
                                const std::string& expected_body, const std::string& expected_o) {
    signal(SIGXFSZ, SIG_IGN);  // as the program's own start sets it
    const struct rlimit limits = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &limits) != 0) _exit(2);
    run(script);
    std::fprintf(stderr, "console: %s", body().c_str());
    _exit(body() == expected_body && file_bytes("o.bin") == expected_o ? 0 : 1);
  }
};

TEST_F(ShortWriteTest, AWriteCutShortByTheFileSizeLimitCountsTheBytesThatReachedTheFile) {
  const std::string block = sample_bytes(1024, 3);
  // The first 1024 bytes stand again right behind the 2000 that the Copy reads.
  put_file("a.bin", block + sample_bytes(976, 4) + block + sample_bytes(500, 5));
  EXPECT_EXIT(run_limited(":Read a.bin :Create o.bin :Copy 2000 :SkipDup\n", 1024,
                          "Tresk => Error writing 'o.bin'\nskipping 1024\n", block),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace tresk::testing
