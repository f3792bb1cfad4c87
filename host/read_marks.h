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

// The bytes a search read from a stream and gave back, for the next reads
// of that stream; one stream holds them at a time. The host owns the
// storage of `capacity` bytes and hands it over before the first use.
class PushBack {
 public:
  void set_storage(uint8_t* storage, size_t capacity) {
    bytes_ = storage;
    capacity_ = capacity;
  }
  // Takes `count` bytes for the handle's next reads, in front of those it
  // holds for it; false when they do not fit or another handle holds some.
  bool take(native_int handle, const uint8_t* bytes, size_t count) {
    if (holds_any() && handle_ != handle) return false;
    if (!holds_any()) at_ = end_ = capacity_;
    if (count > at_) return false;
    at_ -= count;
    for (size_t i = 0; i < count; ++i) bytes_[at_ + i] = bytes[i];
    handle_ = handle;
    return true;
  }
  bool holds(native_int handle) const { return holds_any() && handle_ == handle; }
  // The start of a read of the handle: the bytes given back come first.
  // Returns how many went into `buffer`, or -1 when it holds none.
  io_result give(native_int handle, void* buffer, io_size count) {
    if (!holds(handle) || count == 0) return -1;
    const size_t left = end_ - at_;
    const size_t n = count < left ? count : left;
    uint8_t* into = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i < n; ++i) into[i] = bytes_[at_ + i];
    at_ += n;
    return static_cast<io_result>(n);
  }
  void drop(native_int handle) {
    if (handle_ == handle) at_ = end_;
  }

 private:
  bool holds_any() const { return at_ != end_; }
  uint8_t* bytes_ = nullptr;
  size_t capacity_ = 0;
  native_int handle_ = 0;
  size_t at_ = 0;
  size_t end_ = 0;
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

  // The start of a read of `count` bytes: a byte read ahead comes first, on
  // its own. Returns true when it was put into `buffer` (the read got 1).
  static bool give_held(ReadMark* mark, void* buffer, io_size count) {
    if (mark == nullptr || !mark->held || count == 0) return false;
    mark->held = false;
    *static_cast<uint8_t*>(buffer) = mark->byte;
    return true;
  }
  // A read of `count` bytes that got `got` (-1: it failed) at `position`
  // (-1 where the file has none) of a file that gave `size`.
  static void read_done(ReadMark* mark, io_size count, intmax_t got, file_pos position,
                        file_pos size) {
    if (mark == nullptr || got < 0 || count == 0) return;
    mark->ended = got == 0;
    mark->end_at = position;
    mark->end_size = size;
  }
  // A successful seek drops a byte read ahead.
  void moved(native_int handle) {
    if (ReadMark* mark = find(handle)) mark->held = false;
  }
  // Whether a pipe or a device has ended: known from a read that found
  // nothing, or told by one byte read ahead with `read_one(byte)` (1, 0 at
  // the end, -1) and held for the next read. No terminal is read ahead; an
  // input without marks is not at its end until a read finds nothing.
  template <typename ReadOne>
  static int stream_at_end(ReadMark* mark, bool terminal, ReadOne read_one) {
    if (mark == nullptr || mark->held) return 0;
    if (mark->ended) return 1;
    if (terminal) return 0;
    const intmax_t got = read_one(mark->byte);
    mark->held = got == 1;
    mark->ended = got == 0;
    return got == 0 ? 1 : 0;
  }

 private:
  static constexpr int slots = 8;  // room beyond the four a run needs
  ReadMark marks_[slots] = {};
};

}  // namespace tresk
