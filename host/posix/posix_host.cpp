#include "host/posix/posix_host.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>  // rename
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <limits>

namespace tresk {

namespace {

bool is_console_name(const char* name) {
  const char* con = "con";
  for (int i = 0; i < 3; ++i) {
    char c = name[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != con[i]) return false;
  }
  return name[3] == 0;
}

constexpr off_t largest_offset = std::numeric_limits<off_t>::max();
// Most bytes given back to a stream at a time: a search's window, twice.
constexpr size_t push_back_size = 65536;

// The system refuses a read or write that would reach past the largest
// offset a file can have, even in part: what lies below it is asked instead.
// Returns how much of `count` bytes from the descriptor's position fits.
size_t fitting_below_largest_offset(int fd, size_t count) {
  const off_t position = lseek(fd, 0, SEEK_CUR);
  if (position < 0) return count;
  const off_t room = largest_offset - position;
  return static_cast<uintmax_t>(room) < count ? static_cast<size_t>(room) : count;
}

// Writes everything, retrying short and interrupted writes; returns the bytes
// written, or -1 when the first write failed.
ssize_t write_all(int fd, const void* buffer, size_t count) {
  const char* bytes = static_cast<const char*>(buffer);
  size_t done = 0;
  size_t asked = count;  // less where the largest offset comes first
  while (done < asked) {
    ssize_t n = ::write(fd, bytes + done, asked - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EINVAL && asked == count) {
      asked = done + fitting_below_largest_offset(fd, count - done);
      if (asked < count) continue;
    }
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done == 0 && count != 0 ? -1 : static_cast<ssize_t>(done);
}

ssize_t read_some(int fd, void* buffer, size_t count) {
  ssize_t n;
  do {
    n = ::read(fd, buffer, count);
  } while (n < 0 && errno == EINTR);
  return n;
}

}  // namespace

void prepare_posix_process() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) != -1) continue;
    int null_fd = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (null_fd >= 0 && null_fd != fd) {
      dup2(null_fd, fd);
      close(null_fd);
    }
  }
}

namespace {

void (*signal_ending)() = nullptr;  // what runs before a signal ends the process

extern "C" void end_by_signal(int number) {
  if (signal_ending != nullptr) signal_ending();
  // The handler's action has gone back to the default (SA_RESETHAND), and
  // the signal, blocked while the handler runs, ends the process as it returns.
  raise(number);
}

}  // namespace

void end_by_signals(void (*before_end)()) {
  signal_ending = before_end;
  const int ending[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = end_by_signal;
  sigemptyset(&action.sa_mask);
  for (int number : ending) sigaddset(&action.sa_mask, number);  // one ending at a time
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
  for (int number : ending) {
    struct sigaction before;
    if (sigaction(number, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    (void)sigaction(number, &action, nullptr);
  }
}

PosixHost::PosixHost() : console_is_terminal_(isatty(1) == 1) {}

PosixHost::~PosixHost() {
  console_flush();
  free(span_);
  free(push_storage_);
}

native_int PosixHost::open_file(const char* name, OpenMode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case OpenMode::read:
      flags |= O_RDONLY;
      break;
    case OpenMode::write:
      flags |= O_WRONLY | O_CREAT;
      break;
    case OpenMode::create:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
  }
  int fd;
  do {
    fd = open(name, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    note_failure(errno);
    return -1;
  }
  // A directory is no file to read or write; opening one for writing fails by itself.
  struct stat info;
  const bool told = mode == OpenMode::read && fstat(fd, &info) == 0;
  if (fd == 0 || (told && S_ISDIR(info.st_mode))) {
    close(fd);
    note_failure(EISDIR);
    return -1;
  }
  // An emptied file may be open under another handle too.
  if (mode == OpenMode::create) file_facts_.all_changed();
  file_facts_.opened(fd);
  if (told) FileFactsTable::told(file_facts_.find(fd), info);
  read_marks_.opened(fd);
  return static_cast<native_int>(fd);
}

io_result PosixHost::read_file(native_int handle, void* buffer, io_size count) {
  const io_result given = pushed_.give(handle, buffer, count);
  if (given >= 0) return given;
  ReadMark* mark = read_marks_.find(handle);
  if (ReadMarks::give_held(mark, buffer, count)) return 1;
  ssize_t n = read_some(handle, buffer, count);
  if (n < 0 && errno == EINVAL) {
    // Nothing lies at or behind the largest offset: a read there finds the end.
    const size_t fitting = fitting_below_largest_offset(handle, count);
    if (fitting < count) n = fitting == 0 ? 0 : read_some(handle, buffer, fitting);
  }
  if (n == 0 && mark != nullptr) {  // where it met the end, and in what size of file
    struct stat info;
    const bool told = fstat(handle, &info) == 0;
    if (told) FileFactsTable::told(file_facts_.find(handle), info);
    const file_pos size = told ? info.st_size : -1;
    ReadMarks::read_done(mark, count, 0, lseek(handle, 0, SEEK_CUR), size);
  } else {
    ReadMarks::read_done(mark, count, n, -1, -1);
  }
  if (n < 0) note_failure(errno);
  return n < 0 ? -1 : static_cast<io_result>(n);
}

// write_all writes on behind a short write, and the write that fails then
// tells why the bytes did not fit.
io_result PosixHost::write_file(native_int handle, const void* buffer, io_size count) {
  file_facts_.written(handle);
  errno = 0;
  const ssize_t written = write_all(handle, buffer, count);
  if (written != static_cast<ssize_t>(count)) note_failure(errno);
  return static_cast<io_result>(written);
}

file_pos PosixHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  int whence = origin == SeekFrom::start     ? SEEK_SET
               : origin == SeekFrom::current ? SEEK_CUR
                                             : SEEK_END;
  off_t position = lseek(handle, static_cast<off_t>(offset), whence);
  if (position < 0) {
    note_failure(errno);
    return -1;
  }
  read_marks_.moved(handle);
  pushed_.drop(handle);
  return static_cast<file_pos>(position);
}

int PosixHost::close_file(native_int handle) {
  read_marks_.closed(handle);
  pushed_.drop(handle);
  file_facts_.closed(handle);
  // A close interrupted by a signal has still released the descriptor on Linux.
  if (close(handle) == 0 || errno == EINTR) return 0;
  note_failure(errno);
  return -1;
}

// A regular file is at its end at or behind its size, or where the last
// read found no more bytes (sysfs gives sizes larger than the bytes held); a
// size of 0 is no size at all (procfs), so a read that does not move the
// position tells. A pipe or a device that is no terminal is read one byte
// ahead; a terminal is never read ahead, only a read that found nothing there
// ends it. Short of the size kept, the file is asked nothing more: it is
// not at its end unless a read there found no more bytes.
int PosixHost::at_end(native_int handle) {
  if (handle <= 0) return -1;
  ReadMark* mark = read_marks_.find(handle);
  if ((mark != nullptr && mark->held) || pushed_.holds(handle)) return 0;
  const off_t position = lseek(handle, 0, SEEK_CUR);
  FileFacts* kept = file_facts_.find(handle);
  if (kept != nullptr && kept->current && kept->regular && position >= 0 && position < kept->size &&
      (mark == nullptr || !mark->ended || mark->end_at != position))
    return 0;
  struct stat info;
  if (fstat(handle, &info) != 0) return -1;
  FileFactsTable::told(kept, info);
  if (S_ISREG(info.st_mode) && position >= 0) {
    if (info.st_size > 0 && position >= info.st_size) return 1;
    if (mark != nullptr && mark->ended && mark->end_at == position &&
        mark->end_size == info.st_size)
      return 1;
    if (info.st_size > 0) return 0;
    uint8_t byte;
    return pread(handle, &byte, 1, position) == 0 ? 1 : 0;
  }
  return ReadMarks::stream_at_end(mark, isatty(handle) == 1,
                                  [handle](uint8_t& byte) { return read_some(handle, &byte, 1); });
}

// Only what a seek does not move takes bytes back: a regular file or a
// block device goes back by a seek. The storage is taken at the first
// bytes given back.
bool PosixHost::unread_file(native_int handle, const uint8_t* bytes, size_t count) {
  if (count == 0) return true;
  FileFacts scratch;
  const FileFacts* facts = facts_of(handle, false, scratch);  // a regular file's kind is kept
  if (facts == nullptr || facts->regular) return false;
  struct stat info;
  if (fstat(handle, &info) != 0 || S_ISBLK(info.st_mode)) return false;
  if (push_storage_ == nullptr) {
    push_storage_ = static_cast<uint8_t*>(malloc(push_back_size));
    if (push_storage_ == nullptr) return false;
    pushed_.set_storage(push_storage_, push_back_size);
  }
  return pushed_.take(handle, bytes, count);
}

// The kernel copies between regular files; between two file systems it may
// refuse after the core has read ahead for nothing, so moves are offered
// only within one.
file_pos PosixHost::copy_between(native_int input, native_int output, file_size count) {
  if (count == 0) {
    FileFacts in_scratch, out_scratch;
    const FileFacts* in = facts_of(input, false, in_scratch);
    const FileFacts* out = facts_of(output, false, out_scratch);
    if (in == nullptr || out == nullptr) return -1;
    return in->regular && out->regular && in->device == out->device ? 0 : -1;
  }
  const size_t most =
      count > static_cast<file_size>(SSIZE_MAX) ? SSIZE_MAX : static_cast<size_t>(count);
  ssize_t n;
  do {
    n = copy_file_range(input, nullptr, output, nullptr, most, 0);
  } while (n < 0 && errno == EINTR);
  if (n > 0) file_facts_.written(output);
  struct stat info;  // at the input's end, which may have come nearer: its size anew
  if (n == 0 && fstat(input, &info) == 0) FileFactsTable::told(file_facts_.find(input), info);
  return n < 0 ? -1 : static_cast<file_pos>(n);
}

// fallocate makes the room on Linux; a file system without it answers
// EOPNOTSUPP, and then the core keeps its writes where a short one loses
// nothing. Other systems make no room.
int PosixHost::reserve_file(native_int handle, file_pos at, file_size count) {
#ifdef __linux__
  FileFacts scratch;
  const FileFacts* facts = count == 0 ? nullptr : facts_of(handle, false, scratch);
  if (facts == nullptr || !facts->regular) return 0;
  if (count > static_cast<file_size>(largest_offset - at)) return -1;
  file_facts_.written(handle);  // the room made may lie behind the end
  int done;
  do {
    done = fallocate(handle, 0, static_cast<off_t>(at), static_cast<off_t>(count));
  } while (done != 0 && errno == EINTR);
  if (done == 0) return 1;
  return errno == EOPNOTSUPP || errno == ENOSYS ? 0 : -1;
#else
  (void)handle, (void)at, (void)count;
  return 0;
#endif
}

bool PosixHost::same_file(native_int first, native_int second) {
  FileFacts first_scratch, second_scratch;
  const FileFacts* a = facts_of(first, false, first_scratch);
  const FileFacts* b = facts_of(second, false, second_scratch);
  return a != nullptr && b != nullptr && a->device == b->device && a->inode == b->inode;
}

const FileFacts* PosixHost::facts_of(native_int handle, bool size, FileFacts& scratch) {
  FileFacts* facts = handle > 0 ? file_facts_.find(handle) : nullptr;
  if (facts != nullptr && facts->known && (facts->current || !size)) return facts;
  struct stat info;
  if (fstat(handle, &info) != 0) return nullptr;
  if (facts == nullptr) facts = &scratch;
  FileFactsTable::told(facts, info);
  return facts;
}

// A failure other than EACCES, EPERM, EROFS or ETXTBSY (a name too long, say)
// cannot tell, and the open itself will.
bool PosixHost::may_write(const char* name) {
  if (faccessat(AT_FDCWD, name, W_OK, AT_EACCESS) == 0) return true;
  return errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY;
}

bool PosixHost::identify_file(native_int handle, FileIdentity& identity) {
  struct stat info;
  if (fstat(handle, &info) != 0) return false;
  const bool stored = S_ISREG(info.st_mode) || S_ISBLK(info.st_mode);
  identity = FileIdentity{stored ? FileKind::stored : FileKind::stream,
                          static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  return true;
}

bool PosixHost::names_folder(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && S_ISDIR(info.st_mode);
}

bool PosixHost::rename_file(const char* from, const char* to) {
  return ::rename(from, to) == 0;
}

bool PosixHost::remove_file(const char* name) {
  return ::unlink(name) == 0;
}

bool PosixHost::flush_file(native_int handle, const char* name) {
  if (::fsync(static_cast<int>(handle)) != 0 && errno != EINVAL) {
    note_failure(errno);
    return false;
  }
  const char* slash = std::strrchr(name, '/');
  char folder[4096] = ".";
  if (slash != nullptr) {
    const size_t length = slash == name ? 1 : static_cast<size_t>(slash - name);
    if (length >= sizeof folder) return true;
    std::memcpy(folder, name, length);
    folder[length] = 0;
  }
  const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    return true;  // a device beneath /dev, a folder that cannot be read: nothing made there
  const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
  if (!flushed) note_failure(errno);
  ::close(fd);
  return flushed;
}

// SEEK_DATA and SEEK_HOLE move the descriptor's offset, so it is put back
// behind them. Both answer ENXIO at or behind the end: no data follows.
// SEEK_HOLE finds the end where no hole lies before it.
bool PosixHost::map_file(native_int handle, file_size& data, file_size& hole) {
  FileFacts scratch;
  const FileFacts* facts = facts_of(handle, true, scratch);
  if (facts == nullptr || !facts->regular) return false;
  // An empty file holds no data; one whose blocks cover its size holds no
  // hole, so the data runs to its end. Most files ask no more than this.
  if (facts->size == 0) {
    data = hole = 0;
    return true;
  }
  if (static_cast<uintmax_t>(facts->blocks) * 512 >= static_cast<uintmax_t>(facts->size)) {
    data = 0;
    hole = ~file_size(0);
    return true;
  }
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0) return false;
  const off_t size = facts->size;
  const off_t data_at = lseek(handle, position, SEEK_DATA);
  if (data_at < 0 && errno != ENXIO) {
    lseek(handle, position, SEEK_SET);
    return false;  // no map on this file system
  }
  if (data_at < 0 || data_at >= size) {
    lseek(handle, position, SEEK_SET);
    data = hole = position < size ? static_cast<file_size>(size - position) : 0;
    return true;
  }
  const off_t hole_at = lseek(handle, data_at, SEEK_HOLE);
  if (lseek(handle, position, SEEK_SET) != position || hole_at < 0) return false;
  data = static_cast<file_size>(data_at - position);
  hole = hole_at >= size ? ~file_size(0) : static_cast<file_size>(hole_at - position);
  return true;
}

namespace {
constexpr size_t page = 4096;
}  // namespace

// One positioned read of the span's bytes: fewer where the file ends;
// none at all where a read fails, so that the loop meets the failure where
// its own reads meet it.
file_pos PosixHost::show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) {
  FileFacts scratch;
  const FileFacts* facts = count > span_size ? nullptr : facts_of(handle, false, scratch);
  if (facts == nullptr || !facts->regular) return -1;
  const off_t position = lseek(handle, 0, SEEK_CUR);
  if (position < 0 || offset < -position) return -1;
  if (offset >= largest_offset - position) return 0;  // nothing lies there
  if (span_ == nullptr) span_ = static_cast<uint8_t*>(aligned_alloc(page, span_size + page));
  if (span_ == nullptr) return -1;
  const off_t start = position + static_cast<off_t>(offset);
  if (static_cast<uintmax_t>(largest_offset - start) < count)
    count = static_cast<size_t>(largest_offset - start);
  // The bytes stand where their offset within a page of the file puts them
  // in a page of memory, so that the kernel copies whole aligned lines.
  uint8_t* const bytes = span_ + (static_cast<size_t>(start) & (page - 1));
  size_t shown = 0;
  while (shown < count) {
    const ssize_t n =
        pread(handle, bytes + shown, count - shown, start + static_cast<off_t>(shown));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    shown += static_cast<size_t>(n);
  }
  if (shown != 0) view.look(view.context, bytes, shown);
  return static_cast<file_pos>(shown);
}

// A write that the system stops short keeps the bytes in front of the stop,
// and write_all stops where a write moves nothing: one call moves what the
// blocks would.
file_pos PosixHost::write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                                 io_size block) {
  (void)block;
  file_facts_.written(handle);
  errno = 0;
  const ssize_t written = write_all(handle, bytes, count);
  if (written != static_cast<ssize_t>(count)) note_failure(errno);
  return static_cast<file_pos>(written);
}

// "con" is standard input, taken through a descriptor of its own so that
// the script's handle is like any other.
native_int PosixHost::open_script(const char* name) {
  if (!is_console_name(name)) return PosixHost::open_file(name, OpenMode::read);
  int fd = fcntl(0, F_DUPFD_CLOEXEC, 1);
  if (fd < 0) note_failure(errno);
  return fd < 0 ? -1 : static_cast<native_int>(fd);
}

// A path of two or more segments (`/home/me/x.job`) is a script, whether
// it names one or not: a typo in it must fail as a missing script, not pass
// as a switch. A single segment (`/c`, `/h`) is a switch unless it names a
// file. Any file but a folder names a script: a pipe (/dev/stdin,
// /dev/fd/3) or a device such as /dev/null just as a regular file.
bool PosixHost::argument_names_script(const char* argument) {
  if (argument[0] != '/') return false;
  if (std::strchr(argument + 1, '/') != nullptr) return true;
  struct stat info;
  return stat(argument, &info) == 0 && !S_ISDIR(info.st_mode);
}

uint16_t PosixHost::console_width() {
  struct winsize size;
  return ioctl(1, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void PosixHost::console_write(const char* text, size_t length) {
  if (console_is_terminal_) {
    (void)write_all(1, text, length);
    return;
  }
  if (length > console_buffer_size - console_used_) console_flush();
  if (length >= console_buffer_size) {
    (void)write_all(1, text, length);
    return;
  }
  std::memcpy(console_buffer_ + console_used_, text, length);
  console_used_ += length;
}

void PosixHost::console_flush() {
  if (console_used_ == 0) return;
  (void)write_all(1, console_buffer_, console_used_);  // output errors are not looked at
  console_used_ = 0;
}

void PosixHost::error_write(const char* text, size_t length) {
  (void)write_all(2, text, length);
}

const char* PosixHost::take_failure_reason() {
  const int error = failure_;
  failure_ = 0;
  return error != 0 ? strerror(error) : nullptr;
}

bool PosixHost::read_environment(const char* name, char* value, size_t capacity) {
  const char* found = getenv(name);
  if (found == nullptr || std::strlen(found) >= capacity) return false;
  std::memcpy(value, found, std::strlen(found) + 1);
  return true;
}

uint32_t PosixHost::clock_seconds() {
  // The clock that idle() sleeps by: time() runs on a coarse clock that can lag
  // it by some milliseconds, and each lag would add a whole second to a pause.
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<uint32_t>(now.tv_sec);
}

uint32_t PosixHost::clock_milliseconds() {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint32_t>(static_cast<uint64_t>(now.tv_sec) * 1000u +
                               static_cast<uint64_t>(now.tv_nsec / 1000000L));
}

void PosixHost::idle() {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  // Sleep to just past the next whole second of the wall clock.
  struct timespec rest = {0, 1000000000L - now.tv_nsec + 1000000L};
  if (rest.tv_nsec >= 1000000000L) {
    rest.tv_sec = 1;
    rest.tv_nsec -= 1000000000L;
  }
  while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
  }
}

int PosixHost::run_command(const char* text) {
  console_flush();  // the command's output comes after everything printed so far
  const int status = system(text);
  file_facts_.all_changed();
  return status;
}

void PosixHost::exit_process(int status) {
  console_flush();
  _exit(status);
}

}  // namespace tresk
