// A host that breaks the calls of another host by rule: every call goes on
// to the host it is built over (the test host's file store, or the build's
// own host on real files), except those that a rule breaks.
//
// Contract, on top of the Host contract:
// - A broken call looks as the Host contract lets a failing medium look: a
//   failed call returns -1 and moves nothing (a failed close has still
//   closed the handle); a short read or write moves the bytes in front of
//   the cut and returns their number. broke() tells whether a rule broke
//   the last call.
// - Rules by count count the calls as a program makes them one by one:
//   each open, read, write, seek, close, flush of a file and at_end is one
//   call of its kind (at_end is counted, never broken; the console's flush
//   passes uncounted); a host copy is one copy, one read of
//   its input and one write of its output; write_blocks is one write per
//   block, as the loop of Host::write_blocks makes them. A span is no read,
//   and the question whether a host copy would move bytes (a count of 0) is
//   not counted.
// - write_blocks leaves the file and returns what the loop of
//   Host::write_blocks would under the same rules: the blocks in front of
//   the first one a rule breaks go to the inner host's write_blocks in one
//   call, that block then goes as one write_file, and the batch ends behind
//   it. The writes are counted up to the one that stopped the batch.
// - show_span never shows a byte at or behind the offset of a read rule by
//   byte: a span that would reach it is cut in front of it, so that the
//   bytes there arrive as reads would deliver them, and one that begins at
//   or behind it is refused; the reads then meet the fault.
// - copy_between is refused (-1, nothing moved) when a rule by count breaks
//   its copy, its read or its write, and when the copy would reach the
//   offset of a byte rule on its input (reads) or output (writes): the
//   caller then moves the bytes by reads and writes, which meet the fault.
//   A copy rule with Fault::short_move lets fewer bytes go.
// - reserve_file makes no room (0) in a file whose writes a rule by count
//   may cut short, since that stands for a medium whose writes may come
//   back short anywhere; where a write rule by byte lies within the range, the
//   room is not there (-1, nothing changed), as on a full medium or under a
//   limit on file sizes. Other files get what the host below makes.
// - map_file tells no map of a file that a rule by byte names, so that no
//   hole is passed over and the reads and writes meet the rule.
// - The script (open_script) is read past the counts: only a byte rule that
//   names its file breaks its reads.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/host.h"

namespace tresk::testing {

enum class HostCall : uint8_t {
  open,
  read,
  write,
  seek,
  close,
  copy,
  at_end,
  flush,
  idle,
  command
};
constexpr int host_call_kinds = 10;
const char* call_name(HostCall call);

enum class Fault : uint8_t {
  fail,        // the call returns -1 and moves nothing
  short_move,  // a read or write moves fewer bytes than asked
};

// One way to break calls. A rule by count hits the calls of its kind (on its
// file, when it names one) from the nth on, `times` of them (-1: all).
// A rule by byte (from_byte >= 0) hits the reads or writes of its file that
// reach that offset: a read in front of it delivers the bytes up to it, and
// the read at it fails; a write across it moves only the bytes
// in front of it (Fault::short_move) or fails, and one at it or behind it
// fails. A host copy is never hit by a byte rule: one that would reach the
// offset is refused, and the buffer moves its bytes as it would without
// the host copy, so that the fault meets the same calls on both paths.
struct FaultRule {
  HostCall call = HostCall::read;
  std::string file;  // empty: calls on any file
  int nth = 1;
  int times = 1;
  file_pos from_byte = -1;
  Fault fault = Fault::fail;
  io_result keep = -1;  // short moves by count: bytes still moved (-1: half of what was asked)
  // Open rules: only opens for writing are broken, as of a file the
  // process may read but not write (every open is counted); a lasting one
  // also makes may_write answer false for its file.
  bool writes_only = false;
  int hits = 0;  // byte rules: calls hit so far
};

class FaultHost : public Host {
 public:
  explicit FaultHost(Host& inner) : inner_(inner) {}
  FaultHost(const FaultHost&) = delete;
  FaultHost& operator=(const FaultHost&) = delete;
  virtual ~FaultHost() = default;

  // The rules.
  void add_fault(const FaultRule& rule) { faults.push_back(rule); }
  // Breaks the nth call of the kind (counted from 1); with `lasting` every
  // later one too, as on a medium that has gone bad.
  void arm(HostCall call, int nth, Fault fault, bool lasting = false);
  // Reads of the file that reach byte `from` fail.
  void fail_reads_from(const std::string& file, file_pos from, bool lasting);
  // Writes to the file behind `from` bytes fall short there, or fail.
  void limit_writes(const std::string& file, file_pos from, Fault fault, bool lasting);
  std::vector<FaultRule> faults;

  // The same faults by name and count: reads of `failing_reads` fail once
  // `reads_before_failure` reads of it were made, `read_failures` of them
  // (-1: all that follow); writes to `faulty_writes`, once
  // `writes_before_fault` of them were made, move at most `write_cap` bytes
  // (-1: they fail); closing `failing_close` fails (the file is closed all
  // the same).
  std::string failing_reads;
  int reads_before_failure = 0;
  int read_failures = -1;
  std::string faulty_writes;
  int writes_before_fault = 0;
  io_result write_cap = -1;
  std::string failing_close;

  // What the rules saw: the calls of each kind, in all and on one file; the
  // name each open handle was opened under ("" for none); whether a rule
  // broke the last call.
  int calls(HostCall call) const { return counts_[static_cast<size_t>(call)]; }
  int calls_on(const std::string& file, HostCall call) const;
  const std::string& name_of(native_int handle) const;
  size_t open_handles() const { return names_.size(); }
  bool broke() const { return broke_; }
  // Lets go of a handle that was closed past this host.
  void forget(native_int handle) { names_.erase(handle); }

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override {
    return inner_.same_file(first, second);
  }
  // False where a lasting open rule for writes names the file; else the
  // inner host's answer. Not counted as a call.
  bool may_write(const char* name) override;
  int reserve_file(native_int handle, file_pos at, file_size count) override;
  // Whether the rules leave room to be made in the file: no rule may cut its writes short.
  bool makes_room(const std::string& file) const { return !has_short_rule(HostCall::write, file); }
  file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) override;
  file_pos write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                        io_size block) override;
  bool map_file(native_int handle, file_size& data, file_size& hole) override;
  // The calls of the sums pass through unbroken.
  bool identify_file(native_int handle, FileIdentity& identity) override {
    return inner_.identify_file(handle, identity);
  }
  bool names_folder(const char* name) override { return inner_.names_folder(name); }
  bool rename_file(const char* from, const char* to) override {
    return inner_.rename_file(from, to);
  }
  bool remove_file(const char* name) override { return inner_.remove_file(name); }
  // A flush is a call of its kind on the file its handle was opened under;
  // a flush of `failing_flush` (the name it is asked under) fails too.
  bool flush_file(native_int handle, const char* name) override;
  std::string failing_flush;
  // The flushes that went on to the host below, in their order: the name
  // the handle was opened under, the name the flush was asked under, and
  // what the host answered.
  struct Flush {
    std::string file;
    std::string name;
    bool flushed;
    bool operator==(const Flush&) const = default;
  };
  std::vector<Flush> flushes;

  native_int open_script(const char* name) override;
  bool argument_names_script(const char* argument) override {
    return inner_.argument_names_script(argument);
  }
  void console_write(const char* text, size_t length) override {
    inner_.console_write(text, length);
  }
  void console_flush() override { inner_.console_flush(); }
  void error_write(const char* text, size_t length) override { inner_.error_write(text, length); }
  // A call that a rule broke failed for `injected_reason`; any other, for
  // the inner host's reason.
  const char* take_failure_reason() override {
    const char* inner = inner_.take_failure_reason();
    const bool injected = injected_failure_;
    injected_failure_ = false;
    return injected ? injected_reason : inner;
  }
  static constexpr const char* injected_reason = "fault injected by the test";
  bool console_is_terminal() override { return inner_.console_is_terminal(); }
  uint16_t console_width() override { return inner_.console_width(); }
  bool read_environment(const char* name, char* value, size_t capacity) override {
    return inner_.read_environment(name, value, capacity);
  }
  uint32_t clock_seconds() override { return inner_.clock_seconds(); }
  void idle() override { inner_.idle(); }
  uint32_t clock_milliseconds() override { return inner_.clock_milliseconds(); }
  int run_command(const char* text) override { return inner_.run_command(text); }
  void exit_process(int status) override { inner_.exit_process(status); }

 private:
  using PerKind = std::array<int, host_call_kinds>;
  struct Hit {
    bool broken = false;
    Fault fault = Fault::fail;
    io_result keep = -1;
  };

  bool injected_failure_ = false;  // a rule broke a call since take_failure_reason

  PerKind& counted(const std::string& file);
  Hit count_call(HostCall call, const std::string& file, bool writing = false);
  Hit rule_by_count(HostCall call, const std::string& file, int all, int on_file,
                    bool writing = false) const;
  Hit byte_rules(HostCall call, const std::string& file, file_pos position, io_size& count);
  bool reaches_byte_rule(HostCall call, const std::string& file, file_pos position,
                         file_size count) const;
  bool has_byte_rule(HostCall call, const std::string& file) const;
  bool has_short_rule(HostCall call, const std::string& file) const;
  static Hit write_fault(Hit hit, io_size count);
  file_pos position_of(native_int handle) { return inner_.seek_file(handle, 0, SeekFrom::current); }
  io_result read_script(native_int handle, void* buffer, io_size count);

  Host& inner_;
  PerKind counts_ = {};
  std::map<std::string, PerKind, std::less<>> file_counts_;  // calls of each kind on each file
  std::map<native_int, std::string> names_;                  // open handles
  std::map<native_int, std::string> scripts_;                // script handles
  bool broke_ = false;
};

}  // namespace tresk::testing
