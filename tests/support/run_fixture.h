// A fixture for whole runs: a fresh temporary folder as the current
// directory, one-line helpers to make input files, run a script in-process
// against the test host, and read back files and console output.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

  // Writes the script to "test.job" and runs it; returns the exit status.
  int run(const std::string& script);
  // Runs with the given command-line arguments (after the program name).
  int run_arguments(const std::vector<std::string>& arguments);

  // The console output between the "reading" line and the closing "<OK>".
  std::string body() const;
  const std::string& console() const { return host_->console; }

  // A fresh run record and host, for tests that call operations directly.
  tresk::Run& fresh_run();

  std::unique_ptr<TestHost> host_;
  std::unique_ptr<tresk::Run> run_;

 private:
  // Closes what a run left open (a run that did not reach its end, or
  // operations called directly): Windows removes no folder with open files.
  void close_channels();

  std::string folder_;
  std::string previous_directory_;
};

}  // namespace tresk::testing
