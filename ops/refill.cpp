#include "ops/refill.h"

#include "ops/transfer.h"

namespace tresk {

bool defer_refill(Run& run, const Channel& input, io_size size) {
  BufferRefill& refill = run.refill;
  if (refill.size > size) refill_buffer(run);  // the new block covers only part of it
  const file_pos here = run.host->seek_file(input.handle, 0, SeekFrom::current);
  refill.size = 0;
  refill.target_apart = false;
  if (here < static_cast<file_pos>(size)) return false;
  refill.at = here - static_cast<file_pos>(size);
  refill.size = static_cast<uint16_t>(size);
  refill.from_b = &input == &run.source_b;
  return true;
}

void refill_buffer(Run& run) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0) return;
  const io_size size = refill.size;
  refill.size = 0;
  refill.target_apart = false;
  Channel& input = refill.from_b ? run.source_b : run.source;
  Host& host = *run.host;
  const file_pos here = host.seek_file(input.handle, 0, SeekFrom::current);
  if (here < 0 || host.seek_file(input.handle, refill.at, SeekFrom::start) != refill.at) return;
  (void)read_fully(run, input, run.transfer.bytes, size);
  (void)host.seek_file(input.handle, here, SeekFrom::start);
}

void refill_before_writing(Run& run) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0 || refill.target_apart) return;
  const Channel& input = refill.from_b ? run.source_b : run.source;
  if (run.host->may_copy_ahead(input.handle, run.target.handle)) {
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
  const Channel& input = refill.from_b ? run.source_b : run.source;
  const bool same = host.same_file(handle, input.handle);
  if (same) refill_buffer(run);
  // Only a file with bytes needs emptying; a pipe or a device has no end to seek.
  if (mode == OpenMode::create && (same || host.seek_file(handle, 0, SeekFrom::end) > 0)) {
    (void)host.close_file(handle);
    handle = host.open_file(name, mode);
  }
  if (!same) refill.target_apart = true;
  return handle;
}

}  // namespace tresk
