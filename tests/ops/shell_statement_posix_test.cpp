// System through the POSIX shell: a command sees what earlier statements
// wrote, and the statement behind it sees what the command did.
#include <gtest/gtest.h>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class ShellStatementPosixTest : public RunFixture {};

TEST_F(ShellStatementPosixTest, CommandAndStatementsTakeTurns) {
  put_file("a.bin", "abc");
  run(":Read a.bin\n:Create o.bin\n:Copy 2\n:System wc -c < o.bin > seen.txt :Copy\n"
      ":System printf xy >> o.bin\n:Write o.bin\n:WPos END\n:Fill 7a\n");
  EXPECT_EQ(file_bytes("seen.txt"), "2\n") << "the Copy before the command had written";
  EXPECT_EQ(file_bytes("o.bin"), "abcxyz") << "the Fill behind the command wrote after it";
}

}  // namespace
}  // namespace tresk::testing
