// The Windows host on its own: the sharing modes of the channels, System
// through COMSPEC and its fallback, the switch rule of the command line, and
// the names the system gets from a script in UTF-8 or in the ANSI code page
// (the tests pin the locale C.UTF-8: Wine's ANSI code page is then 1252, and
// the names on its disk are UTF-8).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <share.h>
#include <stdlib.h>
#include <sys/stat.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "channels/open.h"
#include "support/run_fixture.h"
#include "win32/programs.h"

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

struct ComspecSetting : Setting {
  explicit ComspecSetting(const std::string& value) : Setting("COMSPEC", value) {}
};
struct PathSetting : Setting {
  explicit PathSetting(const std::string& value) : Setting("PATH", value) {}
};

// A name in UTF-8 bytes, as an editor saves a script, and as the system
// holds it.
const std::string muller = "M\xc3\xbcller-\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin";
const std::wstring muller_wide = L"M\u00fcller-\u30c7\u30fc\u30bf.bin";

// Every file below the current folder, by the names the system holds.
std::set<std::wstring> files_here() {
  std::set<std::wstring> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("."))
    if (entry.is_regular_file()) names.insert(entry.path().lexically_relative(".").wstring());
  return names;
}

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

TEST_F(Win32HostTest, ScriptNamesReachTheSystemAsTheScriptWroteThem) {
  ASSERT_EQ(GetACP(), 1252u) << "the ANSI code page of the test run";
  struct Case {
    std::string name;
    std::wstring held;
    const char* why;
  };
  const Case cases[] = {
      {muller, muller_wide, "UTF-8"},
      {"M\xfcller.bin", L"M\u00fcller.bin", "cp1252"},
      {"\xe3\x83\x87-\xe9.bin", L"\u00e3\u0192\u2021-\u00e9.bin",
       "not valid UTF-8 as a whole: cp1252, as before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(
        run(":Create " + c.name + " :Fill 41.42\n:Read " + c.name + " :Create copy.bin :Copy\n"),
        0);
    EXPECT_EQ(files_here(), (std::set<std::wstring>{L"test.job", c.held, L"copy.bin"}))
        << "no file of another name is left";
    EXPECT_EQ(wide_file_bytes(c.held), "AB");
    EXPECT_EQ(file_bytes("copy.bin"), "AB");
    EXPECT_EQ(body(), "Fill '41.42' => '" + c.name + "'\nCopy '" + c.name + "' => 'copy.bin' 2\n")
        << "the trace keeps the script's bytes";
    std::filesystem::remove(c.held);
  }
}

TEST_F(Win32HostTest, ACountedNameIsReadByTheRuleOnEveryPass) {
  ASSERT_EQ(GetACP(), 1252u) << "the ANSI code page of the test run";
  struct Case {
    std::string name;
    std::wstring pass1, pass2;
    const char* why;
  };
  const Case cases[] = {
      // 'x' 'e9' '9' counts up to 'y' 'A' '0': the stray byte becomes 'A'.
      {"\xe3\x83\x87-x\xe9"
       "9.bin",
       L"\u00e3\u0192\u2021-x\u00e99.bin", L"\u30c7-yA0.bin",
       "cp1252 on pass 1, UTF-8 from pass 2 on"},
      {"x\xc3\xbc"
       "9.bin",
       L"x\u00fc"
       L"9.bin",
       L"yAA0.bin", "UTF-8 on pass 1, ASCII from pass 2 on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    ASSERT_EQ(run(":Repeat 2 :Create " + c.name + " :Fill 41\n"), 0);
    EXPECT_EQ(files_here(), (std::set<std::wstring>{L"test.job", c.pass1, c.pass2}));
    EXPECT_EQ(wide_file_bytes(c.pass1), "A");
    EXPECT_EQ(wide_file_bytes(c.pass2), "A");
    std::filesystem::remove(c.pass1);
    std::filesystem::remove(c.pass2);
  }
}

TEST_F(Win32HostTest, APathOf300CharactersOpensWithoutTheSystemsLongPathSetting) {
  // Three folders below the scratch folder, each name far below 255 bytes;
  // the script, its input and its output lie in the deepest.
  wchar_t here[MAX_PATH];
  const DWORD here_length = GetCurrentDirectoryW(MAX_PATH, here);
  ASSERT_GT(here_length, 0u);
  ASSERT_LT(here_length, 150u);
  const std::string a(70, 'a'), b(70, 'b'), c(70, 'c');
  std::wstring made = L"\\\\?\\" + std::wstring(here, here_length);
  for (const std::string* folder : {&a, &b, &c}) {
    made += L"\\" + std::wstring(folder->begin(), folder->end());
    ASSERT_TRUE(CreateDirectoryW(made.c_str(), nullptr));
  }
  const std::string deep = a + "\\" + b + "\\" + c + "\\";
  // Its full path: 300 characters.
  const std::string input =
      deep + std::string(300 - here_length - 1 - deep.size() - 4, 'i') + ".bin";
  const std::string job = deep + "long.job";
  put_wide_file(made + L"\\long.job", ":Create " + input + " :Fill 41.42\n:Read " + input +
                                          " :Create " + deep + "out.bin :Copy\n");
  EXPECT_EQ(run_arguments({job}), 0);
  EXPECT_EQ(console().find("Error"), std::string::npos) << console();
  const std::wstring input_wide(input.begin(), input.end());
  EXPECT_EQ(wide_file_bytes(L"\\\\?\\" + std::wstring(here, here_length) + L"\\" + input_wide),
            "AB");
  EXPECT_EQ(wide_file_bytes(made + L"\\out.bin"), "AB");
}

TEST_F(Win32HostTest, SystemHandsTheInterpreterTheNamesAsTheScriptWroteThem) {
  ASSERT_EQ(GetACP(), 1252u) << "the ANSI code page of the test run";
  struct Case {
    std::string name;
    std::wstring held;
  };
  const Case cases[] = {{muller, muller_wide}, {"M\xfcller.bin", L"M\u00fcller.bin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ComspecSetting comspec(system_cmd().string());
    EXPECT_EQ(host_command(("echo made> " + c.name).c_str()), 0);
    EXPECT_EQ(files_here(), (std::set<std::wstring>{c.held}));
    EXPECT_EQ(wide_file_bytes(c.held), "made\r\n");
    std::filesystem::remove(c.held);
  }
}

TEST_F(Win32HostTest, TheProgramTakesItsScriptNameInItsWideForm) {
  // A name that the ANSI code page cannot spell: only the wide command
  // line holds it.
  const std::wstring job = L"J\u00f6b-\u30c7\u30fc\u30bf.job";
  const std::string job_bytes =
      "J\xc3\xb6"
      "b-\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.job";
  const std::string copy = "Kopie-\xe3\x83\x87.bin";
  const std::string shelled = "Sys-\xe3\x83\x87.bin";
  put_wide_file(job, ":Create " + muller + " :Fill 41\n:Read " + muller + " :Create " + copy +
                         " :Copy\n:System type " + muller + "> " + shelled + "\n");
  Setting no_pause("TRESK_PAUSE", "0");
  std::string output;
  EXPECT_EQ(run_program(built_program(L"tresk.exe"), job, output), 0);
  // Standard output is a pipe: the names go out in the script's bytes.
  EXPECT_EQ(output, "Tresk: reading '" + job_bytes + "'\r\nFill '41' => '" + muller +
                        "'\r\nCopy '" + muller + "' => '" + copy + "' 1\r\n\r\n<OK>\r\n");
  EXPECT_EQ(files_here(),
            (std::set<std::wstring>{job, muller_wide, L"Kopie-\u30c7.bin", L"Sys-\u30c7.bin"}));
  EXPECT_EQ(wide_file_bytes(L"Kopie-\u30c7.bin"), "A");
  EXPECT_EQ(wide_file_bytes(L"Sys-\u30c7.bin"), "A");
}

TEST_F(Win32HostTest, TheCheckerReadsScriptsAndNamesAsTheProgramDoes) {
  const std::wstring job = L"Pr\u00fcf-\u30c7.job";
  const std::string job_bytes =
      "Pr\xc3\xbc"
      "f-\xe3\x83\x87.job";
  put_wide_file(muller_wide, "");
  // The number stands behind the name's multi-byte characters: its column
  // counts bytes, as on POSIX. The name exists, so no note says otherwise.
  // Standard output is in text mode: lines end with CR LF.
  put_wide_file(job, ":Create o.bin\n:Read " + muller + " :Copy 1,5M\n");
  std::string output;
  EXPECT_EQ(run_program(built_program(L"tresk-check.exe"), job + L" missing-\u30c7.job", output),
            2);
  EXPECT_EQ(output, job_bytes +
                        ":2:36: warning: '1,5M' is read as 1: the number ends at ','\r\n"
                        "missing-\xe3\x83\x87.job:1:1: error: the script cannot be read\r\n");
}

}  // namespace
}  // namespace tresk::testing
