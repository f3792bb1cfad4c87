// Everything the core asks of the machine it runs on. Each build links one
// implementation; tests link a test host that captures output and fakes time.
//
// Contract, the same on every host:
// - open_file returns a handle greater than 0, or -1 when the file cannot be
//   opened (missing, no access, a directory). A new handle is at position 0.
// - read_file and write_file move at most `count` bytes and return how many
//   were moved: fewer than asked only at the end of a file (read) or when the
//   medium is full (write); 0 from read means the end of the file; -1 means
//   the call failed and nothing can be said about the bytes.
// - seek_file returns the new position, or -1; a failed seek leaves the
//   position where it was. A position before the start fails; one behind the
//   end is allowed.
// - at_end returns 1 when the position is at the end of the file, 0 when not,
//   -1 when the handle is not open. It does not move the position.
// - console output of each call is visible on a terminal when the call
//   returns; elsewhere it may be buffered until console_flush.
#pragma once

#include "target.h"

namespace tresk {

enum class OpenMode : uint8_t {
  read,    // read only; the file must exist; others may read and write
  write,   // write only; created if missing, contents kept; others may only read
  create,  // write only; created if missing, truncated to 0; others may only read
};

enum class SeekFrom : uint8_t { start, current, end };

// What the core does with a span of a file that a host shows it in one
// piece: a function and the context it is called with.
struct SpanLook {
  // Looks at `count` bytes of a file that stand at `bytes`; they stay there
  // until look returns.
  void (*look)(void* context, const uint8_t* bytes, size_t count);
  void* context;
};

#if TRESK_KEEPS_SUMS
constexpr size_t sha256_size = 32;  // bytes of a SHA-256

// What a handle is open on.
enum class FileKind : uint8_t {
  stored,  // bytes that can be read again: a regular file or a block device
  stream,  // a pipe, a socket, a terminal or another character device
};

// A file as the system tells it apart from every other, whatever its name.
struct FileIdentity {
  FileKind kind;
  uint64_t volume;  // the device or volume that holds it
  uint64_t index;   // its number on that volume
  bool operator==(const FileIdentity&) const = default;
};
#endif

class Host {
 public:
  // Channel files.
  virtual native_int open_file(const char* name, OpenMode mode) = 0;
  virtual io_result read_file(native_int handle, void* buffer, io_size count) = 0;
  virtual io_result write_file(native_int handle, const void* buffer, io_size count) = 0;
  virtual file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) = 0;
  virtual int close_file(native_int handle) = 0;
  virtual int at_end(native_int handle) = 0;

  // Moves up to `count` bytes from the input's position to the output's on
  // the host's side, without passing them through the core; each position
  // moves on by the bytes that reached the output. Returns their number: any
  // number up to `count` (the core moves the rest itself, from where the
  // move stopped), 0 only when the input is at its end; or -1 when the host
  // refuses, and then nothing moved. With a `count` of 0 nothing moves, and
  // the result says whether the host would move bytes between the two
  // handles: 0 when it would, -1 when it refuses. A host without such a
  // move refuses always.
  virtual file_pos copy_between(native_int input, native_int output, file_size count) = 0;
  // Gives `count` bytes back to an input whose position a seek does not
  // move (a pipe, a character device): the last bytes read from it, in
  // their order. Its next reads
  // take them first, then what it had not delivered yet; a seek drops them.
  // Returns false where the host keeps no bytes given back, or not that
  // many (then nothing changed); hosts without it return false always.
  virtual bool unread_file(native_int handle, const uint8_t* bytes, size_t count) {
    (void)handle, (void)bytes, (void)count;
    return false;
  }
  // Makes room in the file for the bytes [at, at + count), so that writes
  // there do not fail for want of space or for a limit on file sizes: a file
  // that ends in front of at + count grows to it (the bytes it gains read as
  // zeros), and the bytes it holds stay. The position does not move.
  // Returns 1 when the room is there; 0 when the host or the file's system
  // makes no such room (nothing changed); -1 when the room cannot be had
  // (the file holds the bytes it held).
  virtual int reserve_file(native_int handle, file_pos at, file_size count) {
    (void)handle, (void)at, (void)count;
    return 0;
  }
  // True when the two handles are open on one file, through one name or two;
  // false when they are not or the host cannot tell.
  virtual bool same_file(native_int first, native_int second) = 0;
#if TRESK_ASKS_ACCESS
  // Whether the existing file `name` may be opened for writing, as far as
  // the host can tell without opening it: false where the system says this
  // process may not write it; true where it may or the host cannot tell.
  // Nothing is opened and nothing changes. The core never asks; a host
  // that previews a run does.
  virtual bool may_write(const char* name) {
    (void)name;
    return true;
  }
#endif

  // Shows `view` the bytes of a regular file that stand `offset` bytes
  // from the handle's position (a negative offset looks back) and on,
  // `count` of them or as many as the file holds, in one piece of the
  // host's memory. The position does not move. Returns the bytes shown (0
  // at the end of the file), or -1 when the host does not show them (then
  // look was not called; a read that fails is one such case). Hosts
  // without spans return -1 always.
  virtual file_pos show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) {
    (void)handle, (void)offset, (void)count, (void)view;
    return -1;
  }

  // The map of a regular file from the handle's position on: where its
  // next data begins and where the hole behind that data begins. A hole is
  // a stretch the file holds no bytes for; it reads as zeros. `data` is set
  // to the bytes from the position to the first byte of data at or behind
  // it, `hole` to the bytes from the position to the first hole behind that
  // data, or to ~0 where the data runs to the end of the file. Where no data
  // follows, both are the bytes to the end (0 at the end). The position
  // does not move. Returns false where the host tells no map (then the
  // file is data throughout, and neither is set); hosts whose files have no
  // holes return false always.
#if TRESK_MAPS_HOLES
  virtual bool map_file(native_int handle, file_size& data, file_size& hole) {
    (void)handle, (void)data, (void)hole;
    return false;
  }
#else
  // A build that never asks keeps no slot for the call in the table.
  bool map_file(native_int, file_size&, file_size&) {
    return false;
  }
#endif

  // Writes `count` bytes as write_file would write them `block` bytes at a
  // time, stopping behind the first write that moves fewer bytes than
  // asked. Returns the bytes moved, or -1 when the first write failed. A
  // host whose writes, where they stop short, keep every byte in front of
  // the stop may move the bytes in fewer calls.
  virtual file_pos write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                                io_size block) {
    size_t moved = 0;
    while (moved < count) {
      const io_size asked = count - moved < block ? static_cast<io_size>(count - moved) : block;
      const io_result n = write_file(handle, bytes + moved, asked);
      if (n > 0) moved += static_cast<size_t>(n);
      if (n != static_cast<io_result>(asked))
        return moved == 0 && n < 0 ? -1 : static_cast<file_pos>(moved);
    }
    return static_cast<file_pos>(moved);
  }

#if TRESK_KEEPS_SUMS
  // What the handle is open on: its kind and the identity of its file, the
  // same through every name of the file. False when the host cannot tell.
  virtual bool identify_file(native_int handle, FileIdentity& identity) {
    (void)handle, (void)identity;
    return false;
  }

  // The SHA-256 of bytes handed in pieces: digest_begin starts one and
  // returns its number (greater than 0), or -1 when the host has no digest
  // (the first call may load it); digest_update hands it the next bytes;
  // digest_finish puts its sha256_size bytes into `sum` and ends it, even
  // when it returns false (the digest failed). Several may run at once.
  virtual native_int digest_begin() {
    return -1;
  }
  virtual bool digest_update(native_int digest, const uint8_t* bytes, size_t count) {
    (void)digest, (void)bytes, (void)count;
    return false;
  }
  virtual bool digest_finish(native_int digest, uint8_t* sum) {
    (void)digest, (void)sum;
    return false;
  }

  // Gives the file `from` the name `to`, in place of any file of that name.
  // False, and nothing changed, when that fails.
  virtual bool rename_file(const char* from, const char* to) {
    (void)from, (void)to;
    return false;
  }
  // True when the name names a folder.
  virtual bool names_folder(const char* name) {
    (void)name;
    return false;
  }
  // Removes the file's name; false when that fails.
  virtual bool remove_file(const char* name) {
    (void)name;
    return false;
  }
  // Flushes the bytes written through the handle, open for writing on the
  // file `name`, to the disk, and where the system keeps folders apart
  // from their files, the folder that holds it, so that a file made there
  // is found after a power loss. False when the system says the flush
  // failed; true where there is nothing to flush (a pipe, a terminal) or
  // the host has no such flush.
  virtual bool flush_file(native_int handle, const char* name) {
    (void)handle, (void)name;
    return true;
  }

  // A roll of files that the host keeps for the run, one entry per file
  // under the first name it was given. roll_file returns 1 when it added
  // the entry, 0 when the file stands on the roll already, -1 when the host
  // keeps no roll or has no room. rolled_file tells the entry at `index`
  // (0 for the first added): its name, which stays until the roll changes,
  // and its identity; nullptr behind the last.
  virtual int roll_file(const FileIdentity& identity, const char* name) {
    (void)identity, (void)name;
    return -1;
  }
  virtual const char* rolled_file(size_t index, FileIdentity& identity) {
    (void)index, (void)identity;
    return nullptr;
  }
#endif

  // Opens the script for reading with read_file, as open_file does for
  // reading; the core's reader buffers it. The console device name "con",
  // in any letter case, opens the console's input (standard input where the
  // system has no such device). Returns a handle greater than 0, or -1 when
  // the script cannot be opened. The handle is left open to the end of the
  // process.
  virtual native_int open_script(const char* name) = 0;
  // True when a command-line argument that begins like a switch names the
  // script itself (an absolute path on systems where '/' begins one).
  virtual bool argument_names_script(const char* argument) = 0;

  // Console.
  virtual void console_write(const char* text, size_t length) = 0;
  virtual void console_flush() = 0;
  // True when standard output is a terminal that a person watches (a
  // terminal, a console window, the DOS console device); false for a file,
  // a pipe or any other device. The answer stays the same for the whole run.
  virtual bool console_is_terminal() = 0;
  // The columns of the terminal's screen lines, asked anew at each call; 0
  // where the console cannot tell.
  virtual uint16_t console_width() {
    return 0;
  }
#if TRESK_CONSOLE_COLUMNS
  // The columns of a terminal that console_write fills with the text, which
  // holds no carriage return and no line break: one for each character as
  // the terminal shows it. A terminal that shows each byte as one character
  // takes `length` of them. (Builds without TRESK_CONSOLE_COLUMNS always
  // take `length`.)
  virtual size_t console_columns(const char* text, size_t length) {
    (void)text;
    return length;
  }
#endif

  // Standard error: the bytes go out unbuffered. The console output written
  // so far may still wait for console_flush. A host without such a stream
  // drops them.
  virtual void error_write(const char* text, size_t length) {
    (void)text, (void)length;
  }

  // The system's own words (no line end) for why the last call that failed
  // since the last take_failure_reason failed, and forgets them; nullptr
  // where no call failed or the system gives no words. A failed call is an
  // open that returned -1, a read, write or seek that returned -1, a write
  // that moved fewer bytes than asked, or a close that failed; a refusal
  // (copy_between, show_span, map_file) is none. The text stays until the
  // next call.
  virtual const char* take_failure_reason() {
    return nullptr;
  }

  // The environment the program was started with: copies the value of the
  // variable `name` and a closing 0 into `value` and returns true; returns
  // false when the variable is not set or its value needs more than
  // `capacity` bytes.
  virtual bool read_environment(const char* name, char* value, size_t capacity) = 0;

  // Wall clock in whole seconds, and a sleep that returns once the clock may
  // have moved on (at the latest at the next whole second). Costs no CPU.
  virtual uint32_t clock_seconds() = 0;
  virtual void idle() = 0;
  // A clock for timing work: milliseconds since some moment before the run,
  // counting up and wrapping at 2^32, never set back. A host that cannot
  // time work finer than in seconds returns 0 always.
  virtual uint32_t clock_milliseconds() = 0;

  // Runs one command through the system's command interpreter and waits for
  // it; the program's console output is flushed first. Returns the status.
  virtual int run_command(const char* text) = 0;

  // Ends the process with the status; console output is flushed first.
  virtual void exit_process(int status) = 0;

 protected:
  ~Host() = default;
};

// Sets `bytes` to how many stand from the handle's position to the end of
// its file, and `at` to that position, by a seek to the end and one back;
// the position is where it was. Returns false when a seek failed (and then
// `bytes` is untouched).
inline bool bytes_to_end(Host& host, native_int handle, file_size& bytes, file_pos& at) {
  at = host.seek_file(handle, 0, SeekFrom::current);
  if (at < 0) return false;
  const file_pos end = host.seek_file(handle, 0, SeekFrom::end);
  if (end < 0) return false;  // a failed seek leaves the position
  if (host.seek_file(handle, at, SeekFrom::start) != at) return false;
  bytes = end > at ? static_cast<file_size>(end - at) : 0;
  return true;
}

inline bool bytes_to_end(Host& host, native_int handle, file_size& bytes) {
  file_pos at = 0;
  return bytes_to_end(host, handle, bytes, at);
}

}  // namespace tresk
