// The host that a checked script is read through: it hands the script's text
// to the core's reader as a file would. The checker runs no statement, so
// every other call of the host refuses or does nothing.
#pragma once

#include <string_view>

#include "host/host.h"

namespace tresk::check {

class ScriptHost final : public Host {
 public:
  explicit ScriptHost(std::string_view script) : script_(script) {}

  native_int open_script(const char*) override {
    handed_ = 0;
    return script_handle;
  }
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
  std::string_view script_;
  size_t handed_ = 0;  // bytes of the script read so far
};

}  // namespace tresk::check
