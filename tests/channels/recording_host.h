// A test host that records the channel calls a run makes and can make every
// close fail, with a fixture that runs whole scripts or single operations on it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "interp/run_loop.h"
#include "support/run_fixture.h"

namespace tresk::testing {

class RecordingHost : public TestHost {
 public:
  struct Seek {
    native_int handle;
    file_pos offset;
    SeekFrom origin;
    bool operator==(const Seek&) const = default;
  };

  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override {
    seeks.push_back({handle, offset, origin});
    return TestHost::seek_file(handle, offset, origin);
  }

  // The descriptor is released either way; only the result says it failed.
  int close_file(native_int handle) override {
    closes.push_back(handle);
    int result = TestHost::close_file(handle);
    return fail_close ? -1 : result;
  }

  std::vector<Seek> seeks;
  std::vector<native_int> closes;
  bool fail_close = false;
};

class RecordingFixture : public RunFixture {
 protected:
  // A fresh run on a recording host.
  RecordingHost& recording_run() {
    run_.reset();
    auto host = std::make_unique<RecordingHost>();
    RecordingHost& recording = *host;
    host_ = std::move(host);
    run_ = std::make_unique<tresk::Run>();
    reset_run(*run_, *host_);
    return recording;
  }

  // Runs the script as a whole run on the current host (see recording_run).
  int run_on_host(const std::string& script) {
    put_file("test.job", script);
    const char* argv[] = {"tresk", "test.job"};
    return run_script(*run_, 2, argv);
  }

  // The position of an open channel, asked of the host without moving it.
  file_pos position_of(const Channel& channel) {
    return host_->TestHost::seek_file(channel.handle, 0, SeekFrom::current);
  }
};

}  // namespace tresk::testing
