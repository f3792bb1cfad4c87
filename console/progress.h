// The progress line of long work. Where the console is a terminal, a
// transfer or a search that has worked for more than a second shows, behind
// the text its screen line already holds, the statement and its input, the
// bytes it has moved, how much of its input that is where the input's size
// can be told, the rate, and the time left where the size is known:
// "Copy 'big.bin'  88.8 MiB  29%  86.9 MiB/s  0:03 left". The line ends
// before the terminal's last column (80 columns where it tells none), so
// that it never wraps; a name too long for it is shortened in its middle.
// It is rewritten at most four times a second and erased before anything
// else is printed, so the screen ends as it would have without it. Off a
// terminal nothing is printed, the clock is not read and no file is
// touched; builds without `shows_progress` have none of it.
#pragma once

#include "record/run.h"

namespace tresk {

// The work of the gates below, in builds that show progress.
void start_progress_clock(Run& run);
void draw_progress_when_due(Run& run, const Channel& input, file_size moved, file_size limit);
void erase_progress(Run& run);

// True where work may show a progress line: on a terminal, in a build that
// has them.
inline bool progress_watched(Run& run) {
  return shows_progress && run.host->console_is_terminal();
}

// A transfer or a search begins: its second of grace starts now.
inline void begin_progress(Run& run) {
  if (shows_progress) start_progress_clock(run);
}

// The work has moved `moved` bytes from the input, of at most `limit` (0:
// as far as the input goes). When a line is due it is drawn; the share of
// the input is of the limit, or of the bytes to the input's end where that
// is less, or left out where the input cannot tell its end. The input's
// position is where it was.
inline void show_progress(Run& run, const Channel& input, file_size moved, file_size limit) {
  if (shows_progress) draw_progress_when_due(run, input, moved, limit);
}

// The work is over: a progress line that stands is erased. Console output
// does this by itself before it prints.
inline void end_progress(Run& run) {
  if (shows_progress) erase_progress(run);
}

}  // namespace tresk
