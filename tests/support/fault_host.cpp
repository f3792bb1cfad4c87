#include "fault_host.h"

namespace tresk::testing {

const char* call_name(HostCall call) {
  switch (call) {
    case HostCall::open:
      return "open";
    case HostCall::read:
      return "read";
    case HostCall::write:
      return "write";
    case HostCall::seek:
      return "seek";
    case HostCall::close:
      return "close";
    case HostCall::copy:
      return "copy";
  }
  return "?";
}

void FaultHost::arm(HostCall call, int nth, Fault fault, bool lasting) {
  armed_call_ = call;
  armed_nth_ = nth;
  fault_ = fault;
  lasting_ = lasting;
}

int FaultHost::calls(HostCall call) const {
  return counts_[static_cast<int>(call)];
}

const HostEvent* FaultHost::injected() const {
  for (const HostEvent& event : events)
    if (event.injected) return &event;  // the first, when the fault lasts
  return nullptr;
}

bool FaultHost::hit(HostCall call) {
  int& count = counts_[static_cast<int>(call)];
  ++count;
  count_toward_limit();
  return call == armed_call_ && armed_nth_ > 0 &&
         (lasting_ ? count >= armed_nth_ : count == armed_nth_);
}

void FaultHost::count_toward_limit() {
  if (events.size() + console.size() / 16 < call_limit || run == nullptr) return;
  // The run would go on and on: end its script, stop its cycle.
  stopped = true;
  run->state.cycle_state = 3;
  run->state.repeat_count = 0;
}

void FaultHost::console_write(const char* text, size_t length) {
  TestHost::console_write(text, length);
  count_toward_limit();
}

HostEvent& FaultHost::record(HostCall call, native_int handle) {
  HostEvent event{};
  event.call = call;
  event.handle = handle;
  auto known = names_.find(handle);
  if (known != names_.end()) event.file = known->second;
  event.mode = OpenMode::read;
  event.cycle_state = run != nullptr ? run->state.cycle_state : 0;
  event.source_handle = run != nullptr && handle != 0 &&
                        (handle == run->source.handle || handle == run->source_b.handle);
  event.console_offset = console.size();
  events.push_back(event);
  return events.back();
}

native_int FaultHost::open_file(const char* name, OpenMode mode) {
  const bool broken = hit(HostCall::open);
  const native_int handle = broken ? -1 : TestHost::open_file(name, mode);
  HostEvent& event = record(HostCall::open, handle);
  event.file = name;
  event.mode = mode;
  event.result = handle;
  event.injected = broken;
  if (handle > 0) names_[handle] = name;
  return handle;
}

io_result FaultHost::read_file(native_int handle, void* buffer, io_size count) {
  if (is_script(handle)) return stopped ? 0 : TestHost::read_file(handle, buffer, count);
  const bool broken = hit(HostCall::read);
  const file_pos position = TestHost::seek_file(handle, 0, SeekFrom::current);
  const bool shortened = broken && fault_ == Fault::short_move && count >= 2;
  const bool failed = broken && fault_ == Fault::fail;
  io_result got = -1;
  if (!failed)
    got = TestHost::read_file(handle, buffer, shortened ? static_cast<io_size>(count / 2) : count);
  HostEvent& event = record(HostCall::read, handle);
  event.position = position;
  event.asked = count;
  event.result = got;
  event.injected = failed || shortened;
  if (got > 0) event.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(got));
  return got;
}

io_result FaultHost::write_file(native_int handle, const void* buffer, io_size count) {
  const bool broken = hit(HostCall::write);
  const file_pos position = TestHost::seek_file(handle, 0, SeekFrom::current);
  const bool shortened = broken && fault_ == Fault::short_move && count >= 2;
  const bool failed = broken && fault_ == Fault::fail;
  const io_size moving = shortened ? static_cast<io_size>(count / 2) : count;
  const io_result written = failed ? -1 : TestHost::write_file(handle, buffer, moving);
  HostEvent& event = record(HostCall::write, handle);
  event.position = position;
  event.asked = count;
  event.result = written;
  event.injected = failed || shortened;
  if (written > 0)
    event.bytes.assign(static_cast<const char*>(buffer), static_cast<size_t>(written));
  return written;
}

file_pos FaultHost::seek_file(native_int handle, file_pos offset, SeekFrom origin) {
  const bool broken = hit(HostCall::seek);
  const file_pos result = broken ? -1 : TestHost::seek_file(handle, offset, origin);
  HostEvent& event = record(HostCall::seek, handle);
  event.result = result < 0 ? -1 : 0;
  event.position = result;
  event.injected = broken;
  return result;
}

int FaultHost::close_file(native_int handle) {
  const bool broken = hit(HostCall::close);
  HostEvent& event = record(HostCall::close, handle);
  // A close that fails has still let the handle go, as on every real system.
  int result = TestHost::close_file(handle);
  names_.erase(handle);
  if (broken) result = -1;
  event.result = result;
  event.injected = broken;
  return result;
}

file_pos FaultHost::copy_between(native_int input, native_int output, file_size count) {
  if (!host_copies) return -1;
  const bool broken = hit(HostCall::copy);
  HostEvent& event = record(HostCall::copy, input);
  event.injected = broken;
  event.result = -1;
  if (broken && fault_ == Fault::fail) return -1;  // refused: nothing moved
  size_t want = count < (1u << 20) ? static_cast<size_t>(count) : (1u << 20);
  if (broken && want >= 2) want /= 2;
  std::string bytes(want, '\0');
  const file_pos from = TestHost::seek_file(input, 0, SeekFrom::current);
  size_t got = 0;
  while (got < want) {
    io_result n = TestHost::read_file(input, bytes.data() + got, static_cast<io_size>(want - got));
    if (n < 0) {
      if (got == 0) return -1;
      break;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  if (got == 0) {
    events.back().result = 0;
    return 0;  // the input has ended
  }
  const file_pos to = TestHost::seek_file(output, 0, SeekFrom::current);
  io_result put = TestHost::write_file(output, bytes.data(), static_cast<io_size>(got));
  const size_t copied = put > 0 ? static_cast<size_t>(put) : 0;
  // The input moves on only by what reached the output.
  if (copied < got)
    TestHost::seek_file(input, -static_cast<file_pos>(got - copied), SeekFrom::current);
  if (copied == 0) return -1;
  events.back().result = static_cast<io_result>(copied);
  HostEvent& read = record(HostCall::read, input);
  read.position = from;
  read.asked = static_cast<io_size>(want);
  read.result = static_cast<io_result>(copied);
  read.bytes = bytes.substr(0, copied);
  HostEvent& write = record(HostCall::write, output);
  write.position = to;
  write.asked = static_cast<io_size>(copied);
  write.result = static_cast<io_result>(copied);
  write.bytes = bytes.substr(0, copied);
  return static_cast<file_pos>(copied);
}

}  // namespace tresk::testing
