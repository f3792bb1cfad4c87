// Runs examples/system.job, whose shell commands (mkdir -p, ls) are those of a
// POSIX system.
#include <gtest/gtest.h>

#include <string>

#include "examples/example_fixture.h"

namespace tresk {
namespace {

using testing::sample_bytes;
using ExamplesTest = testing::ExampleFixture;

TEST_F(ExamplesTest, SystemMakesTheFolderThatTheNextStatementsWriteInto) {
  const std::string big = sample_bytes(2 * 1048576 + 10);
  put_file("big.bin", big);
  run_example("system.job");
  EXPECT_EQ(file_bytes("pieces/part00.bin"), big.substr(0, 1048576));
  EXPECT_EQ(file_bytes("pieces/part01.bin"), big.substr(1048576, 1048576));
  EXPECT_EQ(file_bytes("pieces/part02.bin"), big.substr(2 * 1048576));
  EXPECT_EQ(file_bytes("pieces.txt"), "part00.bin\npart01.bin\npart02.bin\n");
}

}  // namespace
}  // namespace tresk
