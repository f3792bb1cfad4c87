// TRESK_SYNC=1 on the Windows host: each file the run wrote reaches
// FlushFileBuffers through the handle the host opened it with, under its own
// name, and the system's answer decides; a flush the system refuses is an
// error line that strict mode counts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Flushes the file `refused` through a second handle of it, open for
// reading only, which the system will not flush; every other call goes on
// unchanged.
class ReadOnlyFlush : public FaultHost {
 public:
  ReadOnlyFlush(Host& inner, const std::string& refused)
      : FaultHost(inner), files_(inner), refused_(refused) {}
  bool flush_file(native_int handle, const char* name) override {
    if (refused_ != name) return FaultHost::flush_file(handle, name);
    const native_int reader = files_.open_file(name, OpenMode::read);
    if (reader <= 0) return false;
    const bool flushed = files_.flush_file(reader, name);
    files_.close_file(reader);
    return flushed;
  }

 private:
  Host& files_;
  std::string refused_;
};

class Win32SyncTest : public RunFixture {
 protected:
  // A file made, a file written over, two pieces of a split, and a file
  // only read.
  static constexpr const char* script =
      ":Create a.bin :Fill 41.42\n:Write old.bin :WPos 2 :Fill 43\n"
      ":Read a.bin\n:Repeat 2 :Create p0.bin :Copy 1\n";

  // Runs the script on the test host over the Windows host, through the
  // flush that `refused` meets; returns the exit status.
  int run_synced(const std::map<std::string, std::string>& environment,
                 const std::string& refused = "") {
    put_file("old.bin", "0123");
    put_file("test.job", script);
    fresh_run();
    host_->environment = environment;
    ReadOnlyFlush layer(*host_, refused);
    reset_run(*run_, layer);
    const char* argv[] = {"tresk", "test.job"};
    const int status = run_script(*run_, 2, argv);
    reset_run(*run_, *host_);
    return status;
  }

  void expect_files() {
    EXPECT_EQ(file_bytes("a.bin"), "AB");
    EXPECT_EQ(file_bytes("old.bin"), "01C3");
    EXPECT_EQ(file_bytes("p0.bin"), "A");
    EXPECT_EQ(file_bytes("p1.bin"), "B");
  }
};

TEST_F(Win32SyncTest, EachFileTheRunWroteIsFlushedByTheSystemUnderItsOwnName) {
  EXPECT_EQ(run_synced({{"TRESK_SYNC", "1"}}), 0);
  EXPECT_EQ(host_->file_flushes(), 4) << "a.bin, old.bin and the two pieces; none of a.bin read";
  // Each flush went to the Windows host with the handle that was opened on
  // the file it names, and FlushFileBuffers said yes.
  EXPECT_EQ(host_->flushes_made(), (std::vector<FaultHost::Flush>{{"a.bin", "a.bin", true},
                                                                  {"old.bin", "old.bin", true},
                                                                  {"p0.bin", "p0.bin", true},
                                                                  {"p1.bin", "p1.bin", true}}));
  EXPECT_EQ(console().find("Error"), std::string::npos) << console();
  expect_files();

  EXPECT_EQ(run_synced({}), 0);
  EXPECT_EQ(host_->file_flushes(), 0) << "without the setting no flush is asked";
  expect_files();
}

TEST_F(Win32SyncTest, AFlushTheSystemRefusesIsAnErrorLineThatStrictModeCounts) {
  EXPECT_EQ(run_synced({{"TRESK_SYNC", "1"}}, "old.bin"), 0);
  EXPECT_EQ(body(),
            "Fill '41.42' => 'a.bin'\nFill '43' => 'old.bin'\nRepeat 2\n"
            "Tresk => Error writing 'old.bin'\n"
            "Copy 'a.bin' => 'p0.bin' 1 \r2 Copy 'a.bin' => 'p1.bin' 1\n")
      << "old.bin is closed when the first piece opens";
  EXPECT_EQ(host_->flushes_made(), (std::vector<FaultHost::Flush>{{"a.bin", "a.bin", true},
                                                                  {"old.bin", "old.bin", false},
                                                                  {"p0.bin", "p0.bin", true},
                                                                  {"p1.bin", "p1.bin", true}}))
      << "the refusal came from the system";
  expect_files();
  EXPECT_EQ(run_synced({{"TRESK_SYNC", "1"}, {"TRESK_STATUS", "strict"}}, "p1.bin"), 2);
  expect_files();
}

TEST_F(Win32SyncTest, TheHostFlushesAHandleOpenForWritingAndNotOneOpenForReading) {
  put_file("f.bin", "abc");
  NativeHost& system = host_->native();
  struct Case {
    OpenMode mode;
    bool flushed;
    const char* why;
  };
  const Case cases[] = {
      {OpenMode::write, true, "a writer's bytes go to the disk"},
      {OpenMode::read, false, "the system refuses a handle without the right to write"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const native_int handle = system.open_file("f.bin", c.mode);
    ASSERT_GT(handle, 0);
    EXPECT_EQ(system.flush_file(handle, "f.bin"), c.flushed);
    const char* reason = system.take_failure_reason();
    if (c.flushed)
      EXPECT_EQ(reason, nullptr);
    else
      EXPECT_STREQ(reason, "Access denied.");
    system.close_file(handle);
  }
}

}  // namespace
}  // namespace tresk::testing
