// The front end's side of an update: a refused install says why on the
// message bar, not only on the menu's item.
#include <gtest/gtest.h>

#include <string>

#include "frontend/update_hooks.h"
#include "services/message.h"
#include "services/run_state.h"
#include "tests/support/update_test_support.h"
#include "updater/updater.h"

namespace {

TEST_F(UpdaterFolderTest, ARefusedInstallSaysWhyOnTheMessageBar) {
  ASSERT_TRUE(write_whole_file(base + UPDATE_OWN_LIST, std::string("vostrelan\n") + UPDATE_OWN_LIST + "\n"));
  ASSERT_TRUE(write_whole_file(base + "vostrelan", "old"));
  ASSERT_TRUE(write_whole_file(base + "notes.txt", "the player's"));
  for (const char* name : {"vostrelan", "notes.txt"})
    ASSERT_EQ(updater_stage_file(name, reinterpret_cast<const uint8_t*>("new"), 3), 1);
  updater.status.store(UPDATER_READY);
  message_text[0] = 0;
  message_then[0] = 0;
  // The poll that installs, then the one that sees the failure.
  frame_poll_updater();
  frame_poll_updater();
  EXPECT_EQ(updater_status(), UPDATER_FAILED);
  EXPECT_EQ(quit_requested, 0);
  // What failed, then why: together they pass the bar's 32 characters.
  EXPECT_STREQ(message_text, "UPDATE FAILED");
  EXPECT_STREQ(message_then, "YOUR FILE NOTES.TXT");
  EXPECT_STREQ(message_last_failure(),
               "UPDATE FAILED: YOUR FILE NOTES.TXT: the package would replace your file notes.txt");
  EXPECT_EQ(read_whole_file(base + "notes.txt"), "the player's");
  message_text[0] = 0;
  message_then[0] = 0;
}

}  // namespace
