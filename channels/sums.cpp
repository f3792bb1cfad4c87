#include "channels/sums.h"

#include "console/print.h"
#include "console/report.h"
#include "console/settings.h"

namespace tresk {

namespace {

// FILE and its temporary file's name, read from the setting. False when the
// setting names no file.
struct SumsNames {
  char file[text_capacity];
  char temporary[text_capacity + sizeof sums_temporary_suffix];

  bool read(Run& run) {
    if (!sums_file(run, file, sizeof file)) return false;
    const size_t length = strlen(file);
    memcpy(temporary, file, length);
    memcpy(temporary + length, sums_temporary_suffix, sizeof sums_temporary_suffix);
    return true;
  }
};

// Whether the host can take a digest at all (it may load its library now).
bool host_has_digest(Host& host) {
  const native_int digest = host.digest_begin();
  if (digest < 0) return false;
  uint8_t sum[sha256_size];
  return host.digest_finish(digest, sum);
}

// Hands the digest `count` zeros, the bytes of a hole, from the transfer
// buffer cleared for them.
bool digest_zeros(Run& run, native_int digest, file_size count) {
  memset(run.transfer.bytes, 0, transfer_buffer_size);
  while (count > 0) {
    const size_t step =
        count < transfer_buffer_size ? static_cast<size_t>(count) : transfer_buffer_size;
    if (!run.host->digest_update(digest, run.transfer.bytes, step)) return false;
    count -= step;
  }
  return true;
}

// Hands the digest what the file holds from its position on, `most` bytes
// at most, read through the transfer buffer. Sets `ended` at the file's end.
bool digest_read(Run& run, native_int handle, native_int digest, file_size most, bool& ended) {
  Host& host = *run.host;
  while (most > 0) {
    const io_size asked =
        most < transfer_buffer_size ? static_cast<io_size>(most) : transfer_buffer_size;
    const io_result got = host.read_file(handle, run.transfer.bytes, asked);
    if (got < 0) return false;
    if (got == 0) {
      ended = true;
      return true;
    }
    if (!host.digest_update(digest, run.transfer.bytes, static_cast<size_t>(got))) return false;
    most -= static_cast<file_size>(got);
  }
  return true;
}

// Hands the digest every byte of the open file from its start: its data as
// read, its holes, where the host maps them, as zeros without reading them.
bool digest_file(Run& run, native_int handle, native_int digest) {
  Host& host = *run.host;
  for (bool ended = false; !ended;) {
    file_size data = 0, hole = ~file_size(0);
    const bool mapped = host.map_file(handle, data, hole);
    if (mapped && hole == 0) break;  // at the end: no data and no hole follow
    if (mapped && data > 0) {
      if (!digest_zeros(run, digest, data)) return false;
      if (host.seek_file(handle, static_cast<file_pos>(data), SeekFrom::current) < 0) return false;
      hole -= data;
    }
    if (!digest_read(run, handle, digest, hole, ended)) return false;
  }
  return true;
}

// The SHA-256 of every byte of the file, opened again by its name. False
// when it cannot be opened or read.
bool sum_of_file(Run& run, const char* name, uint8_t* sum) {
  Host& host = *run.host;
  const native_int handle = host.open_file(name, OpenMode::read);
  if (handle <= 0) return false;
  const native_int digest = host.digest_begin();
  bool good = digest > 0 && digest_file(run, handle, digest);
  if (digest > 0) good = host.digest_finish(digest, sum) && good;
  (void)host.close_file(handle);  // nothing read is lost when an input's close fails
  return good;
}

bool needs_escape(const char* name) {
  for (; *name != 0; ++name)
    if (*name == '\\' || *name == '\n' || *name == '\r') return true;
  return false;
}

// The manifest's lines, gathered in a buffer and written to the temporary
// file as it fills. Remembers whether every write went through.
class SumsWriter {
 public:
  SumsWriter(Host& host, native_int handle) : host_(host), handle_(handle) {}

  void line(const uint8_t* sum, const char* name) {
    const bool escaped = needs_escape(name);
    if (escaped) put('\\');
    constexpr const char* digits = "0123456789abcdef";
    for (size_t i = 0; i < sha256_size; ++i) {
      put(digits[sum[i] >> 4]);
      put(digits[sum[i] & 15]);
    }
    put(' ');
    put(' ');
    for (; *name != 0; ++name) {
      const char c = *name;
      if (escaped && (c == '\\' || c == '\n' || c == '\r')) {
        put('\\');
        put(c == '\\' ? '\\' : c == '\n' ? 'n' : 'r');
      } else {
        put(c);
      }
    }
    put('\n');
  }

  // Writes what is gathered; true when every byte reached the file.
  bool flush() {
    if (used_ > 0) {
      good_ = good_ && host_.write_file(handle_, bytes_, used_) == static_cast<io_result>(used_);
      used_ = 0;
    }
    return good_;
  }

 private:
  void put(char c) {
    if (used_ == sizeof bytes_) flush();
    bytes_[used_++] = c;
  }

  Host& host_;
  native_int handle_;
  bool good_ = true;
  io_size used_ = 0;
  char bytes_[4096];
};

// Writes the line of every stored file on the roll, and the note of every
// stream. False when a write failed.
bool write_sums(Run& run) {
  Host& host = *run.host;
  SumsWriter writer(host, run.sums.handle);
  FileIdentity identity;
  for (size_t index = 0;; ++index) {
    const char* name = host.rolled_file(index, identity);
    if (name == nullptr) break;
    if (identity.kind == FileKind::stream) {
      print_text(run, "Tresk: no sum of '");
      print_text(run, name);
      print_text(run, "', not a file\n");
      continue;
    }
    uint8_t sum[sha256_size];
    if (sum_of_file(run, name, sum)) {
      writer.line(sum, name);
    } else {
      report_error(run, 1, "reading '%s'", name);
    }
  }
  return writer.flush();
}

// True when FILE is a file on the roll, under any name.
bool file_on_roll(Host& host, const char* file) {
  const native_int handle = host.open_file(file, OpenMode::read);
  if (handle <= 0) return false;
  FileIdentity identity;
  const bool known = host.identify_file(handle, identity);
  (void)host.close_file(handle);
  if (!known) return false;
  FileIdentity listed;
  for (size_t index = 0; host.rolled_file(index, listed) != nullptr; ++index)
    if (listed.volume == identity.volume && listed.index == identity.index) return true;
  return false;
}

}  // namespace

bool begin_sums(Run& run) {
  Host& host = *run.host;
  SumsNames names;
  if (!names.read(run)) return true;
  if (!host_has_digest(host)) {
    report_error(run, 1, "TRESK_SUMS: no SHA-256 on this system for '%s'", names.file);
    return false;
  }
  const native_int handle =
      host.names_folder(names.file) ? -1 : host.open_file(names.temporary, OpenMode::create);
  if (handle <= 0) {
    report_error(run, 1, "writing sums '%s'", names.file);
    return false;
  }
  run.sums.handle = handle;
  return true;
}

void roll_channel(Run& run, const Channel& channel) {
  if (run.sums.handle == 0) return;
  FileIdentity identity;
  if (run.host->identify_file(channel.handle, identity))
    (void)run.host->roll_file(identity, channel.name);
}

void end_sums(Run& run) {
  if (run.sums.handle == 0) return;
  Host& host = *run.host;
  SumsNames names;
  (void)names.read(run);
  const bool written = write_sums(run);
  const bool closed = host.close_file(run.sums.handle) == 0;
  run.sums.handle = 0;
  if (file_on_roll(host, names.file)) {
    report_error(run, 1, "sums '%s' would replace a file of the run", names.file);
  } else if (written && closed && host.rename_file(names.temporary, names.file)) {
    return;
  } else {
    report_error(run, 1, "writing sums '%s'", names.file);
  }
  (void)host.remove_file(names.temporary);
}

}  // namespace tresk
