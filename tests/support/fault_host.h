// A test host that breaks one host call on purpose: the Nth open, read,
// write, seek, close or file-to-file copy of the run fails with -1, or the
// Nth read, write or copy moves fewer bytes than asked; reads of the script
// are neither counted nor broken. It records every channel-file call with
// the bytes moved, so that a test can tell afterwards what really reached
// the files and what the run did after the fault.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "record/run.h"
#include "test_host.h"

namespace tresk::testing {

enum class HostCall : uint8_t { open, read, write, seek, close, copy };
constexpr int host_call_kinds = 6;
enum class Fault : uint8_t {
  fail,        // the call returns -1 and moves nothing
  short_move,  // a read or write moves half of what was asked (calls of 1 byte are left whole)
};

const char* call_name(HostCall call);

struct HostEvent {
  HostCall call;
  native_int handle;       // the handle used; for an open, the one returned (or -1)
  std::string file;        // the name the handle was opened under
  OpenMode mode;           // open only
  native_int cycle_state;  // the run's cycle state when the call was made
  bool source_handle;      // the handle belongs to source or source_b at the call
  file_pos position;       // read and write: the position before the call
  io_size asked;           // read and write: bytes asked for
  io_result result;        // what the call returned (a seek or close: 0 or -1)
  std::string bytes;       // read and write: the bytes that really moved
  size_t console_offset;   // console bytes printed before the call
  bool injected;           // this call is the one that was broken
};

class FaultHost : public TestHost {
 public:
  // Breaks the nth call (counted from 1) of the kind; 0 breaks none. With
  // `lasting`, every later call of the kind is broken too, as on a medium
  // that has gone bad.
  void arm(HostCall call, int nth, Fault fault, bool lasting = false);

  // How many calls of the kind the run made.
  int calls(HostCall call) const;
  // The broken call, or nullptr when the run made no such call (or the
  // call was too small to move fewer bytes).
  const HostEvent* injected() const;

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  // Without `host_copies` the host refuses its file-to-file copy, so that
  // every transfer goes through reads and writes. With it, the copy moves
  // the bytes as the kernel would and records them as one read and one write.
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool may_copy_ahead(native_int input, native_int output) override {
    return host_copies && TestHost::may_copy_ahead(input, output);
  }
  bool host_copies = false;

  // The run being served, to tell its channels apart, and to stop it (its
  // script ended, its cycle stopped) once it has made `call_limit` calls.
  Run* run = nullptr;
  size_t call_limit = 100000;
  bool stopped = false;  // the run reached the limit: it would not have ended
  std::vector<HostEvent> events;

 private:
  // Counts the call; true when it is the one to break.
  bool hit(HostCall call);
  HostEvent& record(HostCall call, native_int handle);

 public:
  void console_write(const char* text, size_t length) override;

 private:
  void count_toward_limit();

  HostCall armed_call_ = HostCall::open;
  int armed_nth_ = 0;
  Fault fault_ = Fault::fail;
  bool lasting_ = false;
  int counts_[host_call_kinds] = {};
  std::map<native_int, std::string> names_;  // open handles and their files
};

}  // namespace tresk::testing
