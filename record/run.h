// The records of one run. They live for the whole run; the program keeps one
// Run in static storage, and every test makes a fresh one.
#pragma once

#include "formats/hex_pattern.h"
#include "host/host.h"

namespace tresk {

constexpr uint32_t text_capacity = 2048;            // buffer of a name, line or statement part
constexpr uint32_t text_limit = text_capacity - 1;  // characters such a buffer holds
constexpr uint32_t transfer_buffer_size = 32768;

// The widest size and the farthest seek of the build (2^64 - 1 and 2^63 - 1
// with large files, 2^32 - 1 and 2^31 - 1 on DOS).
constexpr file_size largest_file_size = static_cast<file_size>(~file_size{0});
constexpr file_pos largest_file_pos = static_cast<file_pos>(largest_file_size >> 1);

// A script's size or distance as the build holds it: one the build's sizes
// cannot hold is the largest size, which no file reaches.
constexpr file_size size_of_number(uint64_t number) {
  return number > largest_file_size ? largest_file_size : static_cast<file_size>(number);
}

// Whether a channel's name counts up from pass to pass of a Repeat cycle
// (Repeat, run loop, set_channel_name). Kept as wide as a handle, so that
// the record keeps its layout.
enum class CountMode : native_int {
  off,       // the argument is the name
  armed,     // the next argument becomes the name, then counting begins
  counting,  // the stored name counts up; the argument is ignored
};

// Where the Repeat cycle of the line stands.
enum class CycleState : native_int {
  idle,      // no cycle
  started,   // Repeat began the cycle; no transfer has finished in it yet
  active,    // a transfer or a counted Fill finished in the cycle
  stopping,  // the cycle ends with this pass
};

// One file slot: source (Read), source_b (ReadB) or target (Write, Create).
struct Channel {
  char name[text_capacity];  // file name last given or counted up; kept after a failed open;
                             // shown by every message (set by set_channel_name)
  native_int handle;         // host handle; 0 means not open (set by open_channel)
  CountMode count_mode;
};

struct RunState {
  CycleState cycle_state;        // the Repeat cycle
  int32_t repeat_count;          // passes still to run after this one; -1 unlimited
  int32_t pass_number;           // current pass of the cycle, 1 for the first
  int32_t idle_passes;           // passes begun since the last work of a cycle without a
                                 // count (Repeat counts them, Copy and UpTo reset them)
  file_size last_transfer_size;  // bytes written by the last Copy or UpTo
};

// What the console has shown, kept by the console output. The screen line
// is followed only where the console is a terminal.
struct ConsoleView {
  uint16_t column;     // characters from the start of the screen line to the cursor
  uint16_t covered;    // characters the screen line shows from before its last carriage
                       // return, which the line's new text has to cover
  bool pass_pending;   // a Repeat pass began whose number waits for the pass's first output
  bool error_printed;  // an error line was printed in this run (report_error)
  bool cycle_over;     // a cycle has ended; the next output starts on a screen line of its
                       // own (print_cycle_end)
  bool to_errors;      // prints go to standard error instead (an error line told to the
                       // shell, console/shell_errors.h)
  progress_columns progress_width;  // characters of the progress line that stands (progress)
  clock_reading work_began;         // fine clock when the data operation at work began (progress)
  clock_reading progress_drawn;     // fine clock when its progress line was last drawn; equal to
                                    // work_began while no progress line stands (progress)
};

// The script line being worked through, and the script's bytes read ahead.
struct ScriptReader {
  char line[text_capacity];           // current line; significant text ends at its first 0
  uint32_t cursor;                    // where next_statement looks for the next statement
  uint32_t statement_at;              // the ':' of the last statement cut (next_statement)
  const char* script_name;            // the script as the command line names it (open_script)
  uint32_t line_number;               // the script line that `line` stands on, 1 for the
                                      // first; 0 once the script is used up (read_script_line)
  uint32_t line_ends;                 // line ends read so far, a CR LF counting once
  bool after_cr;                      // the last byte read was a CR
  native_int handle;                  // the script's host handle; 0 until open_script
  io_size used;                       // bytes of `bytes` handed to read_script_line
  io_size filled;                     // bytes of `bytes` that the last script read delivered
  uint8_t bytes[script_buffer_size];  // the script read ahead (read_script_line)
};

// The statement handed to an operation; rewritten by every next_statement.
struct Statement {
  char command_word[text_capacity];
  char argument[text_capacity];
};

// The one buffer that Copy, UpTo, From and SkipDup move bytes through. What
// each leaves in it matters: SkipDup searches for the block at its front.
struct TransferBuffer {
  uint8_t bytes[transfer_buffer_size];
};

// The last block of a Copy that the host copied, read back into the buffer
// only once a later statement may see it or change its file
// (channels/read_back.h).
struct BufferRefill {
  file_pos back_to_start;  // bytes from the block's start to its input's position
  uint16_t size;           // bytes of the block; 0 when nothing waits
  bool from_b;             // the input is source_b, else source
  bool target_other_file;  // the target is known to be another file than that input
};

// The settings of the environment, read once as the run begins
// (console/settings.h).
struct Settings {
  bool pauses_skipped;  // TRESK_PAUSE=0: no pause anywhere
  bool strict;          // TRESK_STATUS=strict: failures give status 2 and go to standard error
#if TRESK_KEEPS_SUMS
  bool sync;  // TRESK_SYNC=1: each file written is flushed to the disk at its closing
#endif
};

// In a strict run, which searching statements of the current line (From,
// FromB, UpTo, UpToB with a pattern) have looked for their pattern and which
// found it (console/shell_errors.h). Two such statements stand at least 9
// characters apart (":UpTo 00 "), so the offset of a statement's ':' in the
// line divided by 8 is a bit of its own.
struct MarkerWatch {
  uint8_t searched[text_capacity / 64];  // a bit for each statement that looked
  uint8_t found[text_capacity / 64];     // a bit for each statement that found its pattern
  bool missing;                          // a statement of the run never found its pattern
};

#if TRESK_KEEPS_SUMS
// The file of sums the run writes at its end (channels/sums.h).
struct SumsFile {
  native_int handle;  // the temporary file beside it, open while the run keeps sums; else 0
};
#endif

struct Run {
  Host* host;                  // the machine the run talks to (set once at start)
  Channel source;              // input of Read, RPos, Copy, UpTo, From, SkipDup
  Channel source_b;            // input of ReadB, RPosB, CopyB, UpToB, FromB
  Channel target;              // output of Write, Create, WPos, Fill, Copy, UpTo
  RunState state;              // the Repeat cycle and the size of the last transfer
  ConsoleView console;         // the screen line and the error lines so far (console output)
  ScriptReader reader;         // the current script line (script reader)
  Statement statement;         // the current statement (splitter)
  TransferBuffer transfer;     // shared transfer and search buffer (data operations)
  BufferRefill refill;         // the buffer's front still to be read back (Copy)
  PatternBuffer from_pattern;  // pattern of the last From or FromB
  PatternBuffer upto_pattern;  // pattern of the last UpTo or UpToB
  PatternBuffer fill_pattern;  // bytes of the last Fill
  Settings settings;           // the environment's settings (read_settings)
  MarkerWatch markers;         // the searches of the current line (strict runs)
#if TRESK_KEEPS_SUMS
  SumsFile sums;  // the sums kept for TRESK_SUMS (begin_sums, end_sums)
#endif
};

// Puts a run into its starting state: empty names, no handles, idle cycle.
void reset_run(Run& run, Host& host);

}  // namespace tresk
