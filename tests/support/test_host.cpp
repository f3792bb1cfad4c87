#include "test_host.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

namespace tresk::testing {

// The size test keeps room for the closing zero: a value of 7 characters needs a capacity of 8. A
// value that does not fit is reported as missing and the buffer stays untouched, not cut.
bool TestHost::read_environment(const char* name, char* value, size_t capacity) {
  auto found = environment.find(name);
  if (found == environment.end() || found->second.size() >= capacity) return false;
  std::memcpy(value, found->second.c_str(), found->second.size() + 1);
  return true;
}

// The fault layer is bound to the store for good, so native_ has to be initialised before faults_,
// which dereferences it for the folder store. With the memory store native_ stays null.
TestHost::TestHost(FileStore store)
    : native_(store == FileStore::folder ? std::make_unique<NativeHost>() : nullptr),
      faults_(store == FileStore::folder ? static_cast<Host&>(*native_) : memory_),
      store_(store) {}

NativeHost& TestHost::native() {
  if (native_ == nullptr) std::abort();  // the memory store has no native host
  return *native_;
}

// The store beneath the fault layer: calls made here are not counted, broken or logged, which is
// what the host's own questions need.
Host& TestHost::store() {
  return store_ == FileStore::folder ? static_cast<Host&>(*native_) : memory_;
}

// The store closes the handle without the fault layer's knowledge, so its name has to be dropped
// there by hand; otherwise open_handles() would go on counting it.
void TestHost::close_unseen(native_int handle) {
  store().close_file(handle);
  faults_.forget(handle);
}

// --- The log -----------------------------------------------------------------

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

// --- Limits ------------------------------------------------------------------

HostEvent& TestHost::record(HostCall call, native_int handle) {
  // With the log off, callers still get an event to fill in. It is one shared object that the next
  // call overwrites, so nothing may be read from it later.
  static HostEvent unkept;
  if (!keep_log) return unkept;
  HostEvent event{};
  event.call = call;
  event.handle = handle;
  // An open has no known handle name to look up when it failed, so open_file fills in the name it
  // was asked for.
  event.file = call == HostCall::open ? std::string() : faults_.name_of(handle);
  event.mode = OpenMode::read;
  event.cycle_state = run != nullptr ? run->state.cycle_state : CycleState::idle;
  event.source_handle = run != nullptr && handle > 0 &&
                        (handle == run->source.handle || handle == run->source_b.handle);
  // Places the event in the output: whatever the console held at this moment was printed before
  // the call.
  event.console_offset = console.size();
  events.push_back(event);
  return events.back();
}

file_pos TestHost::position_of(native_int handle) {
  return store().seek_file(handle, 0, SeekFrom::current);
}

// Charges one call and stops a run in two stages. When calls plus a sixteenth of the console bytes
// reach call_limit, the run is asked to end; with a limit of 1000, that is 800 calls and 3200
// bytes. If it still makes more than calls_after_stop calls beyond the limit, the process aborts.
// Without a run record there is nothing to wind down, so just the second stage applies.
void TestHost::spend() {
  ++spent_;
  milliseconds += milliseconds_per_call;
  if (spent_ > call_limit + calls_after_stop) runaway("host calls");
  if (stopped || run == nullptr || spent_ + console.size() / 16 < call_limit) return;
  // The run would go on and on: end its script, stop its cycle.
  stopped = true;
  run->state.cycle_state = CycleState::stopping;
  run->state.repeat_count = 0;
  // Drops the script text already buffered. Together with read_file, which answers 0 for the
  // script once `stopped` is set, this makes the reader find the end of the script.
  run->reader.used = run->reader.filled;
}

// Aborts the whole test process, because a call made deep inside an endless cycle has no way to
// return a failure that would end it.
void TestHost::runaway(const char* what) {
  std::fprintf(stderr, "runaway run: too many %s; a cycle does not end\n", what);
  std::abort();
}

// Taken from the fault layer's counters, so it works with the log off and includes the read that a
// host copy counts as. reads_asked leaves that read out.
int TestHost::reads_of(const std::string& file) const {
  return faults_.calls_on(file, HostCall::read);
}

// The read and write logged as parts of a host copy are left out, so that queries show the calls
// the program itself made. The pointers lead into `events` and must not outlast it.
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

// A file closed more than once keeps the position of its last close, as later events overwrite
// earlier ones.
std::map<std::string, file_pos> TestHost::closed_at() const {
  std::map<std::string, file_pos> positions;
  for (const HostEvent* event : events_of(HostCall::close))
    positions[event->file] = event->position;
  return positions;
}

// Joins neighbouring idle events with no output between them, each worth one second. Idles at
// console offsets 40, 40 and 55 give {40, 2} and {55, 1}.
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
  // Failed opens count too, so a cycle that keeps trying to open a missing file also ends.
  if (++opens_ > open_limit) runaway("opens");
  const native_int handle = faults_.open_file(name, mode);
  if (handle > 0) opened[handle] = name;
  HostEvent& event = record(HostCall::open, handle);
  event.file = name;
  event.mode = mode;
  event.result = static_cast<io_result>(handle);
  event.injected = faults_.broke();
  return handle;
}

io_result TestHost::read_file(native_int handle, void* buffer, io_size count) {
  if (handle == script_handle_ && handle > 0)
    return stopped ? 0 : faults_.read_file(handle, buffer, count);
  spend();
  auto pushed = given_back_.find(handle);
  if (pushed != given_back_.end() && count != 0) {  // the bytes given back come first
    const size_t n = std::min<size_t>(count, pushed->second.size());
    std::memcpy(buffer, pushed->second.data(), n);
    pushed->second.erase(0, n);
    if (pushed->second.empty()) given_back_.erase(pushed);
    return static_cast<io_result>(n);
  }
  const file_pos position = position_of(handle);
  const io_result got = faults_.read_file(handle, buffer, count);
  HostEvent& event = record(HostCall::read, handle);
  event.position = position;
  event.asked = count;
  event.result = got;
  event.injected = faults_.broke();
  if (got > 0 && log_bytes)
    event.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(got));
  return got;
}

io_result TestHost::write_file(native_int handle, const void* buffer, io_size count) {
  spend();
  const file_pos position = position_of(handle);
  const io_result written = faults_.write_file(handle, buffer, count);
  // A failed write returns -1, which would turn into a huge number in the unsigned total.
  if (written > 0) written_ += static_cast<file_size>(written);
  if (written_ > write_limit) runaway("bytes written");
  HostEvent& event = record(HostCall::write, handle);
  event.position = position;
  event.asked = count;
  event.result = written;
  event.injected = faults_.broke();
  if (written > 0 && log_bytes)
    event.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(written));
  return written;
}

file_pos TestHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  spend();
  if (is_stream(handle)) return -1;
  const file_pos result = faults_.seek_file(handle, offset, origin);
  HostEvent& event = record(HostCall::seek, handle);
  event.offset = offset;
  event.origin = origin;
  event.position = result;
  event.result = result < 0 ? -1 : 0;
  event.injected = faults_.broke();
  return result;
}

int TestHost::close_file(native_int handle) {
  spend();
  given_back_.erase(handle);
  HostEvent& event = record(HostCall::close, handle);
  event.position = position_of(handle);
  event.result = faults_.close_file(handle);
  event.injected = faults_.broke();
  return event.result;
}

int TestHost::at_end(native_int handle) {
  spend();
  if (given_back_.count(handle) != 0) return 0;
  const int result = faults_.at_end(handle);
  record(HostCall::at_end, handle).result = result;
  return result;
}

file_pos TestHost::copy_between(native_int input, native_int output, file_size count) {
  if (count == 0)
    return host_copies && !is_stream(input) ? faults_.copy_between(input, output, 0) : -1;
  spend();
  if (is_stream(input)) return -1;
  if (!host_copies) {
    record(HostCall::copy, input).result = -1;
    return -1;
  }
  const file_pos from = position_of(input);
  const file_pos to = position_of(output);
  io_size want =
      static_cast<io_size>(std::min<file_size>(count, std::numeric_limits<io_size>::max()));
  if (copy_step != 0) want = static_cast<io_size>(std::min<file_size>(want, copy_step));
  const file_pos moved = faults_.copy_between(input, output, want);
  if (moved > 0) written_ += static_cast<file_size>(moved);
  if (written_ > write_limit) runaway("bytes written");
  HostEvent& event = record(HostCall::copy, input);
  event.position = from;
  event.asked = want;
  event.result = static_cast<io_result>(moved);
  event.injected = faults_.broke();
  if (moved <= 0 || !keep_log) return moved;
  // The copy's bytes, as a read of the input and a write of the output.
  std::string bytes;
  if (log_bytes) {
    bytes.resize(static_cast<size_t>(moved));
    store().seek_file(input, from, SeekFrom::start);
    for (size_t got = 0; got < bytes.size();) {
      const io_result n =
          store().read_file(input, bytes.data() + got, static_cast<io_size>(bytes.size() - got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    store().seek_file(input, from + moved, SeekFrom::start);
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
  if (!host_spans || is_stream(handle)) return -1;
  if (store_ == FileStore::folder && !shrink_file.empty() &&
      shrink_file == faults_.name_of(handle)) {
    std::filesystem::resize_file(shrink_file, shrink_to);
    shrink_file.clear();
  }
  const file_pos shown = faults_.show_span(handle, offset, count, view);
  if (shown >= 0) ++spans;
  return shown;
}

bool TestHost::is_stream(native_int handle) const {
  return streams.count(faults_.name_of(handle)) != 0;
}

bool TestHost::unread_file(native_int handle, const uint8_t* bytes, size_t count) {
  if (!host_unreads || !is_stream(handle)) return false;
  given_back_[handle].insert(0, reinterpret_cast<const char*>(bytes), count);
  return true;
}

// Where the store's system makes no room (Windows, the memory store), the
// room is made as fallocate makes it, so that moves go alike everywhere.
int TestHost::reserve_file(native_int handle, file_pos at, file_size count) {
  if (!host_reserves) return 0;
  const int made = faults_.reserve_file(handle, at, count);
  if (made != 0 || !faults_.makes_room(faults_.name_of(handle))) return made;
  // Zeros up to the room's end, past the log and the rules.
  Host& inner = store();
  const file_pos end = at + static_cast<file_pos>(count);
  const file_pos here = inner.seek_file(handle, 0, SeekFrom::current);
  file_pos size = inner.seek_file(handle, 0, SeekFrom::end);
  static const char zeros[4096] = {};
  while (size >= 0 && size < end) {
    const io_size part = static_cast<io_size>(std::min<file_pos>(end - size, sizeof zeros));
    const io_result n = inner.write_file(handle, zeros, part);
    size = n == static_cast<io_result>(part) ? size + n : -1;
  }
  inner.seek_file(handle, here, SeekFrom::start);
  return size < 0 ? -1 : 1;
}

bool TestHost::map_file(native_int handle, file_size& data, file_size& hole) {
  spend();
  if (!host_maps || is_stream(handle) || !faults_.map_file(handle, data, hole)) return false;
  ++maps;
  return true;
}

file_pos TestHost::write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                                io_size block) {
  // The base class's loop calls back into this host's write_file, so each block is charged and
  // logged on its own. On the other path the batch is one charge and one event, with the whole
  // count as asked.
  if (!native_block_writes) return Host::write_blocks(handle, bytes, count, block);
  spend();
  const file_pos position = position_of(handle);
  const file_pos written = faults_.write_blocks(handle, bytes, count, block);
  if (written > 0) written_ += static_cast<file_size>(written);
  if (written_ > write_limit) runaway("bytes written");
  HostEvent& event = record(HostCall::write, handle);
  event.position = position;
  event.asked = static_cast<io_size>(count);
  event.result = static_cast<io_result>(written);
  event.injected = faults_.broke();
  if (written > 0 && log_bytes)
    event.bytes.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(written));
  return written;
}

bool TestHost::same_file(native_int first, native_int second) {
  return faults_.same_file(first, second);
}

TestHost::~TestHost() {
  // Just folder scripts are listed here, so native_ is not null when the loop has work. They stay
  // open until the host goes, even if several runs used it.
  for (native_int handle : scripts_) native_->close_file(handle);
}

native_int TestHost::open_script(const char* name) {
  const native_int handle = faults_.open_script(name);
  if (handle > 0) {
    script_handle_ = handle;
    // The memory store has no entry for its script in the handle table, and closing it there would
    // abort.
    if (store_ == FileStore::folder) scripts_.push_back(handle);
  }
  return handle;
}

bool TestHost::argument_names_script(const char* argument) {
  return faults_.argument_names_script(argument);
}

void TestHost::console_write(const char* text, size_t length) {
  console.append(text, length);
  if (console.size() > console_limit) runaway("console bytes");
  // Charged after the append, so that the new text already weighs in the budget.
  spend();
}

void TestHost::console_flush() {
  ++flushes;
  record(HostCall::flush, 0);
}

// Lets a second pass on the test's clock without waiting, so a script with long pauses still runs
// at once.
void TestHost::idle() {
  record(HostCall::idle, 0);
  ++clock;
}

int TestHost::run_command(const char* text) {
  spend();
  record(HostCall::command, 0);
  commands.emplace_back(text);
  console_flush();
  // The command runs for real just on the folder store; the memory store has no files that a shell
  // could see, and reports success.
  return store_ == FileStore::folder ? std::system(text) : 0;
}

// --- The memory store --------------------------------------------------------

MemoryFiles::Handle& MemoryFiles::handle_of(native_int handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) std::abort();  // the program used a handle that is not open
  return found->second;
}

native_int MemoryFiles::open_file(const char* name, OpenMode mode) {
  const bool writable = mode != OpenMode::read;
  // An empty name fails in any mode, before it could become a key in the map.
  if (name[0] == 0) return -1;
  auto file = files.find(name);
  if (file == files.end()) {
    // A missing file is made by any writable mode, unless the store is full. Existing files still
    // open then, as they need no new entry.
    if (!writable || files.size() >= most_files) return -1;
    file = files.emplace(name, std::string()).first;
  }
  // The holes go with the old bytes; left behind, they would be subtracted from the new content in
  // allocated(). Other writable modes keep the bytes, and the position starts at 0 all the same.
  if (mode == OpenMode::create) file->second.clear(), holes.erase(name);
  // Numbers count up and are not used again, so a stale handle stops in handle_of instead of
  // reaching another file.
  const native_int handle = next_handle_++;
  handles_[handle] = Handle{name, writable, 0};
  return handle;
}

io_result MemoryFiles::read_file(native_int handle, void* buffer, io_size count) {
  // The script has its own text and position and no table entry, so it has to be dealt with before
  // handle_of, which would abort.
  if (handle == script_handle && script_open_) {
    const size_t n = std::min<size_t>(script_.size() - script_at_, count);
    memcpy(buffer, script_.data() + script_at_, n);
    script_at_ += n;
    return static_cast<io_result>(n);
  }
  Handle& open = handle_of(handle);
  if (open.writable) return -1;
  const std::string& bytes = files[open.name];
  // A seek may have gone behind the end; without this test the subtraction below would wrap to a
  // huge count.
  if (open.position >= bytes.size()) return 0;
  const size_t n = std::min<size_t>(bytes.size() - open.position, count);
  memcpy(buffer, bytes.data() + open.position, n);
  open.position += n;
  return static_cast<io_result>(n);
}

io_result MemoryFiles::write_file(native_int handle, const void* buffer, io_size count) {
  Handle& open = handle_of(handle);
  if (!open.writable) return -1;
  // A write goes whole or not at all. `room` limits the bytes written over the store's life, so
  // overwriting the same place uses it up as well.
  if (written_ + count > room || open.position + count > file_limit) return -1;
  std::string& bytes = files[open.name];
  // Comes before the resize, as it needs the old size. With 4 bytes in the file, 2 bytes written
  // at position 10 make it 12 long, zeros in [4,10), and that range is noted as a hole.
  fill_holes(open.name, bytes.size(), open.position, open.position + count);
  if (bytes.size() < open.position + count) bytes.resize(open.position + count);
  memcpy(bytes.data() + open.position, buffer, count);
  open.position += count;
  written_ += count;
  return static_cast<io_result>(count);
}

file_pos MemoryFiles::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  // The script answers where it stands and refuses to be moved.
  if (handle == script_handle && script_open_)
    return origin == SeekFrom::current && offset == 0 ? static_cast<file_pos>(script_at_) : -1;
  Handle& open = handle_of(handle);
  const file_pos size = static_cast<file_pos>(files[open.name].size());
  const file_pos base = origin == SeekFrom::start     ? 0
                        : origin == SeekFrom::current ? static_cast<file_pos>(open.position)
                                                      : size;
  // A target in front of the file fails and leaves the position alone; one behind the end is
  // allowed, and a later write there leaves a hole.
  if (base + offset < 0) return -1;
  open.position = static_cast<size_t>(base + offset);
  return base + offset;
}

int MemoryFiles::close_file(native_int handle) {
  // Called for its check: closing a handle twice aborts here.
  handle_of(handle);
  handles_.erase(handle);
  return 0;
}

int MemoryFiles::at_end(native_int handle) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return -1;
  return found->second.position >= files[found->second.name].size() ? 1 : 0;
}

file_pos MemoryFiles::copy_between(native_int input, native_int output, file_size count) {
  if (count == 0) return 0;
  Handle& from = handle_of(input);
  if (from.writable) return -1;
  const std::string& source = files[from.name];
  if (from.position >= source.size()) return 0;
  // A copy of the bytes, since the output may be a second handle on the same file, and its write
  // can move the string that `source` refers to.
  const std::string bytes =
      source.substr(from.position, static_cast<size_t>(std::min<file_size>(count, SIZE_MAX)));
  const io_result put = write_file(output, bytes.data(), static_cast<io_size>(bytes.size()));
  if (put <= 0) return -1;
  from.position += static_cast<size_t>(put);  // the input moves on by what reached the output
  return put;
}

bool MemoryFiles::same_file(native_int first, native_int second) {
  return handle_of(first).name == handle_of(second).name;
}

file_pos MemoryFiles::show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) {
  const Handle& open = handle_of(handle);
  const file_pos from = static_cast<file_pos>(open.position) + offset;
  // The offset may be negative, to look back behind the position, but not past the start of the
  // file. The position itself does not move.
  if (from < 0) return -1;
  const std::string& bytes = files[open.name];
  if (static_cast<size_t>(from) >= bytes.size()) return 0;
  const size_t shown = std::min(count, bytes.size() - static_cast<size_t>(from));
  // The pointer leads straight into the stored string, so it holds for the time of the call; a
  // later write may move the bytes.
  view.look(view.context, reinterpret_cast<const uint8_t*>(bytes.data()) + from, shown);
  return static_cast<file_pos>(shown);
}

// A write of [from, to) fills the holes there; one that begins behind the
// end `size` leaves a hole in front of it.
void MemoryFiles::fill_holes(const std::string& name, size_t size, size_t from, size_t to) {
  // Holes are kept as begin to end, the end not included, sorted and apart from each other.
  std::map<size_t, size_t>& file = holes[name];
  if (from > size) file[size] = from;
  std::map<size_t, size_t> kept;
  for (const auto& [begin, end] : file) {
    if (end <= from || begin >= to) {
      kept[begin] = end;
      continue;
    }
    // A hole that the write cuts into keeps what sticks out on either side: [4,20) under a write
    // of [8,12) becomes [4,8) and [12,20). A hole covered in full vanishes.
    if (begin < from) kept[begin] = from;
    if (end > to) kept[to] = end;
  }
  file = kept;
}

// The size less the holes: 12 bytes with a hole of [4,10) hold 6.
size_t MemoryFiles::allocated(const std::string& name) {
  size_t held = files[name].size();
  for (const auto& [begin, end] : holes[name]) held -= end - begin;
  return held;
}

// Both results are distances from the position: `data` to the next byte that was written, `hole`
// to the next hole behind that. For 12 bytes with a hole of [4,10), position 0 gives 0 and 4;
// position 5 gives 5 for the data and no further hole. At or behind the end both are 0.
bool MemoryFiles::map_file(native_int handle, file_size& data, file_size& hole) {
  const Handle& open = handle_of(handle);
  const size_t size = files[open.name].size();
  size_t at = open.position;
  if (at >= size) {
    data = hole = 0;
    return true;
  }
  const std::map<size_t, size_t>& file = holes[open.name];
  for (const auto& [begin, end] : file) {
    if (end <= at) continue;
    if (begin > at) break;
    at = end;  // in a hole: the data begins behind it (or behind the next that adjoins it)
  }
  data = (at < size ? at : size) - open.position;
  if (at >= size) {
    hole = data;
    return true;
  }
  // The largest value stands for no further hole: the data runs on to the end of the file.
  hole = ~file_size(0);
  for (const auto& [begin, end] : file)
    if (begin > at) {
      hole = begin - open.position;
      break;
    }
  return true;
}

native_int MemoryFiles::open_script(const char* name) {
  auto found = files.find(name);
  if (found == files.end()) return -1;
  // The text is copied, so a script that writes to its own file does not change what is still to
  // be read. Opening again starts over from the first byte.
  script_ = found->second;
  script_at_ = 0;
  script_open_ = true;
  return script_handle;
}

}  // namespace tresk::testing
