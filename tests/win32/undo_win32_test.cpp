// The undo journal on Windows: its file calls on the system's handles
// (names, kinds, stamps, holes), the journal's reading handle beside the
// run's own, and tresk.exe under TRESK_UNDO taken back by tresk-check.exe.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>

#include <cctype>
#include <filesystem>
#include <random>
#include <string>

#include "host/journal_files.h"
#include "host/journal_host.h"
#include "support/run_fixture.h"
#include "win32/programs.h"

namespace tresk::testing {
namespace {

namespace files = journal_files;

// A name in UTF-8 bytes, as an editor saves a script, and as the system
// holds it.
const std::string muller = "M\xc3\xbcller-\xe3\x83\x87.bin";
const std::wstring muller_wide = L"M\u00fcller-\u30c7.bin";

using UndoWin32Test = RunFixture;

TEST_F(UndoWin32Test, KindsOfNamesAreToldApart) {
  put_file("a.bin", "abc");
  std::filesystem::create_directory("sub");
  struct Case {
    const char* name;
    files::Kind kind;
  };
  const Case cases[] = {
      {"a.bin", files::Kind::file},
      {"A.BIN", files::Kind::file},
      {"sub", files::Kind::file},  // opened as no file by the host
      {"missing.bin", files::Kind::missing},
      {"nofolder\\a.bin", files::Kind::missing},
      {"nul", files::Kind::stream},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(files::kind_of(c.name)), static_cast<int>(c.kind)) << c.name;
}

TEST_F(UndoWin32Test, AbsoluteNamesHaveOneSpellingPerFile) {
  put_file("a.bin", "abc");
  std::filesystem::create_directory("sub");
  const std::string folder_name = files::absolute_name(".\\a.bin");
  ASSERT_FALSE(folder_name.empty());
  const std::string base = folder_name.substr(0, folder_name.size() - 5);  // up to the last '\'
  ASSERT_EQ(base.back(), '\\');
  const std::string long_name(300, 'n');
  std::string lower_base = base;
  for (char& c : lower_base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::string absolute;
  };
  const Case cases[] = {
      {"a.bin", base + "a.bin"},
      {"A.BIN", base + "a.bin"},  // the disk's spelling of a file that is there
      {lower_base + "A.BIN", base + "a.bin"},
      {lower_base + "New.bin", base + "New.bin"},  // a name not there yet: as given
      {"sub/new.bin", base + "sub\\new.bin"},
      {"sub\\..\\sub\\new.bin", base + "sub\\new.bin"},
      {"nofolder\\new.bin", ""},
      {muller, base + muller},
      {"sub\\" + long_name, base + "sub\\" + long_name},  // past the plain form's 259
      {"\\\\.\\C:", "\\\\.\\C:"},  // a volume: its own name, for the journal to refuse
  };
  for (const Case& c : cases) EXPECT_EQ(files::absolute_name(c.name.c_str()), c.absolute) << c.name;
}

TEST_F(UndoWin32Test, FileCallsWorkOnTheSystemsHandles) {
  bool exists = true;
  const native_int made = files::make_new("j.bin", exists);
  ASSERT_NE(made, -1) << files::last_file_error();
  EXPECT_FALSE(exists);
  EXPECT_EQ(files::make_new("j.bin", exists), -1);
  EXPECT_TRUE(exists) << "a file there is told from another failure";
  EXPECT_EQ(files::make_new("nofolder\\j.bin", exists), -1);
  EXPECT_FALSE(exists);
  EXPECT_EQ(files::make_new("nul", exists), -1);
  EXPECT_TRUE(exists) << "a device is there";

  const std::string bytes = sample_bytes(70000, 3);
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
  ASSERT_TRUE(files::append(made, data, 100));
  ASSERT_TRUE(files::append(made, data + 100, bytes.size() - 100));
  ASSERT_TRUE(files::sync(made));
  files::close(made);

  // The journal reads a file while the run holds it for writing.
  const native_int held = host().native().open_file("j.bin", OpenMode::write);
  ASSERT_GT(held, 0);
  const native_int reader = files::open_to_read("j.bin");
  ASSERT_NE(reader, -1) << files::last_file_error();
  uint64_t size = 0;
  ASSERT_TRUE(files::size_of(reader, size));
  EXPECT_EQ(size, bytes.size());
  std::string got(5000, '\0');
  ASSERT_TRUE(files::read_at(reader, reinterpret_cast<uint8_t*>(got.data()), got.size(), 65000));
  EXPECT_EQ(got, bytes.substr(65000));
  EXPECT_FALSE(files::read_at(reader, reinterpret_cast<uint8_t*>(got.data()), 2, 69999))
      << "a read past the end";
  host().native().close_file(held);

  // Data and holes: a file that is not sparse is all data and takes no hole.
  uint64_t begin = 0, end = 0;
  ASSERT_TRUE(files::next_data(reader, 1000, 5000, begin, end));
  EXPECT_EQ(begin, 1000u);
  EXPECT_EQ(end, 5000u);

  const native_int writer = files::open_to_write("k.bin");
  ASSERT_NE(writer, -1);
  EXPECT_FALSE(files::punch(writer, 0, 4096));
  ASSERT_TRUE(files::copy_range(reader, 100, writer, 10, 69000));
  ASSERT_TRUE(files::write_at(writer, data, 10, 0));
  files::Identity read_one, read_again, written;
  const native_int second_reader = files::open_to_read("j.bin");
  ASSERT_TRUE(files::identify(reader, read_one));
  ASSERT_TRUE(files::identify(second_reader, read_again));
  ASSERT_TRUE(files::identify(writer, written));
  files::close(second_reader);
  EXPECT_EQ(read_one, read_again) << "one file by two handles";
  EXPECT_FALSE(read_one == written);
  EXPECT_FALSE(files::share_range(reader, 0, writer, 0, 65536));
  ASSERT_TRUE(files::set_size(writer, 60000));
  ASSERT_TRUE(files::sync(writer));
  files::close(writer);
  files::close(reader);
  EXPECT_EQ(file_bytes("k.bin"), bytes.substr(0, 10) + bytes.substr(100, 60000 - 10));

  EXPECT_TRUE(files::remove("k.bin"));
  EXPECT_FALSE(files::remove("k.bin"));
  EXPECT_FALSE(files::last_file_error().empty());
  EXPECT_EQ(files::open_to_read("k.bin"), -1);
  EXPECT_EQ(files::open_to_read("\\\\.\\C:"), -1) << "a volume is read in whole sectors only";
}

TEST_F(UndoWin32Test, AStampIsTheSizeAndTheLastWriteInNanosecondsSince1970) {
  put_file("a.bin", "abcdef");
  const HANDLE file = CreateFileW(L"a.bin", FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  // 1 000 000 000 s after 1970 and 1.2345670 s more, in 100 ns from 1601.
  const uint64_t ticks = 116444736000000000 + 10000000000000000 + 12345670;
  FILETIME when{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &when));
  CloseHandle(file);
  uint64_t size = 0;
  int64_t mtime = 0;
  ASSERT_TRUE(files::stamp("a.bin", size, mtime));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(mtime, 1000000001234567000);
  EXPECT_FALSE(files::stamp("missing.bin", size, mtime));
}

// Where the file system keeps sparse files (NTFS), a hole is told and made.
TEST_F(UndoWin32Test, ASparseFileHasItsHolesToldAndPunched) {
  put_file("h.bin", std::string(1 << 20, 'x'));
  const HANDLE file = CreateFileW(L"h.bin", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD size = 0;
  BY_HANDLE_FILE_INFORMATION facts;
  const bool sparse =
      DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &size, nullptr) &&
      GetFileInformationByHandle(file, &facts) &&
      (facts.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
  const native_int handle = static_cast<native_int>(reinterpret_cast<intptr_t>(file));
  if (!sparse) {
    EXPECT_FALSE(files::punch(handle, 0, 65536));
    CloseHandle(file);
    GTEST_SKIP() << "this file system keeps no sparse files";
  }
  ASSERT_TRUE(files::punch(handle, 0, 1 << 19));
  uint64_t begin = 0, end = 0;
  ASSERT_TRUE(files::next_data(handle, 0, 1 << 20, begin, end));
  EXPECT_EQ(begin, 1u << 19);
  EXPECT_EQ(end, 1u << 20);
  ASSERT_TRUE(files::next_data(handle, 0, 1 << 18, begin, end));
  EXPECT_EQ(begin, 1u << 18) << "all hole up to the end asked";
  EXPECT_EQ(end, 1u << 18);
  CloseHandle(file);
  EXPECT_EQ(file_bytes("h.bin"), std::string(1 << 19, '\0') + std::string(1 << 19, 'x'));
}

TEST_F(UndoWin32Test, WhatCannotBeJournaledIsNotOpened) {
  JournalHost journal(host());
  ASSERT_TRUE(journal.start("undo.journal")) << journal.reason();
  // The journal by another spelling of its name is the journal.
  EXPECT_EQ(journal.open_file("UNDO.JOURNAL", OpenMode::write), -1);
  EXPECT_STREQ(journal.take_failure_reason(),
               "the undo journal is no file of the run (TRESK_UNDO)");
  EXPECT_EQ(journal.open_file("nul", OpenMode::create), -1);
  EXPECT_STREQ(journal.take_failure_reason(),
               "a pipe or character device cannot be journaled (TRESK_UNDO)");
  EXPECT_EQ(host().errors,
            "tresk: TRESK_UNDO: 'nul' is a pipe or character device, which cannot be journaled; "
            "not opened\n");
}

TEST_F(UndoWin32Test, TheProgramsTakeARunBackWithNamesInUtf8) {
  const std::string old = sample_bytes(40000, 1);
  const std::string pieces = sample_bytes(9000, 2);
  put_wide_file(muller_wide, old);
  put_file("piece.bin", pieces);
  put_file("SUMS", "yesterday's sums\n");  // put over by a rename, which the journal lets be
  put_file("test.job", ":Write " + muller + " :WPos 0x10 :Fill 00.01\n:WPos END-1 :Fill ff\n" +
                           ":Read " + muller + " :Create piece.bin :Copy 100\n" +
                           ":Create made.bin :Fill 41\n");
  Setting no_pause("TRESK_PAUSE", "0");
  std::string output;
  {
    Setting undo("TRESK_UNDO", "undo.journal");
    Setting sums("TRESK_SUMS", "SUMS");
    ASSERT_EQ(run_program(built_program(L"tresk.exe"), L"test.job", output), 0) << output;
    EXPECT_EQ(output.find("Error"), std::string::npos) << output;
    output.clear();
    EXPECT_EQ(run_program(built_program(L"tresk.exe"), L"test.job", output), 1);
    EXPECT_NE(output.find("tresk: TRESK_UNDO: 'undo.journal' "), std::string::npos) << output;
  }
  EXPECT_NE(wide_file_bytes(muller_wide), old);
  EXPECT_TRUE(file_exists("made.bin"));
  output.clear();
  EXPECT_EQ(run_program(built_program(L"tresk-check.exe"), L"--undo undo.journal", output), 0);
  const std::string base = files::absolute_name("test.job");
  const std::string folder_name = base.substr(0, base.size() - 8);
  const std::string lines[] = {"removed 'SUMS.tresk-tmp'", "restored '" + muller + "'",
                               "restored 'piece.bin'", "removed 'made.bin'", "restored 'SUMS'"};
  std::string expected;
  for (const std::string& line : lines)  // each name in full
    expected += line.substr(0, line.find('\'') + 1) + folder_name +
                line.substr(line.find('\'') + 1) + "\r\n";
  EXPECT_EQ(output, expected);
  EXPECT_EQ(wide_file_bytes(muller_wide), old);
  EXPECT_EQ(file_bytes("piece.bin"), pieces);
  EXPECT_EQ(file_bytes("SUMS"), "yesterday's sums\n");
  EXPECT_FALSE(file_exists("made.bin"));
  output.clear();
  EXPECT_EQ(run_program(built_program(L"tresk-check.exe"), L"--undo undo.journal", output), 0)
      << "a second restore finds the files as restored: " << output;
  EXPECT_EQ(wide_file_bytes(muller_wide), old);
}

// tresk.exe started on the job, its output into log.txt; the process, or
// none when it cannot be started.
HANDLE start_program(const std::wstring& arguments) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE log = CreateFileW(L"log.txt", GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (log == INVALID_HANDLE_VALUE) return nullptr;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = log;
  startup.hStdError = log;
  std::wstring line = L"\"" + built_program(L"tresk.exe") + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(log);
  if (!started) return nullptr;
  CloseHandle(process.hThread);
  return process.hProcess;
}

TEST_F(UndoWin32Test, RunsEndedAtRandomMomentsAreTakenBack) {
  const std::string old = sample_bytes(4 << 20, 5);
  put_file("s.bin", sample_bytes(5 << 20, 6));
  put_file("test.job", ":Read s.bin :Write a.bin :WPos 1000 :Copy\n");
  Setting no_pause("TRESK_PAUSE", "0");
  Setting undo("TRESK_UNDO", "undo.journal");
  // How long a whole run takes here: the moments are picked within it.
  put_file("a.bin", old);
  const DWORD began = GetTickCount();
  const HANDLE whole = start_program(L"test.job");
  ASSERT_NE(whole, nullptr);
  WaitForSingleObject(whole, INFINITE);
  CloseHandle(whole);
  const DWORD span = GetTickCount() - began + 1;
  ASSERT_NE(file_bytes("a.bin"), old) << "the run changes the file";
  std::mt19937 random{std::random_device{}()};
  for (int round = 0; round < 10; ++round) {
    std::filesystem::remove("undo.journal");
    put_file("a.bin", old);
    const HANDLE run = start_program(L"test.job");
    ASSERT_NE(run, nullptr);
    const DWORD moment = random() % span;
    if (WaitForSingleObject(run, moment) == WAIT_TIMEOUT) TerminateProcess(run, 9);
    WaitForSingleObject(run, INFINITE);
    CloseHandle(run);
    std::string output;
    const int status =
        run_program(built_program(L"tresk-check.exe"), L"--undo undo.journal", output);
    SCOPED_TRACE("ended after " + std::to_string(moment) + " of " + std::to_string(span) + " ms");
    if (file_exists("undo.journal"))
      EXPECT_EQ(status, 0) << output;
    else
      EXPECT_EQ(status, 1) << "no journal yet: " << output;
    EXPECT_TRUE(file_bytes("a.bin") == old) << "the file as before the run";
  }
}

}  // namespace
}  // namespace tresk::testing
