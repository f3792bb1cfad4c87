// How the Windows build hands names to the system, and how its console
// window shows them: the UTF-8 rule, the long-path form, and UTF-16 written
// to a stand-in console through the core's own printing.
#include <gtest/gtest.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <filesystem>
#include <memory>
#include <string>

#include "console/print.h"
#include "host/win32/wide_names.h"
#include "host/win32/win32_host.h"
#include "record/run.h"
#include "support/run_fixture.h"

namespace tresk::testing {
namespace {

// Checks three conversions: names to UTF-16, paths to the form the system accepts beyond 259
// characters, and console text to UTF-16 with line breaks and blanks. The first two are called
// directly, and small wrappers turn a negative result into "<failed>", so a refusal appears as a
// string mismatch. Console tests send bytes through a Win32Host, either straight to it or by way
// of a Run, and the host's writes land in a FakeConsole whose text is compared. Expectations for
// bytes that aren't UTF-8 hold under code page 1252, which a fixture asserts before the test body
// runs.
std::wstring widened(const std::string& bytes) {
  std::wstring out(wide_path_capacity, L'\0');
  const int units = widen(bytes.data(), bytes.size(), out.data(), wide_path_capacity);
  // The count leaves out the closing 0. The sign is tested before the cast, since -1 as size_t
  // would be a huge length and return the whole buffer.
  return units < 0 ? L"<failed>" : out.substr(0, static_cast<size_t>(units));
}

// The tests pin the locale (C.UTF-8), which makes Wine's ANSI code page 1252.
class AnsiCodePage1252 : public ::testing::Test {
 protected:
  // A fatal failure in SetUp makes gtest skip the test body, so a wrong code page is reported once
  // instead of as a row of puzzling mismatches.
  void SetUp() override { ASSERT_EQ(GetACP(), 1252u) << "the ANSI code page of the test run"; }
};

using WideNameTest = AnsiCodePage1252;

// The choice is made for the name as a whole: one bad byte turns all of it to the code page. So C3
// BC FC gives three cp1252 characters, not a decoded U+00FC followed by a fallback.
TEST_F(WideNameTest, ANameIsUtf8WhenItIsValidUtf8BeyondAsciiAndAnsiOtherwise) {
  struct Case {
    const char* bytes;
    const wchar_t* wide;
    const char* why;
  };
  const Case cases[] = {
      {"plain.bin", L"plain.bin", "ASCII: the same either way"},
      {"M\xc3\xbcller-\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin",
       L"M\u00fcller-\u30c7\u30fc\u30bf.bin", "UTF-8 of two and three bytes"},
      {"\xf0\x9f\x93\x81.bin", L"\U0001f4c1.bin", "UTF-8 of four bytes: a surrogate pair"},
      {"M\xfcller.bin", L"M\u00fcller.bin", "cp1252"},
      {"\xc3\xbc\xfc", L"\u00c3\u00bc\u00fc", "UTF-8 and then a byte that is none"},
      {"a\xc3", L"a\u00c3", "a sequence cut off at the end"},
      {"\x80x", L"\u20acx", "a continuation byte without a lead"},
      {"\xc0\xafx", L"\u00c0\u00afx", "an overlong '/'"},
      {"\xe0\x80\xaf", L"\u00e0\u20ac\u00af", "an overlong three-byte form"},
      {"\xed\xa0\x80", L"\u00ed\u00a0\u20ac", "a surrogate in UTF-8"},
      {"\xf4\xa0\x80\x80", L"\u00f4\u00a0\u20ac\u20ac", "beyond U+10FFFF"},
      {"\xc3\xa9t\xc3\xa9", L"\u00e9t\u00e9",
       "cp1252 whose bytes form valid UTF-8 ('\u00c3\u00a9t\u00c3\u00a9') is read as UTF-8"},
      {"", L"", "empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(widened(c.bytes), c.wide);
  }
}

// Capacity counts UTF-16 units including the closing 0, not input bytes. These inputs are ASCII or
// valid UTF-8, so the test needs no particular code page.
TEST(WideNameLimitTest, ANameThatDoesNotFitIsRefused) {
  wchar_t out[4];
  EXPECT_EQ(widen("abc", 3, out, 4), 3);
  EXPECT_EQ(std::wstring(out), L"abc");
  EXPECT_EQ(widen("abcd", 4, out, 4), -1) << "no room for the closing 0";
  EXPECT_EQ(widen("\xe3\x83\x87\xe3\x83\xbc", 6, out, 3), 2) << "six bytes, two units";
}

class SystemPathTest : public RunFixture {
 protected:
  static std::wstring system_form(const std::wstring& name) {
    std::wstring out(wide_path_capacity, L'\0');
    const int units = system_path(name.c_str(), out.data(), wide_path_capacity);
    return units < 0 ? L"<failed>" : out.substr(0, static_cast<size_t>(units));
  }
  // The current folder, as the system spells it: "X:\...\tresk-test-N".
  static std::wstring here() {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, folder);
    // On success the length excludes the closing 0; when the buffer is too small it is the size
    // needed. That case yields an empty string, which the size assertion in the test below
    // catches.
    return std::wstring(folder, length < MAX_PATH ? length : 0);
  }
  // A relative name whose full path in the current folder has `length` characters.
  static std::wstring name_of_full_length(size_t length) {
    // One character goes to the separator and four to ".bin". With a folder of 40 characters and a
    // length of 260, own is 219: 215 times 'n' plus the extension. The length must be at least the
    // folder's plus 5, or the unsigned subtraction wraps.
    const size_t own = length - here().size() - 1;
    return std::wstring(own - 4, L'n') + L".bin";
  }
};

// What counts is the length of the full path, not of the name as written: n260 is itself shorter
// than 260 but still gets the prefix.
TEST_F(SystemPathTest, APathBeyond259CharactersGoesInItsPrefixedForm) {
  const std::wstring folder = here();
  // Guards the index and the substr below. The expected strings also need a current folder on a
  // drive letter, not on a network share.
  ASSERT_GE(folder.size(), 4u);
  ASSERT_EQ(folder[1], L':');
  const std::wstring drive = folder.substr(0, 2);
  const std::wstring n259 = name_of_full_length(259);
  const std::wstring n260 = name_of_full_length(260);
  const std::wstring n300 = name_of_full_length(300);
  // Three folders of 120 characters.
  const std::wstring d = std::wstring(120, L'd'), e = std::wstring(120, L'e');
  // 362 characters with its two separators, so it passes the limit whatever the current folder is.
  const std::wstring deep = d + L"\\" + e + L"\\" + d;
  const std::wstring deep_slashed = d + L"/" + e + L"/" + d;
  const std::wstring share = L"\\\\server\\share\\" + std::wstring(280, L'u');
  struct Case {
    std::wstring name;
    std::wstring expected;
    const char* why;
  };
  const Case cases[] = {
      {L"a\\b.bin", L"a\\b.bin", "short and relative: as written"},
      {L"a/b.bin", L"a/b.bin", "short: its '/' is left to the system"},
      {drive + L"\\x\\y.bin", drive + L"\\x\\y.bin", "short and absolute"},
      {L"con", L"con", "the console device"},
      {n259, n259, "a full path of 259 characters"},
      {n260, L"\\\\?\\" + folder + L"\\" + n260, "260 characters"},
      {n300, L"\\\\?\\" + folder + L"\\" + n300, "300 characters"},
      {deep + L"\\..\\" + n300, L"\\\\?\\" + folder + L"\\" + d + L"\\" + e + L"\\" + n300,
       "'..' is resolved before the prefix, which the system takes literally"},
      {deep_slashed + L"/f.bin", L"\\\\?\\" + folder + L"\\" + deep + L"\\f.bin",
       "relative with '/': made '\\'"},
      {drive + L"/" + deep_slashed + L"\\f.bin", L"\\\\?\\" + drive + L"\\" + deep + L"\\f.bin",
       "absolute with '/' and '\\' mixed"},
      {drive + deep + L"\\f.bin", L"\\\\?\\" + folder + L"\\" + deep + L"\\f.bin",
       "drive-relative: in the drive's current folder"},
      {share, L"\\\\?\\UNC\\server\\share\\" + std::wstring(280, L'u'), "UNC"},
      {L"//server/share/" + std::wstring(280, L'u'),
       L"\\\\?\\UNC\\server\\share\\" + std::wstring(280, L'u'), "UNC with '/'"},
      {L"\\\\?\\" + drive + L"\\" + deep, L"\\\\?\\" + drive + L"\\" + deep, "already prefixed"},
      {L"\\\\?\\" + drive + L"\\a", L"\\\\?\\" + drive + L"\\a", "already prefixed, and short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(system_form(c.name), c.expected);
  }
}

TEST_F(SystemPathTest, APathThatDoesNotFitIsRefused) {
  wchar_t out[16];
  EXPECT_EQ(system_path(L"short", out, 16), -1) << "its full path does not fit";
  // A prefixed path is measured as it stands, without the current folder: 4 for the prefix plus 4
  // for "C:\a". The next one comes to 17 and is refused.
  EXPECT_EQ(system_path(L"\\\\?\\C:\\a", out, 16), 8);
  EXPECT_EQ(system_path(L"\\\\?\\C:\\abcdefghij", out, 16), -1);
}

// A console window that keeps what it is given, at most `take` units a call.
struct FakeConsole {
  std::wstring shown;
  // The default sets no limit, as no count can exceed it.
  unsigned long take = 0xffffffff;
  int calls = 0;
};
FakeConsole* fake_console = nullptr;  // the one the stand-in writes to

// Has the parameters of WriteConsoleW, with the fake passed as the handle. A short write still
// returns success, so the caller has to read *written and send the rest.
int __stdcall write_fake_console(void* console, const void* units, unsigned long count,
                                 unsigned long* written, void*) {
  FakeConsole& fake = *static_cast<FakeConsole*>(console);
  // EXPECT and not ASSERT, because gtest's fatal assertions can't be used in a function that
  // returns a value.
  EXPECT_EQ(&fake, fake_console) << "the handle the host was given";
  ++fake.calls;
  const unsigned long taken = count < fake.take ? count : fake.take;
  fake.shown.append(static_cast<const wchar_t*>(units), taken);
  *written = taken;
  return 1;
}

class ConsoleWindowTest : public AnsiCodePage1252 {
 protected:
  // The host gets the fake's address as its handle, and reset_run ties the run to that host, so
  // print_text on the run ends up in console_.
  ConsoleWindowTest()
      : host_(&console_, &write_fake_console), run_(std::make_unique<tresk::Run>()) {
    fake_console = &console_;
    reset_run(*run_, host_);
  }
  ~ConsoleWindowTest() override { fake_console = nullptr; }

  // Declared before host_, which holds its address: members are built in this order and destroyed
  // in reverse, so the console outlives the host and the run.
  FakeConsole console_;
  Win32Host host_;
  std::unique_ptr<tresk::Run> run_;
};

TEST_F(ConsoleWindowTest, NamesAreShownAsTheSystemReadsThem) {
  struct Case {
    std::string bytes;
    std::wstring shown;
    const char* why;
  };
  const Case cases[] = {
      {"Fill '41' => 'plain.bin'\n", L"Fill '41' => 'plain.bin'\r\n", "a line break as CR LF"},
      {"M\xc3\xbcller-\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin",
       L"M\u00fcller-\u30c7\u30fc\u30bf.bin", "UTF-8"},
      {"M\xfcller.bin", L"M\u00fcller.bin", "cp1252"},
      {"\r12 ", L"\r12 ", "a lone carriage return stays"},
      {"\b\b  \b\b", L"\b\b  \b\b", "the progress line's steps back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    // The fake appends, so text from the previous case would otherwise remain.
    console_.shown.clear();
    host_.console_write(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(console_.shown, c.shown);
  }
}

TEST_F(ConsoleWindowTest, LongTextComesWholeInPiecesThatSplitNoCharacter) {
  // 3000 characters of three bytes each: the host writes them in pieces,
  // and the console takes only 7 units a call.
  std::string bytes;
  for (int i = 0; i < 3000; ++i) bytes += "\xe3\x83\x87";
  bytes += "\n";
  // Forces short writes. The text is 3002 units with CR LF, so a host that ignored the written
  // count would lose most of it.
  console_.take = 7;
  host_.console_write(bytes.data(), bytes.size());
  EXPECT_EQ(console_.shown, std::wstring(3000, L'\u30c7') + L"\r\n");
  // At 7 units a call, 3002 units need at least 429 calls, and 3000 / 7 is 428, so this shows that
  // the limit really applied.
  EXPECT_GT(console_.calls, 3000 / 7);
}

TEST_F(ConsoleWindowTest, ALineIsCoveredByTheCharactersItShows) {
  // A pass line that shows a UTF-8 name, overwritten after a carriage return
  // by a shorter one: the blanks cover 14 characters, not 18 bytes.
  print_text(*run_, "M\xc3\xbcller-\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf.bin");
  // The width of the first call's line must be remembered here: 14 columns less the 2 of "ab"
  // leaves 12 blanks, written before the line break.
  print_text(*run_, "\rab\n");
  EXPECT_EQ(console_.shown,
            L"M\u00fcller-\u30c7\u30fc\u30bf.bin\rab" + std::wstring(12, L' ') + L"\r\n");
  // A cp1252 name (bytes from 0x80 to 0xbf among them): one column a byte,
  // as the code page shows it.
  console_.shown.clear();
  // The literal is split because 'e' is a hex digit and would be taken into the \xdf escape. The
  // name fills 11 columns and "x" covers one, which leaves 10 blanks.
  print_text(*run_,
             "Gr\xfc\xdf"
             "e-\xa9.bin\rx\n");
  EXPECT_EQ(console_.shown, L"Gr\u00fc\u00dfe-\u00a9.bin\rx" + std::wstring(10, L' ') + L"\r\n");
}

}  // namespace
}  // namespace tresk::testing
