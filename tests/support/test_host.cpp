#include "test_host.h"

#include <cstdlib>

namespace tresk::testing {

void TestHost::idle() {
  idle_offsets_.push_back(console.size());
  ++clock;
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
