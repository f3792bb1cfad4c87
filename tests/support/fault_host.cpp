#include "fault_host.h"

#include <algorithm>

namespace tresk::testing {

const char* call_name(HostCall call) {
  static const char* const names[host_call_kinds] = {"open", "read",   "write", "seek", "close",
                                                     "copy", "at_end", "flush", "idle", "command"};
  return names[static_cast<int>(call)];
}

// --- The rules ---------------------------------------------------------------

void FaultHost::arm(HostCall call, int nth, Fault fault, bool lasting) {
  if (nth <= 0) return;
  FaultRule rule;
  rule.call = call;
  rule.nth = nth;
  rule.times = lasting ? -1 : 1;
  rule.fault = fault;
  faults.push_back(rule);
}

void FaultHost::fail_reads_from(const std::string& file, file_pos from, bool lasting) {
  FaultRule rule;
  rule.file = file;
  rule.from_byte = from;
  rule.times = lasting ? -1 : 1;
  faults.push_back(rule);
}

void FaultHost::limit_writes(const std::string& file, file_pos from, Fault fault, bool lasting) {
  FaultRule rule;
  rule.call = HostCall::write;
  rule.file = file;
  rule.from_byte = from;
  rule.times = lasting ? -1 : 1;
  rule.fault = fault;
  faults.push_back(rule);
}

FaultHost::PerKind& FaultHost::counted(const std::string& file) {
  auto found = file_counts_.find(file);
  if (found == file_counts_.end()) found = file_counts_.emplace(file, PerKind{}).first;
  return found->second;
}

int FaultHost::calls_on(const std::string& file, HostCall call) const {
  auto found = file_counts_.find(file);
  return found == file_counts_.end() ? 0 : found->second[static_cast<size_t>(call)];
}

const std::string& FaultHost::name_of(native_int handle) const {
  static const std::string none;
  auto found = names_.find(handle);
  if (found != names_.end()) return found->second;
  found = scripts_.find(handle);
  return found == scripts_.end() ? none : found->second;
}

// Whether a rule by count breaks the call that is number `all` of its kind,
// number `on_file` of its kind on the file.
FaultHost::Hit FaultHost::rule_by_count(HostCall call, const std::string& file, int all,
                                        int on_file, bool writing) const {
  for (const FaultRule& rule : faults) {
    if (rule.call != call || rule.from_byte >= 0 || (!rule.file.empty() && rule.file != file))
      continue;
    if (rule.writes_only && !writing) continue;
    const int n = rule.file.empty() ? all : on_file;
    if (n >= rule.nth && (rule.times < 0 || n < rule.nth + rule.times))
      return {true, rule.fault, rule.keep};
  }
  Hit hit;
  if (call == HostCall::read && file == failing_reads && on_file > reads_before_failure &&
      (read_failures < 0 || on_file <= reads_before_failure + read_failures))
    hit = {true, Fault::fail, -1};
  if (call == HostCall::write && file == faulty_writes && on_file > writes_before_fault)
    hit = {true, write_cap < 0 ? Fault::fail : Fault::short_move, write_cap};
  if (call == HostCall::close && file == failing_close) hit = {true, Fault::fail, -1};
  return hit;
}

// Counts the call and tells whether a rule by count breaks it.
FaultHost::Hit FaultHost::count_call(HostCall call, const std::string& file, bool writing) {
  const int all = ++counts_[static_cast<size_t>(call)];
  const int on_file = ++counted(file)[static_cast<size_t>(call)];
  return rule_by_count(call, file, all, on_file, writing);
}

bool FaultHost::has_byte_rule(HostCall call, const std::string& file) const {
  for (const FaultRule& rule : faults)
    if (rule.call == call && rule.from_byte >= 0 && rule.file == file &&
        (rule.times < 0 || rule.hits < rule.times))
      return true;
  return false;
}

// Whether a rule by count may cut calls of the kind on the file short.
bool FaultHost::has_short_rule(HostCall call, const std::string& file) const {
  for (const FaultRule& rule : faults)
    if (rule.call == call && rule.from_byte < 0 && rule.fault == Fault::short_move &&
        (rule.file.empty() || rule.file == file))
      return true;
  return call == HostCall::write && write_cap >= 0 && !faulty_writes.empty() &&
         file == faulty_writes;
}

// Whether `count` bytes at `position` reach the offset of a byte rule that
// still holds.
bool FaultHost::reaches_byte_rule(HostCall call, const std::string& file, file_pos position,
                                  file_size count) const {
  for (const FaultRule& rule : faults) {
    if (rule.call != call || rule.from_byte < 0 || rule.file != file) continue;
    if (rule.times >= 0 && rule.hits >= rule.times) continue;
    if (position + static_cast<file_pos>(count) > rule.from_byte) return true;
  }
  return false;
}

// Whether a rule by byte breaks a read or write of `count` bytes at
// `position`. A read that begins in front of a rule's offset only delivers
// the bytes in front of it, as a disk does in front of a bad place: the next
// read, at the offset, is the one that fails. A write across the offset
// falls short there (the hit's `keep`) or fails, as the rule says; one at
// the offset or behind it fails.
FaultHost::Hit FaultHost::byte_rules(HostCall call, const std::string& file, file_pos position,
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

// A short write by count keeps half of what was asked unless the rule says
// how much; one that would keep everything breaks nothing.
FaultHost::Hit FaultHost::write_fault(Hit hit, io_size count) {
  if (hit.broken && hit.fault == Fault::short_move && hit.keep < 0)
    hit.keep = count >= 2 ? static_cast<io_result>(count / 2) : static_cast<io_result>(count);
  if (hit.broken && hit.fault == Fault::short_move && hit.keep >= static_cast<io_result>(count))
    hit.broken = false;
  return hit;
}

// --- Calls -------------------------------------------------------------------

native_int FaultHost::open_file(const char* name, OpenMode mode) {
  const Hit hit = count_call(HostCall::open, name, mode != OpenMode::read);
  broke_ = hit.broken;
  injected_failure_ = injected_failure_ || broke_;
  const native_int handle = hit.broken ? -1 : inner_.open_file(name, mode);
  if (handle > 0) names_[handle] = name;
  return handle;
}

bool FaultHost::may_write(const char* name) {
  for (const FaultRule& rule : faults)
    if (rule.call == HostCall::open && rule.writes_only && rule.times < 0 &&
        (rule.file.empty() || rule.file == name))
      return false;
  return inner_.may_write(name);
}

io_result FaultHost::read_file(native_int handle, void* buffer, io_size count) {
  if (scripts_.count(handle) == 1) return read_script(handle, buffer, count);
  const std::string& file = name_of(handle);
  Hit hit = count_call(HostCall::read, file);
  const bool shortened = hit.broken && hit.fault == Fault::short_move && count >= 2;
  io_size asking = shortened ? std::min(count, hit.keep >= 0 ? static_cast<io_size>(hit.keep)
                                                             : static_cast<io_size>(count / 2))
                             : count;
  if (!hit.broken && has_byte_rule(HostCall::read, file))
    hit = byte_rules(HostCall::read, file, position_of(handle), asking);
  const io_result got =
      hit.broken && hit.fault == Fault::fail ? -1 : inner_.read_file(handle, buffer, asking);
  broke_ = hit.broken && (got < 0 || asking < count);
  injected_failure_ = injected_failure_ || (broke_ && got < 0);
  return got;
}

io_result FaultHost::read_script(native_int handle, void* buffer, io_size count) {
  const std::string& file = scripts_.at(handle);
  broke_ = has_byte_rule(HostCall::read, file) &&
           byte_rules(HostCall::read, file, position_of(handle), count).broken;
  return broke_ ? -1 : inner_.read_file(handle, buffer, count);
}

io_result FaultHost::write_file(native_int handle, const void* buffer, io_size count) {
  const std::string& file = name_of(handle);
  Hit hit = write_fault(count_call(HostCall::write, file), count);
  io_size across = count;
  if (!hit.broken && has_byte_rule(HostCall::write, file))
    hit = byte_rules(HostCall::write, file, position_of(handle), across);
  broke_ = hit.broken;
  injected_failure_ = injected_failure_ || broke_;
  if (hit.broken && hit.fault == Fault::fail) return -1;
  return inner_.write_file(handle, buffer, hit.broken ? static_cast<io_size>(hit.keep) : count);
}

file_pos FaultHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  broke_ = count_call(HostCall::seek, name_of(handle)).broken;
  injected_failure_ = injected_failure_ || broke_;
  return broke_ ? -1 : inner_.seek_file(handle, offset, origin);
}

int FaultHost::close_file(native_int handle) {
  broke_ = count_call(HostCall::close, name_of(handle)).broken;
  injected_failure_ = injected_failure_ || broke_;
  // A close that fails has still let the handle go, as on every real system.
  const int result = inner_.close_file(handle);
  names_.erase(handle);
  return broke_ ? -1 : result;
}

int FaultHost::at_end(native_int handle) {
  count_call(HostCall::at_end, name_of(handle));
  broke_ = false;
  return inner_.at_end(handle);
}

bool FaultHost::flush_file(native_int handle, const char* name) {
  const std::string& file = name_of(handle);
  broke_ = count_call(HostCall::flush, file).broken || failing_flush == name;
  injected_failure_ = injected_failure_ || broke_;
  if (broke_) return false;
  const bool flushed = inner_.flush_file(handle, name);
  flushes.push_back({file, name, flushed});
  return flushed;
}

file_pos FaultHost::copy_between(native_int input, native_int output, file_size count) {
  broke_ = false;
  if (count == 0) return inner_.copy_between(input, output, 0);
  const std::string& in = name_of(input);
  const std::string& out = name_of(output);
  const Hit copy = count_call(HostCall::copy, out);
  const Hit read = count_call(HostCall::read, in);
  const Hit write = count_call(HostCall::write, out);
  // A broken copy stops short or is refused; a read or write rule by count
  // that it meets refuses it, so that the buffer takes the bytes up.
  broke_ = copy.broken || read.broken || write.broken;
  file_size want = count;
  if (copy.broken && copy.fault == Fault::short_move)
    want = copy.keep >= 0 ? std::min(want, static_cast<file_size>(copy.keep)) : want / 2;
  else if (broke_)
    want = 0;
  if (want == 0) return -1;
  if (has_byte_rule(HostCall::read, in) &&
      reaches_byte_rule(HostCall::read, in, position_of(input), want))
    return -1;
  if (has_byte_rule(HostCall::write, out) &&
      reaches_byte_rule(HostCall::write, out, position_of(output), want))
    return -1;
  return inner_.copy_between(input, output, want);
}

int FaultHost::reserve_file(native_int handle, file_pos at, file_size count) {
  broke_ = false;
  const std::string& file = name_of(handle);
  if (has_byte_rule(HostCall::write, file) && reaches_byte_rule(HostCall::write, file, at, count)) {
    broke_ = true;
    return -1;
  }
  if (has_short_rule(HostCall::write, file)) return 0;
  return inner_.reserve_file(handle, at, count);
}

file_pos FaultHost::show_span(native_int handle, file_pos offset, size_t count, SpanLook& view) {
  broke_ = false;
  const std::string& file = name_of(handle);
  if (has_byte_rule(HostCall::read, file)) {
    const file_pos from = position_of(handle) + offset;
    for (const FaultRule& rule : faults) {
      if (rule.call != HostCall::read || rule.from_byte < 0 || rule.file != file) continue;
      if ((rule.times >= 0 && rule.hits >= rule.times) ||
          from + static_cast<file_pos>(count) <= rule.from_byte)
        continue;
      if (from >= rule.from_byte) return -1;  // the reads meet the fault at once
      count = static_cast<size_t>(rule.from_byte - from);
    }
  }
  return inner_.show_span(handle, offset, count, view);
}

bool FaultHost::map_file(native_int handle, file_size& data, file_size& hole) {
  broke_ = false;
  const std::string& file = name_of(handle);
  if (has_byte_rule(HostCall::read, file) || has_byte_rule(HostCall::write, file)) return false;
  return inner_.map_file(handle, data, hole);
}

file_pos FaultHost::write_blocks(native_int handle, const uint8_t* bytes, size_t count,
                                 io_size block) {
  broke_ = false;
  if (count == 0) return 0;
  const std::string& file = name_of(handle);
  // The blocks in front of the first one that a rule would break, as the
  // loop would count its writes.
  const int all = counts_[static_cast<size_t>(HostCall::write)];
  const int on_file = counted(file)[static_cast<size_t>(HostCall::write)];
  const bool by_byte = has_byte_rule(HostCall::write, file);
  const file_pos start = by_byte ? position_of(handle) : 0;
  size_t clean = 0;
  int blocks = 0;
  io_size asked = 0;
  bool breaks = false;
  while (clean < count && !breaks) {
    asked = count - clean < block ? static_cast<io_size>(count - clean) : block;
    breaks =
        write_fault(rule_by_count(HostCall::write, file, all + blocks + 1, on_file + blocks + 1),
                    asked)
            .broken ||
        (by_byte && start >= 0 &&
         reaches_byte_rule(HostCall::write, file, start + static_cast<file_pos>(clean), asked));
    if (!breaks) {
      clean += asked;
      ++blocks;
    }
  }
  file_pos moved = 0;
  if (clean > 0) {
    moved = inner_.write_blocks(handle, bytes, clean, block);
    const size_t done = moved > 0 ? static_cast<size_t>(moved) : 0;
    // The loop stops behind the write that moved fewer bytes than asked.
    const int made = done >= clean ? blocks : static_cast<int>(done / block) + 1;
    counts_[static_cast<size_t>(HostCall::write)] += made;
    counted(file)[static_cast<size_t>(HostCall::write)] += made;
    if (done < clean || !breaks) return moved;
  }
  const io_result n = write_file(handle, bytes + clean, asked);
  if (n < 0) return clean == 0 ? -1 : static_cast<file_pos>(clean);
  return static_cast<file_pos>(clean) + n;
}

native_int FaultHost::open_script(const char* name) {
  const native_int handle = inner_.open_script(name);
  if (handle > 0) scripts_[handle] = name;
  return handle;
}

}  // namespace tresk::testing
