#include "dryrun/dry_run.h"

#include <cstdio>
#include <memory>

#include "interp/run_loop.h"
#include "native_host.h"

namespace tresk::check {

namespace {

std::string hex_bytes(const std::string& bytes) {
  if (bytes.empty()) return "(none)";
  static const char digits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += digits[b >> 4];
    text += digits[b & 15];
  }
  return text;
}

std::string hex_number(file_pos value) {
  char text[32];
  std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
  return text;
}

std::string plural(file_size count, const char* one, const char* many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

std::string bytes(file_size count) {
  return plural(count, " byte", " bytes");
}

// Why a file's line tells no bytes: the statement that made them unknown.
std::string unknown_reason(const PreviewEntry& entry) {
  const std::string statement = entry.unknown_by.empty() ? "" : " '" + entry.unknown_by + "'";
  if (entry.kind == PreviewEntry::device)
    return statement.empty() ? "" : " (opened by" + statement + ")";
  return ", not previewed: from" + (statement.empty() ? std::string(" a statement") : statement) +
         " on, more bytes than the dry run keeps (" + std::to_string(most_kept_bytes >> 20) +
         " MiB) come from no file";
}

std::string entry_line(const PreviewEntry& entry) {
  const std::string name = "'" + entry.name + "'";
  switch (entry.kind) {
    case PreviewEntry::made:
      return "  new      " + name + " " + bytes(entry.size) +
             (entry.unknown ? unknown_reason(entry) : "") + "\n";
    case PreviewEntry::device:
      return "  device   " + name + " " + plural(entry.size, " byte", " bytes") +
             " would go to it, not previewed" + unknown_reason(entry) + "\n";
    case PreviewEntry::command:
      return "  not run  System " + name + ": what it prints and makes is not known; " +
             "the run goes on with the folder as it is\n";
    case PreviewEntry::changed:
      break;
  }
  std::string line = "  changed  " + name + " " + bytes(entry.size) + " (was " +
                     std::to_string(entry.old_size) + ")";
  if (entry.unknown) return line + unknown_reason(entry) + "\n";
  if (entry.old_size > entry.size)
    line += ": " + bytes(entry.old_size - entry.size) + " cut, ";
  else
    line += ", ";
  if (entry.first_difference < 0) return line + "no byte differs\n";
  line += plural(entry.differing, " byte differs", " bytes differ");
  line += ", the first at " + std::to_string(entry.first_difference) + " (" +
          hex_number(entry.first_difference) + "): " + hex_bytes(entry.old_bytes) + " -> " +
          hex_bytes(entry.new_bytes) + "\n";
  return line;
}

const char report_heading[] = "\ntresk-check: nothing was written; the run would leave:\n";

// The report's last line, from the entries' counts.
class Totals {
 public:
  void count(const PreviewEntry& entry) {
    made_ += entry.kind == PreviewEntry::made;
    changed_ += entry.kind == PreviewEntry::changed;
    unknown_ += entry.unknown;
  }
  std::string line(file_size bytes_written) const {
    return "tresk-check: " + plural(made_, " file", " files") + " new, " +
           plural(changed_, " file", " files") + " changed, " +
           plural(bytes_written, " byte", " bytes") + " written\n" + unknown_line();
  }
  bool unknown() const { return unknown_ != 0; }
  // The files the dry run cannot tell, where there are any.
  std::string unknown_line() const {
    if (unknown_ == 0) return "";
    return "tresk-check: " + plural(unknown_, " file", " files") +
           " not previewed: the run may leave " + (unknown_ == 1 ? "it" : "them") + " otherwise\n";
  }

 private:
  file_size made_ = 0, changed_ = 0, unknown_ = 0;
};

// The statement at work, as the script gives it.
std::string statement_text(const Run& run) {
  std::string text = std::string(":") + run.statement.command_word;
  if (run.statement.argument[0] != 0) text += std::string(" ") + run.statement.argument;
  return text;
}

}  // namespace

std::string format_outcome(const std::vector<PreviewEntry>& entries, file_size bytes_written) {
  std::string text = report_heading;
  Totals totals;
  for (const PreviewEntry& entry : entries) {
    text += entry_line(entry);
    totals.count(entry);
  }
  return text + totals.line(bytes_written);
}

int dry_run(Host& inner, const char* job, size_t kept_bound) {
  static Run run;  // large: kept out of the stack
  PreviewHost preview(inner, kept_bound);
  preview.name_statement([] { return statement_text(run); });
  reset_run(run, preview);
  // "-" is standard input: the console device of the host.
  const bool named = job != nullptr;
  const char* const argv[] = {"tresk", named && job[0] == '-' && job[1] == 0 ? "con" : job};
  const int status = run_script(run, named ? 2 : 1, argv);
  if (run.reader.handle == 0) {
    // No script ran (a switch, or none opened): tresk's own output and status.
    inner.console_flush();
    return status;
  }
  // The report goes out line by line as the entries are made: a split into
  // thousands of pieces is never held as a whole.
  inner.console_write(report_heading, sizeof report_heading - 1);
  Totals totals;
  preview.outcome([&](const PreviewEntry& entry) {
    const std::string line = entry_line(entry);
    inner.console_write(line.data(), line.size());
    totals.count(entry);
  });
  const std::string last = totals.line(preview.bytes_written());
  inner.console_write(last.data(), last.size());
  inner.console_flush();
  return run.console.error_printed ? 2 : totals.unknown() ? 3 : 0;
}

int dry_run_main(int argc, char** argv) {
#if defined(_WIN32)
  prepare_win32_process();
#else
  prepare_posix_process();
#endif
  static NativeHost native;
  // Only the first word behind --run counts, as only the first argument
  // counts for tresk.
  return dry_run(native, argc > 2 ? argv[2] : nullptr);
}

}  // namespace tresk::check
