#include "host/journal.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "host/journal_files.h"

namespace tresk {
namespace {

namespace files = journal_files;

constexpr uint32_t prefix_magic = 0x524a5254;   // "TRJR"
constexpr uint32_t trailer_magic = 0x434a5254;  // "TRJC"
constexpr size_t prefix_size = 32;
constexpr size_t trailer_size = 8 + sha256_size;
constexpr size_t copy_block = size_t{1} << 18;
constexpr uint64_t aligned_bytes = journal_aligned_bytes;
constexpr uint64_t block_size = journal_block_size;

// How far behind the prefix, which ends at `at`, the `count` old bytes from
// `offset` of their file begin.
uint64_t gap_before_bytes(uint64_t at, uint64_t offset, uint64_t count) {
  if (count < aligned_bytes) return 0;
  return (offset % block_size + block_size - at % block_size) % block_size;
}

void put32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
void put64(uint8_t* at, uint64_t value) {
  for (int i = 0; i < 8; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}
uint32_t get32(const uint8_t* at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | at[i];
  return value;
}
uint64_t get64(const uint8_t* at) {
  uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

}  // namespace

JournalWriter::~JournalWriter() {
  files::close(fd_);
}

bool JournalWriter::fail(const char* what) {
  reason_ = std::string(what) + ": " + files::last_file_error();
  return false;
}

bool JournalWriter::create(const char* name) {
  if (sha256_.begin() < 0) {
    reason_ = "cannot be kept: no SHA-256 on this system";
    return false;
  }
  bool exists = false;
  fd_ = files::make_new(name, exists);
  if (fd_ < 0) {
    if (exists) {
      reason_ = "exists already; take it back or remove it first";
      return false;
    }
    return fail("cannot be made");
  }
  const size_t length = sizeof journal_magic - 1;
  if (!files::append(fd_, reinterpret_cast<const uint8_t*>(journal_magic), length) ||
      !files::sync(fd_)) {
    fail("cannot be written");
    files::close(fd_);
    fd_ = -1;
    files::remove(name);
    return false;
  }
  files::sync_folder_of(name);
  end_ = length;
  return true;
}

bool JournalWriter::append(const char* name) {
  fd_ = files::open_to_append(name);
  return (fd_ >= 0 && files::size_of(fd_, end_)) || fail("cannot be written");
}

bool JournalWriter::add_file(JournalRecord kind, uint32_t id, const std::string& name,
                             uint64_t size) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  return commit(static_cast<uint32_t>(kind), id, size, 0, bytes, name.size(), -1);
}

bool JournalWriter::add_bytes(uint32_t id, native_int source, uint64_t offset, uint64_t count) {
  return commit(static_cast<uint32_t>(JournalRecord::bytes), id, offset, count, nullptr, 0, source);
}

bool JournalWriter::add_hole(uint32_t id, uint64_t offset, uint64_t count) {
  return commit(static_cast<uint32_t>(JournalRecord::hole), id, offset, count, nullptr, 0, -1);
}

bool JournalWriter::add_stamp(JournalRecord kind, uint32_t id, uint64_t size, int64_t mtime) {
  return commit(static_cast<uint32_t>(kind), id, size, static_cast<uint64_t>(mtime), nullptr, 0,
                -1);
}

// The prefix and the name, or for old bytes the gap and the bytes, copied by
// the system's copy; then the trailer with the digest of them all (the bytes
// as read from their file, the gap not). The journal's end moves past the
// record once all of it is written: the next record goes over one that
// failed. `sync` flushes it.
bool JournalWriter::commit(uint32_t kind, uint32_t id, uint64_t first, uint64_t second,
                           const uint8_t* name, size_t name_length, native_int source) {
  const uint64_t gap = source >= 0 ? gap_before_bytes(end_ + prefix_size, first, second) : 0;
  uint8_t prefix[prefix_size];
  put32(prefix, prefix_magic);
  put32(prefix + 4, kind);
  put32(prefix + 8, id);
  put32(prefix + 12, static_cast<uint32_t>(source >= 0 ? gap : name_length));
  put64(prefix + 16, first);
  put64(prefix + 24, second);
  const native_int digest = sha256_.begin();
  if (digest < 0) {
    reason_ = "cannot be kept: no SHA-256 on this system";
    return false;
  }
  bool good = sha256_.update(digest, prefix, prefix_size) &&
              sha256_.update(digest, name, name_length) &&
              files::write_at(fd_, prefix, prefix_size, end_) &&
              files::write_at(fd_, name, name_length, end_ + prefix_size);
  uint64_t trailer_at = end_ + prefix_size + name_length;
  if (source >= 0) {
    // Where the file system shares blocks the bytes are shared, and only
    // read for their digest; elsewhere they are written as they are read.
    const uint64_t bytes_at = end_ + prefix_size + gap;
    uint64_t shared =
        second >= aligned_bytes && first % block_size == 0 ? second - second % block_size : 0;
    if (good && shared > 0 && !files::share_range(source, first, fd_, bytes_at, shared)) shared = 0;
    if (buffer_.empty()) buffer_.resize(copy_block);
    for (uint64_t done = 0; good && done < second;) {
      const size_t piece =
          second - done < copy_block ? static_cast<size_t>(second - done) : copy_block;
      const size_t written = done + piece <= shared ? piece
                             : done >= shared       ? 0
                                                    : static_cast<size_t>(shared - done);
      good = files::read_at(source, buffer_.data(), piece, first + done) &&
             sha256_.update(digest, buffer_.data(), piece) &&
             files::write_at(fd_, buffer_.data() + written, piece - written,
                             bytes_at + done + written);
      done += piece;
    }
    trailer_at = bytes_at + second;
  }
  uint8_t trailer[trailer_size];
  put32(trailer, trailer_magic);
  put32(trailer + 4, 0);
  good = sha256_.update(digest, trailer, 8) && good;
  good = sha256_.finish(digest, trailer + 8) && good;
  if (!good || !files::write_at(fd_, trailer, trailer_size, trailer_at))
    return fail("cannot be written");
  end_ = trailer_at + trailer_size;
  unsynced_ = true;
  return true;
}

bool JournalWriter::sync() {
  if (!unsynced_) return true;
  if (!files::sync(fd_)) return fail("cannot be written");
  unsynced_ = false;
  return true;
}

namespace {

struct Record {
  uint32_t kind;
  uint32_t id;
  uint64_t first;
  uint64_t second;
  uint64_t bytes_at;  // where a bytes record's bytes stand in the journal
};

struct JournalFile {
  std::string name;
  bool made = false;
  uint64_t old_size = 0;
  bool stamped = false;  // the run closed it and did not open it again
  uint64_t size = 0;
  int64_t mtime = 0;
  std::vector<const Record*> bytes;  // of old bytes and holes, oldest first
};

// Reads the committed records, up to the torn end.
bool read_records(native_int fd, std::vector<Record>& records,
                  std::map<uint32_t, JournalFile>& journaled) {
  // A journal killed while it was being made holds a part of its first
  // line, or nothing: no record, so no change.
  const size_t magic_length = sizeof journal_magic - 1;
  static_assert(sizeof journal_magic == sizeof journal_magic_first);
  uint8_t head[sizeof journal_magic];
  uint64_t journal_size = 0;
  if (!files::size_of(fd, journal_size)) return false;
  const size_t head_length =
      journal_size < magic_length ? static_cast<size_t>(journal_size) : magic_length;
  if (!files::read_at(fd, head, head_length, 0)) return false;
  const bool first_version = std::memcmp(head, journal_magic_first, head_length) == 0;
  if (!first_version && std::memcmp(head, journal_magic, head_length) != 0) return false;
  if (head_length < magic_length) return true;
  Sha256Library sha256;
  std::vector<uint8_t> buffer(copy_block);
  uint64_t at = magic_length;
  records.reserve(64);
  for (;;) {
    uint8_t prefix[prefix_size];
    if (!files::read_at(fd, prefix, prefix_size, at) || get32(prefix) != prefix_magic) break;
    Record record{get32(prefix + 4), get32(prefix + 8), get64(prefix + 16), get64(prefix + 24), 0};
    const bool bytes = record.kind == static_cast<uint32_t>(JournalRecord::bytes);
    // Old bytes have a gap before them in place of a name.
    const uint32_t gap = bytes && !first_version ? get32(prefix + 12) : 0;
    const uint32_t name_length = bytes && !first_version ? 0 : get32(prefix + 12);
    if (name_length > 65536 || gap >= block_size) break;
    const native_int digest = sha256.begin();
    if (digest < 0) return false;
    std::string name(name_length, '\0');
    bool good =
        sha256.update(digest, prefix, prefix_size) &&
        files::read_at(fd, reinterpret_cast<uint8_t*>(name.data()), name_length, at + prefix_size);
    good =
        good && sha256.update(digest, reinterpret_cast<const uint8_t*>(name.data()), name_length);
    uint64_t next = at + prefix_size + name_length;
    if (bytes) {
      next += gap;
      record.bytes_at = next;
      for (uint64_t done = 0; good && done < record.second;) {
        const size_t piece = record.second - done < copy_block
                                 ? static_cast<size_t>(record.second - done)
                                 : copy_block;
        good = files::read_at(fd, buffer.data(), piece, next + done) &&
               sha256.update(digest, buffer.data(), piece);
        done += piece;
      }
      next += record.second;
    }
    uint8_t trailer[trailer_size];
    uint8_t sum[sha256_size];
    good = good && files::read_at(fd, trailer, trailer_size, next) &&
           get32(trailer) == trailer_magic && sha256.update(digest, trailer, 8);
    const bool summed = sha256.finish(digest, sum);
    if (!good || !summed || std::memcmp(sum, trailer + 8, sha256_size) != 0) break;
    at = next + trailer_size;
    records.push_back(record);
    JournalFile& file = journaled[record.id];
    switch (static_cast<JournalRecord>(record.kind)) {
      case JournalRecord::existing:
      case JournalRecord::made:
        file.name = name;
        file.made = record.kind == static_cast<uint32_t>(JournalRecord::made);
        file.old_size = record.first;
        break;
      case JournalRecord::bytes:
      case JournalRecord::hole:
        break;
      case JournalRecord::closed:
      case JournalRecord::restored:
        file.stamped = true;
        file.size = record.first;
        file.mtime = static_cast<int64_t>(record.second);
        break;
      case JournalRecord::reopened:
        file.stamped = false;
        break;
    }
  }
  for (const Record& record : records)
    if (record.kind == static_cast<uint32_t>(JournalRecord::bytes) ||
        record.kind == static_cast<uint32_t>(JournalRecord::hole))
      journaled[record.id].bytes.push_back(&record);
  return true;
}

// Makes [at, at + count) of the file a hole again, or zeros where the file
// system keeps no holes.
bool put_hole(native_int fd, uint64_t at, uint64_t count) {
  if (files::punch(fd, at, count)) return true;
  static const uint8_t zeros[4096] = {};
  for (uint64_t done = 0; done < count;) {
    const size_t piece =
        count - done < sizeof zeros ? static_cast<size_t>(count - done) : sizeof zeros;
    if (!files::write_at(fd, zeros, piece, at + done)) return false;
    done += piece;
  }
  return true;
}

// Writes the old bytes and holes back, newest record first, and gives the
// file its old size.
bool put_back(native_int journal, const JournalFile& file) {
  const native_int fd = files::open_to_write(file.name.c_str());
  if (fd < 0) return false;
  bool good = true;
  for (auto record = file.bytes.rbegin(); good && record != file.bytes.rend(); ++record) {
    const Record& bytes = **record;
    if (bytes.kind == static_cast<uint32_t>(JournalRecord::hole))
      good = put_hole(fd, bytes.first, bytes.second);
    else
      good = files::copy_range(journal, bytes.bytes_at, fd, bytes.first, bytes.second);
  }
  good = good && files::set_size(fd, file.old_size);
  good = files::sync(fd) && good;
  files::close(fd);
  return good;
}

void add_line(std::string& lines, const char* format, const std::string& name,
              const char* reason = "") {
  char line[4200];
  std::snprintf(line, sizeof line, format, name.c_str(), reason);
  lines += line;
}

}  // namespace

int restore_journal(const char* name, std::string& out, std::string& errors) {
  const native_int journal = files::open_to_read(name);
  std::vector<Record> records;
  std::map<uint32_t, JournalFile> journaled;
  if (journal < 0 || !read_records(journal, records, journaled)) {
    add_line(errors, "tresk-check: --undo: '%s' is no journal that can be read%s\n", name);
    files::close(journal);
    return 1;
  }
  JournalWriter writer;
  const bool stamps = writer.append(name);
  int status = 0;
  for (auto& [id, file] : journaled) {
    if (file.name.empty()) continue;
    uint64_t size = 0;
    int64_t mtime = 0;
    const bool there = files::stamp(file.name.c_str(), size, mtime);
    if (file.stamped && there && (size != file.size || mtime != file.mtime)) {
      add_line(errors, "tresk-check: '%s' changed since the run; left alone%s\n", file.name);
      status = 2;
      continue;
    }
    if (file.made) {
      if (there && !files::remove(file.name.c_str())) {
        add_line(errors, "tresk-check: cannot remove '%s': %s\n", file.name,
                 files::last_file_error().c_str());
        status = 2;
        continue;
      }
      files::sync_folder_of(file.name.c_str());
      add_line(out, "removed '%s'%s\n", file.name);
      continue;
    }
    if (!put_back(journal, file)) {
      add_line(errors, "tresk-check: cannot restore '%s': %s\n", file.name,
               files::last_file_error().c_str());
      status = 2;
      continue;
    }
    if (stamps && files::stamp(file.name.c_str(), size, mtime) &&
        writer.add_stamp(JournalRecord::restored, id, size, mtime))
      writer.sync();
    add_line(out, "restored '%s'%s\n", file.name);
  }
  files::close(journal);
  return status;
}

}  // namespace tresk
