/*
 * Checks how many samples the audio service keeps queued in SDL for a given rate and latency, and
 * what one audio_update does to a queue that is dry or overfull. The tests that measure the queue
 * open the device, pause it so that nothing drains, then update once and read the size. SDL counts
 * bytes, two for each sample.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "services/audio.h"

namespace tests::audio_test {

namespace {

class AudioTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError(); }
  void TearDown() override {
    audio_close();
    SDL_Quit();
  }
};

}  // namespace

TEST_F(AudioTest, TargetFollowsRateAndLatency) {
  struct Case {
    // The target is rate x latency / 1000: 44100 x 50 / 1000 = 2205 samples.
    int rate, latency, target;
  } cases[] = {{48000, 50, 2400}, {44100, 50, 2205}, {48000, 20, 960}, {44100, 250, 11025}};
  for (const Case& c : cases) {
    audio_start(c.rate, 100, c.latency);
    EXPECT_EQ(audio_rate, c.rate);
    EXPECT_EQ(audio_target, c.target) << c.rate << " " << c.latency;
  }
}

TEST_F(AudioTest, DryQueueIsRefilledWithSilenceUpToTheTargetLessAFrame) {
  ASSERT_EQ(audio_open(100, 20), 1) << SDL_GetError();
  EXPECT_EQ(audio_rate, 48000);  // the dummy driver gives what is asked
  audio_pause(1);                // nothing drains while paused
  SDL_ClearQueuedAudio(audio_device);
  audio_update(1.0);
  // The target is 48000 x 20 / 1000 = 960; 804 are left for the coming frame, so 156 samples are
  // queued.
  EXPECT_EQ(SDL_GetQueuedAudioSize(audio_device), 2u * (960 - 804));
}

TEST_F(AudioTest, ResampledFrameIsQueuedAfterTheSilence) {
  ASSERT_EQ(audio_open(50, 100), 1) << SDL_GetError();
  audio_pause(1);
  SDL_ClearQueuedAudio(audio_device);
  static const std::vector<int16_t> frame(2096, 1000);
  audio_push_samples(frame.data(), 2096);
  audio_update(1.0);
  // The step is shorter than 125000 / 48000 while the queue is below its target.
  Uint32 queued = SDL_GetQueuedAudioSize(audio_device) / 2;
  EXPECT_GT(queued, 4800u - 804u + 780u);
  EXPECT_LT(queued, 4800u - 804u + 810u);
}

TEST_F(AudioTest, OverfullQueueIsCleared) {
  ASSERT_EQ(audio_open(100, 20), 1);
  audio_pause(1);
  static int16_t lots[5000];
  SDL_QueueAudio(audio_device, lots, sizeof lots);  // more than 4 x 960
  audio_update(1.0);
  // 5000 is over 3840, so the queue is emptied and then refilled as a dry one.
  EXPECT_EQ(SDL_GetQueuedAudioSize(audio_device), 2u * 156);
}

TEST_F(AudioTest, WithoutADeviceNothingHappens) {
  audio_close();
  const int16_t five = 5;
  audio_push_samples(&five, 1);
  audio_update(1.0);
  audio_pause(1);
  audio_report_stats();
  EXPECT_EQ(audio_device, 0u);
}

}  // namespace tests::audio_test
