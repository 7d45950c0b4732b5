// The AVI recorder: pictures and board sound in, a file that ffmpeg plays back
// with those pictures and the sound resampled to 48000 Hz; its messages, its
// file names and the window title while it records.
#include "features/avi_recorder.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "board/timing.h"
#include "features/avi_writer.h"
#include "services/message.h"
#include "services/present.h"
#include "services/resampler.h"
#include "services/settings.h"
#include "tests/support/avi_check.h"
#include "tests/support/md5.h"

namespace tests::avi_recorder_test {

namespace {

// Red and blue move with k and green follows the row, so a lost, repeated or upside-down frame
// changes the hash.
void draw(FramePicture* p, uint32_t k) {
  for (int y = 0; y < FRAME_HEIGHT; y++)
    for (int x = 0; x < FRAME_WIDTH; x++) p->pixels[y][x] = ((x + k) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | ((x ^ k) & 0xFF);
}

// The picture as a decoder gives it: rows top-down of blue, green, red.
std::string picture_md5(const FramePicture& p) {
  std::vector<uint8_t> bgr;
  for (int y = 0; y < FRAME_HEIGHT; y++)
    for (int x = 0; x < FRAME_WIDTH; x++) {
      uint32_t v = p.pixels[y][x];
      // The lowest byte is blue: 0x112233 goes in as 33, 22, 11.
      bgr.insert(bgr.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)});
    }
  return md5_hex(bgr.data(), bgr.size());
}

// The two amplitudes add up to 15000 at most, well inside 16 bits, so the samples never clip.
int16_t board_sample(uint32_t i) { return static_cast<int16_t>(12000 * std::sin(i * 0.0113) + 3000 * std::sin(i * 0.41)); }

class AviRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = avi_make_temp_dir("avirec");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    // Closes a recording that a failed assertion left open before its folder is removed.
    avi_close();
    avi_remove_dir(dir_);
  }
  std::string dir_;
};

TEST_F(AviRecorderTest, FramesAndSoundComeBack) {
  const std::string path = dir_ + "/take.avi";
  ::testing::internal::CaptureStderr();
  avi_start_recording(path.c_str());
  char shown[1000];
  message_path(shown, sizeof shown, path.c_str());  // with the system's separator
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vostrelan: recording into " + std::string(shown) + "\n");
  ASSERT_EQ(avi_is_recording(), 1);
  EXPECT_STREQ(avi_name, "take.avi");

  // What the sound must come back as: the board's samples through a 125000 to
  // 48000 Hz resampler of the same kind, taken once a frame.
  static Resampler expected_resampler;
  resampler_init(&expected_resampler, 125000, 48000);
  std::vector<int16_t> expected;
  const uint32_t frames = 12;
  static FramePicture picture;
  std::vector<std::string> md5s;
  uint32_t sample = 0;
  for (uint32_t k = 0; k < frames; k++) {
    int16_t block[2096];  // a frame's worth: 50304 sound-CPU cycles / 24
    for (uint32_t i = 0; i < 2096; i++, sample++) {
      block[i] = board_sample(sample);
      resampler_push(&expected_resampler, block[i]);
    }
    // The block goes in before its frame, so that the frame takes this sound with it, just as the
    // reference resampler below is run after its pushes.
    avi_push_samples(block, 2096);
    draw(&picture, k);
    md5s.push_back(picture_md5(picture));
    avi_add_frame(&picture);
    int16_t out[4096];
    // About 805 samples come out for 2096 in, so 4096 is ample room.
    int n = resampler_run(&expected_resampler, 125000.0 / 48000, 1.0f, out, 4096);
    expected.insert(expected.end(), out, out + n);
  }
  EXPECT_EQ(avi_frame_count(), frames);
  ::testing::internal::CaptureStderr();
  avi_stop_recording();
  // A frame lasts 262 / 15625 s, so 12 of them make 0.201 s, shown as 0.2.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vostrelan: take.avi recorded: 12 frames (0.2 s)\n");
  EXPECT_EQ(avi_is_recording(), 0);

  // About 805 samples a frame once the resampler's history is filled.
  EXPECT_NEAR(static_cast<double>(expected.size()), frames * 2096 / 2.6041666666666665, 30);
  std::vector<FrameHash> h = avi_framemd5(path);
  uint32_t k = 0;
  for (const FrameHash& e : h)
    if (e.stream == 0) {
      // Stops before md5s is read past its end if the file gives back more frames than went in.
      ASSERT_LT(k, frames);
      EXPECT_EQ(e.md5, md5s[k]) << "frame " << k;
      k++;
    }
  EXPECT_EQ(k, frames);
  std::string pcm = avi_run({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", "-f", "s16le", "-"});
  // The sizes must match first, because memcmp reads pcm.size() bytes from both buffers.
  ASSERT_EQ(pcm.size(), 2 * expected.size());
  EXPECT_EQ(std::memcmp(pcm.data(), expected.data(), pcm.size()), 0);
}

// With no recording open, each call must return without a message, and stopping must not report a
// take.
TEST_F(AviRecorderTest, NothingHappensWhileClosed) {
  static FramePicture picture;
  ::testing::internal::CaptureStderr();
  const int16_t five = 5;
  avi_push_samples(&five, 1);
  avi_add_frame(&picture);
  avi_stop_recording();
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(avi_is_recording(), 0);
}

TEST_F(AviRecorderTest, StopReportsFramesAndSeconds) {
  static FramePicture picture;
  struct {
    uint32_t frames;
    // 596 x 262 / 15625 is 9.994 s, which rounds to 10.0. The case of 0 covers a recording stopped
    // before its first frame.
    const char* report;
  } cases[] = {{0, "0 frames (0.0 s)"}, {596, "596 frames (10.0 s)"}};
  for (const auto& c : cases) {
    std::string path = dir_ + "/n" + std::to_string(c.frames) + ".avi";
    ::testing::internal::CaptureStderr();
    avi_start_recording(path.c_str());
    for (uint32_t k = 0; k < c.frames; k++) avi_add_frame(&picture);
    avi_stop_recording();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("vostrelan: n" + std::to_string(c.frames) + ".avi recorded: " + c.report + "\n"),
              std::string::npos)
        << err;
    std::string probe = avi_probe(path);
    // At a frame rate of 15625/262 the duration is counted in frames, so it must equal the number
    // added.
    EXPECT_NE(probe.find("pix_fmt=bgr24\nr_frame_rate=15625/262\nduration_ts=" + std::to_string(c.frames) + "\n"),
              std::string::npos)
        << probe;
  }
}

// The folder is never created, so opening the file fails. Standard error gets the whole message on
// one line, while the on-screen text is split in two.
TEST_F(AviRecorderTest, FileThatCannotBeMade) {
  const std::string path = dir_ + "/missing/take.avi";
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(avi_start_recording(path.c_str()), 0);
  char shown[1000];
  message_path(shown, sizeof shown, path.c_str());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "vostrelan: RECORDING NOT STARTED: NO SUCH FOLDER: " +
                                                          std::string(shown) + ": No such file or directory\n");
  EXPECT_STREQ(message_text, "RECORDING NOT STARTED");  // the cause does not fit beside it: it follows
  EXPECT_STREQ(message_then, "NO SUCH FOLDER");
  EXPECT_EQ(avi_is_recording(), 0);
}

TEST_F(AviRecorderTest, RecordKeyNames) {
  std::tm t{};
  // tm_year counts from 1900 and tm_mon from 0, so month 11 is December, written as 12 in the
  // names.
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 4, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 7;
  struct {
    const char* settings;
    int32_t accuracy;
    // The name keeps the settings path up to its last separator, slash or backslash; a path
    // without one, or an empty one, gives a bare file name.
    const char* name;
  } cases[] = {
      {"/home/p/vf/vostrelan.ini", ACCURACY_MAME, "/home/p/vf/vostrelan-20261204-090507-mame.avi"},
      {"C:\\Games\\VF\\vostrelan.ini", ACCURACY_BOARD, "C:\\Games\\VF\\vostrelan-20261204-090507-board.avi"},
      {"vostrelan.ini", ACCURACY_MAME, "vostrelan-20261204-090507-mame.avi"},
      {"", ACCURACY_BOARD, "vostrelan-20261204-090507-board.avi"},
  };
  for (const auto& c : cases) {
    char out[AVI_NAME_SIZE];
    avi_recording_name(out, sizeof out, c.settings, &t, c.accuracy);
    EXPECT_STREQ(out, c.name);
  }
}

// The record key starts a recording beside the settings file, and the window
// title says so while it runs.
TEST_F(AviRecorderTest, RecordKeyAndTitle) {
  ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
  present_title_recording = avi_title_recording;  // as the program's start hands it down
  main_window = SDL_CreateWindow("t", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
  ASSERT_NE(main_window, nullptr) << SDL_GetError();
  // The recording's folder is taken from this path, so pointing it into the temporary folder lets
  // TearDown remove the file.
  std::snprintf(settings_path, sizeof settings_path, "%s/vostrelan.ini", dir_.c_str());
  ::testing::internal::CaptureStderr();
  avi_toggle_recording();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(avi_is_recording(), 1);
  // Copied now, so the file can still be found by name after the second toggle has ended the
  // recording.
  std::string name = avi_name;
  EXPECT_EQ(name.rfind("vostrelan-", 0), 0u) << name;
  EXPECT_TRUE(name.ends_with("-mame.avi")) << name;
  std::string title = SDL_GetWindowTitle(main_window);
  // Must be read while the recording runs, since stopping takes the name out of the title again.
  EXPECT_TRUE(title.ends_with(" (recording: " + name + ")")) << title;
  ::testing::internal::CaptureStderr();
  avi_toggle_recording();
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(avi_is_recording(), 0);
  EXPECT_EQ(std::string(SDL_GetWindowTitle(main_window)).find("recording"), std::string::npos);
  // Opened only after the stop, to show that the key left a real file beside the settings file
  // under the name the title gave.
  AviFile made = avi_file_open(dir_ + "/" + name);
  EXPECT_NE(made.f, nullptr);
  avi_file_close(&made);
  SDL_DestroyWindow(main_window);
  // The pointer is global: cleared so that nothing run later uses the destroyed window.
  main_window = nullptr;
  SDL_Quit();
}

}  // namespace

}  // namespace tests::avi_recorder_test
