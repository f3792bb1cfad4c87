// tresk-check FILE...: checks job files and prints one line per finding.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "check/checker.h"

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host/win32/wide_names.h"
#endif

namespace {

#if defined(_WIN32)
// Windows hands names to the system as tresk.exe does (host/win32/wide_names.h):
// in UTF-16, read as UTF-8 where they are valid UTF-8 beyond ASCII.
bool name_exists(const char* name) {
  static wchar_t wide[tresk::wide_path_capacity];
  return tresk::system_name(name, wide) >= 0 && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

int64_t file_size(const char* name) {
  static wchar_t wide[tresk::wide_path_capacity];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (tresk::system_name(name, wide) < 0 ||
      !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return -1;
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                              data.nFileSizeLow);
}

std::FILE* open_script(const char* path) {
  static wchar_t wide[tresk::wide_path_capacity];
  if (tresk::system_name(path, wide) < 0) return nullptr;
  const DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return nullptr;
  return _wfopen(wide, L"rb");
}
#else
bool name_exists(const char* name) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(name), error);
}

int64_t file_size(const char* name) {
  std::error_code error;
  const std::filesystem::path path(name);
  if (!std::filesystem::is_regular_file(path, error)) return -1;
  const auto size = std::filesystem::file_size(path, error);
  return error ? -1 : static_cast<int64_t>(size);
}

std::FILE* open_script(const char* path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) return nullptr;
  return std::fopen(path, "rb");
}
#endif

bool read_whole(const char* path, std::string& text) {
  std::FILE* file = open_script(path);
  if (file == nullptr) return false;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  return !read_error;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tresk::check;
#if defined(_WIN32)
  // The file names as the system holds them, made UTF-8 (see open_script).
  tresk::utf8_arguments(argc, argv);
#endif
  if (argc < 2) {
    std::fputs("usage: tresk-check FILE...\n", stderr);
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::string text;
    Findings findings;
    if (!read_whole(argv[i], text)) {
      findings.push_back({1, 1, Severity::error, "the script cannot be read"});
    } else {
      findings = check_script(text, name_exists, file_size);
    }
    for (const Finding& finding : findings)
      std::fputs(format_finding(argv[i], finding).c_str(), stdout);
    status = std::max(status, exit_status(findings));
  }
  return status;
}
