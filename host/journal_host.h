// The host of a run under TRESK_UNDO: a decorator over any host that, before
// a call changes bytes of a file that was there when the run opened it,
// puts those bytes into the undo journal (host/journal.h) and flushes
// it. Each place of a file is journaled once per run; the files the run makes
// are noted as made and never journaled. Bytes past a file's old end are no
// loss: its old size is noted when it is first opened for writing. A pipe,
// socket or character device cannot be journaled and is not opened for
// writing.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/host.h"
#include "host/journal.h"
#include "host/journal_files.h"

namespace tresk {

class JournalHost : public Host {
 public:
  explicit JournalHost(Host& inner) : inner_(inner) {}
  JournalHost(const JournalHost&) = delete;
  JournalHost& operator=(const JournalHost&) = delete;
  virtual ~JournalHost();

  // Makes the journal, which must not exist; false with `reason()` when
  // that fails, and then nothing was changed.
  bool start(const char* journal_name);
  const std::string& reason() const { return writer_.reason(); }

  native_int open_file(const char* name, OpenMode mode) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  int close_file(native_int handle) override;
  file_pos write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                        io_size block) override;
  const char* take_failure_reason() override;

  // The rest goes to the host below as it is.
  io_result read_file(native_int handle, void* buffer, io_size count) override {
    return inner_.read_file(handle, buffer, count);
  }
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override {
    return inner_.seek_file(handle, offset, origin);
  }
  int at_end(native_int handle) override { return inner_.at_end(handle); }
  bool unread_file(native_int handle, const uint8_t* bytes, size_t count) override {
    return inner_.unread_file(handle, bytes, count);
  }
  int reserve_file(native_int handle, file_pos at, file_size count) override {
    return inner_.reserve_file(handle, at, count);  // a file that grows loses no byte
  }
  bool same_file(native_int first, native_int second) override {
    return inner_.same_file(first, second);
  }
  bool may_write(const char* name) override { return inner_.may_write(name); }
  file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) override {
    return inner_.show_span(handle, offset, count, view);
  }
  bool map_file(native_int handle, file_size& data, file_size& hole) override {
    return inner_.map_file(handle, data, hole);
  }
  bool identify_file(native_int handle, FileIdentity& identity) override {
    return inner_.identify_file(handle, identity);
  }
  native_int digest_begin() override { return inner_.digest_begin(); }
  bool digest_update(native_int digest, const uint8_t* bytes, size_t count) override {
    return inner_.digest_update(digest, bytes, count);
  }
  bool digest_finish(native_int digest, uint8_t* sum) override {
    return inner_.digest_finish(digest, sum);
  }
  // A rename over a file costs that file's old bytes, as a Create over it.
  bool rename_file(const char* from, const char* to) override;
  bool names_folder(const char* name) override { return inner_.names_folder(name); }
  bool remove_file(const char* name) override { return inner_.remove_file(name); }
  bool flush_file(native_int handle, const char* name) override {
    return inner_.flush_file(handle, name);
  }
  int roll_file(const FileIdentity& identity, const char* name) override {
    return inner_.roll_file(identity, name);
  }
  const char* rolled_file(size_t index, FileIdentity& identity) override {
    return inner_.rolled_file(index, identity);
  }
  native_int open_script(const char* name) override { return inner_.open_script(name); }
  bool argument_names_script(const char* argument) override {
    return inner_.argument_names_script(argument);
  }
  void console_write(const char* text, size_t length) override {
    inner_.console_write(text, length);
  }
  void console_flush() override { inner_.console_flush(); }
  bool console_is_terminal() override { return inner_.console_is_terminal(); }
  uint16_t console_width() override { return inner_.console_width(); }
  size_t console_columns(const char* text, size_t length) override {
    return inner_.console_columns(text, length);
  }
  void error_write(const char* text, size_t length) override { inner_.error_write(text, length); }
  bool read_environment(const char* name, char* value, size_t capacity) override {
    return inner_.read_environment(name, value, capacity);
  }
  uint32_t clock_seconds() override { return inner_.clock_seconds(); }
  void idle() override { inner_.idle(); }
  uint32_t clock_milliseconds() override { return inner_.clock_milliseconds(); }
  int run_command(const char* text) override { return inner_.run_command(text); }
  // The stamps of the last closings go to the disk before the run ends.
  void exit_process(int status) override {
    writer_.sync();
    inner_.exit_process(status);
  }

 private:
  struct Range {
    uint64_t begin;
    uint64_t end;
  };
  struct Entry {
    std::string name;                      // absolute
    std::vector<std::string> other_names;  // hard links to it the run opened
    bool made = false;
    bool stamped = false;  // a stamp was recorded since it was last opened
    uint64_t old_size = 0;
    native_int old_bytes = -1;  // while the run has it open: the file, to read its old bytes
    journal_files::Identity identity;
    std::vector<Range> recorded;  // sorted, apart
    uint64_t last_end = 0;        // where the last write ended
    uint64_t ahead = 0;           // how far ahead of sequential writes the journal reaches
  };

  Entry* entry_of(native_int handle);
  bool note_open(const std::string& name, OpenMode mode, uint32_t& id);
  // Journals the old bytes of [at, at + count) not journaled yet, and for
  // writes that follow each other, some way ahead of them.
  bool keep_old_bytes(uint32_t id, uint64_t at, uint64_t count);
  bool keep_range(uint32_t id, uint64_t begin, uint64_t end);
  bool keep_gap(uint32_t id, uint64_t begin, uint64_t end);
  bool guard(native_int handle, uint64_t count);
  void stamp(uint32_t id);

  Host& inner_;
  JournalWriter writer_;
  std::string journal_name_;                // absolute
  std::vector<Entry> entries_;              // the journal's file number is the index
  std::map<native_int, uint32_t> handles_;  // handles open for writing
  const char* reason_ = nullptr;            // why the journal refused the last call
};

// The host of a run: `host` itself, or under TRESK_UNDO the journal over it.
// Null when the journal cannot be made; the line that says why is told.
Host* journaled_host(Host& host);

}  // namespace tresk
