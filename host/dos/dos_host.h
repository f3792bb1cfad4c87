// The host of the 16-bit DOS program: DOS handles through int 21h, a console
// that ends lines with CR LF, the DOS clock, and System through the command
// interpreter that COMSPEC names.
#pragma once

#include "host/host.h"

namespace tresk {

class DosHost : public Host {
 public:
  constexpr DosHost() {}
  DosHost(const DosHost&) = delete;
  DosHost& operator=(const DosHost&) = delete;

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override;

  native_int open_script(const char* name) override;
  bool argument_names_script(const char* argument) override;

  void console_write(const char* text, size_t length) override;
  void console_flush() override;
  // Handle 2, unbuffered, each line ending in CR LF. DOS gives no words for
  // a failed call, so the Host default tells no reason.
  void error_write(const char* text, size_t length) override;
  bool console_is_terminal() override;
  bool read_environment(const char* name, char* value, size_t capacity) override;

  uint32_t clock_seconds() override;
  void idle() override;
  // The DOS program times no work: it shows no progress.
  uint32_t clock_milliseconds() override { return 0; }

  int run_command(const char* text) override;
  void exit_process(int status) override;

  // The longest command text that fits the command line DOS hands to the
  // command interpreter (" /c " and the text: 125 characters).
  static constexpr size_t command_text_limit = 121;

 private:
  // The files open through open_file, each by its full name as DOS spells it
  // (drive, folders, upper case), so that two names of one file are known.
  struct Known {
    native_int handle;  // 0: a free entry
    bool written;       // bytes went to the file since it was opened or last committed
    char name[128];
  };
  static constexpr uint8_t known_size = 4;  // the three channels, and one spare
  void remember(native_int handle, const char* name);
  Known* known(native_int handle);
  // Commits every open file that was written, so that a command run now
  // finds the bytes in it.
  void commit_written();

  // Puts the console buffer out when a terminal shows the output, or when
  // fewer than two bytes are left (a line end takes two).
  void console_put(char c);
  // What standard output is (console_kind_), asked of DOS once.
  int8_t console_kind();

  int8_t console_kind_ = -1;  // -1 not asked yet, 0 a file, 1 a device, 2 the console
  uint16_t console_used_ = 0;
  char console_buffer_[console_buffer_size] = {};
  Known known_[known_size] = {};
};

}  // namespace tresk
