// The piece table of a file the dry run writes: what each write leaves of
// the extents, that neighbours which continue each other merge, and that a
// run of short extents joins into one.
#include "dryrun/extents.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tresk::check {
namespace {

Extent disk(file_pos from, file_size length, uint32_t original = 0) {
  return {length, from, original, Origin::disk};
}
Extent kept(file_pos from, file_size length) {
  return {length, from, 0, Origin::kept};
}
Extent zeros(file_size length) {
  return {length, 0, 0, Origin::zeros};
}
Extent lost(file_size length) {
  return {length, 0, 0, Origin::lost};
}

// An extent as "start:origin from+length" (zeros and lost bytes: "start:Z
// length", "start:L length").
std::string text_of(file_pos start, const Extent& extent) {
  static const char* const origins[] = {"D", "K", "Z", "L"};
  std::string text = std::to_string(start) + ":" + origins[static_cast<int>(extent.origin)];
  if (extent.origin == Origin::disk) text += std::to_string(extent.original) + "@";
  if (extent.origin == Origin::disk || extent.origin == Origin::kept)
    text += std::to_string(extent.from) + "+";
  else
    text += " ";
  return text + std::to_string(extent.length);
}

std::vector<std::string> listed(const Extents& extents) {
  std::vector<std::string> texts;
  extents.each([&](file_pos start, const Extent& extent) {
    texts.push_back(text_of(start, extent));
    return true;
  });
  return texts;
}

struct Write {
  file_pos at;
  Pieces pieces;
};

Write write(file_pos at, const Extent& extent) {
  return {at, {{0, extent}}};
}

TEST(ExtentsTest, WhatEachWriteLeaves) {
  const struct {
    const char* why;
    Extent start;  // the file before the writes (length 0: none)
    std::vector<Write> writes;
    std::vector<std::string> expected;
    file_size size;
  } rows[] = {
      {"a file written whole anew is one extent",
       disk(0, 100),
       {write(0, kept(0, 150))},
       {"0:K0+150"},
       150},
      {"an append that continues the last extent merges with it",
       disk(0, 100),
       {write(100, disk(100, 50))},
       {"0:D0@0+150"},
       150},
      {"the next bytes of another original do not merge",
       disk(0, 100),
       {write(100, disk(100, 50, 1))},
       {"0:D0@0+100", "100:D1@100+50"},
       150},
      {"a patch in the middle splits the extent around it",
       disk(0, 100),
       {write(10, kept(5, 4))},
       {"0:D0@0+10", "10:K5+4", "14:D0@14+86"},
       100},
      {"a write behind the end leaves zeros up to it",
       {},
       {write(0, kept(0, 10)), write(20, kept(10, 5))},
       {"0:K0+10", "10:Z 10", "20:K10+5"},
       25},
      {"zeros behind the end merge with zeros written", {}, {write(10, zeros(5))}, {"0:Z 15"}, 15},
      {"a shift by one keeps the byte in front",
       disk(0, 100),
       {write(1, disk(0, 100))},
       {"0:D0@0+1", "1:D0@0+100"},
       101},
      {"bytes put back where they were merge again",
       disk(0, 100),
       {write(10, kept(0, 5)), write(10, disk(10, 5))},
       {"0:D0@0+100"},
       100},
      {"lost bytes next to lost bytes are one extent",
       {},
       {write(0, lost(5)), write(5, lost(5))},
       {"0:L 10"},
       10},
      {"a write of two pieces over two extents",
       disk(0, 100),
       {write(50, kept(0, 10)), {45, {{0, disk(200, 10, 1)}, {10, zeros(10)}}}},
       {"0:D0@0+45", "45:D1@200+10", "55:Z 10", "65:D0@65+35"},
       100},
      {"a write across the end grows the file",
       disk(0, 10),
       {write(8, kept(0, 6))},
       {"0:D0@0+8", "8:K0+6"},
       14},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.why);
    Extents extents;
    extents.reset(row.start);
    for (const Write& step : row.writes) {
      file_size count = 0;
      for (const Piece& piece : step.pieces) count += piece.extent.length;
      extents.put(step.at, step.pieces, count);
    }
    EXPECT_EQ(listed(extents), row.expected);
    EXPECT_EQ(extents.size(), row.size);
    EXPECT_EQ(extents.count(), row.expected.size());
  }
}

// What a read of a range is made of, and the extent that holds one byte.
TEST(ExtentsTest, PiecesOfARangeAreCutAtItsEnds) {
  Extents extents;
  extents.reset(disk(0, 10));
  extents.put(10, {{0, kept(0, 10)}}, 10);
  const Pieces pieces = extents.pieces(5, 10);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(text_of(pieces[0].start, pieces[0].extent), "0:D0@5+5");
  EXPECT_EQ(text_of(pieces[1].start, pieces[1].extent), "5:K0+5");
  EXPECT_TRUE(extents.pieces(20, 5).empty());
  EXPECT_EQ(extents.pieces(15, 100).back().extent.length, 5u);
  Extent rest;
  ASSERT_TRUE(extents.extent_at(12, rest));
  EXPECT_EQ(text_of(12, rest), "12:K2+8");
  EXPECT_FALSE(extents.extent_at(20, rest));
  const Pieces part = cut(pieces, 3, 4);
  ASSERT_EQ(part.size(), 2u);
  EXPECT_EQ(text_of(part[0].start, part[0].extent), "0:D0@8+2");
  EXPECT_EQ(text_of(part[1].start, part[1].extent), "2:K0+2");
}

// Short neighbours join into the one extent that join gives; a long one
// and lost bytes stay, and a short one alone is left as it is.
TEST(ExtentsTest, RunsOfShortExtentsJoin) {
  Extents extents;
  extents.reset(disk(0, 5000));
  extents.put(1, {{0, disk(0, 1)}}, 1);
  extents.put(2, {{0, kept(0, 1)}}, 1);
  extents.put(4000, {{0, lost(2)}}, 2);
  extents.put(4010, {{0, kept(9, 1)}}, 1);
  ASSERT_EQ(listed(extents),
            (std::vector<std::string>{"0:D0@0+1", "1:D0@0+1", "2:K0+1", "3:D0@3+3997", "4000:L 2",
                                      "4002:D0@4002+8", "4010:K9+1", "4011:D0@4011+989"}));
  std::vector<std::string> asked;
  extents.join_short(0, 5000, 1024, [&](file_pos start, file_size length, Extent& joined) {
    asked.push_back(std::to_string(start) + "+" + std::to_string(length));
    joined = kept(100, length);
    return true;
  });
  EXPECT_EQ(asked, (std::vector<std::string>{"0+3", "4002+998"}))
      << "a run ends at a long extent and at lost bytes";
  EXPECT_EQ(listed(extents),
            (std::vector<std::string>{"0:K100+3", "3:D0@3+3997", "4000:L 2", "4002:K100+998"}));
  EXPECT_EQ(extents.size(), 5000u);
  Extents alone;
  alone.reset(disk(0, 5000));
  alone.put(2000, {{0, kept(0, 5)}}, 5);
  asked.clear();
  alone.join_short(0, 5000, 1024, [&](file_pos start, file_size length, Extent&) {
    asked.push_back(std::to_string(start) + "+" + std::to_string(length));
    return false;
  });
  EXPECT_TRUE(asked.empty());
  EXPECT_EQ(alone.count(), 3u);
}

}  // namespace
}  // namespace tresk::check
