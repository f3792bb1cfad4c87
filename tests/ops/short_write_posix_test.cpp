// A write that the system cuts short part way, as the file-size limit does:
// the POSIX host reports the bytes that reached the file, so the Copy counts
// them in last_transfer_size and a SkipDup behind it searches for them; and
// an UpTo whose blocks the host writes many in one call stops where the
// writes of the blocks one by one stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <map>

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

// What a run leaves that a later statement or a user can see.
struct Left {
  std::string console;
  std::string output;
  std::map<std::string, file_pos> closed_at;
  file_size last_transfer_size;
  std::string buffer;
  size_t writes;
  bool operator==(const Left& other) const {
    return console == other.console && output == other.output && closed_at == other.closed_at &&
           last_transfer_size == other.last_transfer_size && buffer == other.buffer;
  }
};

class BlockWriteTest : public RunFixture {
 protected:
  // By the read loop's blocks, or by spans whose blocks the native host writes.
  Left run_writing(const std::string& script, bool spans) {
    TestHost& host = recording_run();
    host.host_spans = spans;
    host.native_block_writes = spans;
    host.host_copies = false;  // the blocks go by the writing search
    run_here(script);
    Left left{
        console(),
        file_bytes("o.bin"),
        host.closed_at(),
        run_->state.last_transfer_size,
        std::string(reinterpret_cast<const char*>(run_->transfer.bytes), transfer_buffer_size),
        host.events_of(HostCall::write).size()};
    return left;
  }

  // Runs the script reading and writing block by block and then by spans
  // written many blocks a call, under a file-size limit of `limit` bytes (in a child, as above):
  // status 0 when both runs leave the same, and the second made fewer writes
  // where the limit lies behind the first block.
  [[noreturn]] void compare_limited(const std::string& script, rlim_t limit) {
    signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limits = {limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &limits) != 0) _exit(2);
    const Left by_block = run_writing(script, false);
    const Left at_once = run_writing(script, true);
    std::fprintf(stderr, "console: %s, %zu bytes, %zu and %zu writes", body().c_str(),
                 at_once.output.size(), by_block.writes, at_once.writes);
    const bool fewer = limit < transfer_buffer_size ? at_once.writes == by_block.writes
                                                    : at_once.writes < by_block.writes;
    _exit(at_once == by_block && fewer ? 0 : 1);
  }
};

TEST_F(BlockWriteTest, AnUpToCutShortByTheFileSizeLimitStopsWhereTheBlockWritesStop) {
  std::string data = sample_bytes(3 << 20, 7);
  data += "\x01\x02\x03\x04\x05\x06\x07\x08";
  put_file("a.bin", data);
  const std::string script = ":Read a.bin :Create o.bin :UpTo 0102030405060708\n";
  // Limits within a block, on the end of the first and within a later span.
  for (rlim_t limit : {rlim_t(1000), rlim_t(32760), rlim_t(1000000), rlim_t(2600000)}) {
    SCOPED_TRACE(limit);
    EXPECT_EXIT(compare_limited(script, limit), ::testing::ExitedWithCode(0), "");
  }
}

}  // namespace
}  // namespace tresk::testing
