#include "ops/refill.h"

#include "ops/transfer.h"

namespace tresk {

namespace {

Channel& refill_input(Run& run) {
  return run.refill.from_b ? run.source_b : run.source;
}

}  // namespace

void defer_refill(Run& run, const Channel& input, io_size size) {
  BufferRefill& refill = run.refill;
  if (refill.size > size) refill_buffer(run);  // the new block covers only part of it
  refill.behind = static_cast<file_pos>(size);
  refill.size = static_cast<uint16_t>(size);
  refill.from_b = &input == &run.source_b;
  refill.target_apart = false;
}

void refill_input_moved(Run& run, const Channel& input, file_size moved) {
  BufferRefill& refill = run.refill;
  if (refill.size != 0 && &refill_input(run) == &input)
    refill.behind += static_cast<file_pos>(moved);
}

void refill_buffer(Run& run) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0) return;
  const io_size size = refill.size;
  refill.size = 0;
  refill.target_apart = false;
  Channel& input = refill_input(run);
  Host& host = *run.host;
  if (host.seek_file(input.handle, -refill.behind, SeekFrom::current) < 0) return;
  io_result got = read_fully(run, input, run.transfer.bytes, size);
  if (got < 0) got = 0;
  (void)host.seek_file(input.handle, refill.behind - got, SeekFrom::current);
}

void refill_before_writing(Run& run) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0 || refill.target_apart) return;
  if (!run.host->same_file(refill_input(run).handle, run.target.handle)) {
    refill.target_apart = true;  // two files: writing the target leaves the block as it is
  } else {
    refill_buffer(run);
  }
}

native_int open_target(Run& run, const char* name, OpenMode mode) {
  Host& host = *run.host;
  BufferRefill& refill = run.refill;
  if (refill.size == 0) return host.open_file(name, mode);
  native_int handle = host.open_file(name, OpenMode::write);  // keeps the file's bytes
  if (handle <= 0) {
    refill_buffer(run);
    return host.open_file(name, mode);
  }
  // The block's file still holds the block, so an empty file is another one.
  const file_pos end = host.seek_file(handle, 0, SeekFrom::end);
  const bool same = end != 0 && host.same_file(handle, refill_input(run).handle);
  if (same) {
    refill_buffer(run);
  } else {
    refill.target_apart = true;
  }
  if (end == 0) return handle;
  // Only a file with bytes needs emptying; a pipe or a device has no end.
  if (mode == OpenMode::create && (same || end > 0)) {
    (void)host.close_file(handle);
    return host.open_file(name, mode);
  }
  (void)host.seek_file(handle, 0, SeekFrom::start);  // a new handle stands at the start
  return handle;
}

}  // namespace tresk
