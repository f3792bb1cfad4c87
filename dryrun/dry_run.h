// tresk-check --run JOB: runs the job as tresk would, through the core, on a
// host that writes nothing (PreviewHost), then tells what the run would
// leave.
#pragma once

#include <string>
#include <vector>

#include "dryrun/preview_host.h"

namespace tresk::check {

// The report that follows the run's own output: a blank line, the heading,
// one line per entry and the totals.
std::string format_outcome(const std::vector<PreviewEntry>& entries, file_size bytes_written);

// The whole dry run of `job` ("-": the script on standard input) on `inner`;
// returns the exit status: 1 when the job cannot be opened, else 2 when the
// run printed an error line, else 3 when a file cannot be previewed, else 0.
// `job` is read as tresk reads its first argument: nullptr runs tresk.job,
// and a switch prints tresk's answer (status 0). What comes from no file on
// disk is kept up to `kept_bound` bytes.
int dry_run(Host& inner, const char* job, size_t kept_bound = most_kept_bytes);

// tresk-check's entry for --run: argv[1] is "--run", argv[2] the job.
int dry_run_main(int argc, char** argv);

}  // namespace tresk::check
