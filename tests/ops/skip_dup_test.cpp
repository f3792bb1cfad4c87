// SkipDup: the search for the block at the front of the TransferBuffer, its
// distance, where it leaves the read position, and its errors.
#include <gtest/gtest.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Puts a block in the buffer with a Copy, lets SkipDup look for its next occurrence in the input,
// and reads the result from two places: the "skipping" line and the bytes a last Copy moves to
// rest.bin. The number printed runs from the read position to the end of the occurrence, so it is
// the start offset plus the block's length. A search that finds nothing prints no line and leaves
// the position where it was. Tests that look at single reads or make one fail set up the faulty
// host first and then call run_here.
class SkipDupTest : public RunFixture {
 protected:
  // in.bin is the block followed by `area`; the block is copied, SkipDup
  // searches the area, and rest.bin takes what follows the position.
  void skip_in(const std::string& block, const std::string& area, const std::string& argument) {
    put_file("in.bin", block + area);
    // The Copy takes exactly the block's length, so the read position stands at the start of the
    // area when the search begins. Changing the output to rest.bin afterwards keeps the block
    // itself out of that file.
    run(":Read in.bin\n:Create blk.bin\n:Copy " + std::to_string(block.size()) + "\n:SkipDup " +
        argument + "\n:Create rest.bin\n:Copy\n");
  }
};

TEST_F(SkipDupTest, WorkedExample) {
  const std::string block = "\xAB\xCD\xEF\x01";
  const std::string area = "\x11\x22\xAB\xCD\xEF\x01\x33\x44";
  struct Case {
    const char* distance;
    size_t skipped;
    io_size batch;  // bytes the first batch asks for
  };
  // The copy starts at offset 2 of the area and is 4 bytes long, hence 6. Distance 2 tests offsets
  // 0 and 1 and misses it; distance 3 reaches it. With a limit the batch asks for as many bytes as
  // the distance; without one it asks for 32768 less twice the block's 4 bytes.
  const Case cases[] = {{"", 6, 32768 - 8}, {"2", 0, 2}, {"3", 6, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("distance '") + c.distance + "'");
    put_file("in.bin", block + area);
    TestHost& host = use_faulty_host();
    run_here(std::string(":Read in.bin\n:Create blk.bin\n:Copy 4\n:SkipDup ") + c.distance +
             "\n:Create rest.bin\n:Copy\n");
    const std::string skip_line =
        c.skipped == 0 ? "" : "skipping " + std::to_string(c.skipped) + "\n";
    EXPECT_EQ(console(),
              console_of("Copy 'in.bin' => 'blk.bin' 4\n" + skip_line +
                         "Copy 'in.bin' => 'rest.bin' " + std::to_string(8 - c.skipped) + "\n"));
    EXPECT_EQ(file_bytes("rest.bin"), area.substr(c.skipped));
    const std::vector<io_size> asked = host.reads_asked();
    // The first entry is the read of the Copy, so the search's own reads begin at index 1.
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[1], 4u) << "the first L bytes";
    EXPECT_EQ(asked[2], c.batch);
  }
}

TEST_F(SkipDupTest, FindsTheNearestCopyWithinTheDistance) {
  const std::string block = "DUPL";
  struct Case {
    const char* area;
    const char* distance;
    size_t skipped;  // 0: not found, the position stays
    const char* why;
  };
  // A distance of N allows the start offsets 0 to N-1, and only the start has to lie within it:
  // with distance 1, "DUPLx" is found although the copy reaches three bytes further. In "DUDUPLz"
  // the match begun at offset 0 breaks at the third byte, and the search must still find the start
  // at 2, giving 2 + 4 = 6.
  const Case cases[] = {
      {"DUPLxx", "", 4, "right at the read position"},
      {"xxDUPLyDUPLz", "", 6, "two copies: the nearer"},
      {"DUDUPLz", "", 6, "behind a false start"},
      {"xxxDUPL", "", 7, "the only copy ends at the last byte"},
      {"DUPL", "", 4, "nothing but the copy is left"},
      {"DUPLx", "1", 4, "distance 1 tests the read position"},
      {"DUPL", "1", 4, "distance 1, the copy ends at the last byte"},
      {"xDUPLy", "1", 0, "distance 1 tests nothing else"},
      {"xxDUPLy", "2", 0, "the distance ends before the copy"},
      {"xxDUPLy", "3", 6, "the last start position within the distance"},
      {"xDUPL", "1000", 5, "a distance beyond the end"},
      {"DUP", "", 0, "fewer bytes left than the block"},
      {"", "", 0, "the input at its end"},
      {"xxxxxxxx", "", 0, "no copy"},
      {"xDUPLy", "0", 5, "distance 0 is no limit"},
      {"xDUPLy", "xFFFFFFFF", 5, "all bits set is no limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string area = c.area;
    skip_in(block, area, c.distance);
    const std::string skip_line =
        c.skipped == 0 ? "" : "skipping " + std::to_string(c.skipped) + "\n";
    EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'blk.bin' 4\n" + skip_line +
                                    "Copy 'in.bin' => 'rest.bin' " +
                                    std::to_string(area.size() - c.skipped) + "\n"));
    EXPECT_EQ(file_bytes("rest.bin"), area.substr(c.skipped));
  }
}

TEST_F(SkipDupTest, TheLargestBlockIs8192Bytes) {
  const std::string big = sample_bytes(8193, 11);
  put_file("in.bin", big.substr(0, 8192) + big.substr(0, 8192) + "z");
  run(":Read in.bin\n:Create blk.bin\n:Copy 8192\n:SkipDup\n");
  EXPECT_EQ(body(), "Copy 'in.bin' => 'blk.bin' 8192\nskipping 8192\n");
  // A full copy follows the block here too, so the length alone, one byte over the limit, brings
  // the error.
  put_file("in.bin", big + big + "z");
  run(":Read in.bin\n:Create blk.bin\n:Copy 8193\n:SkipDup\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'blk.bin' 8193\n"
                                  "Tresk => Error last copied block larger than 8192\n"));
}

TEST_F(SkipDupTest, ChecksComeBeforeTheSearch) {
  put_file("in.bin", "0123456789");
  struct Case {
    const char* script;
    const char* body;
  };
  // The first script has neither an input nor a block and reports the input, so that check comes
  // first. The last two did run a transfer, but one of 0 bytes, which counts as an empty buffer
  // just like no transfer at all.
  const Case cases[] = {
      {":SkipDup\n", "Tresk => Error reading ''\n"},
      {":Read in.bin\n:SkipDup\n", "Tresk => Error copy buffer empty\n"},
      {":Read in.bin\n:Create o.bin\n:Copy 0\n:SkipDup\n",
       "Copy 'in.bin' => 'o.bin' 0\nTresk => Error copy buffer empty\n"},
      {":Read in.bin\n:Create o.bin\n:RPos END\n:UpTo 4142\n:SkipDup\n",
       "UpTo 'in.bin' => 'o.bin' 0\nTresk => Error copy buffer empty\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    run(c.script);
    EXPECT_EQ(console(), console_of(c.body));
  }
}

TEST_F(SkipDupTest, TheLastBytesOfTheFileAreFoundAfterGoingBack) {
  const std::string data = sample_bytes(1000, 12);
  // The block is bytes 900 to 999. From position 850 it starts at offset 50, so 50 + 100 = 150 are
  // skipped and the last Copy finds the input at its end. The fruitless search before it must
  // leave the block intact for this one.
  put_file("in.bin", data);
  // At the end nothing is searched; from 150 bytes before the end the block,
  // which ends at the last byte, is found.
  run(":Read in.bin\n:RPos END-100\n:Create o.bin\n:Copy\n:SkipDup\n:RPos END-150\n:SkipDup\n"
      ":Create rest.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'o.bin' 100\n"
                                  "skipping 150\n"
                                  "Copy 'in.bin' => 'rest.bin' 0\n"));
}

// From position 3 the copy starts at offset 1, so 1 + 3 = 4 leads to 7; from there 2 + 3 = 5 leads
// to 12. The third search has only "zz" left, less than the block, and prints nothing.
TEST_F(SkipDupTest, TwoInARowSearchForTheSameBlock) {
  put_file("in.bin", "ABCxABCyyABCzz");
  run(":Read in.bin\n:Create o.bin\n:Copy 3\n:SkipDup\n:SkipDup\n:SkipDup\n:Create "
      "rest.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'o.bin' 3\n"
                                  "skipping 4\n"
                                  "skipping 5\n"
                                  "Copy 'in.bin' => 'rest.bin' 2\n"));
}

TEST_F(SkipDupTest, TracesOnEveryPassAndIsNoWork) {
  put_file("in.bin", "ABxABxxAByy");
  struct Case {
    const char* line;
    const char* cycle;
  };
  // The skips lead from position 2 to 5 and then to 9. In the first case "AB" must still be the
  // block sought after the Fill between the passes. In the second, the message about nothing to
  // repeat comes after the first skip, yet one more skip follows it; after that only "yy" is left,
  // where a search would stay silent.
  const Case cases[] = {
      {":Repeat 2 :SkipDup :Fill 00",
       "Repeat 2\nskipping 3\nFill '00' => 'o.bin'\n\r2 skipping 4\n"},
      {":Repeat 3 :SkipDup", "Repeat 3\nskipping 3\nNothing to 'Repeat'\nskipping 4\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    run(std::string(":Read in.bin\n:Create o.bin\n:Copy 2\n") + c.line + "\n");
    EXPECT_EQ(console(), console_of(std::string("Copy 'in.bin' => 'o.bin' 2\n") + c.cycle));
  }
}

TEST_F(SkipDupTest, AfterCopyBTheBlockComesFromSourceBAndTheSearchRunsOnSource) {
  put_file("a.bin", "xxQRSyyQRS");
  put_file("b.bin", "QRSbbb");
  // In a.bin "QRS" starts at offset 2, so the skip is 2 + 3 = 5 and "yyQRS" remains. The closing
  // CopyB still gets the 3 bytes "bbb", which shows that the search did not move the position in
  // b.bin.
  run(":Read a.bin\n:ReadB b.bin\n:Create o.bin\n:CopyB 3\n:SkipDup\n:Create "
      "rest.bin\n:Copy\n:CopyB\n");
  EXPECT_EQ(console(), console_of("Copy 'b.bin' => 'o.bin' 3\n"
                                  "skipping 5\n"
                                  "Copy 'a.bin' => 'rest.bin' 5\n"
                                  "Copy 'b.bin' => 'rest.bin' 3\n"));
}

TEST_F(SkipDupTest, AFailedReadEndsTheSearchAndPutsThePositionBack) {
  const std::string data = "DUPL" + std::string("xyDUPLz");
  for (int good_reads : {1, 2}) {
    SCOPED_TRACE(good_reads == 1 ? "the first read of the search fails" : "a batch read fails");
    put_file("in.bin", data);
    TestHost& host = use_faulty_host();
    host.failing_reads = "in.bin";
    // With 1 the search fails on its first read; with 2 that read succeeds and the batch behind it
    // fails, when 4 bytes of the area have already been consumed. Without going back, the last
    // Copy would then move 3 bytes instead of 7.
    host.reads_before_failure = good_reads;  // the Copy's read comes first
    // Only one read fails, so the last Copy can read again and show the position.
    host.read_failures = 1;
    run_here(":Read in.bin\n:Create o.bin\n:Copy 4\n:SkipDup\n:Create rest.bin\n:Copy\n");
    EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'o.bin' 4\n"
                                    "Tresk => Error reading 'in.bin'\n"
                                    "Copy 'in.bin' => 'rest.bin' 7\n"));
    EXPECT_EQ(file_bytes("rest.bin"), data.substr(4)) << "back where the search began";
  }
}

}  // namespace
}  // namespace tresk::testing
