#include "dryrun/preview_host.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "record/run.h"

#if defined(_WIN32)
#include <cctype>

#include "host/win32/wide_names.h"
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tresk::check {

namespace {

constexpr int most_open_originals = 64;  // inner handles kept open at once
constexpr size_t compare_block = 65536;  // bytes compared at a time for the outcome
constexpr size_t shown_bytes = 16;       // bytes the outcome shows of a change
// Neighbouring extents shorter than this are made one extent of kept bytes,
// so that repeated small shifts leave few extents to read.
constexpr file_size short_extent = 1024;

#if defined(_WIN32)
// The name's bytes read as the host reads them (UTF-8 or the ANSI code page).
std::filesystem::path path_of(const char* name) {
  static std::vector<wchar_t> wide(wide_path_capacity);
  const int units = widen(name, std::strlen(name), wide.data(), wide_path_capacity);
  if (units < 0) return {};
  return std::filesystem::path(std::wstring(wide.data(), static_cast<size_t>(units)));
}

std::string text_of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  std::string key(text.begin(), text.end());
  // Windows tells names apart without regard to letter case.
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}
#else
std::filesystem::path path_of(const char* name) {
  return std::filesystem::path(name);
}
std::string text_of(const std::filesystem::path& path) {
  return path.string();
}
#endif

// Folders by their real paths, each known by its number from when it was
// first met: the keys of names in a folder hold the number, not the path.
uint32_t folder_number(const std::filesystem::path& real) {
  static std::map<std::string, uint32_t> numbers;
  return numbers.emplace(text_of(real), static_cast<uint32_t>(numbers.size())).first->second;
}

template <typename Value>
void append_raw(std::string& key, const Value& value) {
  key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// A name that leads to no file: known by the real path of its folder and
// its own name, or by nothing when there is no such folder.
std::string missing_key(const char* name) {
  std::error_code error;
  const std::filesystem::path path = path_of(name);
  if (!path.has_filename()) return {};
  std::filesystem::path folder = path.parent_path();
  if (folder.empty()) folder = ".";
  // A split makes many names in one folder: its real path is looked up once
  // (while the current folder stays the same, for a relative one).
  static std::filesystem::path last_folder, last_current;
  static uint32_t last_number = 0;
  static bool known = false;
  std::filesystem::path current;
  if (folder.is_relative()) current = std::filesystem::current_path(error);
  if (!known || folder != last_folder || current != last_current) {
    known = false;
    const std::filesystem::path real = std::filesystem::canonical(folder, error);
    if (error || !std::filesystem::is_directory(real, error)) return {};
    last_number = folder_number(real);
    last_folder = folder;
    last_current = current;
    known = true;
  }
  std::string key(1, 'm');
  append_raw(key, last_number);
  key += text_of(path.filename());
  return key;
}

}  // namespace

FilePlace locate_file(const char* name) {
  FilePlace place;
  if (name[0] == 0) return place;
#if defined(_WIN32)
  std::error_code error;
  const std::filesystem::path path = path_of(name);
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) {
    place.key = missing_key(name);
    return place;
  }
  if (std::filesystem::is_directory(status)) {
    place.kind = FilePlace::directory;
    return place;
  }
  place.kind = std::filesystem::is_regular_file(status) ? FilePlace::regular : FilePlace::device;
  place.key = "n:" + text_of(std::filesystem::canonical(path, error));
  place.writable =
      (status.permissions() & std::filesystem::perms::owner_write) != std::filesystem::perms::none;
#else
  struct stat info;
  if (stat(name, &info) != 0) {
    place.key = missing_key(name);
    return place;
  }
  if (S_ISDIR(info.st_mode)) {
    place.kind = FilePlace::directory;
    return place;
  }
  place.kind = S_ISREG(info.st_mode) ? FilePlace::regular : FilePlace::device;
  place.key.assign(1, 'i');
  append_raw(place.key, static_cast<uint64_t>(info.st_dev));
  append_raw(place.key, static_cast<uint64_t>(info.st_ino));
#endif
  return place;
}

PreviewHost::PreviewHost(Host& inner, size_t kept_bound) : inner_(inner), kept_bound_(kept_bound) {}

PreviewHost::~PreviewHost() {
  for (Original& original : originals_)
    if (original.handle > 0) (void)inner_.close_file(original.handle);
}

PreviewHost::Handle* PreviewHost::handle_of(native_int handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : &found->second;
}

bool PreviewHost::may_write(const char* name, const FilePlace& place) {
#if TRESK_ASKS_ACCESS
  return place.writable && inner_.may_write(name);
#else
  (void)name;
  return place.writable;
#endif
}

size_t PreviewHost::file_of(const FilePlace& place) {
  const auto known = file_by_key_.find(place.key);
  if (known != file_by_key_.end()) return known->second;
  const size_t index = files_.size();
  file_by_key_.emplace(place.key, static_cast<uint32_t>(index));
  files_.emplace_back();
  return index;
}

native_int PreviewHost::open_stream(const char* name, const FilePlace& place) {
  const native_int inner = inner_.open_file(name, OpenMode::read);
  if (inner <= 0) return -1;
  const size_t index = file_of(place);
  const native_int handle = next_handle_++;
  handles_.emplace(handle, Handle{index, 0, false, inner});
  return handle;
}

native_int PreviewHost::open_file(const char* name, OpenMode mode) {
  const FilePlace place = locate_file(name);
  const bool writes = mode != OpenMode::read;
  // A device, a pipe or a FIFO is read once, as the run reads it.
  if (place.kind == FilePlace::device && !writes) return open_stream(name, place);
  size_t index;
  const auto known = place.key.empty() ? file_by_key_.end() : file_by_key_.find(place.key);
  if (known != file_by_key_.end()) {
    index = known->second;
    File& file = files_[index];
    if (writes && file.original >= 0 && !may_write(name, place)) return -1;
    if (writes && place.kind == FilePlace::device) file.device = true;
  } else {
    if (place.key.empty() || place.kind == FilePlace::directory) return -1;
    File file;
    if (place.kind == FilePlace::missing) {
      if (!writes) return -1;
    } else if (place.kind == FilePlace::device && writes) {
      file.device = true;
    } else {
      if (writes && !may_write(name, place)) return -1;
      // The file as it is on disk, read through the inner host.
      const native_int inner = inner_.open_file(name, OpenMode::read);
      if (inner <= 0) return -1;
      const file_pos size = inner_.seek_file(inner, 0, SeekFrom::end);
      if (size < 0) {
        (void)inner_.close_file(inner);
        return -1;
      }
      if (open_originals_ >= most_open_originals) {
        // The handle is not kept: the file opens again once it is read.
        (void)inner_.close_file(inner);
        originals_.push_back({name, 0, 0, ++use_clock_});
      } else {
        ++open_originals_;
        originals_.push_back({name, inner, size, ++use_clock_});
      }
      file.original = static_cast<int32_t>(originals_.size() - 1);
      file.old_size = static_cast<file_size>(size);
      file.extents.reset(
          Extent{file.old_size, 0, static_cast<uint32_t>(file.original), Origin::disk});
    }
    index = files_.size();
    file_by_key_.emplace(place.key, static_cast<uint32_t>(index));
    files_.push_back(std::move(file));
  }
  File& file = files_[index];
  if (writes) {
    if (!file.written) {
      file.written = true;
      listed_.push_back(static_cast<uint32_t>(index));
      file.name_at = names_.size();
      file.name_length = static_cast<uint32_t>(std::strlen(name));
      names_ += name;
      if (file.device) {
        file.unknown = true;
        file.unknown_by = statement();
      }
    }
    if (mode == OpenMode::create) {
      file.extents.reset();
    }
  }
  const native_int handle = next_handle_++;
  handles_.emplace(handle, Handle{index, 0, writes, 0});
  return handle;
}

std::string PreviewHost::statement() const {
  return statement_ ? statement_() : std::string();
}

native_int PreviewHost::inner_handle(uint32_t index) {
  Original& original = originals_[index];
  original.last_used = ++use_clock_;
  if (original.handle > 0) return original.handle;
  if (open_originals_ >= most_open_originals) {
    Original* oldest = nullptr;
    for (Original& other : originals_)
      if (other.handle > 0 && (oldest == nullptr || other.last_used < oldest->last_used))
        oldest = &other;
    if (oldest != nullptr) {
      (void)inner_.close_file(oldest->handle);
      oldest->handle = 0;
      --open_originals_;
    }
  }
  const native_int handle = inner_.open_file(original.name.c_str(), OpenMode::read);
  if (handle <= 0) return -1;
  ++open_originals_;
  original.handle = handle;
  original.position = 0;
  return handle;
}

bool PreviewHost::read_original(uint32_t index, file_pos at, uint8_t* into, size_t count) {
  const native_int handle = inner_handle(index);
  if (handle <= 0) return false;
  Original& original = originals_[index];
  if (original.position != at) {
    if (inner_.seek_file(handle, at, SeekFrom::start) != at) return false;
    original.position = at;
  }
  size_t done = 0;
  while (done < count) {
    const size_t left = count - done;
    const io_size asked = left > (1u << 30) ? (1u << 30) : static_cast<io_size>(left);
    const io_result n = inner_.read_file(handle, into + done, asked);
    if (n <= 0) {
      original.position = -1;  // unknown
      return false;
    }
    done += static_cast<size_t>(n);
    original.position += n;
  }
  return true;
}

file_size PreviewHost::map_original(uint32_t index, file_pos at, bool& hole) {
  constexpr file_pos far = std::numeric_limits<file_pos>::max();
  Original& original = originals_[index];
  if (original.map_at < 0 || at < original.map_at || at >= original.hole_at) {
    file_size data = 0, next_hole = ~file_size(0);
    bool told = false;
#if TRESK_MAPS_HOLES
    const native_int handle = inner_handle(index);
    if (handle > 0 &&
        (original.position == at || inner_.seek_file(handle, at, SeekFrom::start) == at)) {
      original.position = at;
      told = inner_.map_file(handle, data, next_hole);
    } else if (handle > 0) {
      original.position = -1;  // unknown
    }
#endif
    // Without a map the file is data throughout.
    original.map_at = told ? at : 0;
    original.data_at = told ? at + static_cast<file_pos>(data) : 0;
    original.hole_at =
        told && next_hole != ~file_size(0) ? at + static_cast<file_pos>(next_hole) : far;
  }
  hole = at < original.data_at;
  return static_cast<file_size>((hole ? original.data_at : original.hole_at) - at);
}

file_size PreviewHost::hole_of(uint32_t index, file_pos at, file_size most) {
  bool hole = false;
  const file_size length = map_original(index, at, hole);
  return hole ? std::min(length, most) : 0;
}

file_size PreviewHost::stretch_at(const File& file, file_pos at, bool& hole) {
  Extent extent;
  if (!file.extents.extent_at(at, extent)) {
    hole = true;
    return 0;
  }
  hole = extent.origin == Origin::zeros || extent.origin == Origin::lost;
  if (hole || extent.origin == Origin::kept) return extent.length;
  const file_size length = map_original(extent.original, extent.from, hole);
  return length == 0 ? extent.length : std::min(length, extent.length);
}

#if TRESK_MAPS_HOLES
bool PreviewHost::map_file(native_int handle, file_size& data, file_size& hole) {
  Handle* open = handle_of(handle);
  if (open == nullptr) return false;
  if (open->stream != 0) return inner_.map_file(open->stream, data, hole);
  const File& file = files_[open->file];
  if (file.device) return false;
  const file_pos size = static_cast<file_pos>(file.extents.size());
  file_pos at = open->position;
  if (at >= size) {
    data = hole = 0;
    return true;
  }
  bool in_hole = true;
  while (at < size) {
    const file_size length = stretch_at(file, at, in_hole);
    if (!in_hole || length == 0) break;
    at += static_cast<file_pos>(length);
  }
  data = static_cast<file_size>(at - open->position);
  if (at >= size) {
    hole = data;
    return true;
  }
  while (at < size) {
    const file_size length = stretch_at(file, at, in_hole);
    if (in_hole || length == 0) break;
    at += static_cast<file_pos>(length);
  }
  hole = at >= size ? ~file_size(0) : static_cast<file_size>(at - open->position);
  return true;
}
#endif

bool PreviewHost::read_range(const File& file, file_pos at, uint8_t* into, size_t count) {
  for (const Piece& piece : file.extents.pieces(at, count)) {
    uint8_t* const place = into + piece.start;
    const size_t length = static_cast<size_t>(piece.extent.length);
    switch (piece.extent.origin) {
      case Origin::disk:
        if (!read_original(piece.extent.original, piece.extent.from, place, length)) return false;
        break;
      case Origin::kept:
        std::memcpy(place, kept_.data() + piece.extent.from, length);
        break;
      case Origin::zeros:
      case Origin::lost:
        std::memset(place, 0, length);
        break;
    }
  }
  return true;
}

void PreviewHost::put(File& file, file_pos at, const Pieces& pieces, file_size count) {
  if (!file.unknown)
    for (const Piece& piece : pieces)
      if (piece.extent.origin == Origin::lost) {
        file.unknown = true;
        file.unknown_by = statement();
        break;
      }
  file.extents.put(at, pieces, count);
  file.extents.join_short(at, at + static_cast<file_pos>(count), short_extent,
                          [&](file_pos start, file_size length, Extent& joined) {
                            return join_kept(file, start, length, joined);
                          });
}

bool PreviewHost::join_kept(const File& file, file_pos start, file_size length, Extent& joined) {
  // A run that begins with the last of the kept bytes grows them in place,
  // so that a file written a few bytes at a time keeps each byte once.
  Extent head;
  file_size reused = 0;
  if (file.extents.extent_at(start, head) && head.origin == Origin::kept &&
      static_cast<size_t>(head.from) + head.length == kept_.size())
    reused = head.length;
  const size_t added = static_cast<size_t>(length - reused);
  if (kept_.size() + added > kept_bound_) return false;
  const size_t kept_at = kept_.size();
  kept_.resize(kept_at + added);
  if (!read_range(file, start + static_cast<file_pos>(reused), kept_.data() + kept_at, added)) {
    kept_.resize(kept_at);
    return false;
  }
  joined =
      Extent{length, reused != 0 ? head.from : static_cast<file_pos>(kept_at), 0, Origin::kept};
  return true;
}

io_result PreviewHost::read_file(native_int handle, void* buffer, io_size count) {
  Handle* open = handle_of(handle);
  if (open == nullptr) return inner_.read_file(handle, buffer, count);  // the script
  if (open->writes) return -1;
  if (open->stream != 0) {
    // Bytes from a stream come from no file: what of them is written is kept.
    last_read_.count = 0;
    last_read_.pieces.clear();
    return inner_.read_file(open->stream, buffer, count);
  }
  const File& file = files_[open->file];
  const file_pos size = static_cast<file_pos>(file.extents.size());
  const io_size n = open->position >= size ? 0
                    : size - open->position < static_cast<file_pos>(count)
                        ? static_cast<io_size>(size - open->position)
                        : count;
  uint8_t* const bytes = static_cast<uint8_t*>(buffer);
  if (!read_range(file, open->position, bytes, n)) return -1;
  last_read_.buffer = bytes;
  last_read_.count = n;
  last_read_.bytes.assign(bytes, bytes + n);
  last_read_.pieces = file.extents.pieces(open->position, n);
  open->position += n;
  return static_cast<io_result>(n);
}

io_result PreviewHost::write_file(native_int handle, const void* buffer, io_size count) {
  Handle* open = handle_of(handle);
  if (open == nullptr) return -1;
  if (!open->writes) return -1;
  File& file = files_[open->file];
  const uint8_t* const bytes = static_cast<const uint8_t*>(buffer);
  bytes_written_ += count;
  if (file.device || count == 0) {
    file.device_bytes += file.device ? count : 0;
    open->position += count;
    return static_cast<io_result>(count);
  }
  Pieces pieces;
  const uintptr_t read_at = reinterpret_cast<uintptr_t>(last_read_.buffer);
  const uintptr_t write_at = reinterpret_cast<uintptr_t>(bytes);
  if (last_read_.count != 0 && write_at >= read_at &&
      write_at - read_at + count <= last_read_.count &&
      std::memcmp(bytes, last_read_.bytes.data() + (write_at - read_at), count) == 0) {
    // The bytes of the block just read: where they came from.
    pieces = cut(last_read_.pieces, write_at - read_at, count);
  } else if (count == last_kept_count_ &&
             std::memcmp(bytes, kept_.data() + last_kept_, count) == 0) {
    pieces.push_back({0, Extent{count, static_cast<file_pos>(last_kept_), 0, Origin::kept}});
  } else if (kept_.size() + count > kept_bound_) {
    // Beyond what the dry run keeps: the file's bytes there are not known.
    pieces.push_back({0, Extent{count, 0, 0, Origin::lost}});
  } else {
    last_kept_ = kept_.size();
    last_kept_count_ = count;
    kept_.insert(kept_.end(), bytes, bytes + count);
    pieces.push_back({0, Extent{count, static_cast<file_pos>(last_kept_), 0, Origin::kept}});
  }
  put(file, open->position, pieces, count);
  open->position += count;
  return static_cast<io_result>(count);
}

file_pos PreviewHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  Handle* open = handle_of(handle);
  if (open == nullptr) return inner_.seek_file(handle, offset, origin);
  if (open->stream != 0) return inner_.seek_file(open->stream, offset, origin);
  const file_pos base = origin == SeekFrom::start ? 0
                        : origin == SeekFrom::current
                            ? open->position
                            : static_cast<file_pos>(size_of(files_[open->file]));
  if (offset > 0 && base > largest_file_pos - offset) return -1;  // past every position
  const file_pos target = base + offset;
  if (target < 0) return -1;
  open->position = target;
  return target;
}

int PreviewHost::close_file(native_int handle) {
  Handle* open = handle_of(handle);
  if (open == nullptr) return inner_.close_file(handle);
  const native_int stream = open->stream;
  handles_.erase(handle);
  return stream != 0 ? inner_.close_file(stream) : 0;
}

int PreviewHost::at_end(native_int handle) {
  Handle* open = handle_of(handle);
  if (open == nullptr) return inner_.at_end(handle);
  if (open->stream != 0) return inner_.at_end(open->stream);
  return open->position >= static_cast<file_pos>(size_of(files_[open->file])) ? 1 : 0;
}

file_pos PreviewHost::copy_between(native_int input, native_int output, file_size count) {
  Handle* in = handle_of(input);
  Handle* out = handle_of(output);
  if (in == nullptr || out == nullptr || in->writes || !out->writes || in->stream != 0) return -1;
  File& from = files_[in->file];
  File& to = files_[out->file];
  if (from.device || to.device) return -1;
  if (count == 0) return 0;
  const file_pos size = static_cast<file_pos>(from.extents.size());
  if (in->position >= size) return 0;
  const file_size n = std::min(count, static_cast<file_size>(size - in->position));
  const Pieces pieces = from.extents.pieces(in->position, n);
  put(to, out->position, pieces, n);
  in->position += static_cast<file_pos>(n);
  out->position += static_cast<file_pos>(n);
  bytes_written_ += n;
  return static_cast<file_pos>(n);
}

bool PreviewHost::same_file(native_int first, native_int second) {
  Handle* a = handle_of(first);
  Handle* b = handle_of(second);
  return a != nullptr && b != nullptr && a->file == b->file;
}

bool PreviewHost::read_environment(const char* name, char* value, size_t capacity) {
  if (std::strcmp(name, "TRESK_PAUSE") == 0) {
    if (capacity < 2) return false;
    std::memcpy(value, "0", 2);
    return true;
  }
  return inner_.read_environment(name, value, capacity);
}

int PreviewHost::run_command(const char* text) {
  inner_.console_flush();
  listed_.push_back(static_cast<uint32_t>(commands_.size()) | command_bit);
  commands_.emplace_back(text);
  return 0;
}

PreviewEntry PreviewHost::describe(File& file) {
  PreviewEntry entry;
  entry.kind = file.device         ? PreviewEntry::device
               : file.original < 0 ? PreviewEntry::made
                                   : PreviewEntry::changed;
  entry.name.assign(names_, file.name_at, file.name_length);
  entry.size = size_of(file);
  entry.old_size = file.old_size;
  entry.unknown = file.unknown;
  entry.unknown_by = file.unknown_by;
  if (entry.kind != PreviewEntry::changed || file.unknown) return entry;
  const uint32_t original = static_cast<uint32_t>(file.original);
  std::vector<uint8_t> now(compare_block), before(compare_block);
  const auto compare = [&](file_pos start, const Extent& extent) {
    if (extent.origin == Origin::disk && extent.original == original && extent.from == start)
      return true;  // the bytes where they were
    const file_pos old_end = static_cast<file_pos>(file.old_size);
    for (file_size done = 0; done < extent.length;) {
      const file_size left = extent.length - done;
      const file_pos at = start + static_cast<file_pos>(done);
      // A hole against a hole is equal, and a hole behind the old end all
      // differs, without a byte read.
      const file_size new_hole =
          extent.origin == Origin::zeros ? left
          : extent.origin == Origin::disk
              ? hole_of(extent.original, extent.from + static_cast<file_pos>(done), left)
              : 0;
      if (new_hole != 0 && at >= old_end) {
        if (entry.differing == 0) entry.first_difference = at;
        entry.differing += new_hole;
        done += new_hole;
        continue;
      }
      const file_size old_hole =
          new_hole == 0
              ? 0
              : hole_of(original, at, std::min(new_hole, static_cast<file_size>(old_end - at)));
      if (old_hole != 0) {
        done += old_hole;
        continue;
      }
      const size_t n = static_cast<size_t>(std::min<file_size>(compare_block, left));
      const size_t old_n =
          at >= old_end
              ? 0
              : static_cast<size_t>(std::min<file_pos>(old_end - at, static_cast<file_pos>(n)));
      if (!read_range(file, at, now.data(), n) ||
          (old_n != 0 && !read_original(original, at, before.data(), old_n)))
        return false;
      if (entry.differing == 0) {
        size_t first = 0;
        while (first < old_n && now[first] == before[first]) ++first;
        if (first < n) entry.first_difference = at + static_cast<file_pos>(first);
      }
      // Counted without a branch, so that the loop runs many bytes a step.
      file_size differing = n - old_n;
      for (size_t i = 0; i < old_n; ++i) differing += now[i] != before[i];
      entry.differing += differing;
      done += n;
    }
    return true;
  };
  bool compared = true;
  file.extents.each([&](file_pos start, const Extent& extent) {
    compared = compare(start, extent);
    return compared;
  });
  if (!compared) return entry;
  if (entry.first_difference >= 0) {
    // Up to 16 bytes from the first difference on, to the last one that
    // differs among them.
    const file_size at = static_cast<file_size>(entry.first_difference);
    uint8_t now_window[shown_bytes], before_window[shown_bytes];
    const size_t new_n =
        static_cast<size_t>(std::min<file_size>(shown_bytes, file.extents.size() - at));
    const size_t old_n =
        at >= file.old_size
            ? 0
            : static_cast<size_t>(std::min<file_size>(shown_bytes, file.old_size - at));
    const file_pos from = entry.first_difference;
    if (!read_range(file, from, now_window, new_n) ||
        (old_n != 0 && !read_original(original, from, before_window, old_n)))
      return entry;
    // Bytes behind the new end are cut, not differing: the window ends
    // at the new end.
    size_t shown = 0;
    for (size_t i = 0; i < new_n; ++i)
      if (i >= old_n || now_window[i] != before_window[i]) shown = i + 1;
    entry.new_bytes.assign(reinterpret_cast<const char*>(now_window), std::min(shown, new_n));
    entry.old_bytes.assign(reinterpret_cast<const char*>(before_window), std::min(shown, old_n));
  }
  return entry;
}

void PreviewHost::outcome(const std::function<void(const PreviewEntry&)>& each) {
  for (const uint32_t listed : listed_) {
    if ((listed & command_bit) != 0) {
      PreviewEntry entry;
      entry.kind = PreviewEntry::command;
      entry.name = commands_[listed & ~command_bit];
      each(entry);
      continue;
    }
    const PreviewEntry entry = describe(files_[listed]);
    if (entry.kind == PreviewEntry::changed && !entry.unknown && entry.differing == 0 &&
        entry.size == entry.old_size)
      continue;  // as it began
    each(entry);
  }
}

std::vector<PreviewEntry> PreviewHost::outcome() {
  std::vector<PreviewEntry> entries;
  outcome([&](const PreviewEntry& entry) { entries.push_back(entry); });
  return entries;
}

bool PreviewHost::final_bytes(const std::string& name, std::string& bytes) {
  // The file may be on disk by now (the real run made it): it is also
  // known by its folder and name.
  auto found = file_by_key_.find(locate_file(name.c_str()).key);
  if (found == file_by_key_.end()) found = file_by_key_.find(missing_key(name.c_str()));
  if (found == file_by_key_.end()) return false;
  const File& file = files_[found->second];
  bytes.resize(static_cast<size_t>(file.extents.size()));
  return read_range(file, 0, reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
}

size_t PreviewHost::extent_count() const {
  size_t count = 0;
  for (const File& file : files_) count += file.extents.count();
  return count;
}

}  // namespace tresk::check
