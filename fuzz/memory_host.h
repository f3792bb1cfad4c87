// A host that keeps every file in memory, for fuzzing whole scripts. It is
// bounded, so that no script can make a run endless or huge: writes stop
// being accepted after a total of a few MiB or far behind the start of a
// file, and after a budget of host calls the run is brought to its end (the
// script stream ends and the running cycle is stopped). A call on a handle
// that is not open is a finding: the program aborts. Half of all scripts
// also meet a fault: a file call chosen by the script's hash fails, once or
// from then on, so that the error paths are fuzzed as well.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "record/run.h"

namespace tresk::fuzzing {

class MemoryHost : public Host {
 public:
  // The script is `size` bytes at `script`; with `with_files`, the files of
  // the example jobs are in place.
  MemoryHost(const uint8_t* script, size_t size, bool with_files);

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int, native_int, file_size) override { return -1; }
  bool may_copy_ahead(native_int, native_int) override { return false; }
  bool same_file(native_int first, native_int second) override {
    return open_of(first).name == open_of(second).name;
  }

  native_int open_script(const char* name) override;
  bool argument_names_script(const char*) override { return false; }

  void console_write(const char* text, size_t length) override;
  void console_flush() override {}
  bool console_is_terminal() override { return false; }
  bool read_environment(const char*, char*, size_t) override { return false; }
  uint32_t clock_seconds() override { return clock_; }
  void idle() override { ++clock_; }
  int run_command(const char*) override { return spend(), 0; }  // never runs anything
  void exit_process(int) override {}

  Run* run = nullptr;  // the run served, so that a spent budget can stop its cycle
  size_t open_files() const { return open_.size(); }

  static constexpr size_t most_written = 4u << 20;  // bytes all writes may move
  static constexpr size_t largest_file = 8u << 20;  // no write reaches behind this
  static constexpr size_t most_files = 64;
  static constexpr long call_budget = 20000;         // host calls before the run is stopped
  static constexpr long calls_after_stop = 1000000;  // more than this: the run does not end

 private:
  struct Open {
    std::string name;
    size_t position;
    bool writable;
  };

  // Counts a call; once the budget is spent, ends the script and the cycle.
  void spend();
  // A read of the script: neither counted nor broken.
  io_result read_script(void* buffer, io_size count);
  // Counts a file call; true when it is to fail.
  bool broken();
  Open& open_of(native_int handle);

  const uint8_t* script_;
  size_t script_size_;
  size_t script_at_ = 0;
  static constexpr native_int script_handle = 4;  // below every file's handle
  bool script_open_ = false;
  std::map<std::string, std::vector<uint8_t>> files_;
  std::map<native_int, Open> open_;
  native_int next_handle_ = 5;
  size_t written_ = 0;
  long calls_ = 0;
  long file_calls_ = 0;
  long fail_at_ = 0;      // the file call that fails, counted from 1; 0 for none
  bool fail_on_ = false;  // every later file call fails too
  uint32_t clock_ = 1000;
};

}  // namespace tresk::fuzzing
