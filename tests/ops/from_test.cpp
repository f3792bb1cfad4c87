// From and FromB: where the read position ends, what the search leaves in
// the TransferBuffer, and failures.
#include <gtest/gtest.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Checks a search that moves an input's read position to the next occurrence of a hex pattern, or
// to the end when there is none. The position is seen indirectly, through a Copy that writes
// everything from there on. Other tests look into the run's state and its TransferBuffer, because
// the search reads through the same buffer that Copy uses. The last ones cover Repeat and reads
// that fail.
class FromTest : public RunFixture {
 protected:
  // Runs From on in.bin from `start` and copies what follows the position
  // into rest.bin, so that rest.bin tells where From left the position.
  void from_then_rest(const std::string& data, size_t start, const std::string& pattern) {
    put_file("in.bin", data);
    run(":Read in.bin\n:RPos " + std::to_string(start) + "\n:From " + pattern +
        "\n:Create rest.bin\n:Copy\n");
  }
};

TEST_F(FromTest, PositionGoesToTheFirstOccurrenceOrTheEnd) {
  struct Case {
    const char* data;
    size_t start;
    const char* pattern;
    size_t position;
    const char* why;
  };
  // Positions count from the start of the file, not from the start of the search. For AAAB and the
  // pattern AAB the comparison at 0 fails on its third byte, and the search has to try again at 1
  // instead of going on behind the bytes it compared.
  const Case cases[] = {
      {"0123ABCD5678", 0, "41424344", 4, "an occurrence in the middle"},
      {"ABxxABxxAB", 1, "4142", 4, "several: the first at or after the start"},
      {"ABxyz", 0, "4142", 0, "right at the start position: found, no move"},
      {"012ABCD9", 0, "41424344", 3, "exactly one byte behind it"},
      {"0123456ABCD", 0, "41424344", 7, "only as the last bytes of the file: found"},
      {"xyzA", 0, "41", 3, "a one-byte pattern in the last byte"},
      {"0123ABCD", 4, "41424344", 4, "as many bytes left as the pattern, equal: found"},
      {"0123ABCE", 4, "41424344", 8, "as many bytes left, not equal: to the end"},
      {"0123ABC", 4, "41424344", 7, "fewer bytes left than the pattern: to the end"},
      {"0123456789", 0, "4142", 10, "no occurrence: to the end"},
      {"0123456789", 10, "4142", 10, "input at its end: stays there"},
      {"AAAB", 0, "414142", 1, "an occurrence overlapping a false start"},
      {"xABCD", 0, "41 42-43.44", 1, "characters between the digits are passed over"},
      {"xABCD", 0, "414243445", 1, "an unpaired last digit adds no byte"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const std::string data = c.data;
    from_then_rest(data, c.start, c.pattern);
    // Position 10 in a file of ten bytes gives an empty rest.bin and a count of 0 in Copy's line.
    EXPECT_EQ(file_bytes("rest.bin"), data.substr(c.position));
    EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'rest.bin' " +
                                    std::to_string(data.size() - c.position) + "\n"));
  }
}

TEST_F(FromTest, AnEmptyPatternDoesNothingEvenWithoutAnInput) {
  // A lone 4 is an unpaired digit and zz holds no digit, so all three patterns are empty. The
  // silent console shows that this is settled before a missing input is noticed.
  run(":From\n:From 4\n:FromB zz\n");
  EXPECT_EQ(console(), console_of(""));
  from_then_rest("0123", 1, "");
  EXPECT_EQ(file_bytes("rest.bin"), "123");
}

TEST_F(FromTest, InputNotOpenIsReported) {
  // An input that failed to open still gives its name to the next error. FromB has an input of its
  // own, not named here, so its line shows an empty name.
  run(":From 41\n:Read gone.bin\n:From 41\n:FromB 41\n");
  EXPECT_EQ(console(), console_of("Tresk => Error reading ''\n"
                                  "Tresk => Error opening 'gone.bin'\n"
                                  "Tresk => Error reading 'gone.bin'\n"
                                  "Tresk => Error reading ''\n"));
}

TEST_F(FromTest, FromBSearchesSourceBAndLeavesSourceAlone) {
  put_file("a.bin", "aaaaAB");
  put_file("b.bin", "bbABbb");
  // FromB stops at 2 in b.bin, so CopyB writes ABbb. Copy then starts at 1 in a.bin, where RPos
  // put it, and adds aaaAB; a search that moved the wrong input would change this second part.
  run(":Read a.bin\n:ReadB b.bin\n:RPos 1\n:FromB 4142\n:Create o.bin\n:CopyB\n:Copy\n");
  EXPECT_EQ(file_bytes("o.bin"), "ABbbaaaAB");
}

TEST_F(FromTest, AFromThatReadsKeepsLastTransferSizeButNotTheBlock) {
  const std::string data = "0123456789ABCDEFGHIJ";
  put_file("in.bin", data);
  // Copy 10 leaves 0123456789 at the buffer's front. The search then reads the ten bytes left,
  // ABCDEFGHIJ, and for its two-byte pattern carries the last two, IJ, to the front over AB.
  run(":Read in.bin\n:Create o.bin\n:Copy 10\n:From 4142\n");
  EXPECT_EQ(run_->state.last_transfer_size, 10u);
  // The window took the front: the last two bytes read, then the block's
  // bytes behind the two it began with.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 10), "IJCDEFGHIJ");
}

TEST_F(FromTest, AFromThatReadsNothingLeavesTheBufferAsItWas) {
  const std::string data = sample_bytes(50, 4);
  // Each of these runs behind a Copy 10, whose ten bytes must still stand at the buffer's front
  // afterwards.
  const char* cases[] = {
      ":RPos END\n:From 4142\n",    // at the end
      ":RPos END+5\n:From 4142\n",  // behind the end counts as the end
      ":From\n",                    // no pattern
      ":FromB 4142\n",              // input not open
  };
  for (const char* script : cases) {
    SCOPED_TRACE(script);
    put_file("in.bin", data);
    run(std::string(":Read in.bin\n:Create o.bin\n:Copy 10\n") + script);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 10),
              data.substr(0, 10));
  }
}

TEST_F(FromTest, IsNoWorkInACycle) {
  put_file("in.bin", "xxABxxAB");
  // The first occurrence is at 2, and a further From stays there because an occurrence at the
  // start position counts as found. So Copy has 8 - 2 = 6 bytes left however often the line ran.
  run(":Read in.bin\n:Repeat 3 :From 4142\n:Create rest.bin\n:Copy\n");
  EXPECT_EQ(console(),
            console_of("Repeat 3\nNothing to 'Repeat'\nCopy 'in.bin' => 'rest.bin' 6\n"));
}

TEST_F(FromTest, AFailedReadEndsTheSearchWithAnError) {
  // AB does stand in the file, at 10. A search that took the failed read for the end of the input
  // would finish silently, so the error line tells the two apart.
  for (int good_reads : {0, 1}) {
    SCOPED_TRACE(good_reads == 0 ? "the first read fails" : "a block read fails");
    put_file("in.bin", "0123456789ABCDEF");
    TestHost& host = use_faulty_host();
    host.failing_reads = "in.bin";
    host.reads_before_failure = good_reads;
    run_here(":Read in.bin\n:From 4142\n");
    EXPECT_EQ(console(), console_of("Tresk => Error reading 'in.bin'\n"));
  }
}

}  // namespace
}  // namespace tresk::testing
