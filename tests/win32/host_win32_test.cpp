// The Windows host on its own: the sharing modes of the channels, System
// through COMSPEC and its fallback, and the switch rule of the command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "channels/open.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

class Win32HostTest : public RunFixture {
 protected:
  // Opens the file the way another program would, with its own sharing;
  // true when the system lets it in.
  static bool other_program_opens(const char* name, int access, int sharing) {
    int handle = _sopen(name, access | _O_BINARY, sharing, _S_IREAD | _S_IWRITE);
    if (handle < 0) return false;
    _close(handle);
    return true;
  }

  // Runs one command through the Windows host itself (the test host hands
  // commands to the C runtime's system instead).
  int host_command(const char* text) { return host_->native().run_command(text); }
};

// Sets an environment variable for one test and puts the old value back at
// its end. An empty value removes the variable.
class Setting {
 public:
  Setting(const char* variable, const std::string& value) : variable_(variable) {
    const char* old = getenv(variable);
    had_value_ = old != nullptr;
    if (had_value_) old_value_ = old;
    _putenv((variable_ + "=" + value).c_str());
  }
  ~Setting() { _putenv((variable_ + "=" + (had_value_ ? old_value_ : "")).c_str()); }

 private:
  std::string variable_;
  bool had_value_ = false;
  std::string old_value_;
};

struct ComspecSetting : Setting {
  explicit ComspecSetting(const std::string& value) : Setting("COMSPEC", value) {}
};
struct PathSetting : Setting {
  explicit PathSetting(const std::string& value) : Setting("PATH", value) {}
};

// The system's own command interpreter.
std::filesystem::path system_cmd() {
  const char* root = getenv("SystemRoot");
  return std::filesystem::path(root != nullptr ? root : "C:\\windows") / "system32" / "cmd.exe";
}

TEST_F(Win32HostTest, WhileTargetHoldsAFileOthersMayOnlyReadIt) {
  put_file("held.bin", "0123456789");
  for (OpenMode mode : {OpenMode::write, OpenMode::create}) {
    SCOPED_TRACE(mode == OpenMode::write ? "Write" : "Create");
    open_statement(*run_, run_->target, mode, "held.bin");
    ASSERT_GT(run_->target.handle, 0);
    EXPECT_FALSE(other_program_opens("held.bin", _O_WRONLY, _SH_DENYNO)) << "a second writer";
    EXPECT_FALSE(other_program_opens("held.bin", _O_RDWR, _SH_DENYNO));
    EXPECT_TRUE(other_program_opens("held.bin", _O_RDONLY, _SH_DENYNO)) << "a reader";
    EXPECT_FALSE(other_program_opens("held.bin", _O_RDONLY, _SH_DENYWR))
        << "a reader that would keep writers out comes too late";
    open_statement(*run_, run_->target, mode, "other.bin");  // lets held.bin go
    EXPECT_TRUE(other_program_opens("held.bin", _O_WRONLY, _SH_DENYNO))
        << "after the channel moved on";
  }
}

TEST_F(Win32HostTest, WhileSourceHoldsAFileOthersMayReadAndWriteIt) {
  put_file("in.bin", "0123456789");
  for (Channel* channel : {&run_->source, &run_->source_b}) {
    open_statement(*run_, *channel, OpenMode::read, "in.bin");
    ASSERT_GT(channel->handle, 0);
  }
  EXPECT_TRUE(other_program_opens("in.bin", _O_WRONLY, _SH_DENYNO)) << "a writer";
  EXPECT_TRUE(other_program_opens("in.bin", _O_RDONLY, _SH_DENYNO)) << "a reader";
  EXPECT_FALSE(other_program_opens("in.bin", _O_RDONLY, _SH_DENYRW))
      << "only a program that wants the file for itself is kept out";
}

TEST_F(Win32HostTest, TwoRunsCannotWriteOneFileAtOnce) {
  put_file("in.bin", "abc");
  open_statement(*run_, run_->target, OpenMode::write, "shared.bin");
  ASSERT_GT(run_->target.handle, 0);
  // A second run while the first still holds shared.bin: its Create is refused.
  Win32Host second_host;
  EXPECT_EQ(second_host.open_file("shared.bin", OpenMode::create), -1);
  EXPECT_EQ(second_host.open_file("shared.bin", OpenMode::write), -1);
  native_int reader = second_host.open_file("shared.bin", OpenMode::read);
  EXPECT_GT(reader, 0) << "reading is let in";
  if (reader > 0) second_host.close_file(reader);
}

TEST_F(Win32HostTest, SystemRunsTheProgramThatComspecNames) {
  // The interpreter under another name, and no cmd.exe to fall back to.
  std::filesystem::create_directory("shell");
  std::filesystem::copy_file(system_cmd(), "shell/other.exe");
  PathSetting path("");
  ComspecSetting comspec(folder() + "\\shell\\other.exe");
  EXPECT_EQ(host_command("echo %COMSPEC% ran> seen.txt"), 0);
  EXPECT_EQ(file_bytes("seen.txt"), folder() + "\\shell\\other.exe ran\r\n");
  EXPECT_EQ(host_command("exit 3"), 3) << "the command's status comes back";
}

TEST_F(Win32HostTest, SystemLooksForCmdInTheCurrentFolderFirst) {
  std::filesystem::copy_file(system_cmd(), "cmd.exe");
  PathSetting path("");
  ComspecSetting comspec("");
  EXPECT_EQ(host_command("echo here> seen.txt"), 0);
  EXPECT_EQ(file_bytes("seen.txt"), "here\r\n");
}

TEST_F(Win32HostTest, SystemFallsBackToCmdWithoutAUsableComspec) {
  struct Case {
    std::string comspec;
    const char* why;
  };
  const Case cases[] = {
      {"", "COMSPEC not set"},
      {folder() + "\\no such shell.exe", "COMSPEC names a missing program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::filesystem::remove("made.txt");
    ComspecSetting comspec(c.comspec);
    EXPECT_EQ(host_command("echo made> made.txt"), 0);
    EXPECT_EQ(file_bytes("made.txt"), "made\r\n");
  }
}

TEST_F(Win32HostTest, ArgumentBeginningWithSlashIsASwitchEvenWhenItNamesAFile) {
  put_file("abs.job", ":Bogus\n");
  // A file named from the root with '/': on Windows the script's path without
  // its drive; Wine reads such a name as a path of the machine it runs on,
  // where the program under test is one.
  std::string path = std::filesystem::absolute("abs.job").generic_string().substr(2);
  if (_access(path.c_str(), 0) != 0) path = std::string(TRESK_BINARY).substr(2);
  ASSERT_EQ(path[0], '/');
  ASSERT_EQ(_access(path.c_str(), 0), 0) << path << " names a file";
  // The switch's second letter picks the screen ("/c..." the help, anything
  // else the usage), so the screen expected is that of the same letter alone.
  ASSERT_EQ(run_arguments({std::string("/") + path[1]}), 0);
  const std::string screen = console();
  EXPECT_EQ(run_arguments({path}), 0);
  EXPECT_EQ(console().find("Tresk: reading"), std::string::npos) << "a screen, not a run";
  EXPECT_EQ(console(), screen);
}

}  // namespace
}  // namespace tresk::testing
