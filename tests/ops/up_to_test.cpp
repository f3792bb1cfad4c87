// UpTo and UpToB: what reaches the output, where the input is left, the
// trace line and its count, and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class UpToTest : public RunFixture {};

// The Copy into rest.bin shows where UpTo left the input: both outputs together give back the
// input from the start position on, with no byte lost or doubled. In "ABABC" the pattern at 0 is
// skipped, the one at 2 ends the copy, and rest.bin gets "ABC".
TEST_F(UpToTest, CopiesUpToTheNextOccurrenceAndLeavesItInTheInput) {
  struct Case {
    const char* data;
    size_t start;
    const char* pattern;
    size_t written;  // bytes from the start position that reach the output
    const char* why;
  };
  const Case cases[] = {
      {"ABABC", 0, "4142", 2, "the occurrence at the start position is passed over"},
      {"xABCDy", 0, "41424344", 1, "an occurrence one byte after the start"},
      {"xABCD", 0, "41424344", 1, "one byte after the start and ending at the last byte"},
      {"0123456ABCD", 0, "41424344", 7, "only as the last bytes of the input: found"},
      {"ABCDxyz", 0, "41424344", 7, "only at the start position: all is copied"},
      {"01234", 0, "41424344", 5, "one byte more than the pattern, no occurrence"},
      {"0123", 0, "41424344", 4, "as many bytes as the pattern: copied"},
      {"ABCD", 0, "41424344", 4, "as many bytes, equal to the pattern: copied"},
      {"012", 0, "41424344", 3, "fewer bytes than the pattern: copied"},
      {"0123", 4, "41424344", 0, "nothing left"},
      {"zz0123456789", 2, "4142", 10, "no occurrence: to the end"},
      {"AAAB", 0, "4142", 2, "an occurrence behind a false start"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string data = c.data;
    put_file("in.bin", data);
    run(":Read in.bin\n:RPos " + std::to_string(c.start) + "\n:Create out.bin\n:UpTo " + c.pattern +
        "\n:Create rest.bin\n:Copy\n");
    EXPECT_EQ(file_bytes("out.bin"), data.substr(c.start, c.written));
    EXPECT_EQ(file_bytes("rest.bin"), data.substr(c.start + c.written));
    EXPECT_EQ(run_->state.last_transfer_size, data.size() - c.start - c.written)
        << "the Copy behind it";
    EXPECT_EQ(console(), console_of("UpTo 'in.bin' => 'out.bin' " + std::to_string(c.written) +
                                    "\nCopy 'in.bin' => 'rest.bin' " +
                                    std::to_string(data.size() - c.start - c.written) + "\n"));
  }
}

// A find leaves the input standing on the pattern, and the next UpTo passes over it there, so
// repeated calls advance instead of sticking at count 0. The 11 bytes split into "ABxx", "ABxyz"
// and "AB"; the fourth call meets the end of the input and still prints its line.
TEST_F(UpToTest, EachFurtherUpToTakesThePatternAndWhatFollowsIt) {
  put_file("in.bin", "ABxxABxyzAB");
  run(":Read in.bin\n:Create out.bin\n:UpTo 4142\n:UpTo 4142\n:UpTo 4142\n:UpTo 4142\n");
  EXPECT_EQ(console(), console_of("UpTo 'in.bin' => 'out.bin' 4\n"
                                  "UpTo 'in.bin' => 'out.bin' 5\n"
                                  "UpTo 'in.bin' => 'out.bin' 2\n"
                                  "UpTo 'in.bin' => 'out.bin' 0\n"));
  EXPECT_EQ(file_bytes("out.bin"), "ABxxABxyzAB");
}

// A lone hex digit makes no whole byte, so "UpTo 4" counts as empty too, and both print a Copy
// line. From 3 come the seven bytes "3456789", from 8 the two bytes "89".
TEST_F(UpToTest, AnEmptyPatternIsACopyToTheEnd) {
  put_file("in.bin", "0123456789");
  run(":Read in.bin\n:RPos 3\n:Create out.bin\n:UpTo\n:RPos 8\n:UpTo 4\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 7\n"
                                  "Copy 'in.bin' => 'out.bin' 2\n"));
  EXPECT_EQ(file_bytes("out.bin"), "345678989");
}

// Starting at 500 shows that the front holds bytes counted from where UpTo began, not from the
// start of the file: 20000 - 500 = 19500 bytes lie before the marker.
TEST_F(UpToTest, BufferFrontHoldsTheBytesWrittenWhenFoundInTheFirstBlock) {
  const std::string data = sample_bytes(20000, 2) + "MARK" + sample_bytes(100, 3);
  put_file("in.bin", data);
  run(":Read in.bin\n:RPos 500\n:Create out.bin\n:UpTo 4d41524b\n");
  // An ASSERT, because the comparison below takes 19500 bytes from the buffer and means nothing if
  // UpTo stopped elsewhere.
  ASSERT_EQ(run_->state.last_transfer_size, 19500u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 19500),
            data.substr(500, 19500));
}

// The input is checked before the output: with neither open, the reading error is the one line
// printed. An empty pattern meets the same checks in the same order, though it runs as a Copy.
TEST_F(UpToTest, ChannelsNotOpenAreReported) {
  put_file("in.bin", "data");
  struct Case {
    const char* script;
    const char* body;
  };
  const Case cases[] = {
      {":UpTo 41\n", "Tresk => Error reading ''\n"},
      {":UpToB 41\n", "Tresk => Error reading ''\n"},
      {":Read in.bin\n:UpTo 41\n", "Tresk => Error writing ''\n"},
      {":UpTo\n", "Tresk => Error reading ''\n"},
      {":Read in.bin\n:UpTo 4\n", "Tresk => Error writing ''\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    run(c.script);
    EXPECT_EQ(console(), console_of(c.body));
    EXPECT_EQ(run_->state.last_transfer_size, 0u);
  }
}

TEST_F(UpToTest, UpToBReadsSourceBAndLeavesSourceAlone) {
  put_file("a.bin", "aaaa");
  put_file("b.bin", "bbbABbb");
  run(":Read a.bin\n:ReadB b.bin\n:RPos 1\n:Create o.bin\n:UpToB 4142\n:Copy\n:CopyB\n");
  EXPECT_EQ(console(), console_of("UpTo 'b.bin' => 'o.bin' 3\n"
                                  "Copy 'a.bin' => 'o.bin' 3\n"
                                  "Copy 'b.bin' => 'o.bin' 4\n"));
  EXPECT_EQ(file_bytes("o.bin"), "bbbaaaABbb");
}

// A write that moves fewer bytes than asked counts as a failure and is not continued with the
// rest. The marker lies several blocks ahead, so a loop that carried on would show up as further
// reads and writes.
TEST_F(UpToTest, AFailedOrShortWriteEndsTheUpToAtOnce) {
  const std::string data = sample_bytes(100000, 6) + "MARK";
  for (io_result cap : {-1, 100}) {
    SCOPED_TRACE("write cap " + std::to_string(cap));
    put_file("in.bin", data);
    TestHost& host = use_faulty_host();
    host.faulty_writes = "out.bin";
    host.write_cap = cap;
    run_here(":Read in.bin\n:Create out.bin\n:UpTo 4d41524b\n");
    EXPECT_EQ(console(), console_of("Tresk => Error writing out.bin\n"));
    EXPECT_EQ(host.writes_asked().size(), 1u);
    EXPECT_EQ(host.reads_of("in.bin"), 2) << "the priming read and one block";
    const size_t written = cap < 0 ? 0 : static_cast<size_t>(cap);
    EXPECT_EQ(file_bytes("out.bin"), data.substr(0, written));
    // The size tells what reached the file, 0 or 100, not what the block held.
    EXPECT_EQ(run_->state.last_transfer_size, written);
  }
}

TEST_F(UpToTest, AFailedWriteIsNoWorkForTheCycle) {
  put_file("in.bin", "0123AB4567AB89");
  TestHost& host = use_faulty_host();
  host.faulty_writes = "out.bin";
  // The line reopens the input, so that every pass has bytes to write.
  run_here(":Create out.bin\n:Read in.bin :Repeat 3 :UpTo 4142\n");
  // Two error lines under a count of 3: a failed write leaves its pass without work, and the
  // second such pass in a row ends the cycle.
  EXPECT_EQ(console(), console_of("Repeat 3\n"
                                  "Tresk => Error writing out.bin\n"
                                  "Nothing to 'Repeat'\n"
                                  "Tresk => Error writing out.bin\n"));
}

// A read or write that fails ends the UpTo without a trace line, with the
// bytes passed over before it written and the input where the plain loop's
// reads ended; the host's copy (search first, then move) leaves the same.
TEST_F(UpToTest, AFailureEndsTheUpToWhereThePlainLoopStopsOnBothPaths) {
  const std::string data = sample_bytes(100000, 8);
  struct Case {
    int good_reads;    // reads of the input before the one that fails; -1: none fails
    io_result cap;     // the output's writes move at most this (-1: they fail); 0: whole
    size_t written;    // bytes in the output
    // Can lie ahead of written, since bytes read but not written go into neither file. UpTo reads
    // the pattern's 4 bytes, then a block up to 32768, and holds back the last 4, as a pattern may
    // straddle the boundary. When the second block's read fails, 32764 bytes are written and the
    // input stands at 32768.
    size_t stands_at;  // where the input stands afterwards
    const char* error;
    const char* why;
  };
  const Case cases[] = {
      {0, 0, 0, 0, "reading 'in.bin'", "the read of the first L bytes fails"},
      {1, 0, 0, 4, "reading 'in.bin'", "the first block's read fails"},
      {2, 0, 32768 - 4, 32768, "reading 'in.bin'", "the second block's read fails"},
      {-1, -1, 0, 32768, "writing out.bin", "the first block's write fails"},
      {-1, 100, 100, 32768, "writing out.bin", "the first block's write falls short"},
  };
  for (const Case& c : cases) {
    for (bool host_copy : {false, true}) {
      SCOPED_TRACE(std::string(c.why) + (host_copy ? ", the host copying" : ""));
      put_file("in.bin", data);
      TestHost& host = use_faulty_host();
      host.host_copy = host_copy;
      host.host_spans = false;  // the failing read is counted among the blocks' reads
      if (c.good_reads >= 0) {
        host.failing_reads = "in.bin";
        host.reads_before_failure = c.good_reads;
        // One failure and no more: the Copy behind the UpTo reads the same file and must succeed
        // to show where the input stands.
        host.read_failures = 1;
      }
      if (c.cap != 0) {
        host.faulty_writes = "out.bin";  // the host's copy into it is refused
        host.write_cap = c.cap;
      }
      run_here(":Read in.bin\n:Create out.bin\n:UpTo 4d41524b\n:Create rest.bin\n:Copy\n");
      EXPECT_EQ(console(), console_of("Tresk => Error " + std::string(c.error) +
                                      "\nCopy 'in.bin' => 'rest.bin' " +
                                      std::to_string(data.size() - c.stands_at) + "\n"));
      // Comparing inside EXPECT_TRUE keeps a mismatch from printing thousands of binary bytes.
      EXPECT_TRUE(file_bytes("out.bin") == data.substr(0, c.written)) << "the output";
      EXPECT_TRUE(file_bytes("rest.bin") == data.substr(c.stands_at)) << "what follows";
    }
  }
}

}  // namespace
}  // namespace tresk::testing
