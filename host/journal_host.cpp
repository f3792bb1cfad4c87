#include "host/journal_host.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "host/journal_files.h"

namespace tresk {
namespace {

namespace files = journal_files;
using files::absolute_name;

// Writes that follow each other are journaled further and further ahead,
// up to this many bytes, so that a long Copy flushes the journal once per
// this many bytes and a short patch journals only its own bytes.
constexpr uint64_t most_ahead = uint64_t{64} << 20;
constexpr uint64_t whole_blocks = journal_aligned_bytes;
constexpr uint64_t block_size = journal_block_size;

const char* const stream_reason = "a pipe or character device cannot be journaled (TRESK_UNDO)";
const char* const unreadable_reason =
    "its old bytes cannot be read for the undo journal (TRESK_UNDO)";
const char* const own_journal_reason = "the undo journal is no file of the run (TRESK_UNDO)";
const char* const journal_reason = "the undo journal cannot be written (TRESK_UNDO)";

}  // namespace

JournalHost::~JournalHost() {
  for (Entry& entry : entries_) files::close(entry.old_bytes);
}

bool JournalHost::start(const char* journal_name) {
  if (!writer_.create(journal_name)) return false;
  journal_name_ = absolute_name(journal_name);
  return true;
}

JournalHost::Entry* JournalHost::entry_of(native_int handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &entries_[found->second];
}

// The file's first opening for writing records it as there (with its old
// size) or as made, before the open can make it; a later one voids the
// stamp of its last closing. A Create over a file that was there journals
// all of its old bytes before they are cut off.
bool JournalHost::note_open(const std::string& name, OpenMode mode, uint32_t& id) {
  auto found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& entry) {
    return entry.name == name || std::find(entry.other_names.begin(), entry.other_names.end(),
                                           name) != entry.other_names.end();
  });
  if (found == entries_.end()) {
    Entry entry;
    entry.name = name;
    entry.made = files::kind_of(name.c_str()) == files::Kind::missing;
    if (!entry.made) {
      entry.old_bytes = files::open_to_read(name.c_str());
      // bytes that cannot be kept are not changed
      if (entry.old_bytes < 0 || !files::size_of(entry.old_bytes, entry.old_size) ||
          !files::identify(entry.old_bytes, entry.identity)) {
        files::close(entry.old_bytes);
        reason_ = unreadable_reason;
        return false;
      }
      // Another name of a file journaled already (a hard link) is that
      // file: its old bytes are the ones kept under its first name.
      found = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& other) {
        return !other.made && other.identity == entry.identity;
      });
      if (found != entries_.end()) {
        files::close(entry.old_bytes);
        found->other_names.push_back(name);
      }
    }
    if (found == entries_.end()) {
      id = static_cast<uint32_t>(entries_.size());
      const JournalRecord kind = entry.made ? JournalRecord::made : JournalRecord::existing;
      if (!writer_.add_file(kind, id, name, entry.old_size)) {
        files::close(entry.old_bytes);
        return false;
      }
      entries_.push_back(std::move(entry));
      found = entries_.end() - 1;
    }
  }
  id = static_cast<uint32_t>(found - entries_.begin());
  // The file is read for its old bytes while the run has it open: its bytes
  // not kept yet are still the old ones.
  if (!found->made && found->old_bytes < 0) {
    found->old_bytes = files::open_to_read(found->name.c_str());
    if (found->old_bytes < 0) {
      reason_ = unreadable_reason;
      return false;
    }
  }
  if (found->stamped && !writer_.add_stamp(JournalRecord::reopened, id, 0, 0)) return false;
  found->stamped = false;
  if (mode == OpenMode::create) return keep_range(id, 0, entries_[id].old_size);
  return true;
}

native_int JournalHost::open_file(const char* name, OpenMode mode) {
  if (mode == OpenMode::read) return inner_.open_file(name, mode);
  if (files::kind_of(name) == files::Kind::stream) {
    reason_ = stream_reason;
    const std::string line = std::string("tresk: TRESK_UNDO: '") + name +
                             "' is a pipe or character device, which cannot be journaled; "
                             "not opened\n";
    inner_.error_write(line.data(), line.size());
    return -1;
  }
  const std::string absolute = absolute_name(name);
  uint32_t id = 0;
  if (absolute.empty()) return inner_.open_file(name, mode);  // no folder: the open fails too
  if (absolute == journal_name_) {
    reason_ = own_journal_reason;
    return -1;
  }
  if (!note_open(absolute, mode, id) || !writer_.sync()) {
    if (reason_ == nullptr) reason_ = journal_reason;
    return -1;
  }
  const native_int handle = inner_.open_file(name, mode);
  if (handle > 0 && id < entries_.size()) handles_[handle] = id;
  return handle;
}

// Journals the data of [begin, end) as old bytes and its holes as holes.
bool JournalHost::keep_gap(uint32_t id, uint64_t begin, uint64_t end) {
  const Entry& entry = entries_[id];
  for (uint64_t at = begin; at < end;) {
    uint64_t data = at, data_end = end;
    if (!files::next_data(entry.old_bytes, at, end, data, data_end)) data = at, data_end = end;
    if (data < end && data_end <= data) data_end = end;  // a map that moved under it: all data
    if (data > at && !writer_.add_hole(id, at, data - at)) return false;
    if (data >= end) break;
    if (!writer_.add_bytes(id, entry.old_bytes, data, data_end - data)) return false;
    at = data_end;
  }
  return true;
}

bool JournalHost::keep_range(uint32_t id, uint64_t begin, uint64_t end) {
  Entry& entry = entries_[id];
  end = std::min(end, entry.old_size);
  if (entry.made || begin >= end) return true;
  std::vector<Range> gaps;
  uint64_t at = begin;
  for (const Range& range : entry.recorded) {
    if (range.end <= at) continue;
    if (range.begin >= end) break;
    if (range.begin > at) gaps.push_back({at, range.begin});
    at = std::max(at, range.end);
  }
  if (at < end) gaps.push_back({at, end});
  for (Range gap : gaps) {
    // A long gap is kept in whole blocks, so that the system's copy can
    // share them on file systems that can. The bytes before and behind it
    // are old bytes too, or kept already, and then the older record of
    // them is restored after this one.
    if (gap.end - gap.begin >= whole_blocks) {
      gap.begin -= gap.begin % block_size;
      gap.end =
          std::min(entry.old_size, gap.end + (block_size - gap.end % block_size) % block_size);
    }
    if (!keep_gap(id, gap.begin, gap.end)) return false;
  }
  // The ranges, with [begin, end) among them, merged.
  entry.recorded.push_back({begin, end});
  std::sort(entry.recorded.begin(), entry.recorded.end(),
            [](const Range& a, const Range& b) { return a.begin < b.begin; });
  std::vector<Range> merged;
  for (const Range& range : entry.recorded) {
    if (!merged.empty() && range.begin <= merged.back().end)
      merged.back().end = std::max(merged.back().end, range.end);
    else
      merged.push_back(range);
  }
  entry.recorded = std::move(merged);
  return true;
}

bool JournalHost::keep_old_bytes(uint32_t id, uint64_t at, uint64_t count) {
  Entry& entry = entries_[id];
  if (entry.made) return true;
  if (at == entry.last_end && at != 0)
    entry.ahead = std::min(most_ahead, std::max(entry.ahead * 2, count * 2));
  else
    entry.ahead = 0;
  entry.last_end = at + count;
  return keep_range(id, at, at + std::max(count, entry.ahead));
}

bool JournalHost::guard(native_int handle, uint64_t count) {
  const auto found = handles_.find(handle);
  if (found == handles_.end() || entries_[found->second].made || count == 0) return true;
  const file_pos at = inner_.seek_file(handle, 0, SeekFrom::current);
  if (at < 0) return true;  // the write fails on the same handle
  if (keep_old_bytes(found->second, static_cast<uint64_t>(at), count) && writer_.sync())
    return true;
  reason_ = journal_reason;
  return false;
}

io_result JournalHost::write_file(native_int handle, const void* buffer, io_size count) {
  if (!guard(handle, count)) return -1;
  return inner_.write_file(handle, buffer, count);
}

file_pos JournalHost::write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                                   io_size block) {
  if (!guard(handle, count)) return -1;
  return inner_.write_blocks(handle, bytes, count, block);
}

// A copy into a journaled file moves at most as far as the journal reaches
// ahead: the core moves the rest by further calls.
file_pos JournalHost::copy_between(native_int input, native_int output, file_size count) {
  const Entry* entry = entry_of(output);
  if (count == 0 || entry == nullptr || entry->made)
    return inner_.copy_between(input, output, count);
  const uint64_t ahead = std::min<uint64_t>(count, most_ahead);
  if (!guard(output, ahead)) return -1;
  return inner_.copy_between(input, output, ahead);
}

void JournalHost::stamp(uint32_t id) {
  Entry& entry = entries_[id];
  uint64_t size = 0;
  int64_t mtime = 0;
  if (files::stamp(entry.name.c_str(), size, mtime) &&
      writer_.add_stamp(JournalRecord::closed, id, size, mtime))
    entry.stamped = true;
}

int JournalHost::close_file(native_int handle) {
  const int result = inner_.close_file(handle);
  const auto found = handles_.find(handle);
  if (found == handles_.end()) return result;
  const uint32_t id = found->second;
  handles_.erase(found);
  const bool still_open = std::any_of(handles_.begin(), handles_.end(),
                                      [&](const auto& open) { return open.second == id; });
  if (still_open) return result;
  stamp(id);
  // A run may write many files in turn: it holds no descriptor for each.
  files::close(entries_[id].old_bytes);
  entries_[id].old_bytes = -1;
  return result;
}

bool JournalHost::rename_file(const char* from, const char* to) {
  const std::string absolute = absolute_name(to);
  uint32_t id = 0;
  if (absolute.empty()) return inner_.rename_file(from, to);
  if (!note_open(absolute, OpenMode::create, id) || !writer_.sync()) return false;
  // All its old bytes are in the journal now: the reading handle goes before
  // the rename, as Windows renames over no file that is open.
  files::close(entries_[id].old_bytes);
  entries_[id].old_bytes = -1;
  const bool renamed = inner_.rename_file(from, to);
  stamp(id);
  return renamed;
}

const char* JournalHost::take_failure_reason() {
  const char* inner = inner_.take_failure_reason();
  const char* own = reason_;
  reason_ = nullptr;
  return own != nullptr ? own : inner;
}

Host* journaled_host(Host& host) {
  const char* journal_name = std::getenv("TRESK_UNDO");
  if (journal_name == nullptr || *journal_name == 0) return &host;
  static std::optional<JournalHost> journal;
  journal.emplace(host);
  if (journal->start(journal_name)) return &*journal;
  const std::string line =
      "tresk: TRESK_UNDO: '" + std::string(journal_name) + "' " + journal->reason() + "\n";
  host.error_write(line.data(), line.size());
  return nullptr;
}

}  // namespace tresk
