#include "host/dos/dos_host.h"

#include "host/dos/dos_calls.h"
#include "target.h"

uint16_t tresk_psp_segment;

namespace tresk {

namespace {

// Access and sharing bits of the DOS open (3Dh).
constexpr uint16_t open_read_deny_none = 0x40;
constexpr uint16_t open_write_deny_write = 0x21;

constexpr uint16_t carry_flag = 1;
constexpr uint16_t device_bit = 0x80;          // IOCTL device information: a device, not a file
constexpr uint16_t console_output_bit = 0x02;  // of a device: the console's output
constexpr native_int console_output = 1;

uint16_t offset_of(const void* pointer) {
  return static_cast<uint16_t>(reinterpret_cast<uintptr_t>(pointer));
}

uint16_t data_segment() {
  uint16_t segment;
  asm("movw %%ds, %0" : "=r"(segment));
  return segment;
}

// One DOS call; returns false when DOS reports a failure (carry set).
bool dos(DosRegisters& r) {
  tresk_int21(&r);
  return (r.flags & carry_flag) == 0;
}

DosRegisters call(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  DosRegisters r = {ax, bx, cx, dx, 0, 0, 0};
  return r;
}

int dos_close(native_int handle) {
  DosRegisters r = call(0x3e00, static_cast<uint16_t>(handle));
  return dos(r) ? 0 : -1;
}

// Opens an existing file; -1 when DOS refuses. A handle of 0 (standard input
// was closed) is moved to another number, because 0 marks a closed channel.
native_int dos_open(const char* name, uint16_t access) {
  DosRegisters r = call(static_cast<uint16_t>(0x3d00 | access), 0, 0, offset_of(name));
  if (!dos(r)) return -1;
  if (r.ax == 0) {
    DosRegisters copy = call(0x4500, 0);
    bool moved = dos(copy);
    (void)dos_close(0);
    if (!moved) return -1;
    r.ax = copy.ax;
  }
  return static_cast<native_int>(r.ax);
}

// Creates the file, or truncates it to 0, as a plain writable file (3Ch).
bool dos_create(const char* name) {
  DosRegisters r = call(0x3c00, 0, 0, offset_of(name));
  if (!dos(r)) return false;
  return dos_close(static_cast<native_int>(r.ax)) == 0;
}

// The DOS seek (42h): the new position, or -1.
file_pos dos_seek(native_int handle, file_pos offset, uint16_t origin) {
  uint32_t distance = static_cast<uint32_t>(offset);
  DosRegisters r = call(static_cast<uint16_t>(0x4200 | origin), static_cast<uint16_t>(handle),
                        static_cast<uint16_t>(distance >> 16), static_cast<uint16_t>(distance));
  if (!dos(r)) return -1;
  uint32_t position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
  return position > 0x7fffffffu ? -1 : static_cast<file_pos>(position);
}

bool is_device(native_int handle) {
  DosRegisters r = call(0x4400, static_cast<uint16_t>(handle));
  return dos(r) && (r.dx & device_bit) != 0;
}

// Days from 1 January 1980 (the first day DOS knows) to the date.
uint32_t days_since_1980(uint16_t year, uint8_t month, uint8_t day) {
  static const uint16_t days_before_month[12] = {0,   31,  59,  90,  120, 151,
                                                 181, 212, 243, 273, 304, 334};
  uint32_t days = 0;
  for (uint16_t y = 1980; y < year; ++y) days += (y % 4 == 0) ? 366 : 365;
  if (month >= 1 && month <= 12) days += days_before_month[month - 1];
  if (month > 2 && year % 4 == 0) ++days;  // 2000 is a leap year; 2100 lies beyond DOS
  return days + day - 1;
}

// The value of an environment variable, copied into `value`; false when it
// is not set or does not fit.
bool environment_value(const char* name, char* value, size_t capacity) {
  uint16_t segment = static_cast<uint16_t>(tresk_peek_far(tresk_psp_segment, 0x2c) |
                                           tresk_peek_far(tresk_psp_segment, 0x2d) << 8);
  if (segment == 0) return false;
  size_t name_length = strlen(name);
  uint16_t at = 0;
  while (tresk_peek_far(segment, at) != 0) {
    size_t i = 0;
    while (i < name_length && tresk_peek_far(segment, static_cast<uint16_t>(at + i)) == name[i]) {
      ++i;
    }
    at = static_cast<uint16_t>(at + i);
    bool found = i == name_length && tresk_peek_far(segment, at) == '=';
    if (found) ++at;
    size_t length = 0;
    for (uint8_t c; (c = tresk_peek_far(segment, at)) != 0; ++at) {
      if (found && length + 1 < capacity) value[length] = static_cast<char>(c);
      ++length;
    }
    ++at;
    if (found) {
      if (length + 1 > capacity) return false;
      value[length] = 0;
      return true;
    }
  }
  return false;
}

// The exec parameter block (4Bh): the environment (0: a copy of ours), the
// command tail and the two FCBs, each a far pointer.
struct __attribute__((packed)) ExecParameters {
  uint16_t environment;
  uint16_t tail_offset;
  uint16_t tail_segment;
  uint16_t fcb1_offset;
  uint16_t fcb1_segment;
  uint16_t fcb2_offset;
  uint16_t fcb2_segment;
};

// Runs `program` with the tail; the program's exit status, or -1 when it was
// not started. `missing` tells whether DOS found no such program.
int exec_program(const char* program, unsigned char* tail, bool& missing) {
  ExecParameters parameters;
  parameters.environment = 0;
  parameters.tail_offset = offset_of(tail);
  parameters.tail_segment = data_segment();
  parameters.fcb1_offset = 0x5c;  // the two FCBs of the program's own PSP
  parameters.fcb1_segment = tresk_psp_segment;
  parameters.fcb2_offset = 0x6c;
  parameters.fcb2_segment = tresk_psp_segment;
  int32_t result = tresk_exec(program, &parameters);
  missing = result == -dos_file_not_found || result == -dos_path_not_found;
  if (result != 0) return -1;
  DosRegisters r = call(0x4d00);
  (void)dos(r);
  return r.ax & 0xff;
}

#if defined(TRESK_DOS_STACK_PROBE)
// Adds the deepest use of the stack in this run, in bytes, as one line to
// C:\STACK.TXT: the start-up code filled the stack with a mark, and what is
// still marked was never touched.
void report_stack_use() {
  const uint8_t* untouched = __stack_bottom;
  while (untouched < __stack_top && *untouched == 0x5a) ++untouched;
  uint32_t used = static_cast<uint32_t>(__stack_top - untouched);
  char line[12];
  size_t start = sizeof line - 2;
  line[sizeof line - 2] = '\r';
  line[sizeof line - 1] = '\n';
  do {
    line[--start] = static_cast<char>('0' + used % 10);
    used /= 10;
  } while (used != 0);
  static const char report[] = "C:\\STACK.TXT";
  native_int handle = dos_open(report, open_write_deny_write);
  if (handle <= 0 && dos_create(report)) handle = dos_open(report, open_write_deny_write);
  if (handle <= 0) return;
  (void)dos_seek(handle, 0, 2);
  DosRegisters r = call(0x4000, static_cast<uint16_t>(handle),
                        static_cast<uint16_t>(sizeof line - start), offset_of(line + start));
  (void)dos(r);
  (void)dos_close(handle);
}
#endif

}  // namespace

native_int DosHost::open_file(const char* name, OpenMode mode) {
  native_int handle = -1;
  switch (mode) {
    case OpenMode::read:
      handle = dos_open(name, open_read_deny_none);
      break;
    case OpenMode::write: {
      handle = dos_open(name, open_write_deny_write);
      if (handle > 0) break;
      // A missing file is created; a file DOS refuses for another reason
      // (read-only, a directory) is not touched.
      DosRegisters probe = call(0x4300, 0, 0, offset_of(name));  // its attributes
      if (dos(probe) || !dos_create(name)) return -1;
      handle = dos_open(name, open_write_deny_write);
      break;
    }
    case OpenMode::create:
      if (!dos_create(name)) return -1;
      handle = dos_open(name, open_write_deny_write);
      break;
  }
  if (handle > 0) remember(handle, name);
  return handle;
}

// The full name comes from the DOS truename call (60h); a file whose name it
// cannot give, or one beyond the table, stays unknown.
void DosHost::remember(native_int handle, const char* name) {
  Known* entry = known(0);
  if (entry == nullptr) return;
  DosRegisters r = call(0x6000);
  r.si = offset_of(name);
  r.di = offset_of(entry->name);
  if (dos(r)) {
    entry->handle = handle;
    entry->written = false;
  }
}

DosHost::Known* DosHost::known(native_int handle) {
  for (Known& entry : known_) {
    if (entry.handle == handle) return &entry;
  }
  return nullptr;
}

io_result DosHost::read_file(native_int handle, void* buffer, io_size count) {
  if (count == 0) return 0;
  DosRegisters r = call(0x3f00, static_cast<uint16_t>(handle), count, offset_of(buffer));
  return dos(r) ? static_cast<io_result>(r.ax) : -1;
}

io_result DosHost::write_file(native_int handle, const void* buffer, io_size count) {
  if (count == 0) return 0;  // a DOS write of 0 bytes cuts the file at the position
  Known* entry = handle > 0 ? known(handle) : nullptr;
  if (entry != nullptr) entry->written = true;
  DosRegisters r = call(0x4000, static_cast<uint16_t>(handle), count, offset_of(buffer));
  return dos(r) ? static_cast<io_result>(r.ax) : -1;
}

// DOS writes a file's buffers and its directory entry (the size) when a
// handle of it is closed: closing a duplicate does that and leaves the
// file open. This works on every DOS, unlike the commit call (68h). An
// emulator that keeps the file in its own host's buffered stream puts them
// out on a seek instead, so the position is set where it stands first.
void DosHost::commit_written() {
  for (Known& entry : known_) {
    if (entry.handle == 0 || !entry.written) continue;
    entry.written = false;
    (void)dos_seek(entry.handle, 0, 1);
    DosRegisters copy = call(0x4500, static_cast<uint16_t>(entry.handle));
    if (dos(copy)) (void)dos_close(static_cast<native_int>(copy.ax));
  }
}

file_pos DosHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  // DOS lets a file position go before the start; the target is worked out
  // here first, so such a seek fails and leaves the position.
  file_pos base = 0;
  if (origin != SeekFrom::start) {
    file_pos current = dos_seek(handle, 0, 1);
    if (current < 0) return -1;
    base = current;
    if (origin == SeekFrom::end) {
      base = dos_seek(handle, 0, 2);
      (void)dos_seek(handle, current, 0);
      if (base < 0) return -1;
    }
  }
  if (offset < 0 ? offset < -base : offset > 0x7fffffff - base) return -1;
  return dos_seek(handle, base + offset, 0);
}

int DosHost::close_file(native_int handle) {
  Known* entry = handle > 0 ? known(handle) : nullptr;
  if (entry != nullptr) entry->handle = 0;
  return dos_close(handle);
}

int DosHost::at_end(native_int handle) {
  if (handle <= 0) return -1;
  file_pos current = dos_seek(handle, 0, 1);
  if (current < 0) return is_device(handle) ? 1 : -1;
  if (is_device(handle)) return 1;
  file_pos end = dos_seek(handle, 0, 2);
  (void)dos_seek(handle, current, 0);
  if (end < 0) return -1;
  return current >= end ? 1 : 0;  // behind the end counts as the end
}

file_pos DosHost::copy_between(native_int, native_int, file_size) {
  return -1;
}

bool DosHost::same_file(native_int first, native_int second) {
  const Known* a = first > 0 ? known(first) : nullptr;
  const Known* b = second > 0 ? known(second) : nullptr;
  if (a == nullptr || b == nullptr) return false;
  size_t i = 0;
  while (a->name[i] == b->name[i] && a->name[i] != 0 && i + 1 < sizeof a->name) ++i;
  return a->name[i] == b->name[i];
}

// "con" needs nothing of its own: DOS opens it as the keyboard, and a read
// returns one typed line, or nothing after Ctrl-Z. The script stays out of
// the table of known files, which holds the channels' files.
native_int DosHost::open_script(const char* name) {
  return dos_open(name, open_read_deny_none);
}

bool DosHost::argument_names_script(const char*) {
  return false;
}  // '/' begins a switch

void DosHost::console_put(char c) {
  console_buffer_[console_used_++] = c;
  if (console_used_ + 2 > console_buffer_size) console_flush();
}

void DosHost::console_write(const char* text, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (text[i] == '\n') console_put('\r');
    console_put(text[i]);
  }
  if (console_kind() != 0) console_flush();
}

int8_t DosHost::console_kind() {
  if (console_kind_ < 0) {
    DosRegisters r = call(0x4400, console_output);
    bool device = dos(r) && (r.dx & device_bit) != 0;
    console_kind_ = !device ? 0 : (r.dx & console_output_bit) != 0 ? 2 : 1;
  }
  return console_kind_;
}

bool DosHost::console_is_terminal() {
  return console_kind() == 2;
}

bool DosHost::read_environment(const char* name, char* value, size_t capacity) {
  return environment_value(name, value, capacity);
}

void DosHost::console_flush() {
  if (console_used_ == 0) return;
  DosRegisters r = call(0x4000, console_output, console_used_, offset_of(console_buffer_));
  (void)dos(r);  // output errors are not looked at
  console_used_ = 0;
}

void DosHost::error_write(const char* text, size_t length) {
  static const char line_end[] = "\r\n";
  size_t start = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && text[i] != '\n') continue;
    DosRegisters r = call(0x4000, 2, static_cast<uint16_t>(i - start), offset_of(text + start));
    (void)dos(r);  // output errors are not looked at
    if (i < length) {
      DosRegisters end = call(0x4000, 2, 2, offset_of(line_end));
      (void)dos(end);
    }
    start = i + 1;
  }
}

uint32_t DosHost::clock_seconds() {
  DosRegisters date = call(0x2a00);
  DosRegisters time = call(0x2c00);
  (void)dos(date);
  (void)dos(time);
  DosRegisters date_after = call(0x2a00);
  (void)dos(date_after);
  if (date_after.dx != date.dx) {  // midnight passed between the two calls
    date = date_after;
    time = call(0x2c00);
    (void)dos(time);
  }
  uint32_t days =
      days_since_1980(date.cx, static_cast<uint8_t>(date.dx >> 8), static_cast<uint8_t>(date.dx));
  uint32_t hours = time.cx >> 8;
  uint32_t minutes = time.cx & 0xff;
  uint32_t seconds = time.dx >> 8;
  return ((days * 24 + hours) * 60 + minutes) * 60 + seconds;
}

void DosHost::idle() {
  tresk_halt();
}  // the next timer tick, 55 ms on

int DosHost::run_command(const char* text) {
  size_t length = strlen(text);
  if (length > command_text_limit) return -1;  // DOS cannot pass it on
  console_flush();   // the command's output comes after everything printed so far
  commit_written();  // and it sees every byte written so far
  unsigned char tail[1 + 4 + command_text_limit + 1];
  tail[0] = static_cast<unsigned char>(4 + length);
  memcpy(tail + 1, " /c ", 4);
  memcpy(tail + 5, text, length);
  tail[5 + length] = '\r';

  bool missing = true;
  char program[128];
  if (environment_value("COMSPEC", program, sizeof program)) {
    int status = exec_program(program, tail, missing);
    if (!missing) return status;
  }
  // The default interpreter: in the current directory, then along PATH.
  static const char interpreter[] = "COMMAND.COM";
  int status = exec_program(interpreter, tail, missing);
  if (!missing) return status;
  char path[256];
  if (!environment_value("PATH", path, sizeof path)) return -1;
  for (size_t start = 0; path[start] != 0;) {
    size_t end = start;
    while (path[end] != 0 && path[end] != ';') ++end;
    size_t used = end - start;
    if (used > 0 && used + 1 + sizeof interpreter <= sizeof program) {
      memcpy(program, path + start, used);
      if (program[used - 1] != '\\' && program[used - 1] != ':') program[used++] = '\\';
      memcpy(program + used, interpreter, sizeof interpreter);
      status = exec_program(program, tail, missing);
      if (!missing) return status;
    }
    start = path[end] == ';' ? end + 1 : end;
  }
  return -1;
}

void DosHost::exit_process(int status) {
  console_flush();
#if defined(TRESK_DOS_STACK_PROBE)
  report_stack_use();
#endif
  DosRegisters r = call(static_cast<uint16_t>(0x4c00 | (status & 0xff)));
  (void)dos(r);
}

}  // namespace tresk
