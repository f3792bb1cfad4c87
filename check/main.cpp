// tresk-check FILE...: checks job files and prints one line per finding.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "check/checker.h"
#include "check/dry_run.h"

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
  if (argc >= 2 && std::string(argv[1]) == "--run") return dry_run_main(argc, argv);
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
      findings = check_script(text, name_exists);
    }
    for (const Finding& finding : findings)
      std::fputs(format_finding(argv[i], finding).c_str(), stdout);
    status = std::max(status, exit_status(findings));
  }
  return status;
}
