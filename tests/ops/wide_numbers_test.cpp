// Numbers of 2^32 and more count whole: sizes, SkipDup distances and
// positions take the value they read, and only values beyond 64 bits wrap.
// The far positions stand in a sparse file past 4 GiB, which takes no disk
// space.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

constexpr uint64_t gib = 1073741824;

class WideNumbersTest : public RunFixture {
 protected:
  // Writes `bytes` at `at` of a file that exists.
  static void put_at(const char* name, uint64_t at, const std::string& bytes) {
    std::fstream file(name, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(at));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good());
  }

  // far.bin: 5 GiB + 8 bytes, zeros but for "DDDDCCCC" at 1 GiB, "AAAA" at
  // 4 GiB and "BBBB" at 5 GiB.
  void put_far_file() {
    put_file("far.bin", "");
    std::filesystem::resize_file("far.bin", 5 * gib + 8);
    put_at("far.bin", gib, "DDDDCCCC");
    put_at("far.bin", 4 * gib, "AAAA");
    put_at("far.bin", 5 * gib, "BBBB");
  }
};

TEST_F(WideNumbersTest, CopySizesCountWholeUpTo64Bits) {
  const std::string input = sample_bytes(100, 3);
  const struct {
    const char* size;
    size_t copied;
    const char* why;
  } cases[] = {
      {"3", 3, "a size below 2^32"},
      {"0xFFFF.FFFF", 100, "all 32 bits set: more than the input holds"},
      {"4G", 100, "2^32 is no 0"},
      {"4294967297", 100, "2^32 + 1 is no 1"},
      {"0x1.0000.0005", 100, "2^32 + 5 in hex is no 5"},
      {"5G", 100, "5 GiB is no 1 GiB"},
      {"18446744073709551615", 100, "all 64 bits set"},
      {"18446744073709551616", 0, "2^64 wraps to 0"},
      {"18446744073709551621", 5, "2^64 + 5 wraps to 5"},
      {"17179869184G", 0, "a shift beyond 64 bits wraps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.size) + ": " + c.why);
    put_file("in.bin", input);
    run(std::string(":Read in.bin :Create out.bin :Copy ") + c.size + "\n");
    EXPECT_EQ(file_bytes("out.bin"), input.substr(0, c.copied));
    EXPECT_EQ(body(), "Copy 'in.bin' => 'out.bin' " + std::to_string(c.copied) + "\n");
  }
}

TEST_F(WideNumbersTest, ASplitByAFarSizeMakesOnePiece) {
  put_file("in.bin", sample_bytes(5000, 4));
  run(":Read in.bin\n:Repeat :Create p00.bin :Copy 4G\n");
  EXPECT_EQ(body(), "Repeat 0\nCopy 'in.bin' => 'p00.bin' 5000\n");
  EXPECT_EQ(file_bytes("p00.bin"), sample_bytes(5000, 4));
  EXPECT_FALSE(file_exists("p01.bin"));
}

TEST_F(WideNumbersTest, SkipDupDistancesCountWholeAndZeroIsNoLimit) {
  // The block "AB" is copied; its duplicate begins 10 bytes on.
  const std::string input = "AB0123456789ABxyz";
  const struct {
    const char* distance;
    bool found;
    const char* why;
  } cases[] = {
      {"", true, "no distance: no limit"},
      {"4", false, "a distance below the duplicate"},
      {"0x1.0000.0004", true, "2^32 + 4 is no 4"},
      {"4G", true, "2^32"},
      {"4294967295", true, "all 32 bits set: that many bytes"},
      {"0x1.0000.0000.0000.0000", true, "2^64 reads 0: no limit"},
      {"0x1.0000.0000.0000.0004", false, "2^64 + 4 wraps to 4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.distance) + ": " + c.why);
    put_file("in.bin", input);
    run(std::string(":Read in.bin :Create out.bin :Copy 2 :SkipDup ") + c.distance + " :Copy 3\n");
    EXPECT_EQ(file_bytes("out.bin"), c.found ? "ABxyz" : "AB012");
  }
}

TEST_F(WideNumbersTest, SkipDupFindsADuplicatePast4GiB) {
  put_far_file();
  put_at("far.bin", 8, "AAAA");
  run(":Read far.bin :RPos 8 :Create out.bin :Copy 4 :SkipDup 4G :Copy 4\n"
      ":RPos 8 :Copy 4 :SkipDup 4294967283 :Copy 4\n");
  // 4 GiB - 8 - 4 bytes lie between the block's end and the duplicate: the
  // first search reaches it, the second stops one start short.
  EXPECT_EQ(file_bytes("out.bin"), std::string("AAAA\0\0\0\0AAAA\0\0\0\0", 16));
  EXPECT_EQ(body(),
            "Copy 'far.bin' => 'out.bin' 4\nskipping 4294967288\nCopy 'far.bin' => 'out.bin' 4\n"
            "Copy 'far.bin' => 'out.bin' 4\nCopy 'far.bin' => 'out.bin' 4\n");
}

TEST_F(WideNumbersTest, FarPositionsAreOneSeekFromTheirOrigin) {
  put_far_file();
  const std::string error = "Tresk => Error seeking far.bin\n";
  const struct {
    const char* position;
    const char* bytes;
    bool fails;
    const char* why;
  } cases[] = {
      {"4G", "AAAA", false, "2^32 from the start is no 0"},
      {"0x1.4000.0000", "BBBB", false, "5 GiB in hex"},
      {"5G", "BBBB", false, "5 GiB is no 1 GiB"},
      {"END-0x1.0000.0004", "CCCC", false, "backwards from the end"},
      {"1G :RPos +4G", "BBBB", false, "forwards from the current position"},
      {"END :RPos -0x1.0000.0008", "DDDD", false, "backwards from the current position"},
      {"1G :RPos -5G", "DDDD", true, "before the start: the position stays where it was"},
      {"1G :RPos +0x8000.0000.0000.0000", "DDDD", true,
       "2^63 is past every position: no seek, and the position stays"},
      {"1G :RPos END-0x1.0000.0000.0000.0000", "", false, "2^64 wraps to 0: the end itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.position) + ": " + c.why);
    run(std::string(":Read far.bin :Create out.bin :RPos ") + c.position + " :Copy 4\n");
    EXPECT_EQ(file_bytes("out.bin"), c.bytes);
    EXPECT_EQ(body(), (c.fails ? error : "") + "Copy 'far.bin' => 'out.bin' " +
                          std::to_string(std::string(c.bytes).size()) + "\n");
  }
}

TEST_F(WideNumbersTest, WPosPast4GiBWritesThere) {
  put_file("out.bin", "");
  run(":Write out.bin :WPos 5G :Fill 41 :WPos 0x1.0000.0000 :Fill 42\n");
  EXPECT_EQ(std::filesystem::file_size("out.bin"), 5 * gib + 1);
  std::ifstream file("out.bin", std::ios::binary);
  char at_4g = 0, at_5g = 0, at_1g = 1;
  file.seekg(static_cast<std::streamoff>(gib));
  file.get(at_1g);
  file.seekg(static_cast<std::streamoff>(4 * gib));
  file.get(at_4g);
  file.seekg(static_cast<std::streamoff>(5 * gib));
  file.get(at_5g);
  EXPECT_EQ(at_1g, 0) << "no wrap to 1 GiB";
  EXPECT_EQ(at_4g, 'B');
  EXPECT_EQ(at_5g, 'A');
}

}  // namespace
}  // namespace tresk::testing
