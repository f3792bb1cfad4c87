/*
 * Hands a script's text on piece by piece and passes each piece read to the line places on its way
 * to the caller.
 */
#include "check/script_host.h"

#include <algorithm>
#include <cstring>

namespace tresk::check {

long TextSource::read(void* context, char* buffer, size_t count) {
  TextSource& source = *static_cast<TextSource*>(context);
  // Comes to 0 once the whole text is handed out, which a source returns at its end.
  const size_t moved = std::min(count, source.text.size() - source.handed);
  std::memcpy(buffer, source.text.data() + source.handed, moved);
  source.handed += moved;
  return static_cast<long>(moved);
}

io_result ScriptHost::read_file(native_int handle, void* buffer, io_size count) {
  if (handle != script_handle || read_failed_) return -1;
  const long got = source_.read(source_.context, static_cast<char*>(buffer), count);
  if (got < 0) {
    // A failure sticks: later reads return -1 without asking the source again.
    read_failed_ = true;
    return -1;
  }
  places_.take(static_cast<const char*>(buffer), static_cast<size_t>(got));
  return static_cast<io_result>(got);
}

}  // namespace tresk::check
