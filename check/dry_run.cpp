#include "check/dry_run.h"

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
    // Where char is signed, a byte such as 0xe9 is negative and would index before digits; as
    // unsigned char it gives 14 and 9, so "e9".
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

// Both words bring their own leading space: 1 gives "1 byte", while 0 and 2 give "0 bytes" and "2
// bytes".
std::string plural(file_size count, const char* one, const char* many) {
  return std::to_string(count) + (count == 1 ? one : many);
}

std::string entry_line(const PreviewEntry& entry) {
  const std::string name = "'" + entry.name + "'";
  switch (entry.kind) {
    case PreviewEntry::made:
      return "  new      " + name + " " + std::to_string(entry.size) + " bytes\n";
    case PreviewEntry::device:
      return "  device   " + name + " " + plural(entry.size, " byte", " bytes") +
             " would go to it, not previewed\n";
    case PreviewEntry::command:
      return "  not run  System " + name + ": what it prints and makes is not known; " +
             "the run goes on with the folder as it is\n";
    case PreviewEntry::changed:
      break;
  }
  std::string line = "  changed  " + name + " " + std::to_string(entry.size) + " bytes (was " +
                     std::to_string(entry.old_size) + "), ";
  // A negative offset stands for no difference, so the line tells only the length at which the
  // file now ends.
  if (entry.first_difference < 0)
    return line + "no byte differs, cut at " + std::to_string(entry.size) + " (" +
           hex_number(static_cast<file_pos>(entry.size)) + ")\n";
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
  // A true comparison adds 1. Devices and commands raise neither count, though they have lines in
  // the report.
  void count(const PreviewEntry& entry) {
    made_ += entry.kind == PreviewEntry::made;
    changed_ += entry.kind == PreviewEntry::changed;
  }
  std::string line(file_size bytes_written) const {
    return "tresk-check: " + plural(made_, " file", " files") + " new, " +
           plural(changed_, " file", " files") + " changed, " +
           plural(bytes_written, " byte", " bytes") + " written\n";
  }

 private:
  file_size made_ = 0, changed_ = 0;
};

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

namespace {

// The lines the file of sums would hold, behind a line that names it.
void report_sums(Host& inner, const PreviewHost& preview) {
  std::string file, lines;
  if (!preview.predicted_sums(file, lines)) return;
  const std::string heading = "tresk-check: '" + file + "' would hold:\n";
  inner.console_write(heading.data(), heading.size());
  inner.console_write(lines.data(), lines.size());
}

}  // namespace

int dry_run(Host& inner, const char* job) {
  static Run run;  // large: kept out of the stack
  PreviewHost preview(inner);
  reset_run(run, preview);
  // "-" is standard input: the console device of the host.
  const char* const argv[] = {"tresk", job[0] == '-' && job[1] == 0 ? "con" : job};
  if (run_script(run, 2, argv) == 1) {
    inner.console_flush();
    return 1;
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
  report_sums(inner, preview);
  inner.console_flush();
  return run.console.error_printed ? 2 : 0;
}

int dry_run_main(int argc, char** argv) {
  // The count takes in the program name, --run and exactly one job.
  if (argc != 3) {
    std::fputs("usage: tresk-check --run JOB\n", stderr);
    return 1;
  }
#if defined(_WIN32)
  prepare_win32_process();
#else
  prepare_posix_process();
#endif
  static NativeHost native;
  return dry_run(native, argv[2]);
}

}  // namespace tresk::check
