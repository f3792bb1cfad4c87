#include "channels/read_back.h"

#include "channels/read.h"

namespace tresk {

namespace {

Channel& block_input(Run& run) {
  return run.refill.from_b ? run.source_b : run.source;
}

}  // namespace

void read_back_block(Run& run) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0) return;
  const io_size size = refill.size;
  refill.size = 0;
  refill.target_other_file = false;
  Channel& input = block_input(run);
  Host& host = *run.host;
  if (host.seek_file(input.handle, -refill.back_to_start, SeekFrom::current) < 0) return;
  io_result got = read_fully(run, input, run.transfer.bytes, size);
  if (got < 0) got = 0;
  (void)host.seek_file(input.handle, refill.back_to_start - got, SeekFrom::current);
}

void read_back_before_writing(Run& run, bool copy_may_wait) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0 || (copy_may_wait && refill.target_other_file)) return;
  if (copy_may_wait && !run.host->same_file(block_input(run).handle, run.target.handle)) {
    refill.target_other_file = true;  // two files: writing the target leaves the block as it is
  } else {
    read_back_block(run);
  }
}

void input_moved_on(Run& run, const Channel& input, file_size moved) {
  BufferRefill& refill = run.refill;
  if (refill.size != 0 && &block_input(run) == &input)
    refill.back_to_start += static_cast<file_pos>(moved);
}

void leave_last_block(Run& run, const Channel& input, io_size size, bool may_wait) {
  BufferRefill& refill = run.refill;
  // A shorter block covers only part of the one that waited.
  if (!may_wait || refill.size > size) read_back_block(run);
  refill.back_to_start = static_cast<file_pos>(size);
  refill.size = static_cast<uint16_t>(size);
  refill.from_b = &input == &run.source_b;
  refill.target_other_file = false;
  if (!may_wait) read_back_block(run);
}

native_int open_target(Run& run, const char* name, OpenMode mode) {
  Host& host = *run.host;
  BufferRefill& refill = run.refill;
  if (refill.size == 0) return host.open_file(name, mode);
  native_int handle = host.open_file(name, OpenMode::write);  // keeps the file's bytes
  if (handle <= 0) {
    // Failed as the open without a waiting block would: no second try.
    read_back_block(run);
    return -1;
  }
  // The block's file still holds the block, so an empty file is another one.
  const file_pos end = host.seek_file(handle, 0, SeekFrom::end);
  const bool same = end != 0 && host.same_file(handle, block_input(run).handle);
  if (same) {
    read_back_block(run);
  } else {
    refill.target_other_file = true;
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
