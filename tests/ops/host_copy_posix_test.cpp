// The POSIX host's side of the core's moves and of the script: its own copy
// between files, offered only where the kernel serves it, and "con" as a
// handle of its own on standard input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Calls the POSIX host's own functions directly, without running a script, to pin down what its
// copy between files and its opening of a script return. Small helpers open files, copy and ask
// for a handle's position, so that a test sees how far both files moved. Pipes stand in for inputs
// that are no regular files and for standard input.
class PosixHostTest : public RunFixture {
 protected:
  PosixHost& host() { return host_->native(); }
  native_int open(const char* name, OpenMode mode) {
    // The qualified name turns virtual dispatch off, so PosixHost's function runs even if the
    // object's class overrides it.
    return host().PosixHost::open_file(name, mode);
  }
  file_pos copy(native_int input, native_int output, file_size count) {
    return host().PosixHost::copy_between(input, output, count);
  }
  file_pos position(native_int handle) {
    return host().PosixHost::seek_file(handle, 0, SeekFrom::current);
  }
};

TEST_F(PosixHostTest, OffersItsCopyBetweenRegularFilesOnly) {
  put_file("in.bin", sample_bytes(100));
  const native_int in = open("in.bin", OpenMode::read);
  const native_int out = open("out.bin", OpenMode::create);
  const native_int device = open("/dev/null", OpenMode::write);
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  ASSERT_GT(in, 0);
  ASSERT_GT(out, 0);
  ASSERT_GT(device, 0);
  // A count of 0 only asks: 0 means the copy is offered for this pair, -1 that it is not.
  EXPECT_EQ(copy(in, out, 0), 0) << "two files of one folder";
  EXPECT_EQ(copy(in, in, 0), 0) << "one file: telling it apart is same_file's part";
  EXPECT_EQ(copy(pipe_ends[0], out, 0), -1) << "a pipe as the input";
  EXPECT_EQ(copy(in, pipe_ends[1], 0), -1) << "a pipe as the output";
  EXPECT_EQ(copy(in, device, 0), -1) << "a device as the output";
  EXPECT_EQ(position(in), 0) << "the question moves nothing";
  EXPECT_EQ(file_bytes("out.bin"), "");

  // Of 100 bytes the first call takes 60, the second gets the 40 left, and the third returns 0,
  // which for a count above zero means the end of the input.
  EXPECT_EQ(copy(in, out, 60), 60);
  EXPECT_EQ(position(in), 60);
  EXPECT_EQ(position(out), 60);
  EXPECT_EQ(copy(in, out, file_size(1) << 40), 40) << "a count far beyond the end";
  EXPECT_EQ(copy(in, out, 10), 0) << "the input has ended";
  EXPECT_EQ(file_bytes("out.bin"), sample_bytes(100));
  for (native_int handle : {in, out, device, pipe_ends[0], pipe_ends[1]}) close(handle);
}

TEST_F(PosixHostTest, ConIsAHandleOfItsOwnOnStandardInput) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  const int saved_input = dup(0);
  dup2(pipe_ends[0], 0);
  ASSERT_EQ(write(pipe_ends[1], ":Copy", 5), 5);
  // With the last write end closed, a read behind the five bytes meets the end instead of waiting.
  close(pipe_ends[1]);
  const native_int script = host().PosixHost::open_script("CON");
  char bytes[16] = {};
  const io_result got = script > 0 ? host().PosixHost::read_file(script, bytes, sizeof bytes) : -1;
  // Standard input is put back before script is checked, because a failing ASSERT returns from the
  // test at once.
  dup2(saved_input, 0);
  close(saved_input);
  close(pipe_ends[0]);
  ASSERT_GT(script, 2) << "not standard input itself";
  EXPECT_EQ(std::string(bytes, got > 0 ? static_cast<size_t>(got) : 0), ":Copy");
  EXPECT_NE(fcntl(script, F_GETFD) & FD_CLOEXEC, 0) << "a System command does not inherit it";
  close(script);
}

}  // namespace
}  // namespace tresk::testing
