// The host that a checked script is read through: it hands the script's text
// to the core's reader as a file would, a piece at a time, and tells the
// places of its lines. The checker runs no statement, so every other call of
// the host refuses or does nothing.
#pragma once

#include <stddef.h>

#include <string_view>

#include "check/line_places.h"
#include "host/host.h"

namespace tresk::check {

// Where the script's bytes come from: `read` fills up to `count` bytes of
// `buffer` and returns how many it filled, 0 at the end, -1 when reading
// failed.
struct ScriptSource {
  long (*read)(void* context, char* buffer, size_t count);
  void* context;
};

// A script held in memory, as a source.
struct TextSource {
  std::string_view text;
  size_t handed = 0;

  static long read(void* context, char* buffer, size_t count);
  ScriptSource source() { return {read, this}; }
};

class ScriptHost final : public Host {
 public:
  explicit ScriptHost(ScriptSource source) : source_(source) {}

  LinePlaces& places() { return places_; }
  bool read_failed() const { return read_failed_; }

  native_int open_script(const char*) override { return script_handle; }
  io_result read_file(native_int handle, void* buffer, io_size count) override;

  native_int open_file(const char*, OpenMode) override { return -1; }
  io_result write_file(native_int, const void*, io_size) override { return -1; }
  file_pos seek_file(native_int, file_pos, SeekFrom) override { return -1; }
  int close_file(native_int) override { return -1; }
  int at_end(native_int) override { return -1; }
  file_pos copy_between(native_int, native_int, file_size) override { return -1; }
  bool same_file(native_int, native_int) override { return false; }
  bool argument_names_script(const char*) override { return false; }
  void console_write(const char*, size_t) override {}  // the reader's error lines are findings
  void console_flush() override {}
  bool console_is_terminal() override { return false; }
  bool read_environment(const char*, char*, size_t) override { return false; }
  uint32_t clock_seconds() override { return 0; }
  void idle() override {}
  uint32_t clock_milliseconds() override { return 0; }
  int run_command(const char*) override { return -1; }
  void exit_process(int) override {}

 private:
  static constexpr native_int script_handle = 1;
  ScriptSource source_;
  LinePlaces places_;
  bool read_failed_ = false;
};

}  // namespace tresk::check
