// The file calls of the undo journal (host/journal.h, host/journal_host.h),
// one source of them per system: the journal's records and its restore are
// written once over these. A file is a `native_int`, -1 for none; a call
// that fails leaves its reason for `last_file_error`.
#pragma once

#include <cstdint>
#include <string>

#include "host/host.h"

namespace tresk::journal_files {

enum class Kind {
  missing,  // nothing has the name
  file,
  block_device,  // journaled as a file; its size never changes
  stream,        // a pipe, socket or character device: cannot be journaled
};
Kind kind_of(const char* name);

// Makes the file, which must not exist: -1, and `exists` set, when it does.
native_int make_new(const char* name, bool& exists);
native_int open_to_read(const char* name);
native_int open_to_append(const char* name);
// For writing, made when missing (a restore's).
native_int open_to_write(const char* name);
void close(native_int file);

bool append(native_int file, const uint8_t* bytes, size_t count);
bool read_at(native_int file, uint8_t* bytes, size_t count, uint64_t offset);
bool write_at(native_int file, const uint8_t* bytes, size_t count, uint64_t offset);
// Flushes the file's bytes and size to the disk.
bool sync(native_int file);
// Flushes the folder that holds `name`, so that a file made or removed there
// is found so after a power loss (nothing where the system has no such call).
void sync_folder_of(const char* name);
// The size of a file or block device.
bool size_of(native_int file, uint64_t& size);
// Gives a file its size; a block device keeps its own.
bool set_size(native_int file, uint64_t size);
bool remove(const char* name);
// What tells an open file from every other on the system, whatever its
// name (two names of one file, hard links, give the same).
struct Identity {
  uint64_t device = 0;
  uint64_t index = 0;
  bool operator==(const Identity&) const = default;
};
bool identify(native_int file, Identity& identity);

// The first data at or after `at` before `end`: [data_begin, data_end),
// both at `end` when the rest is a hole. A system that tells no holes
// gives it all as data.
bool next_data(native_int file, uint64_t at, uint64_t end, uint64_t& data_begin,
               uint64_t& data_end);
// Copies `count` bytes between two files at their offsets, by the system's
// own copy where it has one (which shares the blocks on file systems that
// can, for block-aligned offsets), else through a buffer.
bool copy_range(native_int from, uint64_t from_at, native_int to, uint64_t to_at, uint64_t count);
// Makes `count` bytes of `to` at `to_at` share the blocks of `from` at
// `from_at` (offsets block-aligned), on file systems that share blocks
// between files (XFS, btrfs); false, with nothing promised of `to` there,
// where they cannot.
bool share_range(native_int from, uint64_t from_at, native_int to, uint64_t to_at, uint64_t count);
// Makes [at, at + count) a hole, which reads as zeros; false when the
// system or file system cannot (then the caller writes the zeros).
bool punch(native_int file, uint64_t at, uint64_t count);

// A file's size and modification time (nanoseconds), by name; false when
// it cannot be asked (missing).
bool stamp(const char* name, uint64_t& size, int64_t& mtime);
// The absolute name of a file, which need not exist: its folder's real path
// and its own name; empty when its folder is not there.
std::string absolute_name(const char* name);
// Why the last call that failed failed, as the system tells it.
std::string last_file_error();

}  // namespace tresk::journal_files
