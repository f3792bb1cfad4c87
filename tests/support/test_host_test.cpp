// The instruments of the test host, on its memory store: the faults stated
// by byte offset meet the bytes they name, a host copy never steps over
// them, faults by count hit the nth call, and the log holds every call.
#include "support/test_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk::testing {
namespace {

// Each byte is the digit of its own offset, so an expected string shows at a glance which offsets
// were moved.
std::string ten() {
  return "0123456789";
}

// Reads of 4 bytes to the end of in.bin; each result, -1 for a failed read.
std::vector<io_result> read_all(TestHost& host, std::string& got) {
  const native_int in = host.open_file("in.bin", OpenMode::read);
  std::vector<io_result> results;
  char buffer[4];
  // A lasting fault never gives the 0 that ends the loop, so the count bounds it; the lasting
  // cases below expect exactly these eight results.
  for (int i = 0; i < 8; ++i) {
    const io_result n = host.read_file(in, buffer, 4);
    results.push_back(n);
    if (n > 0) got.append(buffer, static_cast<size_t>(n));
    // Only the end of the file stops the loop. A failed read goes on, so that the next read shows
    // whether the fault was spent or lasts.
    if (n == 0) break;
  }
  host.close_file(in);
  return results;
}

TEST(TestHostTest, ReadsFailFromTheByteTheRuleNames) {
  struct Case {
    file_pos from;
    bool lasting;
    std::vector<io_result> results;
    std::string got;
    const char* why;
  };
  // With a single fault at 6, the read at 0 gets 4 bytes, the read at 4 is cut to 2, the read at 6
  // fails and leaves the position there, the next gets "6789", and the last finds the end.
  const Case cases[] = {
      {4,
       false,
       {4, -1, 4, 2, 0},
       "01234567"
       "89",
       "a read at the byte fails once"},
      {6,
       false,
       {4, 2, -1, 4, 0},
       "012345"
       "6789",
       "the read in front of it stops there"},
      {6, true, {4, 2, -1, -1, -1, -1, -1, -1}, "012345", "a lasting fault fails every read there"},
      {0, true, {-1, -1, -1, -1, -1, -1, -1, -1}, "", "from the first byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // A new host for each case, as a lasting rule would otherwise break the reads of the cases
    // after it.
    TestHost host(FileStore::memory);
    host.files["in.bin"] = ten();
    host.fail_reads_from("in.bin", c.from, c.lasting);
    std::string got;
    EXPECT_EQ(read_all(host, got), c.results);
    EXPECT_EQ(got, c.got);
  }
}

TEST(TestHostTest, WritesBehindTheByteFallShortOrFail) {
  for (Fault fault : {Fault::short_move, Fault::fail}) {
    SCOPED_TRACE(fault == Fault::fail ? "failing" : "short");
    TestHost host(FileStore::memory);
    host.limit_writes("out.bin", 6, fault, true);
    const native_int out = host.open_file("out.bin", OpenMode::create);
    EXPECT_EQ(host.write_file(out, "0123", 4), 4);
    // These bytes would lie at offsets 4 to 7, across the limit at 6: the short write keeps "45",
    // the failing one keeps nothing.
    EXPECT_EQ(host.write_file(out, "4567", 4), fault == Fault::fail ? -1 : 2);
    // The failed write left the position at 4, the short one at 6.
    EXPECT_EQ(host.write_file(out, "89", 2), fault == Fault::fail ? 2 : -1);
    // Both kinds of fault have reached position 6 by now, one through "45" and the other through
    // "89".
    EXPECT_EQ(host.write_file(out, "ab", 2), -1) << "behind the byte nothing fits";
    EXPECT_EQ(host.files["out.bin"], fault == Fault::fail ? "012389" : "012345");
  }
}

TEST(TestHostTest, HostCopyStopsShortOfAFaultAndLeavesItToTheBuffer) {
  TestHost host(FileStore::memory);
  host.files["in.bin"] = ten();
  host.fail_reads_from("in.bin", 6, false);
  const native_int in = host.open_file("in.bin", OpenMode::read);
  const native_int out = host.open_file("out.bin", OpenMode::create);
  // The refusal moves neither position and does not spend the single fault; the calls below rely
  // on both.
  EXPECT_EQ(host.copy_between(in, out, 10), -1) << "the copy would reach byte 6";
  // Bytes 0 to 5 end just in front of the fault, so this copy goes through whole.
  EXPECT_EQ(host.copy_between(in, out, 6), 6);
  char buffer[4];
  // This read spends the fault and leaves the input at 6, from where the next copy takes the last
  // four bytes.
  EXPECT_EQ(host.read_file(in, buffer, 4), -1) << "the fault is still there for the buffer";
  EXPECT_EQ(host.copy_between(in, out, 4), 4) << "once it has hit, the copy goes on";
  EXPECT_EQ(host.files["out.bin"], ten());
  host.host_copies = false;
  EXPECT_EQ(host.copy_between(in, out, 4), -1) << "refused with the knob off";
}

TEST(TestHostTest, FaultsByCountHitTheNthCallOnceOrFromThenOn) {
  for (bool lasting : {false, true}) {
    SCOPED_TRACE(lasting ? "lasting" : "once");
    TestHost host(FileStore::memory);
    host.files["in.bin"] = ten();
    // The count begins at 1, so the first read still succeeds and the second is broken.
    host.arm(HostCall::read, 2, Fault::fail, lasting);
    std::string got;
    const std::vector<io_result> results = read_all(host, got);
    ASSERT_GE(results.size(), 3u);
    EXPECT_EQ(results[0], 4);
    EXPECT_EQ(results[1], -1);
    EXPECT_EQ(results[2], lasting ? -1 : 4);
    ASSERT_NE(host.injected(HostCall::read), nullptr);
    // The position is the one before the broken call: 4, behind the first read. With a lasting
    // fault the first broken call is still this one.
    EXPECT_EQ(host.injected(HostCall::read)->position, 4);
  }
}

TEST(TestHostTest, TheLogHoldsEveryCallWithItsConsoleOffset) {
  TestHost host(FileStore::memory);
  host.console_write("ab", 2);
  host.console_flush();
  host.idle();
  host.run_command("echo");
  const native_int out = host.open_file("out.bin", OpenMode::create);
  host.write_file(out, "x", 1);
  host.close_file(out);
  std::vector<HostCall> calls;
  for (const HostEvent& event : host.events) {
    calls.push_back(event.call);
    EXPECT_EQ(event.console_offset, 2u);
  }
  // The console write has no entry of its own. The second flush comes from the host itself, as the
  // test asks for only one.
  EXPECT_EQ(calls, (std::vector<HostCall>{HostCall::flush, HostCall::idle, HostCall::command,
                                          HostCall::flush, HostCall::open, HostCall::write,
                                          HostCall::close}));
  EXPECT_EQ(host.closed_at(), (std::map<std::string, file_pos>{{"out.bin", 1}}));
  EXPECT_EQ(host.commands, std::vector<std::string>{"echo"});
}

}  // namespace
}  // namespace tresk::testing
