// UpTo and UpToB: what reaches the output, where the input is left, the
// trace line and its count, and failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ops/faulty_host.h"

namespace tresk::testing {
namespace {

class UpToTest : public OpsFixture {};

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

TEST_F(UpToTest, EachFurtherUpToTakesThePatternAndWhatFollowsIt) {
  put_file("in.bin", "ABxxABxyzAB");
  run(":Read in.bin\n:Create out.bin\n:UpTo 4142\n:UpTo 4142\n:UpTo 4142\n:UpTo 4142\n");
  EXPECT_EQ(console(), console_of("UpTo 'in.bin' => 'out.bin' 4\n"
                                  "UpTo 'in.bin' => 'out.bin' 5\n"
                                  "UpTo 'in.bin' => 'out.bin' 2\n"
                                  "UpTo 'in.bin' => 'out.bin' 0\n"));
  EXPECT_EQ(file_bytes("out.bin"), "ABxxABxyzAB");
}

TEST_F(UpToTest, AnEmptyPatternIsACopyToTheEnd) {
  put_file("in.bin", "0123456789");
  run(":Read in.bin\n:RPos 3\n:Create out.bin\n:UpTo\n:RPos 8\n:UpTo 4\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'out.bin' 7\n"
                                  "Copy 'in.bin' => 'out.bin' 2\n"));
  EXPECT_EQ(file_bytes("out.bin"), "345678989");
}

TEST_F(UpToTest, BufferFrontHoldsTheBytesWrittenWhenFoundInTheFirstBlock) {
  const std::string data = sample_bytes(20000, 2) + "MARK" + sample_bytes(100, 3);
  put_file("in.bin", data);
  run(":Read in.bin\n:RPos 500\n:Create out.bin\n:UpTo 4d41524b\n");
  ASSERT_EQ(run_->state.last_transfer_size, 19500u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 19500),
            data.substr(500, 19500));
}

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

TEST_F(UpToTest, AFailedOrShortWriteEndsTheUpToAtOnce) {
  const std::string data = sample_bytes(100000, 6) + "MARK";
  for (io_result cap : {-1, 100}) {
    SCOPED_TRACE("write cap " + std::to_string(cap));
    put_file("in.bin", data);
    FaultyHost& host = use_faulty_host();
    host.faulty_writes = "out.bin";
    host.write_cap = cap;
    run_here(":Read in.bin\n:Create out.bin\n:UpTo 4d41524b\n");
    EXPECT_EQ(console(), console_of("Tresk => Error writing out.bin\n"));
    EXPECT_EQ(host.writes_asked().size(), 1u);
    EXPECT_EQ(host.reads_of("in.bin"), 2) << "the priming read and one block";
    const size_t written = cap < 0 ? 0 : static_cast<size_t>(cap);
    EXPECT_EQ(file_bytes("out.bin"), data.substr(0, written));
    EXPECT_EQ(run_->state.last_transfer_size, written);
  }
}

TEST_F(UpToTest, AFailedWriteIsNoWorkForTheCycle) {
  put_file("in.bin", "0123AB4567AB89");
  FaultyHost& host = use_faulty_host();
  host.faulty_writes = "out.bin";
  // The line reopens the input, so that every pass has bytes to write.
  run_here(":Create out.bin\n:Read in.bin :Repeat 3 :UpTo 4142\n");
  EXPECT_EQ(console(), console_of("Repeat 3\n"
                                  "Tresk => Error writing out.bin\n"
                                  "Nothing to 'Repeat'\n"
                                  "Tresk => Error writing out.bin\n"));
}

TEST_F(UpToTest, AFailedReadEndsTheUpToWithoutTrace) {
  const std::string data = sample_bytes(100000, 8);
  for (int good_reads : {0, 1, 2}) {
    SCOPED_TRACE(std::to_string(good_reads) + " reads before the failure");
    put_file("in.bin", data);
    FaultyHost& host = use_faulty_host();
    host.failing_reads = "in.bin";
    host.reads_before_failure = good_reads;
    run_here(":Read in.bin\n:Create out.bin\n:UpTo 4d41524b\n");
    EXPECT_EQ(console(), console_of("Tresk => Error reading 'in.bin'\n"));
    // Bytes already passed over stay written: the first block's, when it was read.
    EXPECT_EQ(file_bytes("out.bin"), data.substr(0, good_reads == 2 ? 32768 - 4 : 0));
  }
}

}  // namespace
}  // namespace tresk::testing
