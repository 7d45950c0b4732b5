#include "services/outputs.h"

#include <cinttypes>
#include <cstdio>

#include "services/run_state.h"

int32_t shot_output = OUTPUT_PENDING;
int32_t save_state_output = OUTPUT_PENDING;
const char* record_inputs_path = nullptr;

namespace {

// A file of a frame the run never reached: the run ended first (a frame limit or a fault).
int report_unreached(int32_t state, const char* what, const char* path) {
  if (state == OUTPUT_PENDING)
    std::fprintf(stderr, "vostrelan: no %s %s: the run ended at frame %" PRIu64 "\n", what, path, current_frame);
  return state != OUTPUT_MADE;
}

}  // namespace

void outputs_shot_done(int written) {
  shot_output = written ? OUTPUT_MADE : OUTPUT_FAILED;
  if (!written) std::fprintf(stderr, "vostrelan: %s could not be written\n", shot_path);
}

int outputs_finish(int recording_failed) {
  int missing = 0;
  if (record_file && record_inputs_on) {
    // Lines that did not reach the disk show only here: the stream holds them until it is full or closed.
    int written = !std::ferror(record_file);
    written = std::fclose(record_file) == 0 && written;
    record_file = nullptr;
    if (!written) {
      std::fprintf(stderr, "vostrelan: %s could not be written\n", record_inputs_path);
      missing = 1;
    }
  }
  if (shot_path && report_unreached(shot_output, "screenshot", shot_path)) missing = 1;
  if (save_path && report_unreached(save_state_output, "state", save_path)) missing = 1;
  // The recording's failure was reported when it stopped.
  if (record_avi_path && recording_failed) missing = 1;
  return missing;
}
