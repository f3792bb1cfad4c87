// What opening a channel means on a POSIX system: the permission of created
// files and descriptors that a System command does not inherit.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "channels/open.h"
#include "support/run_fixture.h"

namespace tresk {
namespace {

class OpenPosixTest : public testing::RunFixture {};

TEST_F(OpenPosixTest, CreatedFilesAreWritableAsTheUmaskAllows) {
  const mode_t old_mask = umask(022);
  for (OpenMode mode : {OpenMode::create, OpenMode::write}) {
    SCOPED_TRACE(mode == OpenMode::create ? "create" : "write");
    const char* name = mode == OpenMode::create ? "created.bin" : "written.bin";
    open_statement(*run_, run_->target, mode, name);
    ASSERT_GT(run_->target.handle, 0);
    struct stat info;
    ASSERT_EQ(stat(name, &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u) << "0666 less the umask";
  }
  umask(old_mask);
}

TEST_F(OpenPosixTest, ChannelDescriptorsAreClosedOnExec) {
  put_file("in.bin", "x");
  open_statement(*run_, run_->source, OpenMode::read, "in.bin");
  open_statement(*run_, run_->target, OpenMode::create, "out.bin");
  for (native_int handle : {run_->source.handle, run_->target.handle}) {
    SCOPED_TRACE(handle);
    ASSERT_GT(handle, 0);
    EXPECT_NE(fcntl(handle, F_GETFD) & FD_CLOEXEC, 0);
  }
}

}  // namespace
}  // namespace tresk
