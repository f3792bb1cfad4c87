// tresk-check FILE...: checks job files and prints one line per finding.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "check/checker.h"
#include "dryrun/dry_run.h"
#include "dryrun/write_guard.h"
#if !defined(_WIN32)
#include "host/journal.h"
#endif

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/win32/wide_names.h"
#endif

namespace {

#if defined(_WIN32)
// Windows hands names to the system as tresk.exe does (host/win32/wide_names.h):
// in UTF-16, read as UTF-8 where they are valid UTF-8 beyond ASCII.
bool name_exists(const char* name) {
  static wchar_t wide[tresk::wide_path_capacity];
  // A negative result from system_name counts as no such file, and the attributes are then not
  // asked for.
  return tresk::system_name(name, wide) >= 0 && GetFileAttributesW(wide) != INVALID_FILE_ATTRIBUTES;
}

int64_t file_size(const char* name) {
  static wchar_t wide[tresk::wide_path_capacity];
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (tresk::system_name(name, wide) < 0 ||
      !GetFileAttributesExW(wide, GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return -1;
  // The size comes in two 32-bit halves; the high one is widened before the shift, as shifting a
  // 32-bit value by 32 is undefined. High 1 and low 0 give 4294967296.
  return static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                              data.nFileSizeLow);
}

std::FILE* open_script(const char* path) {
  static wchar_t wide[tresk::wide_path_capacity];
  if (tresk::system_name(path, wide) < 0) return nullptr;
  const DWORD attributes = GetFileAttributesW(wide);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so it is ruled out first; a
  // missing file then fails in _wfopen.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return nullptr;
  // Binary mode keeps each CR and LF as it stands in the file; text mode would turn CR LF into LF
  // and shift the offsets.
  return _wfopen(wide, L"rb");
}
#else
bool name_exists(const char* name) {
  std::error_code error;
  // With an error_code the call does not throw on a failed lookup but returns false, so such a
  // name counts as missing.
  return std::filesystem::exists(std::filesystem::path(name), error);
}

int64_t file_size(const char* name) {
  std::error_code error;
  const std::filesystem::path path(name);
  if (!std::filesystem::is_regular_file(path, error)) return -1;
  const auto size = std::filesystem::file_size(path, error);
  // The file can vanish between the two calls, so the error of the second is tested before its
  // size is used.
  return error ? -1 : static_cast<int64_t>(size);
}

std::FILE* open_script(const char* path) {
  std::error_code error;
  // On POSIX systems fopen can open a directory for reading and only the read fails, so
  // directories are refused here.
  if (std::filesystem::is_directory(path, error)) return nullptr;
  return std::fopen(path, "rb");
}
#endif

// A script read as a stream, a piece at a time.
long read_stream(void* context, char* buffer, size_t count) {
  std::FILE* file = static_cast<std::FILE*>(context);
  const size_t got = std::fread(buffer, 1, count, file);
  // Bytes read ahead of an error are handed on first; -1 is returned only when a call gets nothing
  // and the stream's error mark is set. A plain 0 is the end of the script.
  return got == 0 && std::ferror(file) != 0 ? -1 : static_cast<long>(got);
}

// The context behind the FindingSink: prints each finding as it arrives and keeps only the worst
// status, so no list of findings builds up.
struct Printed {
  const char* file;
  int status = 0;

  static void take(void* context, const tresk::check::Finding& finding) {
    Printed& printed = *static_cast<Printed*>(context);
    std::fputs(tresk::check::format_finding(printed.file, finding).c_str(), stdout);
    // A note, an error and a warning in turn give 0, 2 and 1, and status stays at 2 from the error
    // on.
    printed.status = std::max(printed.status, tresk::check::exit_status({finding}));
  }
};

// Checks one script, "-" standard input; returns the exit status its
// findings give.
int check_file(const char* path) {
  using namespace tresk::check;
  const bool standard_input = std::strcmp(path, "-") == 0;
  Printed printed{standard_input ? "<stdin>" : path};
  std::FILE* file = standard_input ? stdin : open_script(path);
#if defined(_WIN32)
  // Must come before the first read, for the same reason that open_script uses "rb".
  if (standard_input) (void)_setmode(_fileno(stdin), _O_BINARY);
#endif
  // A script that did not open skips check_stream and leaves read false, just as a failed read
  // does.
  const bool read = file != nullptr && check_stream({read_stream, file}, name_exists, file_size,
                                                    {Printed::take, &printed});
  if (file != nullptr && !standard_input) std::fclose(file);
  // Goes through the same path as other findings, so it prints alike and raises the status to 2;
  // findings printed before a failed read stay.
  if (!read) Printed::take(&printed, {1, 1, Severity::error, "the script cannot be read"});
  return printed.status;
}

const char usage_line[] = "usage: tresk-check FILE...\n";

const char usage_screen[] =
    "Checks tresk job files without running them, and prints one line per\n"
    "finding: FILE:LINE:COLUMN: error, warning or note, and what it means.\n"
    "A FILE of '-' is read from standard input.\n"
    "--undo JOURNAL puts back the files a run under TRESK_UNDO changed.\n"
    "--run [JOB] runs the job as tresk would, writing nothing, and reports what\n"
    "it would leave (status 3: a file it cannot tell).\n"
    "Exit status: 0 clean (notes aside), 1 after warnings, 2 after errors.\n"
    "--help shows this screen and --version the version, where no file has\n"
    "that name.\n";

// "--help" and "--version" are switches where no file has their name: they
// answer at once, whatever else the command line holds.
bool answered_switch(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const bool help = std::strcmp(argv[i], "--help") == 0;
    const bool version = std::strcmp(argv[i], "--version") == 0;
    if ((!help && !version) || name_exists(argv[i])) continue;
    if (help) {
      std::fputs(usage_line, stdout);
      std::fputs(usage_screen, stdout);
    } else {
      // The literals are joined at compile time, so TRESK_VERSION must be a string literal.
      std::fputs("tresk " TRESK_VERSION "\n", stdout);
    }
    return true;
  }
  return false;
}

// "--run" behind a file, where no file has that name: the dry run takes
// the job from the words behind it.
bool misplaced_run(int argc, char** argv) {
  for (int i = 2; i < argc; ++i)
    if (std::strcmp(argv[i], "--run") == 0 && !name_exists(argv[i])) return true;
  return false;
}

// --undo FILE, alone on the command line: puts back what the run that kept
// the journal FILE changed. Returns -1 when the mode is not asked for. It
// never runs under the dry run's guard, which would keep it from writing.
int undo_mode(int argc, char** argv) {
  bool asked = false;
  for (int i = 1; i < argc; ++i) asked = asked || std::strcmp(argv[i], "--undo") == 0;
  if (!asked) return -1;
  if (argc != 3 || std::strcmp(argv[1], "--undo") != 0) {
    std::fputs("tresk-check: --undo takes one journal and nothing else\n", stderr);
    return 2;
  }
#if defined(_WIN32)
  std::fputs("tresk-check: --undo: this system keeps no undo journal\n", stderr);
  return 1;
#else
  std::string out;
  std::string errors;
  const int status = tresk::restore_journal(argv[2], out, errors);
  std::fputs(out.c_str(), stdout);
  std::fflush(stdout);
  std::fputs(errors.c_str(), stderr);
  return status;
#endif
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
  // The file names as the system holds them, made UTF-8 (see open_script).
  tresk::utf8_arguments(argc, argv);
#endif
  if (const int status = undo_mode(argc, argv); status >= 0) return status;
  if (argc >= 2 && std::string(argv[1]) == "--run") {
#if !defined(_WIN32)
    // From here on no code of the dry run can write to the file system.
    if (const char* refused = tresk::check::guard_against_writing()) {
      std::fprintf(stderr,
                   "tresk-check: the dry run does not start: no guard against writing (%s)\n",
                   refused);
      return 3;
    }
#endif
    return tresk::check::dry_run_main(argc, argv);
  }
  if (misplaced_run(argc, argv)) {
    std::fputs("tresk-check: put --run before the job\n", stderr);
    return 2;
  }
  if (argc < 2) {
    std::fputs(usage_line, stderr);
    return 2;
  }
  if (answered_switch(argc, argv)) return 0;
  int status = 0;
  for (int i = 1; i < argc; ++i) status = std::max(status, check_file(argv[i]));
  return status;
}
