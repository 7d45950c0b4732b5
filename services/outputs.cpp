#include "services/outputs.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

#include "platform/platform.h"
#include "services/message.h"
#include "services/run_state.h"

ShotRequest shots[SHOT_MAX];
int32_t shot_count = 0;
int32_t save_state_output = OUTPUT_PENDING;
int32_t drop_shot_output = OUTPUT_PENDING;
const char* record_inputs_path = nullptr;

namespace {

// A file of a frame the run never reached: the run ended first (a frame limit or a fault).
int report_unreached(int32_t state, const char* what, const char* path) {
  if (state == OUTPUT_PENDING)
    std::fprintf(stderr, "vostrelan: no %s %s: the run ended at frame %" PRIu64 "\n", what, path, current_frame);
  return state != OUTPUT_MADE;
}

}  // namespace

void outputs_report_not_written(const char* what, const char* path, int reason) {
  char detail[4400];
  frame_show_failure(what, message_write_cause(path, reason ? reason : EIO, detail, sizeof detail), detail);
}

int outputs_add_shot(int32_t frame, const char* path) {
  if (shot_count >= SHOT_MAX) return 0;
  shots[shot_count++] = {frame, path, OUTPUT_PENDING};
  return 1;
}

void outputs_clear_shots() { shot_count = 0; }

int outputs_next_due_shot(uint64_t frame) {
  for (int k = 0; k < shot_count; k++)
    if (shots[k].state == OUTPUT_PENDING && shots[k].frame >= 0 && static_cast<uint64_t>(shots[k].frame) == frame)
      return k;
  return -1;
}

int outputs_shots_pending() {
  for (int k = 0; k < shot_count; k++)
    if (shots[k].state == OUTPUT_PENDING) return 1;
  return 0;
}

void outputs_shot_done(int k, int written) {
  const int reason = errno;
  if (k < 0 || k >= shot_count) return;
  shots[k].state = written ? OUTPUT_MADE : OUTPUT_FAILED;
  if (!written) outputs_report_not_written("SCREENSHOT NOT WRITTEN", shots[k].path, reason);
}

int outputs_finish(int recording_failed) {
  int missing = 0;
  if (record_file && record_inputs_on) {
    // Lines that did not reach the disk show only here: the stream holds them until it is full or closed.
    int written = !std::ferror(record_file);
    int reason = written ? 0 : platform_write_error(record_inputs_path);  // the flush at the stop failed
    if (std::fclose(record_file) != 0 && written) {
      written = 0;
      reason = platform_write_error(record_inputs_path);
    }
    record_file = nullptr;
    if (!written) {
      outputs_report_not_written("INPUTS NOT RECORDED", record_inputs_path, reason);
      missing = 1;
    }
  }
  for (int k = 0; k < shot_count; k++)
    if (report_unreached(shots[k].state, "screenshot", shots[k].path)) missing = 1;
  if (save_path && report_unreached(save_state_output, "state", save_path)) missing = 1;
  // The window is shown only for a set that is incomplete at the start.
  if (drop_shot_path && drop_shot_output == OUTPUT_PENDING) {
    std::fprintf(stderr, "vostrelan: no screenshot %s: the ROM set's window was not shown\n", drop_shot_path);
    missing = 1;
  }
  if (drop_shot_path && drop_shot_output == OUTPUT_FAILED) missing = 1;  // said when it failed
  // The recording's failure was reported when it stopped.
  if (record_avi_path && recording_failed) missing = 1;
  return missing;
}
