// What the tests of the Windows programs share: a setting of the
// environment for one test, files of wide names, and a run of a program
// built beside tresk.exe.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace tresk::testing {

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

// The bytes of a file of a wide name, "<missing>" when it cannot be read,
// and a file of a wide name made with the bytes.
inline std::string wide_file_bytes(const std::wstring& name) {
  std::string bytes;
  std::FILE* file = _wfopen(name.c_str(), L"rb");
  if (file == nullptr) return "<missing>";
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
  std::fclose(file);
  return bytes;
}

inline void put_wide_file(const std::wstring& name, const std::string& bytes) {
  std::FILE* file = _wfopen(name.c_str(), L"wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
}

// Runs a program of this build with a wide command line, its output into a
// pipe; returns its exit status.
inline int run_program(const std::wstring& program, const std::wstring& arguments,
                       std::string& output) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE read_end, write_end;
  if (!CreatePipe(&read_end, &write_end, &inherited, 0)) return -1;
  SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end;
  startup.hStdError = write_end;
  std::wstring line = L"\"" + program + L"\" " + arguments;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &process);
  CloseHandle(write_end);
  if (started) {
    char block[4096];
    DWORD got;
    while (ReadFile(read_end, block, sizeof block, &got, nullptr) && got > 0)
      output.append(block, got);
  }
  CloseHandle(read_end);
  if (!started) return -1;
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return static_cast<int>(status);
}

// A program built beside tresk.exe.
inline std::wstring built_program(const wchar_t* name) {
  return std::filesystem::path(TRESK_BINARY).make_preferred().replace_filename(name).wstring();
}

}  // namespace tresk::testing
