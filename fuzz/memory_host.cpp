#include "memory_host.h"

#include <cstdlib>
#include <cstring>

namespace tresk::fuzzing {

namespace {

std::vector<uint8_t> counting_bytes(size_t count, uint8_t step) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(i * step + (i >> 8));
  return bytes;
}

// The names that the example jobs use, so that their statements find files.
const std::map<std::string, std::vector<uint8_t>>& example_files() {
  static const std::map<std::string, std::vector<uint8_t>> files = [] {
    std::map<std::string, std::vector<uint8_t>> made;
    made["in.bin"] = counting_bytes(70000, 1);
    made["big.bin"] = counting_bytes(100000, 3);
    made["sample.bin"] = counting_bytes(5000, 7);
    made["stream.bin"] = {0x11, 0xCA, 0xFE, 0xBA, 0xBE, 0x22, 0x33, 0xCA, 0xFE, 0xBA, 0xBE, 0x44};
    std::vector<uint8_t> frames = counting_bytes(512, 5);
    std::vector<uint8_t> other = counting_bytes(512, 9);
    frames.insert(frames.end(), frames.begin(), frames.end());
    frames.insert(frames.end(), other.begin(), other.end());
    made["frames.bin"] = frames;
    made["part00.bin"] = counting_bytes(3000, 11);
    made["part01.bin"] = counting_bytes(40000, 13);
    made["a"] = {0x41};
    return made;
  }();
  return files;
}

}  // namespace

MemoryHost::MemoryHost(const uint8_t* script, size_t size, bool with_files)
    : script_(script), script_size_(size) {
  if (with_files) files_ = example_files();
  uint32_t hash = 2166136261u;  // FNV-1a of the script
  for (size_t i = 0; i < size; ++i) hash = (hash ^ script[i]) * 16777619u;
  if ((hash & 1) != 0) {
    fail_at_ = static_cast<long>((hash >> 1) % 100) + 1;
    fail_on_ = ((hash >> 8) & 1) != 0;
  }
}

bool MemoryHost::broken() {
  ++file_calls_;
  return fail_at_ != 0 && (fail_on_ ? file_calls_ >= fail_at_ : file_calls_ == fail_at_);
}

void MemoryHost::spend() {
  ++calls_;
  if (calls_ > call_budget + calls_after_stop) abort();  // the stopped run goes on and on
  if (calls_ > call_budget && run != nullptr) {
    run->state.cycle_state = 3;
    run->state.repeat_count = 0;
  }
}

MemoryHost::Open& MemoryHost::open_of(native_int handle) {
  auto found = open_.find(handle);
  if (found == open_.end()) abort();  // the program used a handle that is not open
  return found->second;
}

native_int MemoryHost::open_file(const char* name, OpenMode mode) {
  spend();
  if (broken() || name[0] == 0) return -1;
  auto file = files_.find(name);
  if (mode == OpenMode::read) {
    if (file == files_.end()) return -1;
  } else if (file == files_.end()) {
    if (files_.size() >= most_files) return -1;
    file = files_.emplace(name, std::vector<uint8_t>{}).first;
  }
  if (mode == OpenMode::create) file->second.clear();
  const native_int handle = next_handle_++;
  open_[handle] = Open{name, 0, mode != OpenMode::read};
  return handle;
}

io_result MemoryHost::read_file(native_int handle, void* buffer, io_size count) {
  if (handle == script_handle) return read_script(buffer, count);
  spend();
  Open& open = open_of(handle);
  if (broken() || open.writable) return -1;
  const std::vector<uint8_t>& bytes = files_[open.name];
  if (open.position >= bytes.size()) return 0;
  size_t n = bytes.size() - open.position;
  if (n > count) n = count;
  memcpy(buffer, bytes.data() + open.position, n);
  open.position += n;
  return static_cast<io_result>(n);
}

io_result MemoryHost::write_file(native_int handle, const void* buffer, io_size count) {
  spend();
  Open& open = open_of(handle);
  if (broken() || !open.writable) return -1;
  if (written_ + count > most_written || open.position + count > largest_file) return -1;
  std::vector<uint8_t>& bytes = files_[open.name];
  if (bytes.size() < open.position + count) bytes.resize(open.position + count);
  memcpy(bytes.data() + open.position, buffer, count);
  open.position += count;
  written_ += count;
  return static_cast<io_result>(count);
}

file_pos MemoryHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  spend();
  Open& open = open_of(handle);
  if (broken()) return -1;
  const file_pos size = static_cast<file_pos>(files_[open.name].size());
  const file_pos base = origin == SeekFrom::start     ? 0
                        : origin == SeekFrom::current ? static_cast<file_pos>(open.position)
                                                      : size;
  const file_pos target = base + offset;
  if (target < 0) return -1;
  open.position = static_cast<size_t>(target);
  return target;
}

int MemoryHost::close_file(native_int handle) {
  spend();
  open_of(handle);
  open_.erase(handle);
  return broken() ? -1 : 0;  // a failed close lets the handle go all the same
}

int MemoryHost::at_end(native_int handle) {
  spend();
  auto found = open_.find(handle);
  if (found == open_.end()) return -1;
  return found->second.position >= files_[found->second.name].size() ? 1 : 0;
}

native_int MemoryHost::open_script(const char*) {
  script_open_ = true;
  return script_handle;
}

// The script comes one byte a read, and ends once the budget is spent.
io_result MemoryHost::read_script(void* buffer, io_size count) {
  if (!script_open_) abort();
  if (count == 0 || calls_ > call_budget || script_at_ >= script_size_) return 0;
  *static_cast<uint8_t*>(buffer) = script_[script_at_++];
  return 1;
}

void MemoryHost::console_write(const char*, size_t) {
  spend();
}

}  // namespace tresk::fuzzing
