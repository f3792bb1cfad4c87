// tresk-check FILE...: checks job files and prints one line per finding.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

#include "check/checker.h"

namespace {

bool name_exists(const char* name) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::path(name), error);
}

bool read_whole(const char* path, std::string& text) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return false;
  char block[65536];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, got);
  const bool read_error = std::ferror(file) != 0;
  std::fclose(file);
  return !read_error && !std::filesystem::is_directory(path);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tresk::check;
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
