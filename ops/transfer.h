// What Copy and UpTo share: reads (channels/read.h) and writes through the
// host, the error line of a transfer that failed, the cycle step when a
// transfer finishes, and the trace line.
#pragma once

#include "channels/read.h"
#include "record/run.h"

namespace tresk {

// The test every data operation makes before it touches a file: a channel
// that is not open is reported as "reading '%s'" (an input) or "writing '%s'"
// (the output) with its name. Returns true when the channel is open.
bool input_open(Run& run, const Channel& input);
bool output_open(Run& run, const Channel& output);

// Writes the bytes, adding what really reached the output to
// last_transfer_size. Returns true when all of them were written.
bool write_counted(Run& run, Channel& output, const uint8_t* bytes, io_size count);

// How a transfer ended.
enum class Failure : uint8_t {
  none,
  reading,  // a read failed
  writing,  // a write failed or fell short
};

// The error line of a failed transfer: "reading '%s'" with the input's name,
// or `write_format` ("writing %s" or "writing '%s'") with the output's.
// Returns true when the transfer failed.
bool report_failure(Run& run, Failure failure, const Channel& input, const Channel& output,
                    const char* write_format);

// A transfer to the end of an input whose file is also the output would read
// the bytes that it writes itself, and with the output ahead of the input it
// would never end. It stops at the end that the file had when it began:
// `limited` is set when the two are one file, `limit` to the bytes from the
// input's position to that end and `input_at` to that position. Returns
// false after a failed seek, which is reported.
bool own_file_limit(Run& run, Channel& input, const Channel& output, bool& limited,
                    file_size& limit, file_pos& input_at);

// A finished transfer makes a started cycle active, and stops the cycle when
// its input is armed (not reopened by the line) and at its end. Returns
// at_end of the input, the transfer's result.
int finish_transfer_cycle(Run& run, Channel& input);

// "<word> '<input>' => '<output>' <count>" and a blank while the cycle is
// active, else a line break. On a terminal, the line of a Repeat pass ends
// before the screen line's last column, so that the next pass's carriage
// return goes back to its start: names too long for that are cut in their
// middle, as the progress line cuts them; the count is never cut. A file
// or a pipe gets the names whole.
void print_transfer_trace(Run& run, const char* word, const Channel& input, const Channel& output);

}  // namespace tresk
