#include "test_host.h"

#include <cstdlib>
#include <cstring>

namespace tresk::testing {

TestHost::~TestHost() {
  for (native_int handle : scripts_) NativeHost::close_file(handle);
}

native_int TestHost::open_script(const char* name) {
  const native_int handle = NativeHost::open_script(name);
  if (handle > 0) scripts_.push_back(handle);
  return handle;
}

bool TestHost::is_script(native_int handle) const {
  for (native_int script : scripts_)
    if (script == handle) return true;
  return false;
}

void TestHost::idle() {
  idle_offsets_.push_back(console.size());
  ++clock;
}

bool TestHost::read_environment(const char* name, char* value, size_t capacity) {
  auto found = environment.find(name);
  if (found == environment.end() || found->second.size() >= capacity) return false;
  std::memcpy(value, found->second.c_str(), found->second.size() + 1);
  return true;
}

int TestHost::run_command(const char* text) {
  commands.emplace_back(text);
  console_flush();
  return std::system(text);
}

std::vector<TestHost::Pause> TestHost::pauses() const {
  std::vector<Pause> result;
  for (size_t offset : idle_offsets_) {
    if (!result.empty() && result.back().console_offset == offset) {
      ++result.back().seconds;
    } else {
      result.push_back({offset, 1});
    }
  }
  return result;
}

}  // namespace tresk::testing
