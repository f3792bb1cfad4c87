// The fixture of every in-process test: a fresh temporary folder as the
// current directory, one-line helpers to make input files, run a script
// against the test host, and read back files, console output and positions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "record/run.h"
#include "test_host.h"

namespace tresk::testing {

// Bytes 0, 1, 2, ... of a counting pattern that does not repeat often: every
// slice of it is easy to tell from every other.
std::string sample_bytes(size_t count, uint32_t seed = 1);

class RunFixture : public ::testing::Test {
 protected:
  RunFixture();
  ~RunFixture() override;

  void put_file(const std::string& name, const std::string& bytes);
  std::string file_bytes(const std::string& name) const;
  bool file_exists(const std::string& name) const;
  const std::string& folder() const { return folder_; }

  // Writes the script to "test.job" and runs it on a fresh host; returns the
  // exit status.
  int run(const std::string& script);
  // Runs with the given command-line arguments (after the program name).
  int run_arguments(const std::vector<std::string>& arguments);

  // A fresh host with its file-to-file copy refused, in place for the next
  // run_here: set its fault rules first.
  TestHost& use_faulty_host();
  // A fresh run record on a fresh host, for tests that call operations
  // directly or set the host up before run_here.
  TestHost& recording_run();
  // Runs the script as a whole run on the host in place.
  int run_here(const std::string& script);
  int run_on_host(const std::string& script) { return run_here(script); }

  // The console output between the "reading" line and the closing "<OK>".
  std::string body() const;
  const std::string& console() const { return host_->console; }
  // The console of a whole run of test.job whose statements printed `body`.
  static std::string console_of(const std::string& body) {
    return "Tresk: reading 'test.job'\n" + body + "\n<OK>\n";
  }
  // The bytes as hex digit pairs, the way a pattern argument gives them.
  static std::string hex_of(const std::string& bytes);
  // The position of an open channel, asked of the files without moving it.
  file_pos position_of(const Channel& channel);

  // A fresh run record and host, for tests that call operations directly.
  tresk::Run& fresh_run();
  TestHost& host() { return *host_; }

  std::unique_ptr<TestHost> host_;
  std::unique_ptr<tresk::Run> run_;

 private:
  // Closes what a run left open (a run that did not reach its end, or
  // operations called directly): Windows removes no folder with open files.
  void close_channels();
  void new_run();

  std::string folder_;
  std::string previous_directory_;
};

}  // namespace tresk::testing
