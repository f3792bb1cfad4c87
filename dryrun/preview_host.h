// A host that runs a job against the real folder and writes nothing: every
// call goes on to the host it is built over (the build's own host, or a
// test host) except those that would change a file or run a command.
//
// Contract, on top of the Host contract:
// - Files are read through the inner host, opened for reading only; no file
//   is created, truncated or written, and no command runs.
// - What the run writes is kept as extents over the files as they were on
//   disk: a range that a host copy moves, or that a write takes unchanged
//   from the block last read, refers to its origin; only bytes that come
//   from nowhere else are kept, and a write that repeats the last such
//   bytes refers to them again. Neighbouring extents merge, and runs of
//   short ones are joined into kept bytes (dryrun/extents.h).
// - Kept bytes are bounded (most_kept_bytes): a write past the bound is
//   taken, and its bytes are lost; the file they reach is not previewed,
//   and the statement that wrote them is noted.
// - A device, a pipe or a FIFO opened for reading is the inner host's own
//   handle: every call on it goes on to the inner host, so it is read
//   once, as the run reads it; what of it is written is kept. One opened
//   for writing is a device: its bytes go nowhere and it is not previewed.
// - A file the inner host says may not be written (may_write) fails to
//   open for writing, as in the run.
// - Every read, size, position, end test and map of holes of a file that
//   the run has written sees the file as the real run would leave it at
//   that moment.
// - A host copy is offered between any two files of the folder; spans are
//   not shown and blocks are written one by one (the Host defaults), so
//   every write meets the comparison with the last read.
// - Two handles are on one file when their names lead to one file on disk,
//   or, for a file the run would make, to one name in one folder (its real
//   path).
// - There are no pauses (TRESK_PAUSE reads as "0").
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dryrun/extents.h"
#include "host/host.h"

namespace tresk::check {

// Where a file name leads on disk, as the preview host tells files apart.
struct FilePlace {
  enum Kind : uint8_t { missing, regular, directory, device } kind = missing;
  // The same for every name of one file, short for a file in a folder met
  // before; empty when there is no folder.
  std::string key;
  // Windows: a regular file without the read-only mark (elsewhere the
  // host's may_write tells).
  bool writable = true;
};
FilePlace locate_file(const char* name);

// One line of what the run would leave.
struct PreviewEntry {
  enum Kind : uint8_t { made, changed, command, device } kind = made;
  std::string name;  // the file's name as the run first opened it for writing; the command
  file_size size = 0;
  file_size old_size = 0;
  file_size differing = 0;  // bytes that differ from the file as it was
  file_pos first_difference = -1;
  std::string old_bytes;  // up to 16 bytes from the first difference on, as they were
  std::string new_bytes;  // and as the run leaves them
  // made, changed: the dry run cannot tell the file's bytes; device: always.
  bool unknown = false;
  std::string unknown_by;  // the statement that made it so, as ":Word argument"
};

// The most bytes that come from no file on disk (a stream's, mostly) the
// dry run keeps in memory; a file that needs more is not previewed.
constexpr size_t most_kept_bytes = size_t(256) << 20;

class PreviewHost : public Host {
 public:
  explicit PreviewHost(Host& inner, size_t kept_bound = most_kept_bytes);
  PreviewHost(const PreviewHost&) = delete;
  PreviewHost& operator=(const PreviewHost&) = delete;
  virtual ~PreviewHost();

  // The files the run would leave other than they were, and the commands it
  // would run, in the order it first opened each file for writing or met
  // the command. A file that ends as it began is not among them. Each entry
  // is made when it is handed over, so a long outcome is never held whole.
  void outcome(const std::function<void(const PreviewEntry&)>& each);
  std::vector<PreviewEntry> outcome();
  // Tells the statement at work, for the lines of files that cannot be
  // previewed.
  void name_statement(std::function<std::string()> statement) { statement_ = std::move(statement); }
  // The bytes the run wrote, by write or host copy.
  file_size bytes_written() const { return bytes_written_; }
  // A file as the run leaves it, resolved to its bytes; false when the run
  // knows no such file (for tests: compare with the real run's files).
  bool final_bytes(const std::string& name, std::string& bytes);
  // The extents of all files, to see that they stay few.
  size_t extent_count() const;

  native_int open_file(const char* name, OpenMode mode) override;
  io_result read_file(native_int handle, void* buffer, io_size count) override;
  io_result write_file(native_int handle, const void* buffer, io_size count) override;
  file_pos seek_file(native_int handle, file_pos offset, SeekFrom origin) override;
  int close_file(native_int handle) override;
  int at_end(native_int handle) override;
  file_pos copy_between(native_int input, native_int output, file_size count) override;
  bool same_file(native_int first, native_int second) override;
#if TRESK_MAPS_HOLES
  // The holes of the file as the run would leave it: its holes on disk
  // where its bytes are still the original's, the holes the run leaves by
  // writing behind the end, none in bytes the run wrote.
  bool map_file(native_int handle, file_size& data, file_size& hole) override;
#endif
#if TRESK_ASKS_ACCESS
  bool may_write(const char* name) override {
    return inner_.may_write(name);
  }
#endif
  // A preview's writes never come back short, so every file it may write
  // has room; the file grows as the writes reach behind its end.
  int reserve_file(native_int handle, file_pos at, file_size count) override {
    (void)at, (void)count;
    const Handle* open = handle_of(handle);
    return open != nullptr && open->writes ? 1 : 0;
  }
  // A stream read through the inner host takes its bytes back there.
  bool unread_file(native_int handle, const uint8_t* bytes, size_t count) override {
    const Handle* open = handle_of(handle);
    return open != nullptr && open->stream != 0 && inner_.unread_file(open->stream, bytes, count);
  }

  native_int open_script(const char* name) override {
    return inner_.open_script(name);
  }
  bool argument_names_script(const char* argument) override {
    return inner_.argument_names_script(argument);
  }
  void console_write(const char* text, size_t length) override {
    inner_.console_write(text, length);
  }
  void console_flush() override {
    inner_.console_flush();
  }
  bool console_is_terminal() override {
    return inner_.console_is_terminal();
  }
#if TRESK_CONSOLE_COLUMNS
  size_t console_columns(const char* text, size_t length) override {
    return inner_.console_columns(text, length);
  }
#endif
  bool read_environment(const char* name, char* value, size_t capacity) override;
  uint32_t clock_seconds() override {
    return inner_.clock_seconds();
  }
  void idle() override {}
  uint32_t clock_milliseconds() override {
    return inner_.clock_milliseconds();
  }
  int run_command(const char* text) override;
  void exit_process(int status) override {
    inner_.exit_process(status);
  }

 private:
  // A file on disk as the run found it, read through the inner host.
  struct Original {
    std::string name;   // a name it opens under
    native_int handle;  // inner handle, 0 while closed
    file_pos position;  // of the inner handle
    uint64_t last_used;
    // The map the inner host last told, from `map_at` on: a hole up to
    // `data_at`, then data up to `hole_at` (map_original).
    file_pos map_at = -1;
    file_pos data_at = 0;
    file_pos hole_at = 0;
  };
  // A file as the run sees it.
  struct File {
    Extents extents;  // its bytes
    file_size old_size = 0;
    file_size device_bytes = 0;  // a device: the bytes written to it
    size_t name_at = 0;          // in names_: the name of the first open for writing
    uint32_t name_length = 0;
    int32_t original = -1;   // the file on disk it began as; -1 when the run makes it
    bool written = false;    // opened for writing
    bool device = false;     // written to a device: the bytes go nowhere that can be read
    bool unknown = false;    // holds lost bytes, or is a device written
    std::string unknown_by;  // the statement that made it unknown
  };
  struct Handle {
    size_t file;
    file_pos position;
    bool writes;
    native_int stream;  // a stream read through the inner host: its handle there; else 0
  };
  // The block the last read delivered, where it stood and what it was made of.
  struct LastRead {
    const uint8_t* buffer = nullptr;
    size_t count = 0;
    std::vector<uint8_t> bytes;
    Pieces pieces;  // from 0
  };
  // What outcome() lists, in order: a file by its index, or a command
  // (with command_bit) by its index in commands_.
  static constexpr uint32_t command_bit = 0x80000000u;

  Handle* handle_of(native_int handle);
  bool may_write(const char* name, const FilePlace& place);
  size_t file_of(const FilePlace& place);
  native_int open_stream(const char* name, const FilePlace& place);
  std::string statement() const;
  bool read_original(uint32_t original, file_pos at, uint8_t* into, size_t count);
  native_int inner_handle(uint32_t original);
  bool read_range(const File& file, file_pos at, uint8_t* into, size_t count);
  // The bytes of an original's hole from `at` on (0 where data stands
  // there, or the host tells no map), at most `most`.
  file_size hole_of(uint32_t original, file_pos at, file_size most);
  // Whether byte `at` of an original stands in a hole, and the bytes from
  // `at` to where that changes; asked of the inner host once a stretch.
  file_size map_original(uint32_t original, file_pos at, bool& hole);
  // The stretch of the file from `at` that is all hole or all data, within
  // one extent: its length, and whether it is a hole.
  file_size stretch_at(const File& file, file_pos at, bool& hole);
  static file_size size_of(const File& file) {
    return file.device ? file.device_bytes : file.extents.size();
  }
  // Writes the pieces into the file, then joins the short extents there
  // into kept bytes.
  void put(File& file, file_pos at, const Pieces& pieces, file_size count);
  // The bytes of a run of short extents as one extent of kept bytes; false
  // past the bound of kept bytes or when they cannot be read.
  bool join_kept(const File& file, file_pos start, file_size length, Extent& joined);
  PreviewEntry describe(File& file);

  Host& inner_;
  std::vector<Original> originals_;
  std::deque<File> files_;
  std::string names_;  // the shown names of the files, one after another
  std::map<std::string, uint32_t> file_by_key_;
  std::map<native_int, Handle> handles_;
  native_int next_handle_ = 0x40000000;  // far above the inner host's script handles
  std::vector<uint8_t> kept_;            // the bytes that come from nowhere else
  size_t last_kept_ = 0, last_kept_count_ = 0;
  LastRead last_read_;
  std::vector<std::string> commands_;
  std::vector<uint32_t> listed_;  // files first opened for writing and commands, in order
  uint64_t use_clock_ = 0;
  int open_originals_ = 0;
  file_size bytes_written_ = 0;
  size_t kept_bound_;
  std::function<std::string()> statement_;
};

}  // namespace tresk::check
