// The one host of in-process runs, for every test and the fuzzers. It keeps
// its files in a store chosen at construction: the current folder, through
// the build's own host (real files, so that the same tests hold on every
// system), or memory (for the fuzzers' speed). Console output is captured,
// and the clock moves only when the run pauses, so no test ever waits.
//
// Over the store lie the instruments: a log of every call (flush, idle and
// command calls included, each with the console offset at which it was
// made); fault rules that break calls by kind and count or by file and byte
// offset, once or lasting (a FaultHost between the log and the store); and
// limits that end a run which would not end.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "fault_host.h"
#include "host/file_roll.h"
#include "host/sha256_library.h"
#include "native_host.h"
#include "record/run.h"

namespace tresk::testing {

enum class FileStore : uint8_t { folder, memory };

// The memory store: files in memory, with handles from 5 up and the script
// on handle 4. A write that would pass `room` bytes written in all, or make
// a file longer than `file_limit`, fails as on a full medium; no more than
// `most_files` files are made. Console, clock and command calls do nothing.
class MemoryFiles final : public Host {
 public:
  std::map<std::string, std::string> files;
  size_t room = 4u << 20;
  size_t file_limit = 8u << 20;
  size_t most_files = 64;

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override;
  file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) override;
  // The map from `holes`.
  bool map_file(native_int handle, file_size& data, file_size& hole) override;
  native_int open_script(const char* name) override;
  bool argument_names_script(const char*) override { return false; }
  // A file is told by its name; each is stored, none a folder.
  bool identify_file(native_int handle, FileIdentity& identity) override;
  bool rename_file(const char* from, const char* to) override;
  bool remove_file(const char* name) override { return files.erase(name) + holes.erase(name) > 0; }

  // The holes of each file, from their first byte to behind their last
  // (the bytes there are zeros). A write fills the holes it covers; one
  // behind the end leaves a hole from the end to where it begins. A test
  // may make holes of a file it wrote, over zeros only.
  std::map<std::string, std::map<size_t, size_t>> holes;
  // The bytes of the file that are no hole.
  size_t allocated(const std::string& name);
  void console_write(const char*, size_t) override {}
  void console_flush() override {}
  bool console_is_terminal() override { return false; }
  bool read_environment(const char*, char*, size_t) override { return false; }
  uint32_t clock_seconds() override { return 0; }
  void idle() override {}
  uint32_t clock_milliseconds() override { return 0; }
  int run_command(const char*) override { return 0; }
  void exit_process(int) override {}

 private:
  struct Handle {
    std::string name;
    bool writable;
    size_t position;
  };
  Handle& handle_of(native_int handle);
  void fill_holes(const std::string& name, size_t size, size_t from, size_t to);
  static constexpr native_int script_handle = 4;  // below every file's handle
  std::map<native_int, Handle> handles_;          // open handles
  native_int next_handle_ = 5;
  size_t written_ = 0;
  std::string script_;  // the script's bytes
  size_t script_at_ = 0;
  bool script_open_ = false;
};

struct HostEvent {
  HostCall call;
  native_int handle;       // the handle used; for an open, the one returned (or -1)
  std::string file;        // the name the handle was opened under (open: the name)
  OpenMode mode;           // open only
  CycleState cycle_state;  // the run's cycle state when the call was made
  bool source_handle;      // the handle belongs to source or source_b at the call
  file_pos position;       // read, write, copy, close: the position before the call
  file_pos offset;         // seek: the offset asked for
  SeekFrom origin;         // seek: where it counts from
  io_size asked;           // read and write: bytes asked for
  io_result result;        // what the call returned (a seek or close: 0 or -1)
  std::string bytes;       // read and write, with log_bytes: the bytes that really moved
  size_t console_offset;   // console bytes printed before the call
  bool injected;           // a fault rule broke this call
  bool within_copy;        // a read or write that stands for a host copy's bytes
};

class TestHost : public Host {
  // The store and the fault layer over it, made before the knobs below that
  // name their fields.
  std::unique_ptr<NativeHost> native_;  // the folder store
  MemoryFiles memory_;                  // the memory store
  FaultHost faults_;                    // over the store in use

 public:
  struct Pause {
    size_t console_offset;  // bytes printed before the pause began
    uint32_t seconds;       // how far the clock moved during it
  };

  explicit TestHost(FileStore store = FileStore::folder);
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;
  // Closes the scripts opened: the run leaves its script open, and Windows
  // removes no folder with open files.
  virtual ~TestHost();

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  // Without `host_copies` the host refuses its file-to-file copy, so that
  // every transfer goes through reads and writes. The question whether it
  // would copy (a count of 0) is neither logged nor counted.
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override;
  bool may_write(const char* name) override { return faults_.may_write(name); }
  // Without `host_spans` the host shows no span, so that every search
  // reads its blocks one by one. A span that would reach a read rule by
  // byte is cut in front of it or refused, so that the fault meets the
  // same reads on both paths.
  file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) override;
  // Writes the blocks by write_file one at a time, so that the log, the
  // counts and every rule meet the writes of the loop; with
  // `native_block_writes` the store moves them its own way (the POSIX host
  // in one write_all) behind the fault rules, and the log holds one write
  // for them.
  file_pos write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                        io_size block) override;
  // A file of `streams` takes the bytes given back for its next reads.
  bool unread_file(native_int handle, const uint8_t* bytes, size_t count) override;
  // Without `host_reserves` the host makes no room in a file, as a file
  // system without a reserve, so that every move within one file keeps its
  // writes where a short one loses nothing; with it, the room is made on
  // every system, as fallocate makes it where the store makes none.
  int reserve_file(native_int handle, file_pos at, file_size count) override;
  // Without `host_maps` the host tells no map, so that every move and
  // search takes holes as the zeros they read as.
  bool map_file(native_int handle, file_size& data, file_size& hole) override;
  // The sums: the store's identities, names and folders; the build's own
  // SHA-256 library (without `host_digests` none: the run keeps no sums);
  // a roll of the host's own.
  bool identify_file(native_int handle, FileIdentity& identity) override {
    return faults_.identify_file(handle, identity);
  }
  bool names_folder(const char* name) override { return faults_.names_folder(name); }
  bool rename_file(const char* from, const char* to) override {
    return faults_.rename_file(from, to);
  }
  bool remove_file(const char* name) override { return faults_.remove_file(name); }
  bool flush_file(native_int handle, const char* name) override {
    return faults_.flush_file(handle, name);
  }
  native_int digest_begin() override { return host_digests ? sha256_.begin() : -1; }
  bool digest_update(native_int digest, const uint8_t* bytes, size_t count) override {
    return sha256_.update(digest, bytes, count);
  }
  bool digest_finish(native_int digest, uint8_t* sum) override {
    return sha256_.finish(digest, sum);
  }
  int roll_file(const FileIdentity& identity, const char* name) override {
    return roll_.add(identity, name);
  }
  const char* rolled_file(size_t index, FileIdentity& identity) override {
    return roll_.at(index, identity);
  }
  bool host_digests = true;
  // Whether the build's SHA-256 library can be loaded here; tests of the
  // sums are skipped where it cannot.
  static bool digest_available();

  // The script is opened and read past the log and the counts; only a rule
  // by byte that names its file breaks its reads.
  native_int open_script(const char* name) override;
  bool argument_names_script(const char* argument) override;

  void console_write(const char* text, size_t length) override;
  void console_flush() override;
  // Standard error is kept in `errors`.
  void error_write(const char* text, size_t length) override { errors.append(text, length); }
  // The reason the fault layer or the store gives.
  const char* take_failure_reason() override { return faults_.take_failure_reason(); }
  bool console_is_terminal() override { return terminal; }
  uint16_t console_width() override { return width; }
  bool read_environment(const char* name, char* value, size_t capacity) override;
  uint32_t clock_seconds() override { return clock; }
  void idle() override;
  // The fine clock moves `milliseconds_per_call` with every other call, as
  // if each one took that long.
  uint32_t clock_milliseconds() override { return milliseconds; }
  // The folder store hands the command to the C runtime's system(); the
  // memory store runs nothing and reports status 0.
  int run_command(const char* text) override;
  void exit_process(int status) override { exit_status = status; }

  // The store behind the log and the fault rules, for tests that act on the
  // files past them: the build's own host (folder store only), and the
  // store in use.
  NativeHost& native();
  Host& store();
  // Closes the handle past the log, the counts and the rules.
  void close_unseen(native_int handle);

  // Fault rules (FaultHost).
  void add_fault(const FaultRule& rule) { faults_.add_fault(rule); }
  void arm(HostCall call, int nth, Fault fault, bool lasting = false) {
    faults_.arm(call, nth, fault, lasting);
  }
  void fail_reads_from(const std::string& file, file_pos from, bool lasting) {
    faults_.fail_reads_from(file, from, lasting);
  }
  void limit_writes(const std::string& file, file_pos from, Fault fault, bool lasting) {
    faults_.limit_writes(file, from, fault, lasting);
  }
  std::vector<FaultRule>& faults = faults_.faults;
  // The flushes of TRESK_SYNC: how many were asked, and those that reached
  // the store with its answers; the flush of `failing_flush` fails.
  std::string& failing_flush = faults_.failing_flush;
  int file_flushes() const { return faults_.calls(HostCall::flush); }
  const std::vector<FaultHost::Flush>& flushes_made() const { return faults_.flushes; }
  // By name and count; a host copy counts as a read of its input and a
  // write of its output.
  std::string& failing_reads = faults_.failing_reads;
  int& reads_before_failure = faults_.reads_before_failure;
  int& read_failures = faults_.read_failures;
  std::string& faulty_writes = faults_.faulty_writes;
  int& writes_before_fault = faults_.writes_before_fault;
  io_result& write_cap = faults_.write_cap;
  std::string& failing_close = faults_.failing_close;

  bool host_copies = true;
  bool& host_copy = host_copies;  // the knob's other spelling
  file_size copy_step = 0;        // most bytes one host copy moves; 0 for no cap

  bool host_reserves = true;
  // Files read as through a pipe: no seek moves them, the host shows no
  // span or map of them and copies none of their bytes, and bytes given
  // back come first at their next reads.
  std::set<std::string> streams;
  bool host_unreads = true;  // false: a stream takes no bytes back, as on DOS

  bool host_maps = true;
  int maps = 0;  // maps the host told

  bool host_spans = true;
  bool native_block_writes = false;
  int spans = 0;  // spans the host showed
  // The next span of `shrink_file` first cuts the file to (or grows it
  // to) `shrink_to` bytes (folder store).
  std::string shrink_file;
  file_size shrink_to = 0;

  // The log.
  std::vector<HostEvent> events;
  bool keep_log = true;
  bool log_bytes = false;  // keep the bytes of each read and write too
  // How many calls of the kind the run made (a host copy counts as one read
  // and one write too; flush counts the files' flushes, while a flush in
  // the log is the console's).
  int calls(HostCall call) const { return faults_.calls(call); }
  // The first call a fault rule broke (of the kind, when one is given; a
  // host copy refused by a read or write rule is not that read or write), or nullptr.
  const HostEvent* injected() const;
  const HostEvent* injected(HostCall call) const;
  int reads_of(const std::string& file) const;
  // Sizes asked by the reads (made by the run, not by a host copy) of the file; empty: all files.
  std::vector<io_size> reads_asked(const std::string& file = "") const;
  std::vector<io_result> reads_got(const std::string& file = "") const;
  std::vector<io_size> writes_asked() const;
  std::vector<const HostEvent*> events_of(HostCall call) const;
  struct Seek {
    native_int handle;
    file_pos offset;
    SeekFrom origin;
    bool operator==(const Seek&) const = default;
  };
  std::vector<Seek> seeks() const;
  std::vector<native_int> closes() const;  // the handles closed, in order
  // Each file's position when it was last closed.
  std::map<std::string, file_pos> closed_at() const;
  // The pauses of the run, each a stretch of idle calls at one place of the output.
  std::vector<Pause> pauses() const;
  std::map<native_int, std::string> opened;  // handle -> name, of every open so far

  // The run being served: a run that has made `call_limit` calls (console
  // output counting one for 16 bytes; no limit unless a test sets one) is
  // brought to its end (its script ends, what the reader holds of it
  // included; its cycle stops) and marked
  // `stopped`. A run that still goes on
  // past `calls_after_stop` more, or past `open_limit` opens,
  // `console_limit` bytes of console or `write_limit` bytes written, ends
  // the test program instead of filling the disk or the memory.
  Run* run = nullptr;
  size_t call_limit = SIZE_MAX / 4;
  size_t calls_after_stop = 1000000;
  bool stopped = false;
  int open_limit = 1000;
  size_t console_limit = 1 << 22;
  file_size write_limit = file_size(1) << 30;

  // The memory store: its files, and its bounds (a write that would pass
  // `memory_room` bytes written in all, or make a file longer than
  // `memory_file_size`, fails as on a full medium; no more than
  // `memory_files` files are made).
  std::map<std::string, std::string>& files = memory_.files;
  size_t& memory_room = memory_.room;
  size_t& memory_file_size = memory_.file_limit;
  size_t& memory_files = memory_.most_files;
  std::map<std::string, std::map<size_t, size_t>>& holes = memory_.holes;
  size_t allocated(const std::string& name) { return memory_.allocated(name); }
  size_t open_files() const { return faults_.open_handles(); }

  std::string console;
  std::string errors;                 // what the run wrote to standard error
  std::vector<std::string> commands;  // texts handed to run_command
  uint32_t clock = 1000000;
  uint32_t milliseconds = 5000;
  uint32_t milliseconds_per_call = 0;
  int flushes = 0;
  int exit_status = -1;
  // What the run sees of its surroundings: whether the console is a terminal,
  // and its environment (no other variable is set).
  bool terminal = false;
  uint16_t width = 0;  // the terminal's columns; 0: it tells none
  std::map<std::string, std::string> environment;

 private:
  HostEvent& record(HostCall call, native_int handle);
  file_pos position_of(native_int handle);
  void spend();
  [[noreturn]] static void runaway(const char* what);

  Sha256Library sha256_;
  FileRoll roll_;
  FileStore store_;
  size_t spent_ = 0;
  int opens_ = 0;
  file_size written_ = 0;
  // The script.
  native_int script_handle_ = 0;                  // the script open now; 0 for none
  std::map<native_int, std::string> given_back_;  // bytes given back to streams, by handle
  bool is_stream(native_int handle) const;
  std::vector<native_int> scripts_;  // of the folder store, to be closed
};

}  // namespace tresk::testing
