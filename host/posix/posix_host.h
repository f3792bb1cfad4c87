// The host of POSIX systems: file descriptors, a buffered console that goes
// straight to a terminal, the real clock, system(3).
#pragma once

#include "host/file_roll.h"
#include "host/host.h"
#include "host/posix/file_facts.h"
#include "host/read_marks.h"
#include "host/sha256_library.h"

namespace tresk {

// Process set-up before the first file is opened: a closed pipe or a file
// size limit turns into failed writes instead of a signal, and descriptors 0
// to 2 are open, so no channel ever gets the handle 0.
void prepare_posix_process();

// SIGINT, SIGTERM and SIGHUP end the process as by their default action,
// after `before_end` ran in the handler: the status a shell shows is then
// 128 and the signal's number. A signal the program was started with
// ignored (nohup, a job in the background) stays ignored. While a command
// of System runs, system(3) leaves SIGINT to the command. `before_end` may
// only make calls that are safe in a signal handler, such as write(2).
void end_by_signals(void (*before_end)());

class PosixHost : public Host {
 public:
  PosixHost();
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;
  virtual ~PosixHost();

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override;
  // faccessat with the effective ids: root may write a file of mode 444.
  bool may_write(const char* name) override;
  int reserve_file(native_int handle, file_pos at, file_size count) override;
  // Keeps the bytes in memory of its own, taken at the first bytes given back.
  bool unread_file(native_int handle, const uint8_t* bytes, size_t count) override;
  // Reads the span into memory of its own, taken at the first span.
  file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) override;
  bool map_file(native_int handle, file_size& data, file_size& hole) override;
  file_pos write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                        io_size block) override;

  // Regular files and block devices are stored; the rest are streams.
  bool identify_file(native_int handle, FileIdentity& identity) override;
  // OpenSSL's libcrypto, loaded at the first digest.
  native_int digest_begin() override { return sha256_.begin(); }
  bool digest_update(native_int digest, const uint8_t* bytes, size_t count) override {
    return sha256_.update(digest, bytes, count);
  }
  bool digest_finish(native_int digest, uint8_t* sum) override {
    return sha256_.finish(digest, sum);
  }
  bool names_folder(const char* name) override;
  bool rename_file(const char* from, const char* to) override;
  bool remove_file(const char* name) override;
  // fsync of the file, and of its folder; a descriptor that holds nothing
  // to flush (a pipe, a terminal) has nothing to fail.
  bool flush_file(native_int handle, const char* name) override;
  int roll_file(const FileIdentity& identity, const char* name) override {
    return roll_.add(identity, name);
  }
  const char* rolled_file(size_t index, FileIdentity& identity) override {
    return roll_.at(index, identity);
  }

  native_int open_script(const char* name) override;
  bool argument_names_script(const char* argument) override;

  void console_write(const char* text, size_t length) override;
  void console_flush() override;
  void error_write(const char* text, size_t length) override;
  // strerror's words for the error number of the last failed call.
  const char* take_failure_reason() override;
  bool console_is_terminal() override { return console_is_terminal_; }
  uint16_t console_width() override;
  bool read_environment(const char* name, char* value, size_t capacity) override;

  uint32_t clock_seconds() override;
  void idle() override;
  uint32_t clock_milliseconds() override;

  int run_command(const char* text) override;
  void exit_process(int status) override;

 private:
  // Keeps the error number of a call that failed; 0 keeps nothing.
  void note_failure(int error) {
    if (error != 0) failure_ = error;
  }

  int failure_ = 0;  // error number of the last failed call, 0 once taken
  bool console_is_terminal_ = false;
  size_t console_used_ = 0;
  char console_buffer_[console_buffer_size];

  // The handle's facts, its size and blocks current where `size` is asked:
  // told by an fstat where the table lacks them (into `scratch` for a handle
  // without an entry). nullptr when the fstat fails.
  const FileFacts* facts_of(native_int handle, bool size, FileFacts& scratch);

  ReadMarks read_marks_;
  FileFactsTable file_facts_;
  Sha256Library sha256_;
  FileRoll roll_;
  PushBack pushed_;
  uint8_t* push_storage_ = nullptr;  // its bytes, taken at the first bytes given back
  uint8_t* span_ = nullptr;          // span_size bytes for show_span and a page to align them
};

}  // namespace tresk
