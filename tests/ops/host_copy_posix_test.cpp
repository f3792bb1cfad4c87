// The POSIX host's side of the core's moves and of the script: its own copy
// between files, offered only where the kernel serves it, "con" as a
// handle of its own on standard input, and what it keeps of each open file
// (one file or two, its end, its holes) told anew once the file changed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class PosixHostTest : public RunFixture {
 protected:
  PosixHost& host() { return host_->native(); }
  native_int open(const char* name, OpenMode mode) {
    return host().PosixHost::open_file(name, mode);
  }
  file_pos copy(native_int input, native_int output, file_size count) {
    return host().PosixHost::copy_between(input, output, count);
  }
  file_pos position(native_int handle) {
    return host().PosixHost::seek_file(handle, 0, SeekFrom::current);
  }
  // Reads `count` bytes, or to the end with a read that finds no more.
  void read_on(native_int handle, size_t count) {
    char bytes[256];
    io_result got = 1;
    for (size_t done = 0; got > 0 && done < count; done += static_cast<size_t>(got))
      got = host().PosixHost::read_file(handle, bytes, static_cast<io_size>(count - done));
    if (count > sizeof bytes) host().PosixHost::read_file(handle, bytes, 1);
  }
  int at_end(native_int handle) { return host().PosixHost::at_end(handle); }
  // Where the next hole begins, in bytes from the position; ~0 for none.
  file_size next_hole(native_int handle) {
    file_size data = 0, hole = 0;
    return host().PosixHost::map_file(handle, data, hole) ? hole : 0;
  }
  native_int in_ = 0;  // the input of the case at work
  // Another program's append to the file.
  static void append(const char* name, const std::string& bytes) {
    const int fd = ::open(name, O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
  }
};

// What a file has changed by between two questions, through the run's own
// host (a command, a second handle) or another program.
using FileChange = std::function<void()>;

TEST_F(PosixHostTest, TellsTheEndOfAFileThatChangedSinceItWasLastAsked) {
  struct Case {
    const char* why;
    size_t read;  // bytes read before the first question; more than the file: to the end
    int before;   // at_end then
    FileChange change;
    int after;
  };
  const std::vector<Case> cases = {
      {"a command cut it at the position", 40, 0,
       [this] { host().PosixHost::run_command("truncate -s 40 a.bin"); }, 1},
      {"a command grew it", 1000, 1, [this] { host().PosixHost::run_command("printf x >> a.bin"); },
       0},
      {"another program grew it after a read met the end", 1000, 1, [] { append("a.bin", "more"); },
       0},
      {"another program cut it, and a copy by the host met the new end", 40, 0,
       [this] {
         ASSERT_EQ(truncate("a.bin", 40), 0);
         const native_int out = open("o.bin", OpenMode::write);
         EXPECT_EQ(copy(in_, out, 10), 0);
         host().PosixHost::close_file(out);
       },
       1},
      {"a create through another handle emptied it", 40, 0,
       [this] { host().PosixHost::close_file(open("a.bin", OpenMode::create)); }, 1},
      {"the run wrote behind its end through another handle", 1000, 1,
       [this] {
         const native_int writer = open("a.bin", OpenMode::write);
         host().PosixHost::seek_file(writer, 0, SeekFrom::end);
         host().PosixHost::write_file(writer, "tail", 4);
         host().PosixHost::close_file(writer);
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    put_file("a.bin", sample_bytes(100));
    const native_int in = in_ = open("a.bin", OpenMode::read);
    ASSERT_GT(in, 0);
    read_on(in, c.read);
    EXPECT_EQ(at_end(in), c.before);
    c.change();
    EXPECT_EQ(at_end(in), c.after);
    host().PosixHost::close_file(in);
  }
}

TEST_F(PosixHostTest, TellsTheHolesOfAFileThatChangedSinceItWasLastAsked) {
  put_file("probe.bin", "");
  ASSERT_EQ(truncate("probe.bin", 1 << 20), 0);
  struct stat probe;
  ASSERT_EQ(stat("probe.bin", &probe), 0);
  if (probe.st_blocks * 512 >= probe.st_size)
    GTEST_SKIP() << "the folder's file system keeps no holes";
  const std::vector<std::pair<const char*, FileChange>> cases = {
      {"a command left a hole behind its end",
       [this] { host().PosixHost::run_command("truncate -s 1M a.bin"); }},
      {"the run wrote through another handle far behind its end",
       [this] {
         const native_int writer = open("a.bin", OpenMode::write);
         host().PosixHost::seek_file(writer, 1 << 20, SeekFrom::start);
         host().PosixHost::write_file(writer, "x", 1);
         host().PosixHost::close_file(writer);
       }},
      {"the run wrote blocks through another handle far behind its end",
       [this] {
         const native_int writer = open("a.bin", OpenMode::write);
         host().PosixHost::seek_file(writer, 1 << 20, SeekFrom::start);
         host().PosixHost::write_blocks(writer, reinterpret_cast<const uint8_t*>("xy"), 2, 1);
         host().PosixHost::close_file(writer);
       }},
      {"the run copied through another handle far behind its end",
       [this] {
         put_file("b.bin", "x");
         const native_int from = open("b.bin", OpenMode::read);
         const native_int writer = open("a.bin", OpenMode::write);
         host().PosixHost::seek_file(writer, 1 << 20, SeekFrom::start);
         copy(from, writer, 1);
         host().PosixHost::close_file(from);
         host().PosixHost::close_file(writer);
       }},
  };
  for (const auto& [why, change] : cases) {
    SCOPED_TRACE(why);
    put_file("a.bin", sample_bytes(100));
    const native_int in = open("a.bin", OpenMode::read);
    ASSERT_GT(in, 0);
    EXPECT_EQ(next_hole(in), ~file_size(0)) << "data throughout";
    change();
    EXPECT_LT(next_hole(in), file_size(1) << 20);
    EXPECT_EQ(position(in), 0);
    host().PosixHost::close_file(in);
  }
}

TEST_F(PosixHostTest, TellsTwoFilesApartOnceAHandleNumberIsTakenAgain) {
  put_file("a.bin", "a");
  put_file("b.bin", "b");
  const native_int a = open("a.bin", OpenMode::read);
  const native_int first = open("a.bin", OpenMode::write);
  EXPECT_TRUE(host().PosixHost::same_file(a, first));
  host().PosixHost::close_file(first);
  const native_int b = open("b.bin", OpenMode::write);
  ASSERT_EQ(b, first) << "the system hands out the lowest free number";
  EXPECT_FALSE(host().PosixHost::same_file(a, b));
  EXPECT_EQ(copy(a, b, 0), 0);
  host().PosixHost::close_file(b);
  const native_int device = open("/dev/null", OpenMode::write);
  ASSERT_EQ(device, first);
  EXPECT_EQ(copy(a, device, 0), -1) << "a device where a file was";
  for (native_int handle : {a, device}) host().PosixHost::close_file(handle);
}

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
