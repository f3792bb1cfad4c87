// The previewing host's part in TRESK_SUMS: the file of sums in memory, the
// identities of the files as the preview tells them apart.
#include <cstring>
#include <filesystem>
#include <string>

#include "channels/sums.h"
#include "dryrun/preview_host.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace tresk::check {

namespace {

// Whether a file can be made in the folder of the name, by the checks of
// access alone: the folder is there (and, on POSIX, writable).
bool folder_takes_files(const char* name) {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::path(name).parent_path();
  if (folder.empty()) folder = ".";
  if (!std::filesystem::is_directory(folder, error)) return false;
#if defined(_WIN32)
  return true;
#else
  return access(folder.c_str(), W_OK | X_OK) == 0;
#endif
}

}  // namespace

void PreviewHost::note_sums_setting(const char* value) {
  if (value[0] == 0) return;
  sums_file_ = value;
  sums_temporary_ = sums_file_ + sums_temporary_suffix;
}

native_int PreviewHost::open_sums(const char* name) {
  return folder_takes_files(name) ? sums_handle : -1;
}

bool PreviewHost::identify_file(native_int handle, FileIdentity& identity) {
  const Handle* open = handle_of(handle);
  if (open == nullptr) return false;
  const File& file = files_[open->file];
  const bool stream =
      file.device || open->stream != 0 ||
      (file.original >= 0 &&
       locate_file(originals_[static_cast<size_t>(file.original)].name.c_str()).kind ==
           FilePlace::device);
  identity = FileIdentity{stream ? FileKind::stream : FileKind::stored, 0, open->file};
  return true;
}

bool PreviewHost::rename_file(const char* from, const char* to) {
  if (sums_temporary_.empty() || sums_temporary_ != from || sums_file_ != to) return false;
  sums_renamed_ = true;
  return true;
}

bool PreviewHost::remove_file(const char* name) {
  return !sums_temporary_.empty() && sums_temporary_ == name;
}

bool PreviewHost::predicted_sums(std::string& file, std::string& lines) const {
  if (!sums_renamed_) return false;
  file = sums_file_;
  lines = sums_lines_;
  bool known = commands_.empty();
  for (const File& each : files_) known = known && !each.device && !each.unknown;
  if (known) return true;
  // Each line: a '\' where the name is escaped, 64 hex digits, the rest.
  std::string unknown;
  for (size_t at = 0; at < lines.size();) {
    const size_t end = lines.find('\n', at);
    const size_t digits = at + (lines[at] == '\\' ? 1 : 0);
    unknown.append(lines, at, digits - at);
    unknown += "(unknown)";
    unknown.append(lines, digits + 2 * sha256_size, end + 1 - digits - 2 * sha256_size);
    at = end + 1;
  }
  lines = unknown;
  return true;
}

}  // namespace tresk::check
