// The undo journal's file calls on Windows: names go to the system as the
// Win32 host hands them (wide_names.h: UTF-8 or the ANSI code page, long
// names in their "\\?\" form), and a file is the system's own HANDLE in a
// `native_int` (32 bits hold a handle of this 32-bit build; -1 is
// INVALID_HANDLE_VALUE). Every handle shares reading, writing and deleting,
// so that the journal's reading handle and the run's own handles are open on
// one file at once.
#include "host/journal_files.h"

#include <cstring>
#include <vector>

#include "host/win32/wide_names.h"
#include "host/win32/win32_host.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <winioctl.h>

namespace tresk::journal_files {
namespace {

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The error code of the last call here that failed, for last_file_error:
// the system's own is overwritten by the calls that follow a failure (a
// close, a removal) before the journal asks why.
DWORD last_failure = 0;

bool failed() {
  last_failure = GetLastError();
  if (last_failure == 0) last_failure = ERROR_GEN_FAILURE;
  return false;
}

HANDLE handle_of(native_int file) {
  return reinterpret_cast<HANDLE>(static_cast<intptr_t>(file));
}

native_int file_of(HANDLE handle) {
  if (handle == INVALID_HANDLE_VALUE) {
    failed();
    return -1;
  }
  return static_cast<native_int>(reinterpret_cast<intptr_t>(handle));
}

// The name as the system's calls take it; false (and the reason noted) when
// it cannot be made.
bool wide_name(const char* name, wchar_t* wide) {
  if (system_name(name, wide) >= 0) return true;
  last_failure = ERROR_INVALID_NAME;
  return false;
}

native_int open(const char* name, DWORD access, DWORD disposition) {
  static wchar_t wide[wide_path_capacity];
  if (!wide_name(name, wide)) return -1;
  return file_of(
      CreateFileW(wide, access, share_all, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

OVERLAPPED at_offset(uint64_t offset) {
  OVERLAPPED place;
  std::memset(&place, 0, sizeof place);
  place.Offset = static_cast<DWORD>(offset);
  place.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return place;
}

bool is_sparse(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION facts;
  return GetFileInformationByHandle(handle, &facts) &&
         (facts.dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE) != 0;
}

// The system's name of a file without a leading "\\?\" (a UNC path's
// "\\?\UNC\" back to "\\"), so that a name has one spelling however long.
std::wstring plain_form(const wchar_t* name) {
  std::wstring plain = name;
  if (plain.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\" + plain.substr(7);
  if (plain.rfind(L"\\\\?\\", 0) == 0) return plain.substr(4);
  return plain;
}

// The absolute name as the disk spells it: each component that is there in
// the case of its letters on the disk, and by its long name where it was
// given by its 8.3 short one; the drive letter in capitals. From the first
// component that is not there on, the name stays as it was given.
std::wstring disk_spelling(const std::wstring& path) {
  static wchar_t system[wide_path_capacity];
  size_t at = 0;  // the root, kept: "C:\" or "\\server\share\"
  if (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
    at = 3;
  } else if (path.rfind(L"\\\\", 0) == 0) {
    at = path.find(L'\\', 2);
    at = at == std::wstring::npos ? path.size() : path.find(L'\\', at + 1);
    at = at == std::wstring::npos ? path.size() : at + 1;
  }
  std::wstring spelled = path.substr(0, at);
  if (at == 3 && spelled[0] >= L'a' && spelled[0] <= L'z')
    spelled[0] = static_cast<wchar_t>(spelled[0] - L'a' + L'A');
  bool found = true;
  while (at < path.size()) {
    size_t end = path.find(L'\\', at);
    if (end == std::wstring::npos) end = path.size();
    const std::wstring component = path.substr(at, end - at);
    WIN32_FIND_DATAW entry;
    HANDLE search = INVALID_HANDLE_VALUE;
    if (found && !component.empty() &&
        system_path((spelled + component).c_str(), system, wide_path_capacity) >= 0)
      search = FindFirstFileW(system, &entry);
    found = search != INVALID_HANDLE_VALUE;
    if (found) FindClose(search);
    spelled += found ? std::wstring(entry.cFileName) : component;
    if (end < path.size()) spelled += L'\\';
    at = end + 1;
  }
  return spelled;
}

// The name made absolute by GetFullPathNameW, which asks no disk; empty when
// it cannot be.
std::wstring full_path(const char* name) {
  static wchar_t wide[wide_path_capacity];
  static wchar_t full[wide_path_capacity];
  if (widen(name, std::strlen(name), wide, wide_path_capacity) < 0) return {};
  const DWORD length = GetFullPathNameW(wide, wide_path_capacity, full, nullptr);
  if (length == 0 || length >= static_cast<DWORD>(wide_path_capacity)) return {};
  return full;
}

// A name in the system's device namespace ("\\.\C:", "\\.\PhysicalDrive0",
// "\\?\Volume{...}"): a volume or disk, read and written in whole sectors
// only, which the journal cannot keep bytes of.
bool names_device(const std::wstring& full) {
  if (full.rfind(L"\\\\.\\", 0) == 0) return true;
  if (full.rfind(L"\\\\?\\", 0) != 0) return false;
  const bool drive_path = full.size() >= 7 && full[5] == L':' && full[6] == L'\\';
  return !drive_path && full.rfind(L"\\\\?\\UNC\\", 0) != 0;
}

bool is_folder(const std::wstring& name) {
  static wchar_t system[wide_path_capacity];
  if (system_path(name.c_str(), system, wide_path_capacity) < 0) return false;
  const DWORD attributes = GetFileAttributesW(system);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

// A console, a pipe or another character device is told from a file by the
// type of a handle opened without access to its bytes. No name is told as a
// block device: a volume or disk by its "\\.\" name is a file here, whose
// old bytes open_to_read does not read, so that the journal refuses it.
Kind kind_of(const char* name) {
  static wchar_t wide[wide_path_capacity];
  if (!wide_name(name, wide)) return Kind::missing;
  for (const DWORD access : {DWORD{0}, DWORD{GENERIC_READ}}) {
    const HANDLE handle = CreateFileW(wide, access, share_all, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ||
          code == ERROR_INVALID_NAME || code == ERROR_BAD_NETPATH)
        return Kind::missing;
      continue;
    }
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_DISK ? Kind::file : Kind::stream;
  }
  // There but not to be opened (locked away): a file, whose opening for
  // its old bytes then fails.
  return GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES ? Kind::file : Kind::missing;
}

// A device ("nul", "con") opens whatever the disposition: it is there.
native_int make_new(const char* name, bool& exists) {
  const native_int file = open(name, GENERIC_WRITE, CREATE_NEW);
  exists = file < 0 && (last_failure == ERROR_FILE_EXISTS || last_failure == ERROR_ALREADY_EXISTS);
  if (file != -1 && GetFileType(handle_of(file)) != FILE_TYPE_DISK) {
    CloseHandle(handle_of(file));
    last_failure = ERROR_FILE_EXISTS;
    exists = true;
    return -1;
  }
  return file;
}

// A volume or disk is refused: the journal reads old bytes at any offset.
native_int open_to_read(const char* name) {
  if (names_device(full_path(name))) {
    last_failure = ERROR_NOT_SUPPORTED;
    return -1;
  }
  return open(name, GENERIC_READ, OPEN_EXISTING);
}

// Appends go to the end of the file by moving there before each write (see
// append): the journal is the only writer of its file.
native_int open_to_append(const char* name) {
  return open(name, GENERIC_WRITE, OPEN_EXISTING);
}

native_int open_to_write(const char* name) {
  return open(name, GENERIC_WRITE, OPEN_ALWAYS);
}

void close(native_int file) {
  if (file != -1) CloseHandle(handle_of(file));
}

bool append(native_int file, const uint8_t* bytes, size_t count) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER none;
  none.QuadPart = 0;
  if (!SetFilePointerEx(handle, none, nullptr, FILE_END)) return failed();
  while (count > 0) {
    DWORD written = 0;
    if (!WriteFile(handle, bytes, static_cast<DWORD>(count), &written, nullptr)) return failed();
    if (written == 0) return failed();
    bytes += written;
    count -= written;
  }
  return true;
}

bool read_at(native_int file, uint8_t* bytes, size_t count, uint64_t offset) {
  while (count > 0) {
    OVERLAPPED place = at_offset(offset);
    DWORD read = 0;
    if (!ReadFile(handle_of(file), bytes, static_cast<DWORD>(count), &read, &place))
      return failed();
    if (read == 0) {
      last_failure = ERROR_HANDLE_EOF;
      return false;
    }
    bytes += read;
    count -= read;
    offset += read;
  }
  return true;
}

bool write_at(native_int file, const uint8_t* bytes, size_t count, uint64_t offset) {
  while (count > 0) {
    OVERLAPPED place = at_offset(offset);
    DWORD written = 0;
    if (!WriteFile(handle_of(file), bytes, static_cast<DWORD>(count), &written, &place))
      return failed();
    if (written == 0) return failed();
    bytes += written;
    count -= written;
    offset += written;
  }
  return true;
}

bool sync(native_int file) {
  return FlushFileBuffers(handle_of(file)) || failed();
}

// Windows has no call that flushes a folder: a file made or removed there
// is on the disk when the file system's own log has it.
void sync_folder_of(const char*) {}

bool size_of(native_int file, uint64_t& size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle_of(file), &length)) return failed();
  size = static_cast<uint64_t>(length.QuadPart);
  return true;
}

bool set_size(native_int file, uint64_t size) {
  const HANDLE handle = handle_of(file);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return (SetFilePointerEx(handle, end, nullptr, FILE_BEGIN) && SetEndOfFile(handle)) || failed();
}

bool remove(const char* name) {
  static wchar_t wide[wide_path_capacity];
  return wide_name(name, wide) && (DeleteFileW(wide) || failed());
}

// A file is known by its volume and its index on that volume.
bool identify(native_int file, Identity& identity) {
  BY_HANDLE_FILE_INFORMATION facts;
  if (!GetFileInformationByHandle(handle_of(file), &facts)) return failed();
  identity = {facts.dwVolumeSerialNumber,
              uint64_t{facts.nFileIndexHigh} << 32 | facts.nFileIndexLow};
  return true;
}

// Only a sparse file (NTFS) has holes; its allocated ranges are its data.
bool next_data(native_int file, uint64_t at, uint64_t end, uint64_t& data_begin,
               uint64_t& data_end) {
  data_begin = at < end ? at : end;
  data_end = end;
  const HANDLE handle = handle_of(file);
  if (at >= end || !is_sparse(handle)) return true;
  FILE_ALLOCATED_RANGE_BUFFER asked;
  asked.FileOffset.QuadPart = static_cast<LONGLONG>(at);
  asked.Length.QuadPart = static_cast<LONGLONG>(end - at);
  FILE_ALLOCATED_RANGE_BUFFER found;  // the first range is enough
  DWORD size = 0;
  if (!DeviceIoControl(handle, FSCTL_QUERY_ALLOCATED_RANGES, &asked, sizeof asked, &found,
                       sizeof found, &size, nullptr) &&
      GetLastError() != ERROR_MORE_DATA)
    return failed();
  if (size < sizeof found) {  // no data up to the end
    data_begin = end;
    return true;
  }
  const uint64_t begin = static_cast<uint64_t>(found.FileOffset.QuadPart);
  const uint64_t stop = begin + static_cast<uint64_t>(found.Length.QuadPart);
  data_begin = begin > at ? (begin < end ? begin : end) : at;
  data_end = stop < end ? stop : end;
  if (data_end < data_begin) data_end = data_begin;
  return true;
}

// Windows has no copy between two open handles: through a buffer.
bool copy_range(native_int from, uint64_t from_at, native_int to, uint64_t to_at, uint64_t count) {
  constexpr size_t piece = 1 << 16;
  std::vector<uint8_t> buffer(count < piece ? static_cast<size_t>(count) : piece);
  while (count > 0) {
    const size_t step = count < piece ? static_cast<size_t>(count) : piece;
    if (!read_at(from, buffer.data(), step, from_at) || !write_at(to, buffer.data(), step, to_at))
      return false;
    from_at += step;
    to_at += step;
    count -= step;
  }
  return true;
}

// Windows shares blocks between files only on ReFS (block cloning), which
// this build does not ask for: the bytes are written.
bool share_range(native_int, uint64_t, native_int, uint64_t, uint64_t) {
  return false;
}

// FSCTL_SET_ZERO_DATA frees the clusters of a sparse file; on any other file
// it would write the zeros, which the caller does itself.
bool punch(native_int file, uint64_t at, uint64_t count) {
  const HANDLE handle = handle_of(file);
  if (count == 0) return true;
  if (!is_sparse(handle)) return false;
  FILE_ZERO_DATA_INFORMATION zeros;
  zeros.FileOffset.QuadPart = static_cast<LONGLONG>(at);
  zeros.BeyondFinalZero.QuadPart = static_cast<LONGLONG>(at + count);
  DWORD size = 0;
  return DeviceIoControl(handle, FSCTL_SET_ZERO_DATA, &zeros, sizeof zeros, nullptr, 0, &size,
                         nullptr) ||
         failed();
}

// The last write time in 100 ns units from 1601, as nanoseconds from 1970
// (the POSIX clock's count, which fits 64 bits until 2262).
bool stamp(const char* name, uint64_t& size, int64_t& mtime) {
  static wchar_t wide[wide_path_capacity];
  WIN32_FILE_ATTRIBUTE_DATA facts;
  if (!wide_name(name, wide) || !GetFileAttributesExW(wide, GetFileExInfoStandard, &facts))
    return failed();
  size = uint64_t{facts.nFileSizeHigh} << 32 | facts.nFileSizeLow;
  const int64_t ticks = static_cast<int64_t>(uint64_t{facts.ftLastWriteTime.dwHighDateTime} << 32 |
                                             facts.ftLastWriteTime.dwLowDateTime);
  constexpr int64_t ticks_to_1970 = 116444736000000000;
  mtime = (ticks - ticks_to_1970) * 100;
  return true;
}

// GetFullPathNameW makes the name absolute without asking the disk; its
// folder must be there. The name is spelled as the disk spells it where it
// is there (the same file by another case of its letters is one name).
std::string absolute_name(const char* name) {
  static char bytes[3 * wide_path_capacity];
  const std::wstring full = full_path(name);
  if (full.empty()) return {};
  if (names_device(full))  // a device's name is its own, and it has no folder
    return utf8_of(full.c_str(), bytes, sizeof bytes) < 0 ? std::string() : std::string(bytes);
  std::wstring path = plain_form(full.c_str());
  const size_t slash = path.rfind(L'\\');
  if (slash == std::wstring::npos) return {};
  std::wstring folder = path.substr(0, slash);
  if (folder.size() == 2 && folder[1] == L':') folder += L'\\';  // a drive's root
  if (!is_folder(folder)) return {};
  const std::wstring absolute = disk_spelling(path);
  if (utf8_of(absolute.c_str(), bytes, sizeof bytes) < 0) return {};
  return bytes;
}

std::string last_file_error() {
  char text[256];
  if (system_words(last_failure, text, sizeof text) == 0)
    return "error " + std::to_string(last_failure);
  return text;
}

}  // namespace tresk::journal_files
