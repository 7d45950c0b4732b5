// What a player is told when something fails, read from the message bar's
// state: what failed and why, within the bar's width, a folder that cannot be
// written named as the cause of each thing it cannot keep, and the system's
// answer to a write told by the platform's call.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "board/board.h"
#include "features/avi_recorder.h"
#include "features/replay.h"
#include "features/state_files.h"
#include "frontend/events.h"
#include "platform/platform.h"
#include "platform/write_access.h"
#include "services/message.h"
#include "services/run_state.h"
#include "services/settings.h"
#include "services/tile_text.h"
#include "tests/support/feature_board.h"
#include "tests/support/read_only_folder.h"
#include "tests/support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tests::failure_message_test {

namespace {

// The texts the bar shows for the failure just reported, in order.
std::vector<std::string> bar_texts() {
  std::vector<std::string> texts{message_text};
  if (message_then[0]) texts.push_back(message_then);
  return texts;
}

// What the bar shows keeps within its width and holds whole words only.
void expect_fits_the_bar(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    EXPECT_LE(text.size(), static_cast<size_t>(MESSAGE_BAR_WIDTH)) << text;
    EXPECT_EQ(text.find_first_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << text;
    EXPECT_NE(text.back(), ':') << text;
  }
}

// What a failed call left behind: the system's code the C library kept (Windows alone keeps one) and errno.
void answer_as_the_system(unsigned long kept, int told) {
#ifdef _WIN32
  _doserrno = kept;
#else
  (void)kept;
#endif
  errno = told;
}

}  // namespace

TEST(FailureMessage, WhatAndWhyInOneTextWhenTheyFitElseTheCauseFollows) {
  ::testing::internal::CaptureStderr();
  frame_show_failure("REPLAY NOT KEPT", "DISK FULL", "r/x.inp: No space left on device");
  EXPECT_EQ(bar_texts(), std::vector<std::string>{"REPLAY NOT KEPT: DISK FULL"});
  frame_show_failure("RECORDING NOT STARTED", "DISK FULL", "");  // 32 characters: the bar's whole width
  EXPECT_EQ(bar_texts(), std::vector<std::string>{"RECORDING NOT STARTED: DISK FULL"});
  frame_show_failure("REPLAY NOT RECORDED", "NO SUCH FOLDER", "");  // 35: the message holds it, the bar does not
  EXPECT_EQ(bar_texts(), (std::vector<std::string>{"REPLAY NOT RECORDED", "NO SUCH FOLDER"}));
  frame_show_failure("STATE 1 NOT SAVED", MESSAGE_FOLDER_READ_ONLY, "p: the folder cannot be written");
  EXPECT_EQ(bar_texts(), (std::vector<std::string>{"STATE 1 NOT SAVED", "FOLDER CANNOT BE WRITTEN"}));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "vostrelan: REPLAY NOT KEPT: DISK FULL: r/x.inp: No space left on device\n"
            "vostrelan: RECORDING NOT STARTED: DISK FULL\n"
            "vostrelan: REPLAY NOT RECORDED: NO SUCH FOLDER\n"
            "vostrelan: STATE 1 NOT SAVED: FOLDER CANNOT BE WRITTEN: p: the folder cannot be written\n");
  // The first shows its two seconds, then the cause its own two.
  EXPECT_STREQ(message_showing(), "STATE 1 NOT SAVED");
  message_until = SDL_GetPerformanceCounter() - 1;
  EXPECT_STREQ(message_showing(), "FOLDER CANNOT BE WRITTEN");
  EXPECT_GT(message_until, SDL_GetPerformanceCounter());
  message_until = SDL_GetPerformanceCounter() - 1;
  EXPECT_EQ(message_showing(), nullptr);
  // A new message takes the place of both.
  ::testing::internal::CaptureStderr();
  frame_show_failure("STATE 1 NOT SAVED", MESSAGE_FOLDER_READ_ONLY, "");
  frame_show_message("STATE SLOT 2");
  ::testing::internal::GetCapturedStderr();
  message_until = SDL_GetPerformanceCounter() - 1;
  EXPECT_EQ(message_showing(), nullptr);
}

// The system's reason as the bar's short cause; the stderr line keeps the path and the reason's words.
TEST(FailureMessage, TheSystemsReasonBecomesAShortCause) {
  TempFolder folder;
  const std::string file = folder.file("x.state"), deep = folder.file("no/such/x.state");
  struct Case {
    std::string path;
    int reason;
    const char* cause;
  } cases[] = {
      {file, ENOSPC, "DISK FULL"},
      {file, ENAMETOOLONG, "NAME TOO LONG"},
      {deep, ENOENT, "NO SUCH FOLDER"},
      {file, EACCES, "FILE CANNOT BE WRITTEN"},
      {file, EIO, "DISK ERROR"},
      {file, EBUSY, "FILE IN USE"},
      {file, EISDIR, "A FOLDER HAS THAT NAME"},
      {file, ENOTSUP, "SYSTEM ERROR"},  // one it has no words for: the stderr line tells which
  };
  for (const Case& c : cases) {
    char detail[2000];
    const char* cause = message_write_cause(c.path.c_str(), c.reason, detail, sizeof detail);
    EXPECT_STREQ(cause, c.cause) << c.reason;
    char shown[1500];
    message_path(shown, sizeof shown, c.path.c_str());
    EXPECT_EQ(std::string(detail), std::string(shown) + ": " + std::strerror(c.reason));
  }
}

// Paths in messages are written with the system's own separator.
TEST(FailureMessage, PathsUseTheSystemsSeparator) {
  char shown[64];
  message_path(shown, sizeof shown, "C:\\games\\vf/states/vostrelan-1-mame.state");
#ifdef _WIN32
  EXPECT_STREQ(shown, "C:\\games\\vf\\states\\vostrelan-1-mame.state");
#else
  EXPECT_STREQ(shown, "C:\\games\\vf/states/vostrelan-1-mame.state");  // a backslash is a letter of a name here
#endif
}

TEST(WriteAccess, TheSystemsErrorCodesTellAReadOnlyFolder) {
  struct Case {
    long code;
    PlatformWriteAnswer answer;
  } cases[] = {
#ifdef _WIN32
      {ERROR_SUCCESS, PLATFORM_WRITABLE},          {ERROR_ACCESS_DENIED, PLATFORM_READ_ONLY},
      {ERROR_WRITE_PROTECT, PLATFORM_READ_ONLY},   {ERROR_NETWORK_ACCESS_DENIED, PLATFORM_READ_ONLY},
      {ERROR_PATH_NOT_FOUND, PLATFORM_NO_FOLDER},  {ERROR_FILE_NOT_FOUND, PLATFORM_NO_FOLDER},
      {ERROR_DISK_FULL, PLATFORM_DISK_FULL},       {ERROR_SHARING_VIOLATION, PLATFORM_WRITE_FAILED},
      {ERROR_LOCK_VIOLATION, PLATFORM_WRITE_FAILED},
#else
      {0, PLATFORM_WRITABLE},           {EACCES, PLATFORM_READ_ONLY},  {EPERM, PLATFORM_READ_ONLY},
      {EROFS, PLATFORM_READ_ONLY},      {ENOENT, PLATFORM_NO_FOLDER},  {ENOTDIR, PLATFORM_NO_FOLDER},
      {ENOSPC, PLATFORM_DISK_FULL},     {EIO, PLATFORM_WRITE_FAILED},  {EBUSY, PLATFORM_WRITE_FAILED},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(platform_write_answer(c.code), c.answer) << c.code;
}

// Why a write failed, from the system's own error: Windows' C library tells
// a full disk (ERROR_HANDLE_DISK_FULL) and a file too large as EINVAL and
// keeps the system's code in _doserrno; the bar names each as on Linux. An
// older call's code left there (a file not found) is not taken for the write's.
TEST(WriteAccess, AFailedWriteIsToldByTheSystemsOwnReason) {
  TempFolder folder;
  const std::string file = folder.file("r.avi");  // on a disk with room
  struct Case {
    unsigned long kept;  // the system's code the C library kept (Windows)
    int told;            // the C library's errno
    int reason;
    const char* cause;
  } cases[] = {
#ifdef _WIN32
      {ERROR_HANDLE_DISK_FULL, EINVAL, ENOSPC, "DISK FULL"},
      {ERROR_DISK_FULL, EINVAL, ENOSPC, "DISK FULL"},
      {ERROR_DISK_FULL, ENOSPC, ENOSPC, "DISK FULL"},
      {ERROR_FILE_TOO_LARGE, EINVAL, EFBIG, "FILE TOO LARGE"},
      {ERROR_ACCESS_DENIED, EACCES, EACCES, "FILE CANNOT BE WRITTEN"},
      {ERROR_FILE_NOT_FOUND, EINVAL, EINVAL, "SYSTEM ERROR"},
      {0, EINVAL, EINVAL, "SYSTEM ERROR"},
#else
      {0, ENOSPC, ENOSPC, "DISK FULL"},
      {0, EFBIG, EFBIG, "FILE TOO LARGE"},
      {0, EACCES, EACCES, "FILE CANNOT BE WRITTEN"},
      {0, EIO, EIO, "DISK ERROR"},
#endif
  };
  for (const Case& c : cases) {
    answer_as_the_system(c.kept, c.told);
    const int reason = platform_write_error(file.c_str());
    EXPECT_EQ(reason, c.reason) << c.kept << " " << c.told;
    char detail[2000];
    EXPECT_STREQ(message_write_cause(file.c_str(), reason, detail, sizeof detail), c.cause) << c.kept << " " << c.told;
  }
}

TEST(WriteAccess, AFolderIsAskedByWritingInIt) {
  TempFolder folder;
  EXPECT_EQ(platform_folder_writable(folder.path), PLATFORM_WRITABLE);
  EXPECT_TRUE(feature_list_folder(folder.path).empty()) << "the trial file is gone";
  EXPECT_EQ(platform_folder_writable(folder.file("none").c_str()), PLATFORM_NO_FOLDER);
  const std::string locked = folder.file("locked");
  ASSERT_TRUE(std::filesystem::create_directory(locked));
  ReadOnlyFolder read_only(locked);
  SKIP_UNLESS_READ_ONLY(read_only);
  EXPECT_EQ(platform_folder_writable(locked.c_str()), PLATFORM_READ_ONLY);
}

// The program kept in a folder it cannot write: every action that needs it
// says on the bar that the folder cannot be written, not that a file is missing.
TEST(ReadOnlyProgramFolder, EachActionSaysTheFolderCannotBeWritten) {
  TempFolder folder;
  feature_board_start(folder, ACCURACY_MAME);
  ReadOnlyFolder read_only(folder.path);
  SKIP_UNLESS_READ_ONLY(read_only);
  char folder_shown[600];
  message_path(folder_shown, sizeof folder_shown, folder.path);
  struct Case {
    const char* what;
    void (*act)();
  } cases[] = {
      {"STATE 3 NOT SAVED",
       [] {
         settings.state_slot = 3;
         state_save_file(0x6000);
       }},
      {"RECORDING NOT STARTED",
       [] {
         SDL_Event f12{};
         f12.type = SDL_KEYDOWN;
         f12.key.keysym.scancode = SDL_SCANCODE_F12;
         frame_handle_event(&f12);
       }},
      {"REPLAY NOT RECORDED", [] { replay_begin_recording(nullptr, 100, 0x6000); }},
  };
  for (const Case& c : cases) {
    message_text[0] = message_then[0] = 0;
    ::testing::internal::CaptureStderr();
    c.act();
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(bar_texts(), (std::vector<std::string>{c.what, "FOLDER CANNOT BE WRITTEN"})) << err;
    expect_fits_the_bar(bar_texts());
    EXPECT_NE(err.find(std::string("vostrelan: ") + c.what + ": FOLDER CANNOT BE WRITTEN: " + folder_shown +
                       ": the folder cannot be written\n"),
              std::string::npos)
        << err;
  }
  EXPECT_EQ(avi_is_recording(), 0);
  EXPECT_EQ(replay_base[0], 0);
}

// Every failure the recorder, the states, the replays, the high scores, the
// settings and the files asked for on the command line can report, with every
// reason the system may give, or a folder that cannot be written: what the bar
// shows fits its width in cells, and no failure goes without its cause.
TEST(FailureMessage, EveryFailureShowsACauseThatFitsTheBar) {
  TempFolder folder;
  const std::string file = folder.file("x.state");
  const char* const whats[] = {
      "STATE NOT SAVED",     "STATE 8 NOT SAVED",     "STATE NOT LOADED",      "STATE 8 NOT LOADED",
      "REPLAY NOT RECORDED", "REPLAY NOT KEPT",       "RECORDING NOT STARTED", "RECORDING STOPPED",
      "HIGH SCORES NOT SAVED", "SETTINGS NOT WRITTEN", "ROM SET NOT KEPT",     "SCREENSHOT NOT WRITTEN",
      "INPUTS NOT RECORDED", "REPLAY NOT DELETED",
  };
  std::vector<const char*> causes = {MESSAGE_FOLDER_READ_ONLY};
  for (int reason = 1; reason < 200; reason++) {
    char detail[2000];
    causes.push_back(message_write_cause(file.c_str(), reason, detail, sizeof detail));
    causes.push_back(message_read_cause(file.c_str(), reason, detail, sizeof detail));
  }
  char naming[MESSAGE_SIZE];
  message_cause_naming(naming, sizeof naming, "your file ", (std::string(300, 'n') + "\xC9\x83.txt").c_str());
  causes.push_back(naming);
  ::testing::internal::CaptureStderr();
  for (const char* what : whats) {
    for (const char* cause : causes) {
      ASSERT_NE(cause, nullptr) << what;
      message_text[0] = message_then[0] = 0;
      frame_show_failure(what, cause, "detail");
      std::vector<std::string> texts = bar_texts();
      for (std::string& text : texts) {
        char cells[MESSAGE_SIZE];
        tile_text(cells, sizeof cells, text.c_str());
        text = cells;
      }
      expect_fits_the_bar(texts);
      EXPECT_EQ(texts.front().rfind(what, 0), 0u) << what;
      // The cause is on the bar: after the failure, or as the text that follows it.
      const std::string& last = texts.back();
      EXPECT_GE(last.size(), 4u) << what << " " << cause;
      EXPECT_TRUE(last != what) << what << " " << cause;
    }
  }
  ::testing::internal::GetCapturedStderr();
  message_text[0] = message_then[0] = 0;
}

// A cause that names a path keeps within the bar: a long name keeps its end,
// the file's own name, and every path is written with the system's separator.
TEST(FailureMessage, ACauseNamingAPathFitsAndKeepsTheNamesEnd) {
  struct Case {
    const char* before;
    std::string path;
    std::string cause;
  } cases[] = {
      {"your file ", "notes.txt", "YOUR FILE NOTES.TXT"},
      {"your file ", "\xC9\x83.txt", "YOUR FILE \xC9\x83.TXT"},  // a letter beyond ASCII kept whole, one cell
#ifdef _WIN32
      {"your file ", "docs/\xE1\xBC\x88.txt", "YOUR FILE DOCS\\\xE1\xBC\x88.TXT"},
#else
      {"your file ", "docs/\xE1\xBC\x88.txt", "YOUR FILE DOCS/\xE1\xBC\x88.TXT"},
#endif
      {"your file ", std::string(40, 'a') + "-end.txt", "YOUR FILE ...AAAAAAAAAAA-END.TXT"},
      {"your file ", std::string(40, 'a') + "\xE1\xBC\x88" "end.txt", "YOUR FILE ...AAAAAAAAAAA\xE1\xBC\x88" "END.TXT"},
  };
  for (const Case& c : cases) {
    char cause[MESSAGE_SIZE];
    message_cause_naming(cause, sizeof cause, c.before, c.path.c_str());
    EXPECT_EQ(std::string(cause), c.cause) << c.path;
    EXPECT_LE(tile_text_cells(cause), static_cast<size_t>(MESSAGE_BAR_WIDTH)) << c.path;
  }
  // Letters of four bytes each, a bar's width of them: the message holds them whole, none cut to a stray byte.
  std::string wide;
  for (int k = 0; k < 40; k++) wide += "ð®";
  char cause[MESSAGE_SIZE];
  message_cause_naming(cause, sizeof cause, "your file ", wide.c_str());
  EXPECT_EQ(tile_text_cells(cause), static_cast<size_t>(MESSAGE_BAR_WIDTH));
  ::testing::internal::CaptureStderr();
  frame_show_failure("UPDATE FAILED", cause, "");
  ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(bar_texts(), (std::vector<std::string>{"UPDATE FAILED", cause}));
  message_text[0] = message_then[0] = 0;
}

// A name longer than the file system takes is called so: on Linux the
// system says it; on Windows the C library says a file not found or a bad
// argument, and the system's own code or the name's length tells.
TEST(FailureMessage, ANameTooLongIsCalledSoWhenSavingLoadingAndRecording) {
  TempFolder folder;
  feature_board_start(folder, ACCURACY_MAME);
  const std::string name = std::string(300, 'n');
  const std::string state = folder.file(name + ".state"), avi = folder.file(name + ".avi");
  ::testing::internal::CaptureStderr();
  message_text[0] = message_then[0] = 0;
  state_pending_path = state.c_str();
  EXPECT_EQ(state_save_file(0x6000), 0);
  EXPECT_EQ(bar_texts(), std::vector<std::string>{"STATE NOT SAVED: NAME TOO LONG"});
  message_text[0] = message_then[0] = 0;
  EXPECT_EQ(state_load_file(state.c_str(), 0, nullptr), 0);
  EXPECT_EQ(bar_texts(), std::vector<std::string>{"STATE NOT LOADED: NAME TOO LONG"});
  message_text[0] = message_then[0] = 0;
  EXPECT_EQ(avi_start_recording(avi.c_str()), 0);
  EXPECT_EQ(bar_texts(), (std::vector<std::string>{"RECORDING NOT STARTED", "NAME TOO LONG"}));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("NO SUCH"), std::string::npos) << err;
  EXPECT_TRUE(feature_list_folder(folder.path).empty() || feature_list_folder(folder.path) ==
                                                                 std::vector<std::string>{"vostrelan.ini"})
      << "nothing of the three left behind";
  message_text[0] = message_then[0] = 0;
}

// What the system answers to an open that failed, as the cause tells it.
TEST(WriteAccess, AnOpenThatFailedIsToldByTheSystemsOwnReason) {
  TempFolder folder;
  const std::string short_name = folder.file("x.state"), long_name = folder.file(std::string(256, 'n'));
  const std::string longest = folder.file(std::string(255, 'n'));
  struct Case {
    unsigned long kept;  // the system's code the C library kept (Windows)
    int told;            // the C library's errno
    const std::string* path;
    int reason;
  } cases[] = {
#ifdef _WIN32
      {ERROR_FILENAME_EXCED_RANGE, ENOENT, &short_name, ENAMETOOLONG},
      {ERROR_FILENAME_EXCED_RANGE, EINVAL, &short_name, ENAMETOOLONG},
      {ERROR_INVALID_NAME, EINVAL, &long_name, ENAMETOOLONG},
      {0, ENOENT, &long_name, ENAMETOOLONG},  // Wine keeps no code: the name's length tells
      {0, EINVAL, &long_name, ENAMETOOLONG},
      {0, ENOENT, &longest, ENOENT},          // 255 is a name every Windows file system takes
      {ERROR_INVALID_NAME, EINVAL, &short_name, EINVAL},  // a letter Windows refuses, not a length
      {ERROR_PATH_NOT_FOUND, ENOENT, &short_name, ENOENT},
      {ERROR_FILENAME_EXCED_RANGE, EACCES, &short_name, EACCES},  // an older call's code: the errno tells
#else
      {0, ENAMETOOLONG, &long_name, ENAMETOOLONG},
      {0, ENOENT, &long_name, ENOENT},  // the system says a name too long itself
      {0, EACCES, &short_name, EACCES},
#endif
  };
  for (const Case& c : cases) {
    answer_as_the_system(c.kept, c.told);
    EXPECT_EQ(platform_open_error(c.path->c_str()), c.reason) << c.kept << " " << c.told << " " << c.path->size();
  }
  // And the file system's own answer to a real open.
  errno = 0;
  EXPECT_EQ(platform_open_file(long_name.c_str(), "wb"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  char detail[2000];
  EXPECT_STREQ(message_write_cause(long_name.c_str(), errno, detail, sizeof detail), "NAME TOO LONG");
}

}  // namespace tests::failure_message_test
