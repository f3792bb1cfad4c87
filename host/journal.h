// The undo journal of TRESK_UNDO: before a run changes a byte of a file that
// existed, the bytes it is about to lose are on the disk in the journal, so
// that tresk-check --undo can put every file back as it was before the run,
// also after a run that was killed at any moment.
//
// The journal is a line that names its format and version, then records,
// each committed by the trailer behind it: a prefix (what the record is),
// the file's name where the record names one, the bytes it keeps (at the
// offset within a block they had in their file, when they are many), and a
// trailer holding the SHA-256 of all of that. Holes of a file are noted as
// holes, with no bytes. A record whose trailer is
// missing or does not match marks the torn end of the journal: by the rule
// that the journal is flushed before the change is made, that change never
// reached its file, and the records behind it are not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/sha256_library.h"

namespace tresk {

constexpr char journal_magic[] = "tresk undo journal, version 2\n";
// The first version packed old bytes behind their prefix and kept holes as
// zeros; a restore still reads it.
constexpr char journal_magic_first[] = "tresk undo journal, version 1\n";

// Old bytes of at least `journal_aligned_bytes` are kept in whole blocks of
// `journal_block_size` and stand in the journal at the offset within a
// block they have in their file, so that a file system that shares blocks
// between files shares theirs; fewer are packed behind their prefix.
constexpr uint64_t journal_aligned_bytes = uint64_t{1} << 16;
constexpr uint64_t journal_block_size = 4096;

enum class JournalRecord : uint32_t {
  existing = 1,  // a file that was there: its name and old size
  made = 2,      // a file the run made: its name
  bytes = 3,     // old bytes of a file: their offset and count, then the bytes
  closed = 4,    // a file's size and modification time when the run closed it
  reopened = 5,  // the file is open for writing again: its last stamp no longer holds
  restored = 6,  // the file's size and modification time once restored
  hole = 7,      // a hole of a file, which the run may fill: its offset and count
};

// The writing side, for a run. Every call writes one record; `sync` flushes
// those written since the last one to the disk, which must be done before
// the change they keep is made. False when that failed, and then `reason`
// tells why.
class JournalWriter {
 public:
  JournalWriter() = default;
  JournalWriter(const JournalWriter&) = delete;
  JournalWriter& operator=(const JournalWriter&) = delete;
  ~JournalWriter();

  // Makes the journal, which must not exist yet.
  bool create(const char* name);
  // Takes an existing journal to add records at its end (a restore's).
  bool append(const char* name);
  bool add_file(JournalRecord kind, uint32_t id, const std::string& name, uint64_t size);
  // Copies `count` bytes at `offset` of the file open on `source` into the
  // journal.
  bool add_bytes(uint32_t id, native_int source, uint64_t offset, uint64_t count);
  bool add_hole(uint32_t id, uint64_t offset, uint64_t count);
  bool add_stamp(JournalRecord kind, uint32_t id, uint64_t size, int64_t mtime);
  bool sync();
  const std::string& reason() const { return reason_; }

 private:
  bool commit(uint32_t kind, uint32_t id, uint64_t first, uint64_t second, const uint8_t* name,
              size_t name_length, native_int source);
  bool fail(const char* what);

  native_int fd_ = -1;
  uint64_t end_ = 0;       // where the next record goes
  bool unsynced_ = false;  // records were written since the last flush
  Sha256Library sha256_;
  std::vector<uint8_t> buffer_;
  std::string reason_;
};

// Puts back every file the journal names and removes the files the run made;
// each line goes to `out` (what was restored) or `errors` (what was not).
// Returns 0 when every file is as before the run, 1 when the journal cannot
// be read, 2 when a file was left alone or could not be restored.
int restore_journal(const char* name, std::string& out, std::string& errors);

}  // namespace tresk
