#include "run_fixture.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "interp/run_loop.h"

namespace tresk::testing {

std::string sample_bytes(size_t count, uint32_t seed) {
  std::string bytes(count, '\0');
  uint32_t state = seed * 2654435761u + 12345u;
  for (size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    bytes[i] = static_cast<char>(state >> 23);
  }
  return bytes;
}

RunFixture::RunFixture() {
  char buffer[4096];
  previous_directory_ = getcwd(buffer, sizeof buffer) != nullptr ? buffer : "/";
  std::string pattern = (std::filesystem::temp_directory_path() / "tresk-test-XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back(0);
  if (mkdtemp(name.data()) == nullptr) std::abort();
  folder_ = name.data();
  if (chdir(folder_.c_str()) != 0) std::abort();
  fresh_run();
}

RunFixture::~RunFixture() {
  run_.reset();
  host_.reset();
  if (chdir(previous_directory_.c_str()) != 0) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

tresk::Run& RunFixture::fresh_run() {
  run_.reset();
  host_ = std::make_unique<TestHost>();
  run_ = std::make_unique<tresk::Run>();
  reset_run(*run_, *host_);
  return *run_;
}

void RunFixture::put_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string RunFixture::file_bytes(const std::string& name) const {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

bool RunFixture::file_exists(const std::string& name) const {
  return std::filesystem::exists(name);
}

int RunFixture::run(const std::string& script) {
  put_file("test.job", script);
  return run_arguments({"test.job"});
}

int RunFixture::run_arguments(const std::vector<std::string>& arguments) {
  fresh_run();
  std::vector<const char*> argv{"tresk"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return run_script(*run_, static_cast<int>(argv.size()), argv.data());
}

std::string RunFixture::body() const {
  const std::string& all = host_->console;
  size_t start = all.find("'\n");
  start = start == std::string::npos ? 0 : start + 2;
  size_t end = all.rfind("\n<OK>\n");
  if (end == std::string::npos || end < start) end = all.size();
  return all.substr(start, end - start);
}

}  // namespace tresk::testing
