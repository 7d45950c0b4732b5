#include <gtest/gtest.h>

#include <vector>

#include "board/timing.h"
#include "services/pace.h"
#include "services/run_state.h"

namespace tests::pacing_test {

namespace {

// A clock of whole microseconds that moves only when read (the polling) or waited on.
uint64_t fake_now = 0;
uint64_t fake_poll_step = 0;
std::vector<uint32_t> delays;
std::vector<uint64_t> delay_left;  // ticks to the deadline when each delay began

uint64_t fake_counter() {
  uint64_t t = fake_now;
  fake_now += fake_poll_step;
  return t;
}
uint64_t fake_frequency() { return 1000000; }
void fake_delay(uint32_t ms) {
  delays.push_back(ms);
  delay_left.push_back(pace_deadline - fake_now);
  fake_now += ms * 1000ull;
}

const uint64_t PERIOD = static_cast<uint64_t>(1000000 / FRAME_RATE_HZ);  // 16767

class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = pace_clock;
    pace_clock = {fake_counter, fake_frequency, fake_delay};
    fake_now = 1000;
    fake_poll_step = 10;
    delays.clear();
    delay_left.clear();
    pace_deadline = 0;
    display_sync_on = 0;
    speed_factor = 1.0;
  }
  void TearDown() override {
    pace_clock = saved;
    display_sync_on = 0;
    speed_factor = 1.0;
  }
  PaceClock saved;
};

}  // namespace

TEST_F(PacingTest, FirstFrameStartsTheScheduleAndWaitsOnePeriod) {
  pace_frame();
  EXPECT_EQ(pace_deadline, 1000 + PERIOD);
  EXPECT_GE(fake_now, pace_deadline);
  EXPECT_LT(fake_now, pace_deadline + 2 * fake_poll_step);
  // Sleeps leave the last 2 ms or less to polling.
  ASSERT_FALSE(delays.empty());
  for (size_t k = 0; k < delays.size(); k++) EXPECT_LT(delays[k] * 1000ull, delay_left[k]);
}

TEST_F(PacingTest, ScheduleAdvancesFromTheDeadlineNotFromTheFrameEnd) {
  pace_frame();
  uint64_t first = pace_deadline;
  fake_now = first + 3 * PERIOD;  // three periods late: within the four allowed
  pace_frame();
  EXPECT_EQ(pace_deadline, first + PERIOD);
  // Behind schedule: no wait at all until the schedule is met again.
  EXPECT_LT(fake_now, first + 3 * PERIOD + 5 * fake_poll_step);
  pace_frame();
  pace_frame();
  EXPECT_EQ(pace_deadline, first + 3 * PERIOD);
  pace_frame();  // now the frame waits again
  EXPECT_EQ(pace_deadline, first + 4 * PERIOD);
  EXPECT_GE(fake_now, pace_deadline);
}

TEST_F(PacingTest, MoreThanFourPeriodsLateResynchronises) {
  pace_frame();
  uint64_t first = pace_deadline;
  fake_now = first + 4 * PERIOD + 1;
  uint64_t now = fake_now;
  pace_frame();
  EXPECT_EQ(pace_deadline, now + PERIOD);
}

TEST_F(PacingTest, ExactlyFourPeriodsLateKeepsTheSchedule) {
  pace_frame();
  uint64_t first = pace_deadline;
  fake_now = first + 4 * PERIOD;
  pace_frame();
  EXPECT_EQ(pace_deadline, first + PERIOD);
}

TEST_F(PacingTest, AfterAPauseANewScheduleStarts) {
  pace_frame();
  fake_now += 100 * PERIOD;  // a long pause; the wait loop clears the deadline
  pace_deadline = 0;
  uint64_t now = fake_now;
  pace_frame();
  EXPECT_EQ(pace_deadline, now + PERIOD);
  EXPECT_GE(fake_now, pace_deadline);
}

TEST_F(PacingTest, DisplaySyncRunsAtOnePointZeroFiveTimesTheRefreshAndWaitsOnlyWhenEarly) {
  display_sync_on = 1;
  speed_factor = 60.0 / FRAME_RATE_HZ;
  const uint64_t period = static_cast<uint64_t>(1000000 / (speed_factor * FRAME_RATE_HZ * 1.05));  // 63 a second
  pace_frame();  // the first frame is on time (now = target): no wait
  EXPECT_EQ(pace_deadline, 1000 + period);
  EXPECT_TRUE(delays.empty());
  EXPECT_LT(fake_now, 1000 + 5 * fake_poll_step);
  // Vsync held this frame to 1/60 s: behind the 63 a second schedule, so no wait.
  fake_now = 1000 + 16667;
  pace_frame();
  EXPECT_TRUE(delays.empty());
  // A frame that comes early (vsync not blocking) waits for its deadline.
  uint64_t deadline = pace_deadline;
  fake_now = deadline - 10000;
  pace_frame();
  EXPECT_GE(fake_now, deadline + period);
  EXPECT_FALSE(delays.empty());
}

}  // namespace tests::pacing_test
