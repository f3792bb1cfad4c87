#include "channels/open.h"

#include "channels/names.h"
#include "channels/read_back.h"
#include "channels/sums.h"
#include "console/report.h"

namespace tresk {

void flush_target(Run& run) {
#if TRESK_KEEPS_SUMS
  Channel& target = run.target;
  if (!run.settings.sync || target.handle == 0) return;
  report_error(run, !run.host->flush_file(target.handle, target.name), "writing '%s'", target.name);
#else
  (void)run;
#endif
}

void release_channel(Run& run, Channel& channel) {
  if (channel.handle == 0) return;
  native_int old_handle = channel.handle;
  channel.handle = 0;
  report_error(run, run.host->close_file(old_handle) != 0, "closing #%i", old_handle);
}

native_int open_channel(Run& run, Channel& channel, OpenMode mode) {
  release_channel(run, channel);
  native_int handle = mode == OpenMode::read ? run.host->open_file(channel.name, mode)
                                             : open_target(run, channel.name, mode);
  if (handle > 0) {
    channel.handle = handle;
    roll_channel(run, channel);
    return handle;
  }
  // The end of a counted input ends its cycle without a word.
  if (run.state.cycle_state != CycleState::idle && mode == OpenMode::read) {
    run.state.cycle_state = CycleState::stopping;
    return 0;
  }
  report_error(run, 1, "opening '%s'", channel.name);
  return 0;
}

void open_statement(Run& run, Channel& channel, OpenMode mode, const char* argument) {
  if (&channel == &run.target) flush_target(run);  // under the name it was opened with
  if (set_channel_name(channel, argument) == NameStep::exhausted) {
    // Every name of this length has been used: the next would be an earlier
    // piece again. The wrapped name stays stored, but is never opened.
    release_channel(run, channel);
    run.state.cycle_state = CycleState::stopping;
    report_error(run, mode != OpenMode::read, "opening '%s'", channel.name);
    return;
  }
  open_channel(run, channel, mode);
}

}  // namespace tresk
