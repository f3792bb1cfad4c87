// Copy and CopyB: what reaches the output, how the input is read, the trace
// line, the TransferBuffer and last_transfer_size they leave, and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Runs short scripts against small files and compares the console text, the bytes in the output
// files and the state left in run_ with what a correct copy must give. Tests that count host calls
// or inject a fault get a TestHost from use_faulty_host, set its fault fields, and then start the
// script with run_here, so the faults are in place before the first file is opened. The other
// tests go through run. The sizes used lie around multiples of 32768, the most bytes that one read
// may ask for.
class CopyTest : public RunFixture {};

TEST_F(CopyTest, BoundarySizesCopyWholeInBlocksOfTheBuffer) {
  const size_t sizes[] = {0, 1, 32767, 32768, 32769};
  for (size_t size : sizes) {
    for (bool with_size : {false, true}) {
      // Size 0 gives two different scripts: "Copy 0", which asks for nothing, and a bare "Copy",
      // which has to find out that the input is empty. Both must print the same trace line.
      SCOPED_TRACE(std::to_string(size) +
                   (with_size ? " bytes, Copy with that size" : " bytes, Copy to the end"));
      const std::string data = sample_bytes(size, 7);
      put_file("in.bin", data);
      TestHost& host = use_faulty_host();
      const std::string argument = with_size ? " " + std::to_string(size) : "";
      run_here(":Read in.bin\n:Create out.bin\n:Copy" + argument + "\n");
      EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' " + std::to_string(size) + "\n"));
      EXPECT_EQ(file_bytes("out.bin"), data);
      // Every byte arrives in reads of at most one buffer, each written before the next.
      std::vector<io_result> expected;
      // Builds the read results the copy must produce: 32769 gives 32768 and then 1, while size 0
      // gives an empty list.
      for (size_t left = size; left > 0; left -= std::min<size_t>(left, 32768))
        expected.push_back(static_cast<io_result>(std::min<size_t>(left, 32768)));
      std::vector<io_result> got;
      const std::vector<const HostEvent*> reads = host.events_of(HostCall::read);
      for (const HostEvent* read : reads) {
        EXPECT_LE(read->asked, 32768u);
        // A read that returns 0 marks the end of the input. A copy to the end may need one to
        // learn that it is done, so such reads are left out of the comparison here.
        if (read->result != 0) got.push_back(read->result);
      }
      EXPECT_EQ(got, expected);
      // With a size given, the copy knows when it is finished, so even an empty read at the end
      // would be one too many.
      if (with_size) {
        EXPECT_EQ(reads.size(), expected.size()) << "no read behind the size";
      }
    }
  }
}

// The input is twice as long as the copy, so the short fourth read comes from the size and not
// from the end of the file: 100000 - 3 * 32768 = 1696 bytes are asked for, not a full buffer.
TEST_F(CopyTest, HundredThousandBytesAreThreeFullReadsAndTheRest) {
  put_file("in.bin", sample_bytes(200000));
  TestHost& host = use_faulty_host();
  run_here(":Read in.bin\n:Create out.bin\n:Copy 100000\n");
  const std::vector<const HostEvent*> reads = host.events_of(HostCall::read);
  ASSERT_EQ(reads.size(), 4u);
  const io_size asked[] = {32768, 32768, 32768, 100000 - 3 * 32768};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE("read " + std::to_string(i));
    EXPECT_EQ(reads[i]->asked, asked[i]);
    EXPECT_EQ(reads[i]->result, static_cast<io_result>(asked[i]));
  }
  EXPECT_EQ(file_bytes("out.bin"), sample_bytes(200000).substr(0, 100000));
}

// A size of zero must stay distinct from no size at all, which would copy the three bytes. The
// second Copy gives the zero in the x notation and must behave the same.
TEST_F(CopyTest, SizeZeroReadsNothingAndStillTraces) {
  put_file("in.bin", "abc");
  TestHost& host = use_faulty_host();
  run_here(":Read in.bin\n:Create out.bin\n:Copy 0\n:Copy x0\n");
  EXPECT_TRUE(host.events_of(HostCall::read).empty());
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 0\n"
                                  "Copy 'in.bin' => 'out.bin' 0\n"));
  EXPECT_EQ(file_bytes("out.bin"), "");
}

// Both rounds must run and trace although no byte moves. Inside the cycle a trace ends in a blank
// where it otherwise ends in a newline, and the second round starts with a carriage return and its
// number.
TEST_F(CopyTest, SizeZeroIsStillWorkInACycle) {
  put_file("in.bin", "abc");
  run(":Read in.bin\n:Create out.bin\n:Repeat 2 :Copy 0\n");
  EXPECT_EQ(console(), console_of("Repeat 2\n"
                                  "Copy 'in.bin' => 'out.bin' 0 "
                                  "\r2 Copy 'in.bin' => 'out.bin' 0 "));
}

// The trace reports the 1000 bytes that were there, not the 1M asked for. The second Copy starts
// at the end of the input and succeeds with 0 bytes.
TEST_F(CopyTest, EndOfInputBeforeTheSizeIsNoError) {
  put_file("in.bin", sample_bytes(1000));
  run(":Read in.bin\n:Create out.bin\n:Copy 1M\n:Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 1000\n"
                                  "Copy 'in.bin' => 'out.bin' 0\n"));
  EXPECT_EQ(file_bytes("out.bin"), sample_bytes(1000));
}

// A read that finds nothing ends the input there, also where a later read
// would find more (a terminal, after its end of input was typed): the sized
// Copy ends with what came before it, and the next one reads on.
TEST_F(CopyTest, AReadThatFindsNothingEndsASizedCopyShort) {
  put_file("in.bin", "abcdefghij");
  TestHost& host = use_faulty_host();
  host.add_fault({HostCall::read, "in.bin", 1, 1, -1, Fault::short_move, 3});
  host.add_fault({HostCall::read, "in.bin", 2, 1, -1, Fault::short_move, 0});
  run_here(":Read in.bin :Create out.bin :Copy 8\n:Create rest.bin :Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 3\n"
                                  "Copy 'in.bin' => 'rest.bin' 7\n"));
  EXPECT_EQ(file_bytes("out.bin"), "abc");
  EXPECT_EQ(file_bytes("rest.bin"), "defghij");
}

TEST_F(CopyTest, RangeCutWithRPosEqualsTheSlice) {
  const std::string data = sample_bytes(300000, 3);
  struct Cut {
    const char* rpos;
    const char* size;
    size_t offset;
    size_t count;
  };
  // "END-100" with "1K" asks for 1024 bytes where 100 are left, so count is 100. The empty size
  // copies to the end: 200K is 204800, which leaves 95200 bytes.
  const Cut cuts[] = {
      {"1000", "50000", 1000, 50000},
      {"x8000", "32768", 0x8000, 32768},
      {"END-100", "40", 300000 - 100, 40},
      {"END-100", "1K", 300000 - 100, 100},
      {"200K", "", 200 * 1024, 300000 - 200 * 1024},
  };
  for (const Cut& cut : cuts) {
    SCOPED_TRACE(std::string("RPos ") + cut.rpos + ", Copy " + cut.size);
    put_file("in.bin", data);
    run(std::string(":Read in.bin\n:Create cut.bin\n:RPos ") + cut.rpos + "\n:Copy " + cut.size +
        "\n");
    EXPECT_EQ(file_bytes("cut.bin"), data.substr(cut.offset, cut.count));
    EXPECT_EQ(body(), "Copy 'in.bin' => 'cut.bin' " + std::to_string(cut.count) + "\n");
  }
}

TEST_F(CopyTest, CopyWithinOneFileMovesTheBytesAsTheyWere) {
  // The bytes the file held when the Copy began, as memmove moves them, also
  // where the output runs ahead into bytes that the input has yet to read.
  const std::string original = sample_bytes(120000, 29);
  struct Case {
    size_t from;
    size_t to;
    size_t count;
  };
  // With 0 to 1000, a simple block loop would write its first block over bytes 1000 to 33767 and
  // then read the second block from 32768 on, with 1000 bytes already changed. 0 to 40000 overlaps
  // in the same way, 50000 to 0 overlaps downwards, and 0 to 60000 only touches. No case writes
  // past byte 120000, so the file keeps its length.
  const Case cases[] = {{0, 1000, 70000}, {0, 40000, 80000}, {50000, 0, 70000}, {0, 60000, 60000}};
  for (const Case& c : cases) {
    SCOPED_TRACE("from " + std::to_string(c.from) + " to " + std::to_string(c.to));
    std::string expected = original;
    expected.replace(c.to, std::min(c.count, expected.size() - c.to),
                     original.substr(c.from, c.count));
    // The copy changes its own input, so every case has to start from a fresh file.
    put_file("f.bin", original);
    run(":Read f.bin\n:Write f.bin\n:RPos " + std::to_string(c.from) + "\n:WPos " +
        std::to_string(c.to) + "\n:Copy " + std::to_string(c.count) + "\n");
    EXPECT_EQ(body(), "Copy 'f.bin' => 'f.bin' " + std::to_string(c.count) + "\n");
    EXPECT_TRUE(file_bytes("f.bin") == expected);
  }
}

// The two sources keep separate read positions: the last CopyB goes on at byte 4 of b.bin and
// takes the remaining 6, unaffected by the Copy in between. The trace says "Copy" for both
// statements; the file name tells which source was read.
TEST_F(CopyTest, CopyBReadsSourceBAndLeavesSourceWhereItWas) {
  put_file("a.bin", "AAAAAAAAAA");
  put_file("b.bin", "BBBBBBBBBB");
  run(":Read a.bin\n:ReadB b.bin\n:Create out.bin\n:CopyB 4\n:Copy 2\n:CopyB\n");
  EXPECT_EQ(console(), console_of("Copy 'b.bin' => 'out.bin' 4\n"
                                  "Copy 'a.bin' => 'out.bin' 2\n"
                                  "Copy 'b.bin' => 'out.bin' 6\n"));
  EXPECT_EQ(file_bytes("out.bin"), "BBBBAABBBBBB");
}

TEST_F(CopyTest, ChannelsNotOpenAreReportedWithTheNamesTheyHold) {
  put_file("in.bin", "data");
  struct Case {
    const char* script;
    const char* body;
    const char* why;
  };
  // The input is checked before the output: the first three scripts have no output either, yet the
  // missing input alone is reported.
  const Case cases[] = {
      {":Copy\n", "Tresk => Error reading ''\n", "nothing named: empty name"},
      {":Read gone.bin\n:Copy 5\n",
       "Tresk => Error opening 'gone.bin'\nTresk => Error reading 'gone.bin'\n",
       "the name stays after a failed open; only the input is reported"},
      {":CopyB\n", "Tresk => Error reading ''\n", "CopyB checks source_b"},
      {":Read in.bin\n:Copy\n", "Tresk => Error writing ''\n", "no output named"},
      {":Read in.bin\n:Create sub\n:Copy\n",
       "Tresk => Error opening 'sub'\nTresk => Error writing 'sub'\n", "a folder is no output"},
  };
  // Made once, ahead of the loop, because mkdir fails on a folder that already exists.
  ASSERT_EQ(mkdir("sub", 0777), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    run(c.script);
    EXPECT_EQ(console(), console_of(c.body));
    EXPECT_EQ(run_->state.last_transfer_size, 0u);
  }
}

// The first Copy leaves a valid block of 10 bytes. The second fails before it moves anything and
// must still discard that block, or SkipDup would search for bytes of an earlier copy.
TEST_F(CopyTest, AFailedCopyLeavesNoBlockForSkipDup) {
  put_file("in.bin", sample_bytes(100));
  ASSERT_EQ(mkdir("sub", 0777), 0);
  run(":Read in.bin\n:Create out.bin\n:Copy 10\n:Create sub\n:Copy 10\n:SkipDup\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 10\n"
                                  "Tresk => Error opening 'sub'\n"
                                  "Tresk => Error writing 'sub'\n"
                                  "Tresk => Error copy buffer empty\n"));
}

TEST_F(CopyTest, BufferFrontHoldsTheBytesWritten) {
  const std::string data = sample_bytes(100000, 5);
  struct Case {
    const char* script;
    size_t offset;  // where the bytes written begin in the input
    size_t count;   // last_transfer_size, and bytes at the buffer's front
  };
  // No case moves more than one buffer, so the whole transfer can be checked at the front; 32768
  // is the largest that fits.
  const Case cases[] = {
      {":Copy 100\n", 0, 100},
      {":RPos 5000\n:Copy 32768\n", 5000, 32768},
      {":RPos END-77\n:Copy\n", 100000 - 77, 77},
      {":Copy 1\n", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    put_file("in.bin", data);
    run(std::string(":Read in.bin\n:Create out.bin\n") + c.script);
    ASSERT_EQ(run_->state.last_transfer_size, c.count);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), c.count),
              data.substr(c.offset, c.count));
    EXPECT_EQ(file_bytes("out.bin"), data.substr(c.offset, c.count));
  }
}

// last_transfer_size counts the whole copy and can exceed what the buffer holds. Of 70000 bytes,
// two full blocks make 65536, and the last block puts the remaining 4464 at the front.
TEST_F(CopyTest, AfterALongCopyTheBufferFrontHoldsTheLastBlock) {
  const std::string data = sample_bytes(70000, 9);
  put_file("in.bin", data);
  run(":Read in.bin\n:Create out.bin\n:Copy\n");
  EXPECT_EQ(run_->state.last_transfer_size, 70000u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 70000 - 65536),
            data.substr(65536));
}

TEST_F(CopyTest, AFailedReadEndsTheCopyWithNothingWrittenForIt) {
  const std::string data = sample_bytes(100000);
  for (const char* argument : {"", " 90000"}) {
    SCOPED_TRACE(std::string("Copy") + argument);
    put_file("in.bin", data);
    TestHost& host = use_faulty_host();
    host.failing_reads = "in.bin";
    // The first read succeeds and the second fails, so one full block is in the output and is
    // counted, but no trace line is printed.
    host.reads_before_failure = 1;
    run_here(std::string(":Read in.bin\n:Create out.bin\n:Copy") + argument + "\n");
    EXPECT_EQ(console(), console_of("Tresk => Error reading 'in.bin'\n"));
    EXPECT_EQ(file_bytes("out.bin"), data.substr(0, 32768));
    EXPECT_EQ(run_->state.last_transfer_size, 32768u);
  }
}

TEST_F(CopyTest, ShortAndFailedWritesStopTheCopyAndCountOnlyBytesWritten) {
  const std::string data = sample_bytes(100000);
  struct Case {
    const char* argument;
    // The most bytes the faulty write accepts; -1 makes it fail outright.
    io_result cap;
    const char* message;
    size_t written;
  };
  // The first block is written whole and the second meets the fault: a cap of 1000 gives 33768
  // bytes in total, -1 leaves 32768. The message has quotes around the name when Copy was given a
  // size and none when it was not, and both forms are pinned here.
  const Case cases[] = {
      {"", 1000, "Tresk => Error writing out.bin\n", 32768 + 1000},
      {" 50000", 1000, "Tresk => Error writing 'out.bin'\n", 32768 + 1000},
      {"", -1, "Tresk => Error writing out.bin\n", 32768},
      {" 50000", -1, "Tresk => Error writing 'out.bin'\n", 32768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("Copy") + c.argument + ", write cap " + std::to_string(c.cap));
    put_file("in.bin", data);
    TestHost& host = use_faulty_host();
    host.faulty_writes = "out.bin";
    host.writes_before_fault = 1;
    host.write_cap = c.cap;
    run_here(std::string(":Read in.bin\n:Create out.bin\n:Copy") + c.argument + "\n");
    EXPECT_EQ(console(), console_of(c.message));  // no trace line
    EXPECT_EQ(file_bytes("out.bin"), data.substr(0, c.written));
    EXPECT_EQ(run_->state.last_transfer_size, c.written);
    // The second block had to be read before its write could fall short; a third read would mean
    // that the copy went on after the fault.
    EXPECT_EQ(host.reads_of("in.bin"), 2) << "the copy stops at once";
  }
}

TEST_F(CopyTest, AFailedCloseOfTheOutputIsReportedBeforeOk) {
  put_file("in.bin", "abc");
  TestHost& host = use_faulty_host();
  host.failing_close = "out.bin";
  run_here(":Read in.bin\n:Create out.bin\n:Copy\n");
  // The message names the handle and not the file, so the number is looked up among the files the
  // host opened. A handle still 0 after the loop means that out.bin was not found there.
  native_int handle = 0;
  for (const auto& [h, name] : host.opened)
    if (name == "out.bin") handle = h;
  ASSERT_GT(handle, 0);
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 3\n"
                                  "Tresk => Error closing #" +
                                  std::to_string(handle) + "\n"));
}

// The counterpart of the test above: the same fault on the input leaves the console with the trace
// line alone.
TEST_F(CopyTest, AFailedCloseOfAnInputAtTheEndIsNotReported) {
  put_file("in.bin", "abc");
  TestHost& host = use_faulty_host();
  host.failing_close = "in.bin";
  run_here(":Read in.bin\n:Create out.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 3\n"));
}

}  // namespace
}  // namespace tresk::testing
