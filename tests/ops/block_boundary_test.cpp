// From, UpTo and SkipDup read their input in blocks of up to one buffer and
// carry the last bytes of each block into the next: an occurrence is found
// wherever it stands relative to the block ends, also in the last byte.
#include <gtest/gtest.h>

#include "ops/faulty_host.h"

namespace tresk::testing {
namespace {

class BlockBoundaryTest : public OpsFixture {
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

  // Distances from the start position to try for a pattern of `length`
  // bytes: around the first block's end (`block` fresh bytes) and at the
  // front of the third block.
  static std::vector<size_t> distances(size_t block) {
    return {block - 1, block, block + 1, 2 * block - 1, 2 * block};
  }
};

TEST_F(BlockBoundaryTest, FromFindsPatternsAcrossBlockEnds) {
  for (size_t length : {1, 2, 4, 16, 1000}) {
    const std::string pattern = pattern_of(length);
    for (size_t distance : distances(32768 - length)) {
      for (size_t tail : {0, 37}) {
        SCOPED_TRACE("L " + std::to_string(length) + ", at start + " + std::to_string(distance) +
                     ", " + std::to_string(tail) + " bytes behind");
        const std::string data = file_with(pattern, distance, tail);
        put_file("in.bin", data);
        run(":Read in.bin\n:RPos 1000\n:From " + hex_of(pattern) + "\n:Create rest.bin\n:Copy\n");
        EXPECT_EQ(body(), "Copy 'in.bin' => 'rest.bin' " +
                              std::to_string(length + tail) + "\n");
        EXPECT_EQ(file_bytes("rest.bin"), data.substr(start + distance));
      }
    }
  }
}

TEST_F(BlockBoundaryTest, UpToStopsAtPatternsAcrossBlockEnds) {
  for (size_t length : {1, 2, 4, 16, 1000}) {
    const std::string pattern = pattern_of(length);
    for (size_t distance : distances(32768 - length)) {
      for (size_t tail : {0, 37}) {
        SCOPED_TRACE("L " + std::to_string(length) + ", at start + " + std::to_string(distance) +
                     ", " + std::to_string(tail) + " bytes behind");
        const std::string data = file_with(pattern, distance, tail);
        put_file("in.bin", data);
        run(":Read in.bin\n:RPos 1000\n:Create out.bin\n:UpTo " + hex_of(pattern) +
            "\n:Create rest.bin\n:Copy\n");
        EXPECT_EQ(body(), "UpTo 'in.bin' => 'out.bin' " + std::to_string(distance) +
                              "\nCopy 'in.bin' => 'rest.bin' " +
                              std::to_string(length + tail) + "\n");
        EXPECT_EQ(file_bytes("out.bin"), data.substr(start, distance));
        EXPECT_EQ(file_bytes("rest.bin"), data.substr(start + distance));
      }
    }
  }
}

TEST_F(BlockBoundaryTest, SkipDupFindsCopiesAcrossBatchEnds) {
  for (size_t length : {1, 2, 4, 16, 8192}) {
    const std::string block = pattern_of(length);
    // A batch reads 32768 - 2L fresh bytes; the first block of From and
    // UpTo reads 32768 - L.
    std::vector<size_t> tried = distances(32768 - 2 * length);
    for (size_t d : distances(32768 - length)) tried.push_back(d);
    for (size_t distance : tried) {
      for (size_t tail : {0, 37}) {
        SCOPED_TRACE("L " + std::to_string(length) + ", at start + " + std::to_string(distance) +
                     ", " + std::to_string(tail) + " bytes behind");
        const std::string data = file_with(block, distance, tail);
        put_file("in.bin", data);
        run(":Read in.bin\n:Create blk.bin\n:Copy " + std::to_string(length) +
            "\n:RPos 1000\n:SkipDup\n:Create rest.bin\n:Copy\n");
        EXPECT_EQ(body(), "Copy 'in.bin' => 'blk.bin' " + std::to_string(length) +
                              "\nskipping " + std::to_string(distance + length) +
                              "\nCopy 'in.bin' => 'rest.bin' " + std::to_string(tail) + "\n");
        EXPECT_EQ(file_bytes("rest.bin"), data.substr(start + distance + length));
      }
    }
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
      {40000, 40001, true},  {40000, 50000, true},  {40000, 40000, false},
      {32759, 32760, true},  {32759, 32759, false}, {32760, 32760, false},
      {32760, 32761, true},
  };
  const std::string block = pattern_of(4);
  for (const Case& c : cases) {
    SCOPED_TRACE("copy at " + std::to_string(c.copy_at) + ", distance " + std::to_string(c.distance));
    put_file("in.bin", file_with(block, c.copy_at, 10));
    run(":Read in.bin\n:Create blk.bin\n:Copy 4\n:RPos 1000\n:SkipDup " +
        std::to_string(c.distance) + "\n");
    EXPECT_EQ(body(), "Copy 'in.bin' => 'blk.bin' 4\n" +
                          (c.reached ? "skipping " + std::to_string(c.copy_at + 4) + "\n" : ""));
  }
}

}  // namespace
}  // namespace tresk::testing
