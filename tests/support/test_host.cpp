#include "test_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace tresk::testing {

const char* call_name(HostCall call) {
  static const char* const names[host_call_kinds] = {"open", "read",   "write", "seek", "close",
                                                     "copy", "at_end", "flush", "idle", "command"};
  return names[static_cast<int>(call)];
}

bool TestHost::read_environment(const char* name, char* value, size_t capacity) {
  auto found = environment.find(name);
  if (found == environment.end() || found->second.size() >= capacity) return false;
  std::memcpy(value, found->second.c_str(), found->second.size() + 1);
  return true;
}

// --- Fault rules -------------------------------------------------------------

void TestHost::arm(HostCall call, int nth, Fault fault, bool lasting) {
  if (nth <= 0) return;
  FaultRule rule;
  rule.call = call;
  rule.nth = nth;
  rule.times = lasting ? -1 : 1;
  rule.fault = fault;
  faults.push_back(rule);
}

void TestHost::fail_reads_from(const std::string& file, file_pos from, bool lasting) {
  FaultRule rule;
  rule.file = file;
  rule.from_byte = from;
  rule.times = lasting ? -1 : 1;
  faults.push_back(rule);
}

void TestHost::limit_writes(const std::string& file, file_pos from, Fault fault, bool lasting) {
  FaultRule rule;
  rule.call = HostCall::write;
  rule.file = file;
  rule.from_byte = from;
  rule.times = lasting ? -1 : 1;
  rule.fault = fault;
  faults.push_back(rule);
}

// Counts the call and tells whether a rule by count breaks it.
TestHost::Hit TestHost::count_call(HostCall call, const std::string& file) {
  const int all = ++counts_[static_cast<int>(call)];
  auto counted = file_counts_.find(file);
  if (counted == file_counts_.end()) counted = file_counts_.emplace(file, PerKind{}).first;
  const int on_file = ++counted->second[static_cast<size_t>(call)];
  Hit hit;
  for (const FaultRule& rule : faults) {
    if (rule.call != call || rule.from_byte >= 0 || (!rule.file.empty() && rule.file != file))
      continue;
    const int n = rule.file.empty() ? all : on_file;
    if (n >= rule.nth && (rule.times < 0 || n < rule.nth + rule.times)) {
      hit = {true, rule.fault, rule.keep};
      return hit;
    }
  }
  if (call == HostCall::read && file == failing_reads && on_file > reads_before_failure &&
      (read_failures < 0 || on_file <= reads_before_failure + read_failures))
    hit = {true, Fault::fail, -1};
  if (call == HostCall::write && file == faulty_writes && on_file > writes_before_fault)
    hit = {true, write_cap < 0 ? Fault::fail : Fault::short_move, write_cap};
  if (call == HostCall::close && file == failing_close) hit = {true, Fault::fail, -1};
  return hit;
}

// Whether a rule by byte breaks a read or write of `count` bytes at
// `position`. A read that begins in front of a rule's offset only delivers
// the bytes in front of it, as a disk does in front of a bad place: the next
// read, at the offset, is the one that fails. A write across the offset
// falls short there (the hit's `keep`) or fails, as the rule says; one at
// the offset or behind it fails.
TestHost::Hit TestHost::byte_rules(HostCall call, const std::string& file, file_pos position,
                                   io_size& count) {
  Hit hit;
  if (position < 0) return hit;
  for (FaultRule& rule : faults) {
    if (rule.call != call || rule.from_byte < 0 || rule.file != file) continue;
    if (rule.times >= 0 && rule.hits >= rule.times) continue;
    if (position + static_cast<file_pos>(count) <= rule.from_byte) continue;
    const file_pos before = rule.from_byte > position ? rule.from_byte - position : 0;
    if (call == HostCall::read && before > 0) {
      count = static_cast<io_size>(before);
      continue;
    }
    ++rule.hits;
    hit = {true, rule.fault, static_cast<io_result>(before)};
    if (hit.fault == Fault::short_move && before == 0) hit.fault = Fault::fail;
    return hit;
  }
  return hit;
}

// Whether a host copy of `count` bytes would reach the offset of a byte
// rule on its input or output; then the host refuses it, and the buffer
// moves these bytes as it would without the host copy.
bool TestHost::copy_meets_fault(const std::string& input, const std::string& output, file_pos from,
                                file_pos to, io_size count) const {
  for (const FaultRule& rule : faults) {
    if (rule.from_byte < 0 || (rule.times >= 0 && rule.hits >= rule.times)) continue;
    if (rule.call == HostCall::read && rule.file == input &&
        from + static_cast<file_pos>(count) > rule.from_byte)
      return true;
    if (rule.call == HostCall::write && rule.file == output &&
        to + static_cast<file_pos>(count) > rule.from_byte)
      return true;
  }
  return false;
}

const HostEvent* TestHost::injected() const {
  for (const HostEvent& event : events)
    if (event.injected) return &event;  // the first, when the fault lasts
  return nullptr;
}

const HostEvent* TestHost::injected(HostCall call) const {
  for (const HostEvent& event : events)
    if (event.injected && event.call == call) return &event;
  return nullptr;
}

// --- Log and limits ----------------------------------------------------------

HostEvent& TestHost::record(HostCall call, native_int handle) {
  static HostEvent unkept;
  if (!keep_log) return unkept;
  HostEvent event{};
  event.call = call;
  event.handle = handle;
  event.file = call == HostCall::open ? std::string() : name_of(handle);
  event.mode = OpenMode::read;
  event.cycle_state = run != nullptr ? run->state.cycle_state : CycleState::idle;
  event.source_handle = run != nullptr && handle > 0 &&
                        (handle == run->source.handle || handle == run->source_b.handle);
  event.console_offset = console.size();
  events.push_back(event);
  return events.back();
}

const std::string& TestHost::name_of(native_int handle) const {
  static const std::string none;
  auto found = handles_.find(handle);
  return found == handles_.end() ? none : found->second.name;
}

file_pos TestHost::position_of(native_int handle) {
  return store_seek(handle, 0, SeekFrom::current);
}

void TestHost::spend() {
  ++spent_;
  milliseconds += milliseconds_per_call;
  if (spent_ > call_limit + calls_after_stop) runaway("host calls");
  if (stopped || run == nullptr || spent_ + console.size() / 16 < call_limit) return;
  // The run would go on and on: end its script, stop its cycle.
  stopped = true;
  run->state.cycle_state = CycleState::stopping;
  run->state.repeat_count = 0;
  run->reader.used = run->reader.filled;
}

void TestHost::runaway(const char* what) {
  std::fprintf(stderr, "runaway run: too many %s; a cycle does not end\n", what);
  std::abort();
}

int TestHost::reads_of(const std::string& file) const {
  auto found = file_counts_.find(file);
  return found == file_counts_.end() ? 0 : found->second[static_cast<size_t>(HostCall::read)];
}

std::vector<const HostEvent*> TestHost::events_of(HostCall call) const {
  std::vector<const HostEvent*> found;
  for (const HostEvent& event : events)
    if (event.call == call && !event.within_copy) found.push_back(&event);
  return found;
}

std::vector<io_size> TestHost::reads_asked(const std::string& file) const {
  std::vector<io_size> sizes;
  for (const HostEvent* event : events_of(HostCall::read))
    if (file.empty() || event->file == file) sizes.push_back(event->asked);
  return sizes;
}

std::vector<io_result> TestHost::reads_got(const std::string& file) const {
  std::vector<io_result> sizes;
  for (const HostEvent* event : events_of(HostCall::read))
    if (file.empty() || event->file == file) sizes.push_back(event->result);
  return sizes;
}

std::vector<io_size> TestHost::writes_asked() const {
  std::vector<io_size> sizes;
  for (const HostEvent* event : events_of(HostCall::write)) sizes.push_back(event->asked);
  return sizes;
}

std::vector<TestHost::Seek> TestHost::seeks() const {
  std::vector<Seek> found;
  for (const HostEvent* event : events_of(HostCall::seek))
    found.push_back({event->handle, event->offset, event->origin});
  return found;
}

std::vector<native_int> TestHost::closes() const {
  std::vector<native_int> found;
  for (const HostEvent* event : events_of(HostCall::close)) found.push_back(event->handle);
  return found;
}

std::map<std::string, file_pos> TestHost::closed_at() const {
  std::map<std::string, file_pos> positions;
  for (const HostEvent* event : events_of(HostCall::close))
    positions[event->file] = event->position;
  return positions;
}

std::vector<TestHost::Pause> TestHost::pauses() const {
  std::vector<Pause> result;
  for (const HostEvent* event : events_of(HostCall::idle)) {
    if (!result.empty() && result.back().console_offset == event->console_offset) {
      ++result.back().seconds;
    } else {
      result.push_back({event->console_offset, 1});
    }
  }
  return result;
}

// --- Host calls --------------------------------------------------------------

native_int TestHost::open_file(const char* name, OpenMode mode) {
  spend();
  if (++opens_ > open_limit) runaway("opens");
  const Hit hit = count_call(HostCall::open, name);
  const native_int handle = hit.broken ? -1 : store_open(name, mode);
  if (handle > 0) opened[handle] = name;
  HostEvent& event = record(HostCall::open, handle);
  event.file = name;
  event.mode = mode;
  event.result = static_cast<io_result>(handle);
  event.injected = hit.broken;
  return handle;
}

io_result TestHost::read_file(native_int handle, void* buffer, io_size count) {
  if (handle == script_handle_ && handle > 0) return read_script(buffer, count);
  spend();
  const file_pos position = position_of(handle);
  Hit hit = count_call(HostCall::read, name_of(handle));
  const bool shortened = hit.broken && hit.fault == Fault::short_move && count >= 2;
  io_size asking = shortened ? std::min(count, hit.keep >= 0 ? static_cast<io_size>(hit.keep)
                                                             : static_cast<io_size>(count / 2))
                             : count;
  const bool by_count = hit.broken;
  if (!by_count) hit = byte_rules(HostCall::read, name_of(handle), position, asking);
  const io_result got =
      hit.broken && hit.fault == Fault::fail ? -1 : store_read(handle, buffer, asking);
  const bool broken = hit.broken && (got < 0 || asking < count);
  HostEvent& event = record(HostCall::read, handle);
  event.position = position;
  event.asked = count;
  event.result = got;
  event.injected = broken;
  if (got > 0 && log_bytes)
    event.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(got));
  return got;
}

io_result TestHost::write_file(native_int handle, const void* buffer, io_size count) {
  spend();
  const file_pos position = position_of(handle);
  const std::string& file = name_of(handle);
  Hit hit = count_call(HostCall::write, file);
  if (hit.broken && hit.fault == Fault::short_move && hit.keep < 0)
    hit.keep = count >= 2 ? static_cast<io_result>(count / 2) : static_cast<io_result>(count);
  if (hit.broken && hit.fault == Fault::short_move && hit.keep >= static_cast<io_result>(count))
    hit.broken = false;  // nothing to leave out
  io_size across = count;
  if (!hit.broken) hit = byte_rules(HostCall::write, file, position, across);
  const io_size moving =
      hit.broken ? (hit.fault == Fault::fail ? 0 : static_cast<io_size>(hit.keep)) : count;
  io_result written = -1;
  if (!hit.broken || hit.fault == Fault::short_move) written = store_write(handle, buffer, moving);
  if (written > 0) written_ += static_cast<file_size>(written);
  if (written_ > write_limit) runaway("bytes written");
  HostEvent& event = record(HostCall::write, handle);
  event.position = position;
  event.asked = count;
  event.result = written;
  event.injected = hit.broken;
  if (written > 0 && log_bytes)
    event.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(written));
  return written;
}

file_pos TestHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  spend();
  const Hit hit = count_call(HostCall::seek, name_of(handle));
  const file_pos result = hit.broken ? -1 : store_seek(handle, offset, origin);
  HostEvent& event = record(HostCall::seek, handle);
  event.offset = offset;
  event.origin = origin;
  event.position = result;
  event.result = result < 0 ? -1 : 0;
  event.injected = hit.broken;
  return result;
}

int TestHost::close_file(native_int handle) {
  spend();
  const Hit hit = count_call(HostCall::close, name_of(handle));
  HostEvent& event = record(HostCall::close, handle);
  event.position = position_of(handle);
  // A close that fails has still let the handle go, as on every real system.
  int result = store_close(handle);
  if (hit.broken) result = -1;
  event.result = result;
  event.injected = hit.broken;
  return result;
}

int TestHost::at_end(native_int handle) {
  spend();
  count_call(HostCall::at_end, name_of(handle));
  int result = -1;
  if (store_ == FileStore::folder) {
    result = NativeHost::at_end(handle);
  } else if (handles_.count(handle) == 1) {
    const Handle& open = handles_.at(handle);
    result = open.position >= files[open.name].size() ? 1 : 0;
  }
  record(HostCall::at_end, handle).result = result;
  return result;
}

file_pos TestHost::copy_between(native_int input, native_int output, file_size count) {
  if (count == 0) {
    const bool would = host_copies && (store_ == FileStore::memory ||
                                       NativeHost::copy_between(input, output, 0) == 0);
    return would ? 0 : -1;
  }
  spend();
  if (!host_copies) {
    record(HostCall::copy, input).result = -1;
    return -1;
  }
  const std::string in = name_of(input);
  const std::string out = name_of(output);
  const file_pos from = position_of(input);
  const file_pos to = position_of(output);
  const Hit copy = count_call(HostCall::copy, out);
  const Hit read = count_call(HostCall::read, in);
  const Hit write = count_call(HostCall::write, out);
  io_size want =
      static_cast<io_size>(std::min<file_size>(count, std::numeric_limits<io_size>::max()));
  if (copy_step != 0) want = static_cast<io_size>(std::min<file_size>(want, copy_step));
  // A broken copy stops short or is refused; a read or write rule by count
  // that it meets refuses it, so that the buffer takes the bytes up.
  const bool broken = copy.broken || read.broken || write.broken;
  if (copy.broken && copy.fault == Fault::short_move)
    want = copy.keep >= 0 ? std::min(want, static_cast<io_size>(copy.keep)) : want / 2;
  else if (broken)
    want = 0;
  const bool refused = want == 0 || copy_meets_fault(in, out, from, to, want);
  const file_pos moved = refused ? -1 : store_copy(input, output, want);
  if (moved > 0) written_ += static_cast<file_size>(moved);
  if (written_ > write_limit) runaway("bytes written");
  HostEvent& event = record(HostCall::copy, input);
  event.position = from;
  event.asked = want;
  event.result = static_cast<io_result>(moved);
  event.injected = broken;
  if (moved <= 0 || !keep_log) return moved;
  // The copy's bytes, as a read of the input and a write of the output.
  std::string bytes;
  if (log_bytes) {
    bytes.resize(static_cast<size_t>(moved));
    store_seek(input, from, SeekFrom::start);
    for (size_t got = 0; got < bytes.size();) {
      const io_result n =
          store_read(input, bytes.data() + got, static_cast<io_size>(bytes.size() - got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    store_seek(input, from + moved, SeekFrom::start);
  }
  for (HostCall call : {HostCall::read, HostCall::write}) {
    HostEvent& part = record(call, call == HostCall::read ? input : output);
    part.position = call == HostCall::read ? from : to;
    part.asked = static_cast<io_size>(moved);
    part.result = static_cast<io_result>(moved);
    part.bytes = bytes;
    part.within_copy = true;
  }
  return moved;
}

file_pos TestHost::show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) {
  spend();
  if (!host_spans) return -1;
  const std::string file = name_of(handle);
  const file_pos from = position_of(handle) + offset;
  if (from < 0) return -1;
  for (const FaultRule& rule : faults) {
    if (rule.call != HostCall::read || rule.from_byte < 0 || rule.file != file) continue;
    if ((rule.times < 0 || rule.hits < rule.times) &&
        from + static_cast<file_pos>(count) > rule.from_byte)
      return -1;
  }
  ++spans;
  if (store_ == FileStore::folder) {
    if (!shrink_file.empty() && shrink_file == file) {
      std::filesystem::resize_file(file, shrink_to);
      shrink_file.clear();
    }
    return NativeHost::show_span(handle, offset, count, view);
  }
  const std::string& bytes = files[file];
  if (static_cast<size_t>(from) >= bytes.size()) return 0;
  const size_t shown = std::min(count, bytes.size() - static_cast<size_t>(from));
  view.look(view.context, reinterpret_cast<const uint8_t*>(bytes.data()) + from, shown);
  return static_cast<file_pos>(shown);
}

file_pos TestHost::write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                                io_size block) {
  if (!native_block_writes || store_ != FileStore::folder)
    return Host::write_blocks(handle, bytes, count, block);
  spend();
  HostEvent& event = record(HostCall::write, handle);
  event.position = position_of(handle);
  event.asked = static_cast<io_size>(count);
  const file_pos written = NativeHost::write_blocks(handle, bytes, count, block);
  event.result = static_cast<io_result>(written);
  if (written > 0) written_ += static_cast<file_size>(written);
  return written;
}

bool TestHost::same_file(native_int first, native_int second) {
  if (store_ == FileStore::folder) return NativeHost::same_file(first, second);
  return handle_of(first).name == handle_of(second).name;
}

TestHost::~TestHost() {
  for (native_int handle : scripts_) NativeHost::close_file(handle);
}

native_int TestHost::open_script(const char* name) {
  native_int handle = -1;
  if (store_ == FileStore::folder) {
    handle = NativeHost::open_script(name);
    if (handle > 0) scripts_.push_back(handle);
  } else if (files.count(name) == 1) {
    handle = memory_script;
    script_ = files[name];
    script_at_ = 0;
  }
  if (handle > 0) {
    script_handle_ = handle;
    script_name_ = name;
  }
  return handle;
}

io_result TestHost::read_script(void* buffer, io_size count) {
  if (stopped) return 0;
  const file_pos position = store_ == FileStore::folder
                                ? NativeHost::seek_file(script_handle_, 0, SeekFrom::current)
                                : static_cast<file_pos>(script_at_);
  const Hit hit = byte_rules(HostCall::read, script_name_, position, count);
  if (hit.broken) return -1;
  if (store_ == FileStore::folder) return NativeHost::read_file(script_handle_, buffer, count);
  const size_t n = std::min<size_t>(script_.size() - script_at_, count);
  memcpy(buffer, script_.data() + script_at_, n);
  script_at_ += n;
  return static_cast<io_result>(n);
}

void TestHost::console_write(const char* text, size_t length) {
  console.append(text, length);
  if (console.size() > console_limit) runaway("console bytes");
  spend();
}

void TestHost::console_flush() {
  ++flushes;
  record(HostCall::flush, 0);
}

void TestHost::idle() {
  record(HostCall::idle, 0);
  ++clock;
}

int TestHost::run_command(const char* text) {
  spend();
  record(HostCall::command, 0);
  commands.emplace_back(text);
  console_flush();
  return store_ == FileStore::folder ? std::system(text) : 0;
}

// --- The store ---------------------------------------------------------------

TestHost::Handle& TestHost::handle_of(native_int handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) std::abort();  // the program used a handle that is not open
  return found->second;
}

native_int TestHost::store_open(const char* name, OpenMode mode) {
  const bool writable = mode != OpenMode::read;
  if (store_ == FileStore::folder) {
    const native_int handle = NativeHost::open_file(name, mode);
    if (handle > 0) handles_[handle] = Handle{name, writable, 0};
    return handle;
  }
  if (name[0] == 0) return -1;
  auto file = files.find(name);
  if (file == files.end()) {
    if (!writable || files.size() >= memory_files) return -1;
    file = files.emplace(name, std::string()).first;
  }
  if (mode == OpenMode::create) file->second.clear();
  const native_int handle = next_handle_++;
  handles_[handle] = Handle{name, writable, 0};
  return handle;
}

io_result TestHost::store_read(native_int handle, void* buffer, io_size count) {
  if (store_ == FileStore::folder) return NativeHost::read_file(handle, buffer, count);
  Handle& open = handle_of(handle);
  if (open.writable) return -1;
  const std::string& bytes = files[open.name];
  if (open.position >= bytes.size()) return 0;
  const size_t n = std::min<size_t>(bytes.size() - open.position, count);
  memcpy(buffer, bytes.data() + open.position, n);
  open.position += n;
  return static_cast<io_result>(n);
}

io_result TestHost::store_write(native_int handle, const void* buffer, io_size count) {
  if (store_ == FileStore::folder) return NativeHost::write_file(handle, buffer, count);
  Handle& open = handle_of(handle);
  if (!open.writable) return -1;
  if (memory_written_ + count > memory_room || open.position + count > memory_file_size) return -1;
  std::string& bytes = files[open.name];
  if (bytes.size() < open.position + count) bytes.resize(open.position + count);
  memcpy(bytes.data() + open.position, buffer, count);
  open.position += count;
  memory_written_ += count;
  return static_cast<io_result>(count);
}

file_pos TestHost::store_seek(native_int handle, file_pos offset, SeekFrom origin) {
  if (store_ == FileStore::folder) return NativeHost::seek_file(handle, offset, origin);
  Handle& open = handle_of(handle);
  const file_pos size = static_cast<file_pos>(files[open.name].size());
  const file_pos base = origin == SeekFrom::start     ? 0
                        : origin == SeekFrom::current ? static_cast<file_pos>(open.position)
                                                      : size;
  if (base + offset < 0) return -1;
  open.position = static_cast<size_t>(base + offset);
  return base + offset;
}

int TestHost::store_close(native_int handle) {
  if (store_ == FileStore::folder) {
    handles_.erase(handle);
    return NativeHost::close_file(handle);
  }
  handle_of(handle);
  handles_.erase(handle);
  return 0;
}

file_pos TestHost::store_copy(native_int input, native_int output, io_size count) {
  if (store_ == FileStore::folder) return NativeHost::copy_between(input, output, count);
  Handle& from = handle_of(input);
  if (from.writable) return -1;
  const std::string& source = files[from.name];
  if (from.position >= source.size()) return 0;
  const std::string bytes = source.substr(from.position, count);
  const io_result put = store_write(output, bytes.data(), static_cast<io_size>(bytes.size()));
  if (put <= 0) return -1;
  from.position += static_cast<size_t>(put);  // the input moves on by what reached the output
  return put;
}

}  // namespace tresk::testing
