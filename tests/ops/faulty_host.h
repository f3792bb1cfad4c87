// Small fault cases for whole runs: a test host whose reads, writes and
// closes of one named file can fail or fall short, which records every read
// of a channel file, and a fixture that runs a script against such a host.
#pragma once

#include <algorithm>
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

  std::vector<Read> reads;                // every read of a channel file, in order
  std::vector<io_size> writes_asked;      // size of every write request, in order
  std::map<native_int, std::string> opened;  // handle -> name of each open

  native_int open_file(const char* name, OpenMode mode) override {
    native_int handle = TestHost::open_file(name, mode);
    if (handle > 0) opened[handle] = name;
    return handle;
  }

  io_result read_file(native_int handle, void* buffer, io_size count) override {
    const std::string file = opened[handle];
    const int earlier = reads_of(file);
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
    return TestHost::write_file(handle, buffer, count);
  }

  int close_file(native_int handle) override {
    int result = TestHost::close_file(handle);
    return opened[handle] == failing_close ? -1 : result;
  }

  // Every transfer goes through reads and writes, so that they can be seen.
  file_pos copy_between(native_int, native_int, file_size) override { return -1; }

  int reads_of(const std::string& file) const {
    return static_cast<int>(std::count_if(reads.begin(), reads.end(),
                                          [&](const Read& r) { return r.file == file; }));
  }

  // The counts that reads of the file delivered, zeros included.
  std::vector<io_result> delivered(const std::string& file) const {
    std::vector<io_result> counts;
    for (const Read& r : reads)
      if (r.file == file) counts.push_back(r.got);
    return counts;
  }

 private:
  std::map<std::string, int> writes_to_;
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
