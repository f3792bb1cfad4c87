// Where the POSIX host tells an input's end: a file that grew after a read
// found its end is read on, and a terminal is never read ahead, so the
// bytes typed behind what the job asked for are left for whoever reads the
// terminal next.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class InputEndTest : public RunFixture {};

TEST_F(InputEndTest, AFileThatGrewAfterAReadFoundItsEndIsReadOn) {
  put_file("a.bin", "0123456789");
  run(":Read a.bin :Create o.bin :Copy 100\n"
      ":System printf xxCAFEyy >> a.bin\n"
      ":From 43414645 :Create p.bin :Copy\n");
  EXPECT_EQ(file_bytes("o.bin"), "0123456789");
  EXPECT_EQ(file_bytes("p.bin"), "CAFEyy");
}

TEST_F(InputEndTest, ATerminalIsNotReadAheadOfTheJob) {
  int master = -1, terminal = -1;
  ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
  ASSERT_EQ(::write(master, "abcdef\n", 7), 7);
  PosixHost& host = host_->native();
  const native_int input = host.PosixHost::open_file(ttyname(terminal), OpenMode::read);
  ASSERT_GT(input, 0);
  ASSERT_EQ(fcntl(input, F_SETFL, fcntl(input, F_GETFL) | O_NONBLOCK), 0);
  char bytes[8] = {};
  EXPECT_EQ(host.PosixHost::read_file(input, bytes, 3), 3);
  EXPECT_EQ(host.PosixHost::at_end(input), 0);
  const ssize_t left = ::read(input, bytes, sizeof bytes);
  EXPECT_EQ(std::string(bytes, left > 0 ? static_cast<size_t>(left) : 0), "def\n")
      << "the bytes behind the three asked for";
  host.PosixHost::close_file(input);
  ::close(terminal);
  ::close(master);
}

}  // namespace
}  // namespace tresk::testing
