// The host of in-process tests: real files (in the test's temporary folder),
// console output captured in memory, and a clock that moves only when the
// run pauses, so no test ever waits.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "native_host.h"

namespace tresk::testing {

class TestHost : public NativeHost {
 public:
  TestHost() = default;
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  // The scripts opened are closed here: the run leaves them open, and
  // Windows removes no folder with open files.
  ~TestHost() override;

  native_int open_script(const char* name) override;
  // True for a handle that open_script returned.
  bool is_script(native_int handle) const;

  struct Pause {
    size_t console_offset;  // bytes printed before the pause began
    uint32_t seconds;       // how far the clock moved during it
  };

  void console_write(const char* text, size_t length) override { console.append(text, length); }
  void console_flush() override { ++flushes; }
  bool console_is_terminal() override { return terminal; }
  bool read_environment(const char* name, char* value, size_t capacity) override;
  uint32_t clock_seconds() override { return clock; }
  void idle() override;
  int run_command(const char* text) override;
  void exit_process(int status) override { exit_status = status; }

  // The pauses of the run, each a stretch of idle calls at one place of the output.
  std::vector<Pause> pauses() const;

  std::string console;
  std::vector<std::string> commands;  // texts handed to run_command
  uint32_t clock = 1000000;
  int flushes = 0;
  int exit_status = -1;
  // What the run sees of its surroundings: whether the console is a terminal,
  // and its environment (no other variable is set).
  bool terminal = false;
  std::map<std::string, std::string> environment;

 private:
  std::vector<size_t> idle_offsets_;
  std::vector<native_int> scripts_;
};

}  // namespace tresk::testing
