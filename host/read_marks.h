// What a host keeps of each open file that it cannot ask for its end: a
// pipe, a device, or a file whose size says less than it holds (procfs,
// sysfs). The end of such an input is known only by a read that found no
// more bytes at its position; to tell it at once after a copy that ended on
// its count, the host may read one byte ahead and hold it for the next read.
// A run holds at most four files open (the script and three channels), so
// the marks live in a small table keyed by handle, whatever its number.
#pragma once

#include "target.h"

namespace tresk {

struct ReadMark {
  native_int handle;  // 0: the entry is free
  bool ended;         // the last read at end_at found no more bytes
  bool held;          // `byte` was read ahead and belongs to the next read
  uint8_t byte;
  file_pos end_at;    // the position of that read; -1 where the file has none
  file_pos end_size;  // the size the file gave then: a file that changed may hold more
};

class ReadMarks {
 public:
  // A new handle starts without marks; a table that is full keeps none for it.
  void opened(native_int handle) {
    ReadMark* mark = find(handle);
    if (mark == nullptr) mark = find(0);
    if (mark != nullptr) *mark = ReadMark{handle, false, false, 0, -1, -1};
  }
  void closed(native_int handle) {
    if (ReadMark* mark = find(handle)) mark->handle = 0;
  }
  // The marks of an open handle, or nullptr when it has none.
  ReadMark* find(native_int handle) {
    for (ReadMark& mark : marks_)
      if (mark.handle == handle) return &mark;
    return nullptr;
  }

 private:
  static constexpr int slots = 8;  // room beyond the four a run needs
  ReadMark marks_[slots] = {};
};

}  // namespace tresk
