// Small fault cases for whole runs: a test host whose reads, writes and
// closes of one named file can fail or fall short, which records every read
// of a channel file, and a fixture that runs a script against such a host.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"
#include "support/test_host.h"

namespace tresk::testing {

class FaultyHost : public TestHost {
 public:
  struct Read {
    std::string file;  // name the file was opened under
    io_size asked;     // bytes asked for
    io_result got;     // what the read returned
  };

  // Reads of `failing_reads` fail (-1, nothing moves) once
  // `reads_before_failure` reads of it have been made; `read_failures` of
  // them fail (-1: all that follow).
  std::string failing_reads;
  int reads_before_failure = 0;
  int read_failures = -1;
  // Writes to `faulty_writes`, once `writes_before_fault` of them have been
  // made, move at most `write_cap` bytes; a cap of -1 makes them fail.
  std::string faulty_writes;
  int writes_before_fault = 0;
  io_result write_cap = -1;
  // Closing `failing_close` fails (the file is closed all the same).
  std::string failing_close;
  // Whether the system's file-to-file copy may serve Copy; without it every
  // transfer goes through reads and writes, so that they can be seen.
  bool host_copy = false;
  // A run that would go on without end (a broken cycle, a copy that reads
  // what it writes) ends the test program past `open_limit` opens,
  // `console_limit` bytes of console output or `write_limit` bytes written,
  // instead of filling the disk or the memory.
  int open_limit = 1000;
  size_t console_limit = 1 << 22;
  file_size write_limit = file_size(1) << 30;

  std::vector<Read> reads;                   // every read of a channel file, in order
  std::vector<io_size> writes_asked;         // size of every write request, in order
  std::map<native_int, std::string> opened;  // handle -> name of each open

  native_int open_file(const char* name, OpenMode mode) override {
    if (++opens_ > open_limit) runaway("opens");
    native_int handle = TestHost::open_file(name, mode);
    if (handle > 0) opened[handle] = name;
    return handle;
  }

  io_result read_file(native_int handle, void* buffer, io_size count) override {
    if (is_script(handle)) return TestHost::read_file(handle, buffer, count);
    const std::string file = opened[handle];
    const int earlier = reads_of(file);
    ++reads_of_[file];
    const bool fails = file == failing_reads && earlier >= reads_before_failure &&
                       (read_failures < 0 || earlier < reads_before_failure + read_failures);
    const io_result got = fails ? -1 : TestHost::read_file(handle, buffer, count);
    reads.push_back({file, count, got});
    return got;
  }

  io_result write_file(native_int handle, const void* buffer, io_size count) override {
    const std::string& file = opened[handle];
    writes_asked.push_back(count);
    if (file == faulty_writes && writes_to_[file]++ >= writes_before_fault) {
      if (write_cap < 0) return -1;
      count = std::min(count, static_cast<io_size>(write_cap));
    }
    return counted(TestHost::write_file(handle, buffer, count));
  }

  int close_file(native_int handle) override {
    int result = TestHost::close_file(handle);
    return opened[handle] == failing_close ? -1 : result;
  }

  // A copy into `faulty_writes` counts as one of its writes; once they fail,
  // the copy is refused.
  file_pos copy_between(native_int input, native_int output, file_size count) override {
    if (!host_copy) return -1;
    const std::string& file = opened[output];
    if (file == faulty_writes && writes_to_[file]++ >= writes_before_fault) return -1;
    return counted(TestHost::copy_between(input, output, count));
  }
  bool may_copy_ahead(native_int input, native_int output) override {
    return host_copy && TestHost::may_copy_ahead(input, output);
  }

  void console_write(const char* text, size_t length) override {
    TestHost::console_write(text, length);
    if (console.size() > console_limit) runaway("console bytes");
  }

  int reads_of(const std::string& file) const {
    auto found = reads_of_.find(file);
    return found == reads_of_.end() ? 0 : found->second;
  }

 private:
  template <typename Moved>
  Moved counted(Moved moved) {
    if (moved > 0) written_ += static_cast<file_size>(moved);
    if (written_ > write_limit) runaway("bytes written");
    return moved;
  }

  [[noreturn]] static void runaway(const char* what) {
    std::fprintf(stderr, "runaway run: too many %s; a cycle does not end\n", what);
    std::abort();
  }

  std::map<std::string, int> reads_of_;
  std::map<std::string, int> writes_to_;
  int opens_ = 0;
  file_size written_ = 0;
};

class OpsFixture : public RunFixture {
 protected:
  // The console of a whole run of test.job whose statements printed `body`.
  static std::string console_of(const std::string& body) {
    return "Tresk: reading 'test.job'\n" + body + "\n<OK>\n";
  }

  // The bytes as hex digit pairs, the way a pattern argument gives them.
  static std::string hex_of(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char c : bytes) {
      text += digits[c >> 4];
      text += digits[c & 15];
    }
    return text;
  }

  // Runs the script like RunFixture::run, on a host that lets the system
  // copy between files and stops a runaway run.
  int run(const std::string& script) {
    use_faulty_host().host_copy = true;
    return run_here(script);
  }

  // Puts a FaultyHost in place for the next run_here.
  FaultyHost& use_faulty_host() {
    auto host = std::make_unique<FaultyHost>();
    FaultyHost& faulty = *host;
    run_.reset();
    host_ = std::move(host);
    return faulty;
  }

  // Runs the script against the host in place (unlike run, which makes a new one).
  int run_here(const std::string& script) {
    put_file("test.job", script);
    run_ = std::make_unique<tresk::Run>();
    reset_run(*run_, *host_);
    const char* argv[] = {"tresk", "test.job"};
    return run_script(*run_, 2, argv);
  }
};

}  // namespace tresk::testing
