#include "check/script_host.h"

#include <algorithm>
#include <cstring>

namespace tresk::check {

io_result ScriptHost::read_file(native_int handle, void* buffer, io_size count) {
  if (handle != script_handle) return -1;
  const size_t moved = std::min<size_t>(count, script_.size() - handed_);
  std::memcpy(buffer, script_.data() + handed_, moved);
  handed_ += moved;
  return static_cast<io_result>(moved);
}

}  // namespace tresk::check
