#include "host/journal_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/fs.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tresk::journal_files {
namespace {

int fd_of(native_int file) {
  return static_cast<int>(file);
}

// Moves all `count` bytes by `call` (pread, pwrite or a write) from `offset`
// on, again after a signal or a short move; false at an error or the end.
template <typename Call, typename Bytes>
bool move_all(Call call, int fd, Bytes bytes, size_t count, uint64_t offset) {
  while (count > 0) {
    const ssize_t n = call(fd, bytes, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

}  // namespace

Kind kind_of(const char* name) {
  struct stat facts;
  if (::stat(name, &facts) != 0) return Kind::missing;
  if (S_ISFIFO(facts.st_mode) || S_ISCHR(facts.st_mode) || S_ISSOCK(facts.st_mode))
    return Kind::stream;
  return S_ISBLK(facts.st_mode) ? Kind::block_device : Kind::file;
}

native_int make_new(const char* name, bool& exists) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  exists = fd < 0 && errno == EEXIST;
  return fd;
}

native_int open_to_read(const char* name) {
  return ::open(name, O_RDONLY | O_CLOEXEC);
}

native_int open_to_append(const char* name) {
  return ::open(name, O_WRONLY | O_APPEND | O_CLOEXEC);
}

native_int open_to_write(const char* name) {
  return ::open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
}

void close(native_int file) {
  if (file >= 0) ::close(fd_of(file));
}

bool append(native_int file, const uint8_t* bytes, size_t count) {
  const auto at_end = [](int fd, const uint8_t* from, size_t most, off_t) {
    return ::write(fd, from, most);
  };
  return move_all(at_end, fd_of(file), bytes, count, 0);
}

bool read_at(native_int file, uint8_t* bytes, size_t count, uint64_t offset) {
  return move_all(::pread, fd_of(file), bytes, count, offset);
}

bool write_at(native_int file, const uint8_t* bytes, size_t count, uint64_t offset) {
  return move_all(::pwrite, fd_of(file), bytes, count, offset);
}

bool sync(native_int file) {
  return ::fsync(fd_of(file)) == 0;
}

void sync_folder_of(const char* name) {
  std::string folder = name;
  const size_t slash = folder.rfind('/');
  folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool size_of(native_int file, uint64_t& size) {
  const off_t end = ::lseek(fd_of(file), 0, SEEK_END);
  size = end > 0 ? static_cast<uint64_t>(end) : 0;
  return end >= 0;
}

bool set_size(native_int file, uint64_t size) {
  struct stat facts;
  if (::fstat(fd_of(file), &facts) != 0) return false;
  return S_ISBLK(facts.st_mode) || ::ftruncate(fd_of(file), static_cast<off_t>(size)) == 0;
}

bool remove(const char* name) {
  return ::unlink(name) == 0;
}

bool identify(native_int file, Identity& identity) {
  struct stat facts;
  if (::fstat(fd_of(file), &facts) != 0) return false;
  identity = {static_cast<uint64_t>(facts.st_dev), static_cast<uint64_t>(facts.st_ino)};
  return true;
}

bool next_data(native_int file, uint64_t at, uint64_t end, uint64_t& data_begin,
               uint64_t& data_end) {
  data_begin = at;
  data_end = end;
  if (at >= end) return true;
  const off_t data = ::lseek(fd_of(file), static_cast<off_t>(at), SEEK_DATA);
  if (data < 0) {
    // Past the last data the rest is a hole; a file system without holes
    // gives it all as data.
    if (errno == ENXIO) data_begin = end;
    return errno == ENXIO || errno == EINVAL || errno == EOPNOTSUPP;
  }
  data_begin = static_cast<uint64_t>(data) < end ? static_cast<uint64_t>(data) : end;
  const off_t hole = ::lseek(fd_of(file), data, SEEK_HOLE);
  if (hole >= 0 && static_cast<uint64_t>(hole) < end) data_end = static_cast<uint64_t>(hole);
  if (data_end < data_begin) data_end = data_begin;
  return true;
}

bool copy_range(native_int from, uint64_t from_at, native_int to, uint64_t to_at, uint64_t count) {
  while (count > 0) {
    off_t in = static_cast<off_t>(from_at), out = static_cast<off_t>(to_at);
    const size_t piece = count < (size_t{1} << 30) ? static_cast<size_t>(count) : size_t{1} << 30;
    const ssize_t n = ::copy_file_range(fd_of(from), &in, fd_of(to), &out, piece, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the rest through a buffer
    from_at += static_cast<uint64_t>(n);
    to_at += static_cast<uint64_t>(n);
    count -= static_cast<uint64_t>(n);
  }
  std::vector<uint8_t> buffer(count > 0 ? size_t{1} << 16 : 0);
  while (count > 0) {
    const size_t piece = count < buffer.size() ? static_cast<size_t>(count) : buffer.size();
    if (!read_at(from, buffer.data(), piece, from_at) || !write_at(to, buffer.data(), piece, to_at))
      return false;
    from_at += piece;
    to_at += piece;
    count -= piece;
  }
  return true;
}

bool share_range(native_int from, uint64_t from_at, native_int to, uint64_t to_at, uint64_t count) {
  file_clone_range range{};
  range.src_fd = fd_of(from);
  range.src_offset = from_at;
  range.src_length = count;
  range.dest_offset = to_at;
  return ::ioctl(fd_of(to), FICLONERANGE, &range) == 0;
}

bool punch(native_int file, uint64_t at, uint64_t count) {
  return ::fallocate(fd_of(file), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                     static_cast<off_t>(at), static_cast<off_t>(count)) == 0;
}

bool stamp(const char* name, uint64_t& size, int64_t& mtime) {
  struct stat facts;
  if (::stat(name, &facts) != 0) return false;
  size = static_cast<uint64_t>(facts.st_size);
  if (S_ISBLK(facts.st_mode)) {
    const int fd = ::open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size = static_cast<uint64_t>(::lseek(fd, 0, SEEK_END));
    ::close(fd);
  }
  mtime = static_cast<int64_t>(facts.st_mtim.tv_sec) * 1000000000 + facts.st_mtim.tv_nsec;
  return true;
}

std::string absolute_name(const char* name) {
  char resolved[PATH_MAX];
  if (::realpath(name, resolved) != nullptr) return resolved;
  std::string path = name;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "."
                             : slash == 0               ? "/"
                                                        : path.substr(0, slash);
  const std::string own = slash == std::string::npos ? path : path.substr(slash + 1);
  if (::realpath(folder.c_str(), resolved) == nullptr) return {};
  std::string absolute = resolved;
  if (absolute.back() != '/') absolute += '/';
  return absolute + own;
}

std::string last_file_error() {
  return std::strerror(errno);
}

}  // namespace tresk::journal_files
