#include "host/win32/win32_host.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <process.h>
#include <share.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>

#include "host/win32/wide_names.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace tresk {

namespace {

bool is_directory(int handle) {
  struct _stat64 info;
  return _fstat64(handle, &info) == 0 && (info.st_mode & _S_IFMT) == _S_IFDIR;
}

// Writes everything, retrying short writes; returns the bytes written, or -1
// when the first write failed.
int write_all(int handle, const void* buffer, unsigned count) {
  const char* bytes = static_cast<const char*>(buffer);
  unsigned done = 0;
  while (done < count) {
    int n = _write(handle, bytes + done, count - done);
    if (n <= 0) return done == 0 ? -1 : static_cast<int>(done);
    done += static_cast<unsigned>(n);
  }
  return static_cast<int>(done);
}

// Only a console window is a terminal: NUL and the serial ports are
// character devices too, and the C runtime's _isatty takes them for one.
bool is_console(int handle) {
  DWORD mode;
  return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(handle)), &mode) != 0;
}

// How many of the `length` bytes at `text`, at most `limit` of them, hold
// whole characters: a piece cut there converts on its own. Never 0 while
// bytes are left.
size_t whole_characters(const char* text, size_t length, size_t limit, bool utf8) {
  if (length <= limit) return length;
  size_t end = 0;
  while (end < limit) {
    const unsigned char c = static_cast<unsigned char>(text[end]);
    size_t step = 1;
    if (utf8) {
      while (end + step < length && (static_cast<unsigned char>(text[end + step]) & 0xc0) == 0x80)
        ++step;
    } else if (IsDBCSLeadByte(c) && end + 1 < length) {
      step = 2;
    }
    if (end + step > limit && end != 0) break;
    end += step;
  }
  return end;
}

void (*console_event_ending)() = nullptr;  // what runs before a console event ends the process
volatile LONG command_running = 0;         // a command of System runs

BOOL WINAPI end_by_console_event(DWORD event) {
  const bool interrupt = event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
  if (interrupt && command_running != 0) return TRUE;  // the command's to answer
  if (console_event_ending != nullptr) console_event_ending();
  return FALSE;  // on to the system's default handler, which ends the process
}

}  // namespace

void end_by_console_events(void (*before_end)()) {
  console_event_ending = before_end;
  SetConsoleCtrlHandler(end_by_console_event, TRUE);
}

void prepare_win32_process() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (_get_osfhandle(handle) >= 0) continue;
    int null_handle = _open("NUL", handle == 0 ? _O_RDONLY : _O_WRONLY);
    if (null_handle >= 0 && null_handle != handle) {
      _dup2(null_handle, handle);
      _close(null_handle);
    }
  }
  // A console shows each print at once (console_write flushes); a file or
  // pipe gets its output in large blocks.
  static char console_buffer[console_buffer_size];
  setvbuf(stdout, console_buffer, _IOFBF, sizeof console_buffer);
}

Win32Host::Win32Host() : console_is_terminal_(is_console(1)) {
  if (console_is_terminal_) {
    console_ = reinterpret_cast<void*>(_get_osfhandle(1));
    console_sink_ = reinterpret_cast<ConsoleSink>(&WriteConsoleW);
  }
}

Win32Host::Win32Host(void* console, ConsoleSink sink)
    : console_is_terminal_(true), console_(console), console_sink_(sink) {}

Win32Host::~Win32Host() {
  console_flush();
  free(push_storage_);
}

native_int Win32Host::open_file(const char* name, OpenMode mode) {
  // Readers let others read and write; writers let others only read.
  int flags = _O_BINARY | _O_NOINHERIT;
  int sharing = _SH_DENYWR;
  switch (mode) {
    case OpenMode::read:
      flags |= _O_RDONLY;
      sharing = _SH_DENYNO;
      break;
    case OpenMode::write:
      flags |= _O_WRONLY | _O_CREAT;
      break;
    case OpenMode::create:
      flags |= _O_WRONLY | _O_CREAT | _O_TRUNC;
      break;
  }
  static wchar_t wide[wide_path_capacity];  // one run opens one file at a time
  if (system_name(name, wide) < 0) {
    note_failure(ERROR_INVALID_NAME);
    return -1;
  }
  int handle = _wsopen(wide, flags, sharing, _S_IREAD | _S_IWRITE);
  if (handle < 0) {
    note_failure();
    return -1;
  }
  if (handle == 0 || is_directory(handle)) {  // a directory is no file to read or write
    _close(handle);
    note_failure(ERROR_ACCESS_DENIED);
    return -1;
  }
  read_marks_.opened(handle);
  return static_cast<native_int>(handle);
}

io_result Win32Host::read_file(native_int handle, void* buffer, io_size count) {
  const io_result given = pushed_.give(handle, buffer, count);
  if (given >= 0) return given;
  ReadMark* mark = read_marks_.find(handle);
  if (ReadMarks::give_held(mark, buffer, count)) return 1;
  int n = _read(handle, buffer, count);
  if (n < 0) note_failure();
  ReadMarks::read_done(mark, count, n, -1, -1);
  return n < 0 ? -1 : static_cast<io_result>(n);
}

// write_all writes on behind a short write, and the write that fails then
// tells why the bytes did not fit.
io_result Win32Host::write_file(native_int handle, const void* buffer, io_size count) {
  SetLastError(0);
  const int written = write_all(handle, buffer, count);
  if (written != static_cast<int>(count)) note_failure();
  return static_cast<io_result>(written);
}

file_pos Win32Host::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  int whence = origin == SeekFrom::start     ? SEEK_SET
               : origin == SeekFrom::current ? SEEK_CUR
                                             : SEEK_END;
  __int64 position = _lseeki64(handle, offset, whence);
  if (position < 0) {
    note_failure();
    return -1;
  }
  read_marks_.moved(handle);
  pushed_.drop(handle);
  return static_cast<file_pos>(position);
}

int Win32Host::close_file(native_int handle) {
  read_marks_.closed(handle);
  pushed_.drop(handle);
  if (_close(handle) == 0) return 0;
  note_failure();
  return -1;
}

int Win32Host::at_end(native_int handle) {
  if (handle <= 0) return -1;
  struct _stat64 info;
  if (_fstat64(handle, &info) != 0) return -1;
  if ((info.st_mode & _S_IFMT) != _S_IFREG) {
    if (pushed_.holds(handle)) return 0;
    // The console, a device or a pipe ends where a read finds nothing; all
    // but the console are read one byte ahead to tell it.
    return ReadMarks::stream_at_end(read_marks_.find(handle), is_console(handle),
                                    [handle](uint8_t& byte) { return _read(handle, &byte, 1); });
  }
  __int64 position = _telli64(handle);
  if (position < 0) return -1;
  // Behind the end counts as the end: a read there finds nothing.
  return position >= info.st_size ? 1 : 0;
}

// A pipe, the console or a device takes bytes back; a file goes back by a
// seek. The storage is taken at the first bytes given back.
bool Win32Host::unread_file(native_int handle, const uint8_t* bytes, size_t count) {
  struct _stat64 info;
  if (count == 0) return true;
  if (_fstat64(handle, &info) != 0 || (info.st_mode & _S_IFMT) == _S_IFREG) return false;
  if (push_storage_ == nullptr) {
    push_storage_ = static_cast<uint8_t*>(malloc(push_back_size));
    if (push_storage_ == nullptr) return false;
    pushed_.set_storage(push_storage_, push_back_size);
  }
  return pushed_.take(handle, bytes, count);
}

file_pos Win32Host::copy_between(native_int, native_int, file_size) {
  return -1;
}

// A file is known by its volume and its index on that volume.
bool Win32Host::same_file(native_int first, native_int second) {
  BY_HANDLE_FILE_INFORMATION a, b;
  HANDLE first_handle = reinterpret_cast<HANDLE>(_get_osfhandle(first));
  HANDLE second_handle = reinterpret_cast<HANDLE>(_get_osfhandle(second));
  if (first_handle == INVALID_HANDLE_VALUE || second_handle == INVALID_HANDLE_VALUE) return false;
  // One file has one size: files of two sizes are two files, told without
  // asking for the volume (which is slow to tell on some systems).
  LARGE_INTEGER first_size, second_size;
  if (GetFileSizeEx(first_handle, &first_size) && GetFileSizeEx(second_handle, &second_size) &&
      first_size.QuadPart != second_size.QuadPart)
    return false;
  if (!GetFileInformationByHandle(first_handle, &a) ||
      !GetFileInformationByHandle(second_handle, &b))
    return false;
  return a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
}

bool Win32Host::identify_file(native_int handle, FileIdentity& identity) {
  HANDLE system_handle = reinterpret_cast<HANDLE>(_get_osfhandle(handle));
  if (system_handle == INVALID_HANDLE_VALUE) return false;
  if (GetFileType(system_handle) != FILE_TYPE_DISK) {
    // A pipe or a device has no index; it is told by its handle.
    identity = FileIdentity{FileKind::stream, ~uint64_t(0), static_cast<uint64_t>(handle)};
    return true;
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(system_handle, &info)) return false;
  identity = FileIdentity{FileKind::stored, info.dwVolumeSerialNumber,
                          uint64_t(info.nFileIndexHigh) << 32 | info.nFileIndexLow};
  return true;
}

bool Win32Host::names_folder(const char* name) {
  static wchar_t wide[wide_path_capacity];
  if (system_name(name, wide) < 0) return false;
  const DWORD attributes = GetFileAttributesW(wide);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool Win32Host::rename_file(const char* from, const char* to) {
  static wchar_t wide_from[wide_path_capacity];
  static wchar_t wide_to[wide_path_capacity];
  if (system_name(from, wide_from) < 0 || system_name(to, wide_to) < 0) return false;
  return MoveFileExW(wide_from, wide_to, MOVEFILE_REPLACE_EXISTING) != 0;
}

bool Win32Host::remove_file(const char* name) {
  static wchar_t wide[wide_path_capacity];
  if (system_name(name, wide) < 0) return false;
  return DeleteFileW(wide) != 0;
}

bool Win32Host::flush_file(native_int handle, const char* name) {
  (void)name;
  const HANDLE file = reinterpret_cast<HANDLE>(_get_osfhandle(static_cast<int>(handle)));
  if (file == INVALID_HANDLE_VALUE || GetFileType(file) != FILE_TYPE_DISK) return true;
  if (FlushFileBuffers(file) != 0) return true;
  note_failure();
  return false;
}

// "con" needs no care here: Windows opens it as the console's keyboard.
native_int Win32Host::open_script(const char* name) {
  return Win32Host::open_file(name, OpenMode::read);
}

// '/' begins a switch on Windows, and no script name begins with it.
bool Win32Host::argument_names_script(const char*) {
  return false;
}

// The columns of the console window's visible part.
uint16_t Win32Host::console_width() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(reinterpret_cast<HANDLE>(_get_osfhandle(1)), &info)) return 0;
  return static_cast<uint16_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

void Win32Host::console_write(const char* text, size_t length) {
  if (console_is_terminal_) {
    write_console(text, length);
    return;
  }
  // Standard output is in text mode: each "\n" goes out as CR LF; the other
  // bytes go out as the script wrote them.
  fwrite(text, 1, length, stdout);
}

// The console window gets UTF-16, read from the bytes as the system reads a
// name; its code page is left alone, as it outlives the run. A line break
// goes out as CR LF, as in text mode.
void Win32Host::write_console(const char* text, size_t length) {
  const bool utf8 = reads_as_utf8(text, length);
  constexpr size_t piece = 2048;
  char bytes[2 * piece];
  wchar_t units[2 * piece];
  while (length > 0) {
    const size_t taken = whole_characters(text, length, piece, utf8);
    size_t count = 0;
    for (size_t i = 0; i < taken; ++i) {
      if (text[i] == '\n') bytes[count++] = '\r';
      bytes[count++] = text[i];
    }
    text += taken;
    length -= taken;
    const int made = MultiByteToWideChar(utf8 ? CP_UTF8 : CP_ACP, 0, bytes, static_cast<int>(count),
                                         units, static_cast<int>(sizeof units / sizeof units[0]));
    unsigned long done = 0;
    while (made > 0 && done < static_cast<unsigned long>(made)) {
      unsigned long written = 0;
      if (console_sink_(console_, units + done, static_cast<unsigned long>(made) - done, &written,
                        nullptr) == 0 ||
          written == 0)
        return;  // output errors are not looked at
      done += written;
    }
  }
}

size_t Win32Host::console_columns(const char* text, size_t length) {
  if (reads_as_utf8(text, length)) {
    size_t characters = 0;
    for (size_t i = 0; i < length; ++i)
      if ((static_cast<unsigned char>(text[i]) & 0xc0) != 0x80) ++characters;
    return characters;
  }
  if (length == 0 || length > INT_MAX) return length;
  const int units = MultiByteToWideChar(CP_ACP, 0, text, static_cast<int>(length), nullptr, 0);
  return units > 0 ? static_cast<size_t>(units) : length;
}

// Output errors are not looked at.
void Win32Host::console_flush() {
  fflush(stdout);
}

// Standard error is in text mode, as standard output is off a console.
void Win32Host::error_write(const char* text, size_t length) {
  fwrite(text, 1, length, stderr);
  fflush(stderr);
}

void Win32Host::note_failure() {
  const DWORD code = GetLastError();
  failure_ = code != 0 ? code : ERROR_GEN_FAILURE;
}

const char* Win32Host::take_failure_reason() {
  const DWORD code = failure_;
  failure_ = 0;
  if (code == 0) return nullptr;
  return system_words(code, reason_, sizeof reason_) != 0 ? reason_ : nullptr;
}

size_t system_words(unsigned long code, char* text, size_t capacity) {
  const DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  const DWORD size = static_cast<DWORD>(capacity - 1);
  DWORD length = FormatMessageA(flags, nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                text, size, nullptr);
  if (length == 0) length = FormatMessageA(flags, nullptr, code, 0, text, size, nullptr);
  while (length > 0 &&
         (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
    --length;  // the words without their line end
  text[length] = 0;
  return length;
}

bool Win32Host::read_environment(const char* name, char* value, size_t capacity) {
  const char* found = getenv(name);
  if (found == nullptr || strlen(found) >= capacity) return false;
  memcpy(value, found, strlen(found) + 1);
  return true;
}

uint32_t Win32Host::clock_seconds() {
  return static_cast<uint32_t>(time(nullptr));
}

uint32_t Win32Host::clock_milliseconds() {
  return static_cast<uint32_t>(GetTickCount());  // wraps after 49 days, as the contract allows
}

void Win32Host::idle() {
  // Sleep to just past the next whole second of the wall clock.
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULONGLONG ticks = (static_cast<ULONGLONG>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  DWORD into_second = static_cast<DWORD>(ticks / 10000 % 1000);  // 100 ns ticks to ms
  Sleep(1000 - into_second + 1);
}

int Win32Host::run_command(const char* text) {
  console_flush();  // the command's output comes after everything printed so far
  InterlockedExchange(&command_running, 1);
  const int status = spawn_command(text);
  InterlockedExchange(&command_running, 0);
  return status;
}

int Win32Host::spawn_command(const char* text) {
  // The command line is the interpreter's name, " /c " and the text
  // unchanged, read as the system reads a name.
  static wchar_t command[wide_path_capacity];
  static wchar_t comspec[wide_path_capacity];
  if (widen(text, strlen(text), command, wide_path_capacity) < 0) return -1;
  const DWORD found = GetEnvironmentVariableW(L"COMSPEC", comspec, wide_path_capacity);
  const wchar_t* arguments[] = {comspec, L"/c", command, nullptr};
  if (found > 0 && found < static_cast<DWORD>(wide_path_capacity)) {
    intptr_t status = _wspawnv(_P_WAIT, arguments[0], arguments);
    if (status != -1 || (errno != ENOENT && errno != EACCES)) return static_cast<int>(status);
  }
  // COMSPEC unset, missing or not to be run: the default interpreter, looked
  // for in the current directory and then along PATH.
  arguments[0] = (GetVersion() & 0x80000000u) != 0 ? L"command.com" : L"cmd.exe";
  return static_cast<int>(_wspawnvp(_P_WAIT, arguments[0], arguments));
}

void Win32Host::exit_process(int status) {
  console_flush();
  _exit(status);
}

}  // namespace tresk
