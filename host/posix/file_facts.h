// What the POSIX host keeps of each file it opened, so that the questions
// the core asks around every Copy (one file or two, may the kernel copy,
// where are the holes, is the input at its end) cost no call of their own.
//
// - The identity (device, inode) and kind are told once per opening: by the
//   fstat that the open of an input makes anyway, else at the first question.
// - The size and the allocated blocks are told by each fstat the host
//   makes, and are no longer current after the run's own writes to the
//   file (through any handle on it), after an open that empties a file and
//   after a command: those ask the file again. Another program may grow a
//   file meanwhile; the host asks again wherever a stale size would end a
//   read or a search (at or behind the size kept, and after a read that met
//   the end).
// A run holds at most four files open (the script and three channels); a
// handle without an entry asks the file at every question.
#pragma once

#include <sys/stat.h>

namespace tresk {

struct FileFacts {
  int handle;    // 0: the entry is free
  bool known;    // device, inode and kind are told
  bool current;  // size and blocks hold what the file held at the last fstat
  bool regular;  // a regular file
  dev_t device;
  ino_t inode;
  off_t size;
  blkcnt_t blocks;  // 512-byte blocks allocated
};

class FileFactsTable {
 public:
  // A new handle starts with nothing told; a table that is full keeps none.
  void opened(int handle) {
    FileFacts* facts = find(handle);
    if (facts == nullptr) facts = find(0);
    if (facts != nullptr) *facts = FileFacts{handle, false, false, false, 0, 0, 0, 0};
  }
  void closed(int handle) {
    if (FileFacts* facts = find(handle)) facts->handle = 0;
  }
  FileFacts* find(int handle) {
    for (FileFacts& facts : entries_)
      if (facts.handle == handle) return &facts;
    return nullptr;
  }
  // What an fstat of the handle told.
  static void told(FileFacts* facts, const struct stat& info) {
    if (facts == nullptr) return;
    facts->known = facts->current = true;
    facts->regular = S_ISREG(info.st_mode);
    facts->device = info.st_dev;
    facts->inode = info.st_ino;
    facts->size = info.st_size;
    facts->blocks = info.st_blocks;
  }
  // The run wrote to the handle's file: every handle on that file (every
  // handle, where the file is not known) asks its size again.
  void written(int handle) {
    const FileFacts* facts = find(handle);
    for (FileFacts& other : entries_)
      if (facts == nullptr || !facts->known ||
          (other.known && other.device == facts->device && other.inode == facts->inode))
        other.current = false;
  }
  // Any file may have changed.
  void all_changed() {
    for (FileFacts& facts : entries_) facts.current = false;
  }

 private:
  static constexpr int slots = 8;  // room beyond the four a run needs
  FileFacts entries_[slots] = {};
};

}  // namespace tresk
