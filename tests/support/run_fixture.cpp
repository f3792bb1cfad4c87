/*
 * Gives a test a folder of its own and runs scripts in this process against a host that logs their
 * calls. The constructor moves into the new folder, so plain file names land there; the destructor
 * moves back and deletes it. The host points at the run record, and the record's channels hold
 * handles of that host, so the handles are closed before either is replaced. run starts on a fresh
 * host, while run_here keeps the one in place with its rules and log.
 */
#include "run_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "interp/run_loop.h"

namespace tresk::testing {

// The same count and seed give the same bytes, since the unsigned arithmetic wraps in a defined
// way; each byte is bits 23 to 30 of the state.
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
  namespace fs = std::filesystem;
  std::error_code error;
  previous_directory_ = fs::current_path(error).string();
  // A new folder of a random name: creating it fails if it already exists.
  static std::mt19937_64 names{std::random_device{}()};
  fs::path base = fs::temp_directory_path();
  for (int attempt = 0; folder_.empty(); ++attempt) {
    if (attempt == 100) std::abort();
    fs::path candidate = base / ("tresk-test-" + std::to_string(names() % 1000000000000u));
    if (fs::create_directory(candidate, error)) folder_ = candidate.string();
  }
  fs::current_path(folder_, error);
  if (error) std::abort();
  fresh_run();
}

// The folder is left before it is removed; if the way back fails, it stays, as it is still the
// current directory.
RunFixture::~RunFixture() {
  close_channels();
  run_.reset();
  host_.reset();
  std::error_code error;
  std::filesystem::current_path(previous_directory_, error);
  if (error) return;
  std::filesystem::remove_all(folder_, error);
}

void RunFixture::close_channels() {
  if (run_ == nullptr || host_ == nullptr) return;
  for (Channel* channel : {&run_->source, &run_->source_b, &run_->target}) {
    if (channel->handle > 0) host_->close_unseen(channel->handle);
    channel->handle = 0;
  }
}

// Assigning run_ frees the old record, so the host's pointer to it has to be set anew.
void RunFixture::new_run() {
  run_ = std::make_unique<tresk::Run>();
  reset_run(*run_, *host_);
  host_->run = run_.get();
}

tresk::Run& RunFixture::fresh_run() {
  close_channels();
  run_.reset();
  host_.reset();  // lets go of the last run's script, which Windows would keep
  host_ = std::make_unique<TestHost>();
  new_run();
  return *run_;
}

TestHost& RunFixture::recording_run() {
  fresh_run();
  return *host_;
}

TestHost& RunFixture::use_faulty_host() {
  fresh_run();
  host_->host_copies = false;
  return *host_;
}

int RunFixture::run_here(const std::string& script) {
  close_channels();
  put_file("test.job", script);
  new_run();
  const char* argv[] = {"tresk", "test.job"};
  return run_script(*run_, 2, argv);
}

// Asked of the store directly, so the question is neither logged nor counted by a fault rule.
file_pos RunFixture::position_of(const Channel& channel) {
  return host_->store().seek_file(channel.handle, 0, SeekFrom::current);
}

std::string RunFixture::hex_of(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  // Unsigned, because a negative char would give a negative index: byte 0xa7 becomes "a7".
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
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

// With console "Tresk: reading 'test.job'\nabc\n<OK>\n" the result is "abc". Without a first line
// the text starts at 0. If no "<OK>" line is found behind the start, the text runs to the end of
// the console.
std::string RunFixture::body() const {
  const std::string& all = host_->console;
  size_t start = all.find("'\n");
  start = start == std::string::npos ? 0 : start + 2;
  size_t end = all.rfind("\n<OK>\n");
  if (end == std::string::npos || end < start) end = all.size();
  return all.substr(start, end - start);
}

}  // namespace tresk::testing
