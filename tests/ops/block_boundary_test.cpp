// From, UpTo and SkipDup read their input in blocks of up to one buffer and
// carry the last bytes of each block into the next: an occurrence is found
// wherever it stands relative to the block ends, also in the last byte.
#include <gtest/gtest.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class BlockBoundaryTest : public RunFixture {
 protected:
  static constexpr size_t start = 1000;  // read position where each search begins

  // The pattern at offset 0 (the block that SkipDup copies) and again at
  // start + distance, in bytes that hold no part of it; `tail` bytes follow.
  static std::string file_with(const std::string& pattern, size_t distance, size_t tail) {
    std::string data(start + distance + pattern.size() + tail, '\x11');
    data.replace(0, pattern.size(), pattern);
    data.replace(start + distance, pattern.size(), pattern);
    return data;
  }

  static std::string pattern_of(size_t length) {
    std::string pattern;
    for (size_t i = 0; i < length; ++i) pattern += static_cast<char>((0xA0 + i) % 256);
    return pattern;
  }

  struct Placement {
    size_t length;    // L, the bytes of the pattern
    size_t distance;  // from the start position to the occurrence
    size_t tail;      // bytes behind the occurrence
    std::string why() const {
      return "L " + std::to_string(length) + ", at start + " + std::to_string(distance) + ", " +
             std::to_string(tail) + " bytes behind";
    }
  };

  // For each length: the occurrence around the ends of the first and second
  // block of 32768 - L fresh bytes (From, UpTo), and with `batches` also of
  // SkipDup's batches of 32768 - 2L; nothing or a few bytes behind it.
  static std::vector<Placement> placements(std::initializer_list<size_t> lengths, bool batches) {
    std::vector<Placement> all;
    for (size_t length : lengths) {
      std::vector<size_t> blocks{32768 - length};
      if (batches) blocks.push_back(32768 - 2 * length);
      for (size_t block : blocks)
        for (size_t distance : {block - 1, block, block + 1, 2 * block - 1, 2 * block})
          for (size_t tail : {0, 37}) all.push_back({length, distance, tail});
    }
    return all;
  }
};

TEST_F(BlockBoundaryTest, FromFindsPatternsAcrossBlockEnds) {
  for (const Placement& at : placements({1, 2, 4, 16, 1000}, false)) {
    SCOPED_TRACE(at.why());
    const std::string pattern = pattern_of(at.length);
    const std::string data = file_with(pattern, at.distance, at.tail);
    put_file("in.bin", data);
    run(":Read in.bin\n:RPos 1000\n:From " + hex_of(pattern) + "\n:Create rest.bin\n:Copy\n");
    EXPECT_EQ(body(), "Copy 'in.bin' => 'rest.bin' " + std::to_string(at.length + at.tail) + "\n");
    EXPECT_EQ(file_bytes("rest.bin"), data.substr(start + at.distance));
  }
}

TEST_F(BlockBoundaryTest, UpToStopsAtPatternsAcrossBlockEnds) {
  for (const Placement& at : placements({1, 2, 4, 16, 1000}, false)) {
    SCOPED_TRACE(at.why());
    const std::string pattern = pattern_of(at.length);
    const std::string data = file_with(pattern, at.distance, at.tail);
    put_file("in.bin", data);
    run(":Read in.bin\n:RPos 1000\n:Create out.bin\n:UpTo " + hex_of(pattern) +
        "\n:Create rest.bin\n:Copy\n");
    EXPECT_EQ(body(), "UpTo 'in.bin' => 'out.bin' " + std::to_string(at.distance) +
                          "\nCopy 'in.bin' => 'rest.bin' " + std::to_string(at.length + at.tail) +
                          "\n");
    EXPECT_EQ(file_bytes("out.bin"), data.substr(start, at.distance));
    EXPECT_EQ(file_bytes("rest.bin"), data.substr(start + at.distance));
  }
}

TEST_F(BlockBoundaryTest, SkipDupFindsCopiesAcrossBatchEnds) {
  for (const Placement& at : placements({1, 2, 4, 16, 8192}, true)) {
    SCOPED_TRACE(at.why());
    const std::string data = file_with(pattern_of(at.length), at.distance, at.tail);
    put_file("in.bin", data);
    run(":Read in.bin\n:Create blk.bin\n:Copy " + std::to_string(at.length) +
        "\n:RPos 1000\n:SkipDup\n:Create rest.bin\n:Copy\n");
    EXPECT_EQ(body(), "Copy 'in.bin' => 'blk.bin' " + std::to_string(at.length) + "\nskipping " +
                          std::to_string(at.distance + at.length) +
                          "\nCopy 'in.bin' => 'rest.bin' " + std::to_string(at.tail) + "\n");
    EXPECT_EQ(file_bytes("rest.bin"), data.substr(start + at.distance + at.length));
  }
}

TEST_F(BlockBoundaryTest, SkipDupDistanceCountsStartPositions) {
  // A four-byte block: a batch reads up to 32760 bytes. The distance n tests
  // the start positions 0 to n - 1 after the read position, however the
  // batches fall.
  struct Case {
    size_t copy_at;
    uint32_t distance;
    bool reached;
  };
  const Case cases[] = {
      {40000, 40001, true},  {40000, 50000, true},  {40000, 40000, false}, {32759, 32760, true},
      {32759, 32759, false}, {32760, 32760, false}, {32760, 32761, true},
  };
  const std::string block = pattern_of(4);
  for (const Case& c : cases) {
    SCOPED_TRACE("copy at " + std::to_string(c.copy_at) + ", distance " +
                 std::to_string(c.distance));
    put_file("in.bin", file_with(block, c.copy_at, 10));
    run(":Read in.bin\n:Create blk.bin\n:Copy 4\n:RPos 1000\n:SkipDup " +
        std::to_string(c.distance) + "\n");
    EXPECT_EQ(body(), "Copy 'in.bin' => 'blk.bin' 4\n" +
                          (c.reached ? "skipping " + std::to_string(c.copy_at + 4) + "\n" : ""));
  }
}

}  // namespace
}  // namespace tresk::testing
