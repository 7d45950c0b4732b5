/*
 * Joins two streams into one file: sound is pushed in as it is made and waits in the resampler
 * until the next picture draws it out, so both are written together. The writer's file pointer is
 * the only sign of an open recording. A recording ends by a requested close or by a write that
 * fails during a frame; both ways lead to the same report, which relies on the errno and frame
 * count the writer leaves behind.
 */
#include "features/avi_recorder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/board.h"
#include "board/timing.h"
#include "features/avi_writer.h"
#include "platform/platform.h"
#include "services/message.h"
#include "services/present.h"
#include "services/resampler.h"
#include "services/settings.h"

char avi_name[AVI_NAME_SIZE];
// A later recording that succeeds does not set this back to 0.
int32_t avi_write_failed = 0;

namespace {

constexpr double AVI_STEP = static_cast<double>(SOUND_SAMPLE_RATE) / AVI_SAMPLE_RATE;  // 2.6041666666666665

struct AviRecorder {
  AviWriter writer;
  Resampler resampler;
  uint8_t frame[AVI_FRAME_BYTES];  // blue, green, red, bottom row first
  int16_t samples[AVI_MAX_SAMPLES_PER_FRAME];
};

// Static storage starts zeroed, so writer.file is null and the recorder counts as closed before
// the first open.
AviRecorder avi;
// The open recording's whole path, for the cause of a write that fails.
char avi_path[AVI_NAME_SIZE];

// The part of a path after its last slash or backslash.
const char* file_part(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; p++)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}

// The end of a recording: a write that failed has its message, and the count
// is of the frames the file holds.
void report_stop(int written) {
  if (!written) {
    // Read before any other call, which could overwrite it; the writer restores errno after its
    // own cleanup for this purpose.
    int reason = errno;
    avi_write_failed = 1;
    char detail[AVI_NAME_SIZE + 100];
    const char* cause = message_write_cause(avi_path, reason, detail, sizeof detail);
    frame_show_failure("RECORDING STOPPED", cause, detail);
  }
  // Still valid though the file is closed: closing frees the writer's arrays but keeps its totals,
  // and after a failure they are those of the shortened file.
  uint32_t frames = avi_frame_count();
  char shown[AVI_NAME_SIZE];
  message_path(shown, sizeof shown, avi_name);
  std::fprintf(stderr, "vostrelan: %s recorded: %u frames (%.1f s)\n", shown, frames, frames / FRAME_RATE_HZ);
  present_update_title();
}

}  // namespace

const char* avi_title_recording() { return avi_is_recording() ? avi_name : nullptr; }

int avi_open(const char* path) {
  if (!avi_writer_open(&avi.writer, path, AVI_PIECE_LIMIT, 0)) return 0;
  // Starting afresh keeps sound left over from an earlier recording out of this one.
  resampler_init(&avi.resampler, SOUND_SAMPLE_RATE, AVI_SAMPLE_RATE);
  return 1;
}

void avi_add_frame(const FramePicture* picture) {
  if (!avi.writer.file) return;
  uint8_t* out = avi.frame;
  for (int y = FRAME_HEIGHT - 1; y >= 0; y--)
    for (int x = 0; x < FRAME_WIDTH; x++) {
      // Blue is the lowest byte: 0x00112233 is stored as 33, 22, 11.
      uint32_t p = picture->pixels[y][x];
      out[0] = static_cast<uint8_t>(p);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p >> 16);
      out += 3;
    }
  // May give 0 samples, and then the writer adds the picture alone.
  int n = resampler_run(&avi.resampler, AVI_STEP, 1.0f, avi.samples, AVI_MAX_SAMPLES_PER_FRAME);
  // On 0 the writer has already cut back and closed the file, so this only reports; later frames
  // return at the check above.
  if (!avi_writer_add_frame(&avi.writer, avi.frame, avi.samples, n)) report_stop(0);
}

void avi_push_samples(const int16_t* samples, uint32_t count) {
  if (avi.writer.file) resampler_push_samples(&avi.resampler, samples, count);
}

int avi_close() { return avi_writer_close(&avi.writer); }

uint32_t avi_frame_count() { return avi.writer.video.total; }

int avi_is_recording() { return avi.writer.file != nullptr; }

int avi_start_recording(const char* path) {
  // Opening zeroes the writer, so an open recording must be closed first or its file handle is
  // lost.
  int started = avi_open(path);
  if (started) {
    std::snprintf(avi_name, sizeof avi_name, "%s", file_part(path));
    std::snprintf(avi_path, sizeof avi_path, "%s", path);
    char shown[AVI_NAME_SIZE];
    message_path(shown, sizeof shown, path);
    std::fprintf(stderr, "vostrelan: recording into %s\n", shown);
  } else {
    int reason = errno;
    char detail[AVI_NAME_SIZE + 100];
    const char* cause = message_write_cause(path, reason, detail, sizeof detail);
    frame_show_failure("RECORDING NOT STARTED", cause, detail);
  }
  present_update_title();
  return started;
}

void avi_stop_recording() {
  if (avi_is_recording()) report_stop(avi_close());
}

void avi_toggle_recording() {
  if (avi_is_recording()) {
    avi_stop_recording();
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm local{};
  platform_local_time(now, &local);  // unknown, it stays all zeros
  char path[AVI_NAME_SIZE];
  avi_recording_name(path, sizeof path, settings_path, &local, main_board.accuracy);
  avi_start_recording(path);
}

void avi_recording_name(char* out, size_t size, const char* settings_file, const std::tm* local, int32_t accuracy) {
  char stamp[32];
  if (!std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", local)) stamp[0] = '\0';
  // The length of the folder with its slash: "cfg/a.ini" gives 4, so "%.*s" prints "cfg/".
  int folder = static_cast<int>(file_part(settings_file) - settings_file);
  std::snprintf(out, size, "%.*svostrelan-%s-%s.avi", folder, settings_file, stamp,
                accuracy == ACCURACY_BOARD ? "board" : "mame");
}
