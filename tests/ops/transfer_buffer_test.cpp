// The one TransferBuffer between operations: SkipDup searches for whatever
// the last operation left at its front, last_transfer_size bytes long.
#include <gtest/gtest.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class TransferBufferTest : public RunFixture {};

TEST_F(TransferBufferTest, FromBetweenCopyAndSkipDupChangesTheBlock) {
  // Copy 10 leaves "0123456789". From at "AB" reads the rest of the file in
  // one block behind the two bytes it began with and moves the last two bytes
  // read ("QQ") to the front: the ten bytes there are now "QQcdefghij", which
  // stand 22 bytes ahead. The copied block occurs nowhere ahead.
  put_file("in.bin", "0123456789ABcdefghijzzQQcdefghijyyQQ");
  run(":Read in.bin\n:Create o.bin\n:Copy 10\n:From 4142\n:SkipDup\n:Create rest.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'o.bin' 10\n"
                                  "skipping 22\n"
                                  "Copy 'in.bin' => 'rest.bin' 4\n"));
  EXPECT_EQ(file_bytes("rest.bin"), "yyQQ");
}

TEST_F(TransferBufferTest, AfterAnUpToThatFoundItsPatternTheBlockIsWhatItCopied) {
  put_file("in.bin", "helloMKhellotail");
  run(":Read in.bin\n:Create o.bin\n:UpTo 4d4b\n:SkipDup\n:Create rest.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("UpTo 'in.bin' => 'o.bin' 5\n"
                                  "skipping 7\n"
                                  "Copy 'in.bin' => 'rest.bin' 4\n"));
}

TEST_F(TransferBufferTest, AfterAnUpToThatFoundNothingTheBlockStartsWithTheLastBytes) {
  // UpToB copies all of b.bin; the pattern's length of last bytes ("gh")
  // moved to the front, so the block is "ghcdefgh", not "abcdefgh".
  put_file("b.bin", "abcdefgh");
  put_file("a.bin", "abcdefghghcdefghzz");
  run(":Read a.bin\n:ReadB b.bin\n:Create o.bin\n:UpToB 5a5a\n:SkipDup\n:Create rest.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("UpTo 'b.bin' => 'o.bin' 8\n"
                                  "skipping 16\n"
                                  "Copy 'a.bin' => 'rest.bin' 2\n"));
  EXPECT_EQ(file_bytes("o.bin"), "abcdefgh");
}

TEST_F(TransferBufferTest, FillBetweenCopyAndSkipDupChangesNothing) {
  put_file("in.bin", "WXYZabWXYZcd");
  run(":Read in.bin\n:Create o.bin\n:Copy 4\n:Fill 0102030405060708\n:SkipDup\n:Create "
      "rest.bin\n:Copy\n");
  EXPECT_EQ(console(), console_of("Copy 'in.bin' => 'o.bin' 4\n"
                                  "Fill '01.02.03.04.05.06.07.08' => 'o.bin'\n"
                                  "skipping 6\n"
                                  "Copy 'in.bin' => 'rest.bin' 2\n"));
}

TEST_F(TransferBufferTest, SkipDupLeavesTheBlockAndLastTransferSize) {
  const std::string block = sample_bytes(300, 21);
  put_file("in.bin", block + "xyz" + block + "12");
  run(":Read in.bin\n:Create o.bin\n:Copy 300\n:SkipDup\n");
  EXPECT_EQ(body(), "Copy 'in.bin' => 'o.bin' 300\nskipping 303\n");
  EXPECT_EQ(run_->state.last_transfer_size, 300u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(run_->transfer.bytes), 300), block);
}

}  // namespace
}  // namespace tresk::testing
