// The read back of the block that a host copy leaves waiting: the statements
// that must find it in the buffer, a read back that fails or comes out
// short, and a host copy that is refused midway with the next read failing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class ReadBackTest : public RunFixture {
 protected:
  // The console of the script on a fresh host, with or without its copy.
  std::string console_with(const std::string& script, bool host_copies) {
    recording_run().host_copies = host_copies;
    run_here(script);
    return console();
  }

  // The buffer's first `count` bytes.
  std::string front(size_t count) const {
    return std::string(reinterpret_cast<const char*>(run_->transfer.bytes), count);
  }

  // The calls on `file` that the host logged after the first read a rule broke.
  static std::vector<HostCall> calls_after_failed_read(const TestHost& host,
                                                       const std::string& file) {
    std::vector<HostCall> after;
    const HostEvent* failed = host.injected(HostCall::read);
    if (failed == nullptr) return after;
    for (auto event = host.events.begin() + (failed - host.events.data()) + 1;
         event != host.events.end(); ++event)
      if (event->file == file) after.push_back(event->call);
    return after;
  }
};

// Each statement here sees the buffer or changes the block's file, so the
// block that waits must stand in the buffer first: the console is the one
// of the run in which every block passed through the buffer.
TEST_F(ReadBackTest, StatementsThatNeedTheBlockFindItInTheBuffer) {
  const std::string pattern = sample_bytes(100, 7);
  const std::string searched =
      sample_bytes(40000, 5) + pattern + "\xCA\xFE" + "zz" + pattern + "end";
  const std::string small = sample_bytes(5000, 6);
  const struct {
    std::string a;
    std::string b;
    const char* script;
    const char* line;  // a line the console must show
    const char* why;
  } cases[] = {
      {searched, "", ":Read a.bin :Create c.bin :Copy 40000 :UpTo ca.fe :SkipDup\n", "skipping 104",
       "UpTo searches through the buffer"},
      {small, small + small,
       ":Read a.bin :Create c.bin :Copy 1M :Create a.bin :Read b.bin :RPos 0 :SkipDup\n",
       "skipping 5000", "a Create empties the block's file"},
      {small, small + small,
       ":Read a.bin :Create c.bin :Copy 1M :Create ./a.bin :Read b.bin :RPos 0 :SkipDup\n",
       "skipping 5000", "a Create empties the block's file through another name"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.script) + row.why);
    put_file("a.bin", row.a);
    put_file("b.bin", row.b);
    const std::string expected = console_with(row.script, false);
    EXPECT_NE(expected.find(row.line), std::string::npos) << expected;
    put_file("a.bin", row.a);
    put_file("b.bin", row.b);
    EXPECT_EQ(console_with(row.script, true), expected);
  }
}

// A read back that fails, comes out short or cannot seek puts nothing or
// part of the block in the buffer, but the input goes back to where it
// stood: the next Copy takes the rest of the file, no byte twice.
TEST_F(ReadBackTest, AReadBackThatFailsLeavesTheInputWhereItStood) {
  const std::string input = sample_bytes(42768, 8);  // a last block of 3000 bytes waits
  const struct {
    FaultRule rule;
    file_pos at;  // where the broken call stood, or the offset it asked for
    const char* why;
  } cases[] = {
      {{.call = HostCall::read, .file = "a.bin", .nth = 2}, 32768, "the read fails"},
      {{.call = HostCall::read, .file = "a.bin", .nth = 2, .fault = Fault::short_move, .keep = 0},
       32768,
       "the read delivers nothing, as at the end of the file"},
      {{.call = HostCall::seek, .file = "a.bin", .nth = 1}, -3000, "the seek back fails"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.why);
    put_file("a.bin", input);
    TestHost& host = recording_run();
    host.add_fault(row.rule);
    run_here(":Read a.bin :Create c.bin :Copy 35768 :ReadB a.bin :Copy\n");
    const HostEvent* fault = host.injected();
    ASSERT_NE(fault, nullptr);
    EXPECT_EQ(fault->call == HostCall::seek ? fault->offset : fault->position, row.at)
        << "the read back's call was broken";
    EXPECT_EQ(body(),
              "Copy 'a.bin' => 'c.bin' 35768\n"
              "Copy 'a.bin' => 'c.bin' 7000\n");
    EXPECT_TRUE(file_bytes("c.bin") == input) << "each byte copied once";
  }
}

// A host copy that moves part of a Copy and then is refused leaves the rest
// to the buffer. A block that waits is read back first, from where it lies
// behind the bytes the host moved; when the buffer's first read fails the
// Copy ends there, nothing more is read from its input, and the buffer
// keeps what stood in it.
TEST_F(ReadBackTest, AHostCopyRefusedMidwayHandsOverToTheBuffer) {
  const std::string input = sample_bytes(140000, 9);
  const std::string copied = "Copy 'a.bin' => 'c.bin' ";
  const struct {
    const char* script;
    int refused;         // the host copy that is refused
    file_pos fail_from;  // reads of a.bin from here fail; -1 for none
    size_t front_from;   // the input's bytes that the buffer's front holds
    size_t front_size;
    std::string body;
    file_pos end;  // a.bin's position at the end of the run
    const char* why;
  } cases[] = {
      {":Read a.bin :Create c.bin :Copy 100000\n", 2, -1, 98304, 1696, copied + "100000\n", 100000,
       "the buffer ends the Copy"},
      {":Read a.bin :Create c.bin :Copy 100000\n", 2, 4096, 0, 0,
       "Tresk => Error reading 'a.bin'\n", 4096, "the buffer's first read fails"},
      {":Read a.bin :Create c.bin :Copy 40000 :Copy 100000\n", 12, -1, 138304, 1696,
       copied + "40000\n" + copied + "100000\n", 140000,
       "the buffer's blocks go over the block that waited"},
      {":Read a.bin :Create c.bin :Copy 40000 :Copy 100000\n", 12, 44096, 32768, 7232,
       copied + "40000\nTresk => Error reading 'a.bin'\n", 44096,
       "the block that waited stays in the buffer"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.script) + row.why);
    put_file("a.bin", input);
    TestHost& host = recording_run();
    host.copy_step = 4096;
    host.add_fault({.call = HostCall::copy, .file = "", .nth = row.refused});
    if (row.fail_from >= 0) host.fail_reads_from("a.bin", row.fail_from, false);
    run_here(row.script);
    EXPECT_EQ(body(), row.body);
    EXPECT_EQ(host.closed_at()["a.bin"], row.end);
    EXPECT_TRUE(front(row.front_size) == input.substr(row.front_from, row.front_size));
    if (row.fail_from >= 0) {
      const HostEvent* fault = host.injected(HostCall::read);
      ASSERT_NE(fault, nullptr);
      EXPECT_EQ(fault->position, row.fail_from);
      EXPECT_EQ(calls_after_failed_read(host, "a.bin"), std::vector<HostCall>{HostCall::close})
          << "nothing more is read or sought after the failed read";
    }
  }
}

// Jobs whose statements find the waiting block where they need it, or make
// the files its read back would read: with the host's copy they leave the
// console and every file as the buffer alone leaves them.
TEST_F(ReadBackTest, JobsEndAsThoughEveryBlockPassedThroughTheBuffer) {
  const std::string y = sample_bytes(50000, 22);
  std::string x = sample_bytes(120000, 21);
  // The 5000 bytes from 39000 on after y's first 40000 were copied to 100:
  // what a SkipDup behind them finds at 70000.
  x.replace(70000, 5000, y.substr(38900, 1100) + x.substr(40100, 3900));
  const std::string old_c = sample_bytes(1000, 23);
  const struct {
    const char* script;
    const char* line;  // a line the console must show
    const char* why;
  } cases[] = {
      {":Read x.bin :Create b.bin :Copy 40000 :Create c.bin :Copy 10\n", "=> 'c.bin' 10",
       "a Create after a host copy empties the file it names"},
      {":Read x.bin :Create b.bin :Copy 40000 :Write c.bin :Copy 10\n", "=> 'c.bin' 10",
       "a Write after a host copy keeps the bytes behind what it writes"},
      {":ReadB y.bin :Read x.bin :Write x.bin :RPos 39000 :WPos 100 :CopyB 40000 :Copy 5000 "
       ":SkipDup\n",
       "skipping 31000", "a Copy back to front within a file reads the CopyB block back before it"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.script) + row.why);
    std::string consoles[2];
    std::string files[2];
    for (bool host_copies : {false, true}) {
      put_file("x.bin", x);
      put_file("y.bin", y);
      put_file("c.bin", old_c);
      consoles[host_copies] = console_with(row.script, host_copies);
      for (const char* name : {"x.bin", "y.bin", "b.bin", "c.bin"})
        files[host_copies] += std::string(name) + ": " + hex_of(file_bytes(name)) + "\n";
    }
    EXPECT_NE(consoles[0].find(row.line), std::string::npos) << consoles[0];
    EXPECT_EQ(consoles[1], consoles[0]);
    EXPECT_TRUE(files[1] == files[0]) << "the files differ";
  }
}

// A Create or Write whose open fails (a medium may refuse one open) fails as
// it does where no block waits: its error line, the file untouched, and the
// block read back for the statements behind it, with or without the host's
// copy before it.
TEST_F(ReadBackTest, ATargetWhoseOpenFailsFailsAsWithoutAWaitingBlock) {
  const std::string small = sample_bytes(5000, 24);
  for (const char* opening : {":Create a.bin", ":Write a.bin"}) {
    for (bool host_copies : {false, true}) {
      SCOPED_TRACE(std::string(opening) + (host_copies ? ", host copies" : ", buffer only"));
      put_file("a.bin", small);
      put_file("b.bin", small + small);
      TestHost& host = recording_run();
      host.host_copies = host_copies;
      // The second open of a.bin: the target's, after the Read's.
      host.add_fault({.call = HostCall::open, .file = "a.bin", .nth = 2});
      run_here(std::string(":Read a.bin :Create c.bin :Copy 1M ") + opening +
               " :Read b.bin :RPos 0 :SkipDup\n");
      EXPECT_EQ(body(),
                "Copy 'a.bin' => 'c.bin' 5000\n"
                "Tresk => Error opening 'a.bin'\n"
                "skipping 5000\n");
      EXPECT_TRUE(file_bytes("a.bin") == small);
    }
  }
}

}  // namespace
}  // namespace tresk::testing
