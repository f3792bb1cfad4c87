#include "ops/transfer.h"

#include "console/print.h"
#include "console/report.h"

namespace tresk {

bool input_open(Run& run, const Channel& input) {
  report_error(run, input.handle == 0, "reading '%s'", input.name);
  return input.handle != 0;
}

bool output_open(Run& run, const Channel& output) {
  report_error(run, output.handle == 0, "writing '%s'", output.name);
  return output.handle != 0;
}

bool write_counted(Run& run, Channel& output, const uint8_t* bytes, io_size count) {
  if (count == 0) return true;
  io_result written = run.host->write_file(output.handle, bytes, count);
  // A short write still counts: 60 of 100 bytes written add 60 and return false. A negative result
  // adds nothing.
  if (written > 0) run.state.last_transfer_size += static_cast<file_size>(written);
  return written == static_cast<io_result>(count);
}

bool report_failure(Run& run, Failure failure, const Channel& input, const Channel& output,
                    const char* write_format) {
  if (failure == Failure::reading) report_error(run, 1, "reading '%s'", input.name);
  if (failure == Failure::writing) report_error(run, 1, write_format, output.name);
  return failure != Failure::none;
}

bool own_file_limit(Run& run, Channel& input, const Channel& output, bool& limited,
                    file_size& limit, file_pos& input_at) {
  Host& host = *run.host;
  limited = host.same_file(input.handle, output.handle);
  if (!limited) return true;
  if (bytes_to_end(host, input.handle, limit, input_at)) return true;
  report_error(run, 1, "seeking %s", input.name);
  return false;
}

int finish_transfer_cycle(Run& run, Channel& input) {
  RunState& state = run.state;
  const int at_end = run.host->at_end(input.handle);
  state.idle_passes = 0;
  // This step comes first, so a started cycle whose armed input is already at its end goes through
  // active to stopping in one call.
  if (state.cycle_state == CycleState::started) state.cycle_state = CycleState::active;
  if (state.cycle_state != CycleState::idle && input.count_mode == CountMode::armed && at_end != 0)
    state.cycle_state = CycleState::stopping;
  return at_end;
}

namespace {

// The rooms of a pass line's two names on a terminal, so that the line ends
// before the screen line's last column: a name that fits half of what the
// rest of the line leaves stays whole, and the other takes what is left.
struct NameRooms {
  size_t input;
  size_t output;
};

NameRooms pass_line_rooms(Run& run, const char* word, const Channel& input, const Channel& output,
                          size_t digits, bool blank_behind) {
  const size_t room =
      run.state.cycle_state != CycleState::idle ? screen_line_room(run) : no_room_limit;
  if (room == no_room_limit) return {no_room_limit, no_room_limit};
  const size_t fixed = strlen(word) + 10 + digits + (blank_behind ? 1 : 0);  // " '", "' => '", "' "
  const size_t left = room > fixed ? room - fixed : 0;
  const size_t input_length = strlen(input.name);
  const size_t output_length = strlen(output.name);
  if (input_length + output_length <= left) return {input_length, output_length};
  const size_t half = left / 2;
  if (input_length <= half) return {input_length, left - input_length};
  if (output_length <= left - half) return {left - output_length, output_length};
  return {half, left - half};
}

}  // namespace

void print_transfer_trace(Run& run, const char* word, const Channel& input, const Channel& output) {
  char count[24];
  const size_t digits = put_decimal(count, run.state.last_transfer_size);
  const bool blank_behind = run.state.cycle_state == CycleState::active;
  const NameRooms rooms = pass_line_rooms(run, word, input, output, digits, blank_behind);
  print_text(run, word);
  print_text(run, " '");
  print_name_within(run, input.name, rooms.input);
  print_text(run, "' => '");
  print_name_within(run, output.name, rooms.output);
  print_text(run, "' ");
  print_unsigned(run, run.state.last_transfer_size);
  print_char(run, blank_behind ? ' ' : '\n');
}

}  // namespace tresk
