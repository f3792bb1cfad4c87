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

void refill_before_opening(Run& run, const char* name) {
  BufferRefill& refill = run.refill;
  if (refill.size == 0) return;
  const Channel& input = refill.from_b ? run.source_b : run.source;
  if (run.host->may_name_file(name, input.handle)) {
    refill_buffer(run);
  } else {
    refill.target_apart = true;
  }
}

}  // namespace tresk
