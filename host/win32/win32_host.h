// The host of 32-bit Windows console programs: the C runtime's handle-level
// file calls with sharing modes, names handed to the system in UTF-16 (see
// wide_names.h), a console window written in UTF-16 and other output in text
// mode (a line break goes out as CR LF either way), the real clock, and
// System through the command interpreter that COMSPEC names.
#pragma once

#include "host/file_roll.h"
#include "host/host.h"
#include "host/read_marks.h"
#include "host/sha256_library.h"

namespace tresk {

// Process set-up before the first file is opened: handles 0 to 2 are open,
// so no channel ever gets the handle 0, and standard output is buffered
// unless it is a console.
void prepare_win32_process();

// Ctrl-C, Ctrl-Break and the closing of the console window end the process
// as the system's default handler does, after `before_end` ran (on a thread
// of the system's). While a command of System runs, Ctrl-C and Ctrl-Break
// are left to the command, as system(3) leaves SIGINT to it on POSIX.
void end_by_console_events(void (*before_end)());

// Writes UTF-16 units to a console window: the system's WriteConsoleW, or a
// stand-in of its shape. Returns 0 when it failed.
typedef int(__stdcall* ConsoleSink)(void* console, const void* units, unsigned long count,
                                    unsigned long* written, void* reserved);

class Win32Host : public Host {
 public:
  Win32Host();
  // A host whose standard output is the console window `console`, written
  // through `sink`.
  Win32Host(void* console, ConsoleSink sink);
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;
  virtual ~Win32Host();

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override;
  // Keeps the bytes in memory of its own, taken at the first bytes given back.
  bool unread_file(native_int handle, const uint8_t* bytes, size_t count) override;

  // Files on disk are stored; pipes and character devices are streams.
  bool identify_file(native_int handle, FileIdentity& identity) override;
  // The system's CNG, loaded at the first digest.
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
  // FlushFileBuffers on a file on a disk; Windows flushes no folder.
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
  // The system's English words (FormatMessage) for the error code of the
  // last failed call, or its own language's where it has no English ones.
  const char* take_failure_reason() override;
  bool console_is_terminal() override { return console_is_terminal_; }
  uint16_t console_width() override;
  // A console window shows a name as the system reads it: a name in UTF-8
  // takes a column for each of its characters, not for each byte.
  size_t console_columns(const char* text, size_t length) override;
  bool read_environment(const char* name, char* value, size_t capacity) override;

  uint32_t clock_seconds() override;
  void idle() override;
  uint32_t clock_milliseconds() override;

  int run_command(const char* text) override;
  void exit_process(int status) override;

 private:
  // Runs the command through the interpreter and waits for it.
  int spawn_command(const char* text);
  // Writes the bytes to the console window as the system reads a name.
  void write_console(const char* text, size_t length);

  // Keeps the error code of the call that failed just now.
  void note_failure();
  void note_failure(unsigned long code) { failure_ = code; }

  unsigned long failure_ = 0;  // error code of the last failed call, 0 once taken
  char reason_[256] = {};      // the words take_failure_reason hands out
  bool console_is_terminal_ = false;
  void* console_ = nullptr;  // the console window's handle
  ConsoleSink console_sink_ = nullptr;

  // For handles of devices and pipes, which have no length: whether a read
  // met the end, and a byte read ahead to tell it.
  ReadMarks read_marks_;
  Sha256Library sha256_;
  FileRoll roll_;
  PushBack pushed_;
  uint8_t* push_storage_ = nullptr;                // its bytes, taken at the first bytes given back
  static constexpr size_t push_back_size = 65536;  // a search's window, twice
};

// The system's English words (FormatMessage) for an error code, or its own
// language's where it has no English, without their line end, written to
// `text` with a closing 0; their length, 0 when it has none.
size_t system_words(unsigned long code, char* text, size_t capacity);

}  // namespace tresk
