// The area-start, play and area-clear steps of 0x7009-0x7340 with the pieces
// their routines hold elsewhere (the area-time count, the hide pass, the
// opening jump's friction and gravity), run as translated on the fixture ROM
// set's tables, every callee as translated; the ones whose calls count are
// watched.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/translated/region7000_core_support.h"

namespace tests::region7000_flow_test {

namespace {

// Drives single routines by address over a started board: a test writes the RAM cells a routine
// reads, enters it through run() and compares RAM, registers, the command ring and the sound queue
// with what the case expects. Flow::SetUp lays down the common start, and a test overrides the
// cells its cases depend on. watch() puts a logging entry in front of chosen callees, which still
// do their work, so call order and passed registers are checked together with the effects. RAM,
// the rings and the call log carry over from one case to the next inside a test, so the loops set
// their cells again, empty the log and drain the rings.
constexpr uint16_t BLINK_THEN_PLAY = 0x7009;
constexpr uint16_t BLINK_THEN_NEXT = 0x703C;
constexpr uint16_t RUN_OPENING_SCENE_STEP = 0x707C;
constexpr uint16_t DISPATCH_STATE_7097 = 0x7097;
constexpr uint16_t CLEAR_PALETTE_COPY = 0x70D5;
constexpr uint16_t RUN_PLAY_FRAME = 0x70F3;
constexpr uint16_t ADJUST_RANK_AFTER_DEATH = 0x7115;
constexpr uint16_t RUN_AREA_CLEAR_FRAME = 0x711F;
constexpr uint16_t BEGIN_AREA_CLEAR = 0x72BB;
constexpr uint16_t WAIT_FOR_AREA_EXIT = 0x72CC;
constexpr uint16_t WAIT_FOR_EXIT_POINT = 0x7307;
constexpr uint16_t PLAYER_JUMP_STEP = 0x7A12;
constexpr uint16_t APPLY_FRICTION_AND_GRAVITY = 0x950C;
constexpr uint16_t COUNT_AREA_TIME = 0xEC72;
constexpr uint16_t HIDE_UNUSED_SPRITES = 0xF70F;
constexpr uint16_t GAME_LEVEL_2 = 0x6F54;  // dispatch_state_6f54
// Records are addressed by X = record + 16, so negative offsets reach the first 16 bytes. PLAYER -
// 13 is the same byte as ram::player_object + 3, and PLAYER - 7 is record + 9.
constexpr uint16_t PLAYER = ram::player_object + 16;
constexpr uint16_t DROP_OBJECT = ram::weapon_slots + 16;
constexpr uint16_t OBJECT_15B2 = ram::object_15b2 + 16;

// The routines a test watches, by name.
struct Watch {
  uint16_t pc;
  // This is both the key that watch() compares by content and the name that ends up in the call
  // log, so the expected lists must spell it the same way.
  const char* what;
};
// watch() gives no bank for these, so an address added here must have its routine in the unbanked
// dispatch table; watch_routine fails the test when it finds none there.
constexpr Watch WATCHES[] = {
    {0x6C67, "set_up_area"},           {0x6C9D, "reset_area_objects"},     {0x7E6D, "update_all_objects"},
    {0xE898, "run_update_sequence"},   {0xF6F2, "draw_all_objects"},       {0x73AD, "dispatch_state_73ad"},
    {0x7E84, "dispatch_state_7e84"},   {0xE1FC, "update_pool_b_objects"},  {0xF76D, "draw_pool_b_objects"},
    {0x78C9, "request_sound_3f"},      {0x7887, "request_sound_30"},       {0x94A3, "subtract_velocity_from_x"},
    {0x94BD, "subtract_velocity_from_y"}, {0x8ED7, "step_animation"},      {0x7E1F, "dispatch_state_7e1f"},
    {0x7C3F, "run_opening_stage_2_frame"}, {0x7272, "show_loop_end_message"}, {0x728E, "start_second_loop"},
    {0x71EF, "show_ending_message_1"}, {0x7241, "restart_after_ending"},   {0x7341, "start_walk_off"},
    {0x6396, "dispatch_state_6396"},   {0xF6E4, "begin_object_sprites"},   {0xF799, "draw_object_sprites"},
    {0xF6BE, "check_player_fall"},     {0xEE73, "run_collision_checks"},   {0x7F03, "dispatch_state_7f03"},
    {0x8DE7, "load_area_settings"},    {0x8B0A, "probe_background_at_object"}, {0x7D5C, "dispatch_state_7d5c"}};

// The order of the names does not matter, since the log follows the order of execution. A name
// must match an entry of WATCHES exactly, because one that matches nothing sets no watch. Naming a
// routine twice after one board start fails the test, as its entry is then already run_watched.
void watch(std::initializer_list<const char*> names) {
  for (const char* name : names)
    for (const Watch& w : WATCHES)
      if (std::string(w.what) == name) watch_routine(w.pc, name);
}

class Flow : public Region6000Fixture {
 protected:
  void SetUp() override {
    Region6000Fixture::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so without this check
    // the next line would dereference a null rom.
    if (HasFatalFailure()) return;
    test_board_start(*rom);
    // take_posted_commands stops at the first entry whose high byte is 0x80 or more, so the ring
    // has to be filled with 0xFFFF before a test reads it.
    clear_command_ring();
    reset_sound_queue();
    // This must come after reset_sound_queue, which sets the same byte to 1.
    set_ram8(ram::game_running, 0);
    set_ram8(ram::demo_sounds_on, 1);  // the sounds requested reach the queue
    set_ram8(ram::frame_counter + 1, 0x01);  // no area-time step unless a test wants one
    // The player high above the bottom edge (its record's y and the copy the
    // object update takes of it): the fall check leaves it alone.
    set_ram16(ram::player_y, 0x0100);
    set_ram16(PLAYER - 7, 0x0100);
  }
  // Registers set in m6809 before the call are what the routine starts with, and its final values
  // can be read afterwards. A missed sentinel leaves run() but not the calling test, whose later
  // expectations are still evaluated; the message shows the last logged event to help find where
  // it stopped.
  void run(uint16_t entry) {
    ASSERT_TRUE(test_run_to_sentinel(entry).sentinel)
        << std::hex << entry << " " << (test_events.empty() ? "" : test_events.back().message) << " at "
        << (test_events.empty() ? 0 : test_events.back().pc);
  }
};

// --- The area time ---

TEST_F(Flow, AreaTimeCountsEvery64thFrame) {
  // The time moves when the low six bits of the frame byte are zero: 0x40, 0x00, 0xC0 and 0x80
  // count, 0x41 and 0x60 do not. Running out means arriving at 0 from 1; a time already 0 wraps to
  // 0xFFFF without setting the time-out. The step from 0x0100 to 0x00FF borrows across the two
  // bytes and makes no sound, while 16 to 15 queues 0x18.
  const struct {
    uint8_t frame_low;
    uint16_t time, want;
    std::vector<uint8_t> sounds;
    bool time_out, posted;
  } cases[] = {
      {0x40, 16, 15, {0x18}, false, true},
      {0x00, 1, 0, {0x3F, 0x00, 0x31}, true, true},  // the music changes
      {0xC0, 0, 0xFFFF, {}, false, true},
      {0x80, 0x0100, 0x00FF, {}, false, true},
      {0x41, 16, 16, {}, false, false},
      {0x60, 1, 1, {}, false, false},
  };
  for (const auto& c : cases) {
    // Words are stored high byte first, so frame_counter + 1 is the low byte.
    set_ram8(ram::frame_counter + 1, c.frame_low);
    set_ram16(ram::area_time, c.time);
    set_ram8(ram::state_byte_00ac, 0);
    set_ram8(ram::player_object, 1);
    // Both bytes differ from the 0x03 a time-out leaves in them, so each write shows. The 0x77 in
    // the following byte proves that nothing past the word is touched.
    set_ram16(ram::player_object + 3, 0x0102);
    set_ram8(ram::player_object + 5, 0x77);
    run(COUNT_AREA_TIME);
    EXPECT_EQ(ram16(ram::area_time), c.want) << c.time;
    EXPECT_EQ(take_queued_sounds(), c.sounds) << c.time;
    EXPECT_EQ(ram8(ram::state_byte_00ac), c.time_out ? 1 : 0) << c.time;
    EXPECT_EQ(ram8(ram::player_object), c.time_out ? 2 : 1) << c.time;
    EXPECT_EQ(ram16(ram::player_object + 3), c.time_out ? 0x0303 : 0x0102) << c.time;
    EXPECT_EQ(ram8(ram::player_object + 5), 0x77);
    EXPECT_EQ(take_posted_commands(), c.posted ? std::vector<uint16_t>{0x0D00} : std::vector<uint16_t>{}) << c.time;
  }
}

// The walk's first sub-step runs the time count after its own work.
TEST_F(Flow, AreaClearBeginsWithCommandAndCountsTime) {
  // Frame 0x40 is one on which the time counts, so the routine's own command 0x0227 and the
  // count's 0x0D00 both appear, in that order.
  set_ram8(ram::frame_counter + 1, 0x40);
  set_ram16(ram::area_time, 16);
  set_ram8(0x0553, 5);
  set_ram8(0x0555, 9);
  set_ram8(ram::flow_step_3, 0);
  run(BEGIN_AREA_CLEAR);
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0227, 0x0D00}));
  // The OR of the two bytes is 0 only when both were cleared from their starting 5 and 9.
  EXPECT_EQ(ram8(0x0553) | ram8(0x0555), 0);
  EXPECT_EQ(ram8(ram::flow_step_3), 1);
  EXPECT_EQ(ram16(ram::area_time), 15);
  EXPECT_EQ(queued_sounds(), std::vector<uint8_t>{0x18});
}

// --- The play frame ---

TEST_F(Flow, RankStepsBackAfterALostLifeButNotBelowTheStart) {
  // Each row is rank, difficulty, expected rank. A rank above the difficulty drops by one (0x11
  // over 0x10 gives 0x10), an equal one stays, and one already below it (0x0F under 0x10) is not
  // raised. With both at 0 the rank stays 0 instead of wrapping to 0xFF.
  const uint8_t cases[][3] = {{0x10, 0x10, 0x10}, {0x11, 0x10, 0x10}, {0x0F, 0x10, 0x0F}, {0x3F, 0x00, 0x3E}, {0, 0, 0}};
  for (const auto& c : cases) {
    set_ram8(ram::rank, c[0]);
    set_ram8(ram::difficulty, c[1]);
    run(ADJUST_RANK_AFTER_DEATH);
    EXPECT_EQ(ram8(ram::rank), c[2]) << int(c[0]) << " " << int(c[1]);
    // The routine also returns with the resulting rank in A, whether or not it changed it.
    EXPECT_EQ(m6809.a, c[2]);
  }
}

// The four calls come in the same order with and without a lost life, so the frame is completed
// and drawn before the flow changes. The loss then sets the second level to 3, zeroes the two
// levels below it, marks the sprite palette with 0x80 and lowers the rank by the rule tested
// above, 0x21 to 0x20 here. The dead flag itself stays set for later code.
TEST_F(Flow, PlayFrameHandsALostLifeToTheFlowAfterDrawing) {
  watch({"update_all_objects", "run_collision_checks", "run_update_sequence", "draw_all_objects"});
  for (bool lost : {false, true}) {
    watched_calls.clear();
    set_ram8(ram::player_dead, lost);  // as the collision checks leave it for a life lost
    set_ram8(ram::flow_step_2, 1);
    set_ram8(ram::flow_step_3, 4);
    set_ram8(ram::flow_step_4, 5);
    set_ram8(ram::sprite_palette_dirty, 0);
    set_ram8(ram::rank, 0x21);
    set_ram8(ram::difficulty, 0x20);
    run(RUN_PLAY_FRAME);
    EXPECT_EQ(watched_names(), (std::vector<std::string>{"update_all_objects", "run_collision_checks",
                                                         "run_update_sequence", "draw_all_objects"}));
    EXPECT_EQ(ram8(ram::flow_step_2), lost ? 3 : 1);
    EXPECT_EQ(ram8(ram::flow_step_3), lost ? 0 : 4);
    EXPECT_EQ(ram8(ram::flow_step_4), lost ? 0 : 5);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), lost ? 0x80 : 0);
    EXPECT_EQ(ram8(ram::rank), lost ? 0x20 : 0x21);
    EXPECT_EQ(ram8(ram::player_dead), lost ? 1 : 0);
  }
}

// --- The hide pass ---

TEST_F(Flow, HideUnusedSpritesWritesOnlyTheFreeEntriesYBytes) {
  // Three free entries from Y = 0x1F00 put 0xF8 at 0x1F02, 0x1F06 and 0x1F0A. The case of 64
  // covers a full table from 0x1E3C to 0x1F3B, and the case of 0 must write nothing at all.
  const struct {
    uint8_t free;
    uint16_t y;
  } cases[] = {{0, 0x1E3C}, {64, 0x1E3C}, {3, 0x1F00}};
  for (const auto& c : cases) {
    // The whole sprite RAM gets a value other than 0xF8, so a write outside the free entries shows
    // up as well as a missing one.
    for (uint16_t a = 0x1E00; a < 0x2000; a++) set_ram8(a, 0x55);
    set_ram8(ram::sprite_slots_free, c.free);
    m6809.y = c.y;
    run(HIDE_UNUSED_SPRITES);
    for (uint16_t a = 0x1E00; a < 0x2000; a++) {
      const bool hidden = a >= c.y && a < c.y + 4 * c.free && (a - c.y) % 4 == 2;
      ASSERT_EQ(ram8(a), hidden ? 0xF8 : 0x55) << std::hex << a << " free " << std::dec << int(c.free);
    }
    EXPECT_EQ(ram8(ram::sprite_slots_free), c.free);
    // Y is left two bytes into the entry after the last one hidden: 0x1F00 with three free ends at
    // 0x1F0E. With none free it is returned unchanged.
    EXPECT_EQ(m6809.y, c.free ? uint16_t(c.y + 2 + 4 * c.free) : c.y);
  }
}

// --- The area start ---

TEST_F(Flow, ClearPaletteCopyLeavesTheSpritePaletteAlone) {
  // The filled range runs past the background palette copy, so clearing too far into the sprite
  // palette copy would be caught.
  for (uint16_t a = 0x1600; a < 0x1740; a++) set_ram8(a, 0x5A);
  set_ram8(ram::bg_palette_dirty, 3);
  m6809.a = m6809.b = 0x33;
  run(CLEAR_PALETTE_COPY);
  for (uint16_t a = 0x1600; a < 0x1740; a++)
    ASSERT_EQ(ram8(a), a >= ram::bg_palette_copy && a < ram::sprite_palette_copy ? 0 : 0x5A) << std::hex << a;
  EXPECT_EQ(ram8(ram::bg_palette_dirty), 0);
  // The zero in B matters beyond this routine: the area start goes on to load_area_settings with
  // it, as AreaStartStepsLeadToPlay checks.
  EXPECT_EQ(m6809.a | m6809.b | m6809.x | m6809.y, 0u);
  EXPECT_EQ(m6809.u, ram::bg_palette_copy);
}

TEST_F(Flow, MessageStepsPostTheBlinkAndEnd) {
  // A command goes out when the frame's low five bits are zero; bit 0x20 picks 0x022x when set and
  // 0x02Ax when clear, and the last digit is 3 for player 0 and 4 for player 1. The step ends when
  // the timer goes from 1 to 0, posting 0x0323 or 0x0324, after the blink's command if that falls
  // in the same frame. BLINK_THEN_PLAY then moves the second level on and zeroes the third, while
  // BLINK_THEN_NEXT adds one to the third.
  const struct {
    uint16_t entry;
    uint8_t player, frame_low;
    uint16_t timer;
    std::vector<uint16_t> posted;
    uint8_t flow_2, flow_3;
  } cases[] = {
      {BLINK_THEN_PLAY, 0, 0x20, 5, {0x0223}, 0, 2},
      {BLINK_THEN_PLAY, 1, 0x40, 5, {0x02A4}, 0, 2},
      {BLINK_THEN_PLAY, 0, 0x01, 5, {}, 0, 2},
      {BLINK_THEN_PLAY, 1, 0x00, 1, {0x02A4, 0x0324}, 1, 0},
      {BLINK_THEN_NEXT, 0, 0x1F, 1, {0x0323}, 0, 3},
      {BLINK_THEN_NEXT, 1, 0x60, 0, {0x0224}, 0, 2},
  };
  watch({"dispatch_state_6396"});
  for (const auto& c : cases) {
    set_ram8(ram::current_player, c.player);
    set_ram8(ram::frame_counter + 1, c.frame_low);
    set_ram16(ram::flow_timer_3, c.timer);
    set_ram8(ram::flow_step_2, 0);
    set_ram8(ram::flow_step_3, 2);
    set_ram8(ram::flow_step_4, 7);
    set_ram8(ram::map_screen_done, 1);
    run(c.entry);
    EXPECT_EQ(take_posted_commands(), c.posted) << c.entry << " " << int(c.frame_low);
    // The timer is decremented before it is tested, so the case starting at 0 wraps to 0xFFFF and
    // does not end the step.
    EXPECT_EQ(ram16(ram::flow_timer_3), uint16_t(c.timer - 1));
    EXPECT_EQ(ram8(ram::flow_step_2), c.flow_2);
    EXPECT_EQ(ram8(ram::flow_step_3), c.flow_3);
    EXPECT_EQ(ram8(ram::flow_step_4), 7);
    EXPECT_TRUE(watched_calls.empty());  // the map screen has finished
  }
}

// While the map screen has not finished, its object runs under the message;
// once it has, the next-step variant clears the state words every frame.
TEST_F(Flow, MessageStepsRunTheMapScreenOrClearTheStateWords) {
  watch({"dispatch_state_6396"});
  for (uint16_t entry : {BLINK_THEN_PLAY, BLINK_THEN_NEXT}) {
    for (uint8_t done : {0, 1}) {
      watched_calls.clear();
      // With 50 frames left neither step can end during the call, so the differences seen come
      // from the map screen flag and the entry alone.
      set_ram16(ram::flow_timer_3, 50);
      set_ram8(ram::map_screen_done, done);
      for (uint16_t a : {uint16_t(0x0503), uint16_t(0x15B5), uint16_t(0x0883)}) set_ram16(a, 0x0102);
      // Only the high byte of this word belongs to the cleared bytes: 0x0304 becomes 0x0004, which
      // shows that the clearing stops after 0x0505.
      set_ram16(0x0505, 0x0304);  // X-11 and the high byte of x
      run(entry);
      const bool cleared = done && entry == BLINK_THEN_NEXT;
      EXPECT_EQ(watched_names(), done ? std::vector<std::string>{} : std::vector<std::string>{"dispatch_state_6396"});
      if (!done) {
        EXPECT_EQ(watched_calls[0].x, ram::map_screen_object + 16);
      }
      for (uint16_t a : {uint16_t(0x0503), uint16_t(0x15B5), uint16_t(0x0883)}) EXPECT_EQ(ram16(a), cleared ? 0 : 0x0102);
      EXPECT_EQ(ram16(0x0505), cleared ? 0x0004 : 0x0304);
    }
  }
}

TEST_F(Flow, OpeningSceneStepRunsTheStageUntilAreaPhase2) {
  watch({"run_opening_stage_2_frame"});
  for (uint8_t phase : {0, 1}) {
    watched_calls.clear();
    // Bank 3 is selected beforehand so that the 4 logged at the call proves the step selects its
    // bank itself.
    main_board.rom_bank = 3;
    set_ram8(ram::area_phase, phase);
    set_ram8(ram::flow_step_4, 0);
    run(RUN_OPENING_SCENE_STEP);
    ASSERT_EQ(watched_names(), std::vector<std::string>{"run_opening_stage_2_frame"});
    EXPECT_EQ(watched_calls[0].bank, 4);
  }
  set_ram8(ram::area_phase, 2);
  set_ram8(ram::flow_step_2, 0);
  set_ram8(ram::flow_step_3, 1);
  set_ram8(ram::flow_step_4, 1);
  set_ram16(0x15B5, 0x0102);
  set_ram16(0x0883, 0x0102);
  // The two stage frames above may have posted commands, which are discarded here so that the next
  // check sees those of the phase 2 step alone.
  take_posted_commands();
  run(RUN_OPENING_SCENE_STEP);
  EXPECT_EQ(ram16(ram::scroll_x), 0x0100);
  EXPECT_EQ(ram16(ram::area_data_ptr), 0x415F);
  EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0600});
  EXPECT_EQ(ram8(ram::flow_step_2), 1);
  EXPECT_EQ(ram8(ram::flow_step_3) | ram8(ram::flow_step_4), 0);
  EXPECT_EQ(ram16(0x15B5) | ram16(0x0883), 0);
}

// The fixture's area start, one call a frame from the second level's
// dispatcher: set-up, scroll-in (the palette copy black every frame and the
// scroll step's carry kept), objects, the 300-frame message, then play.
// An area's start after the opening (area_phase 2; area 1 takes the fixture's
// table of every area but the first).
TEST_F(Flow, AreaStartStepsLeadToPlay) {
  set_ram8(ram::area_phase, 2);
  set_ram8(ram::area, 1);
  set_ram8(ram::flow_step_2, 0);
  set_ram8(ram::flow_step_3, 0);
  set_ram8(ram::flow_step_4, 0);
  set_ram8(ram::map_screen_done, 1);
  set_ram8(ram::current_player, 0);
  watch({"set_up_area", "dispatch_state_7f03", "load_area_settings", "reset_area_objects", "request_sound_3f",
         "request_sound_30"});
  int frames = 0;
  std::vector<uint16_t> posted;
  // The calls by name, but for the scroller's own loads of the settings of
  // each block its column steps reach (called from 0x8000-0x8FFF).
  std::vector<std::string> names;
  // return_pc is the word on top of the stack at entry, which tells who made the call. It
  // separates the scroller's loads from those made by the area-start steps, though both enter the
  // same routine.
  auto from_scroller = [](const WatchedCall& c) { return c.return_pc >= 0x8000 && c.return_pc < 0x9000; };
  // The limit of 400 ends the loop if the flow gets stuck; the exact count of 340 is checked
  // afterwards.
  while (ram8(ram::flow_step_2) == 0 && frames < 400) {
    // The loop itself drives the frame counter. The byte wraps at 256, a multiple of 64, so the
    // tests of the low five bits and of bit 0x20 still agree with those made on the full frame
    // number below.
    set_ram8(ram::frame_counter + 1, uint8_t(frames));
    // Both cells are spoiled again before each frame, so a clear made on the first scroll-in frame
    // alone would not pass.
    set_ram8(ram::bg_palette_dirty, 7);
    set_ram8(ram::bg_palette_copy + 5, 0x42);
    watched_calls.clear();
    run(GAME_LEVEL_2);
    if (!watched_calls.empty() && watched_calls.back().what == "dispatch_state_7f03") {
      EXPECT_EQ(ram8(ram::bg_palette_copy + 5), 0) << frames;
      // A block reached loads its palette request too.
      if (!std::any_of(watched_calls.begin(), watched_calls.end(), from_scroller)) {
        EXPECT_EQ(ram8(ram::bg_palette_dirty), 0) << frames;
      }
    }
    for (const WatchedCall& c : watched_calls) {
      if (c.what == "load_area_settings" && from_scroller(c)) continue;
      names.push_back(c.what == "load_area_settings" ? c.what + " B=" + std::to_string(c.b) : c.what);
      if (c.what == "load_area_settings") {
        EXPECT_EQ(c.x, ram::scroll_object + 16);
      }
    }
    // The ring is drained after each frame, which keeps the commands in the order of the frames
    // and stops them from piling up in it.
    for (uint16_t c : take_posted_commands()) posted.push_back(c);
    frames++;
  }
  // 1 set-up, 37 scroll-in (the scroller's set-up and 36 columns), 1 objects,
  // 1 timer step, then 300 message frames.
  EXPECT_EQ(frames, 40 + 300);
  EXPECT_EQ(ram8(ram::flow_step_2), 1);
  EXPECT_EQ(ram8(ram::flow_step_3), 0);
  // B = 0 for the second load_area_settings comes from clear_palette_copy.
  std::vector<std::string> want_names = {"set_up_area", "load_area_settings B=0"};
  want_names.insert(want_names.end(), 37, "dispatch_state_7f03");
  for (const char* n : {"load_area_settings B=0", "reset_area_objects", "request_sound_3f", "request_sound_30"})
    want_names.push_back(n);
  EXPECT_EQ(names, want_names);
  // The level's command, the area set-up's (time, player, palette), the
  // scroller's, the objects' time, the timer step's, then the message every 32
  // frames from frame 64 on (the step runs from frame 40), and the closing command.
  std::vector<uint16_t> want = {0x0404, 0x0D00, 0x0800, 0x0700, 0x0600, 0x0D00, 0x011A};
  // From frame 40 to 339 the multiples of 32 are 64, 96 and so on up to 320, nine in number. Frame
  // 64 has bit 0x20 clear and gives 0x02A3, frame 96 has it set and gives 0x0223, and they
  // alternate from there.
  for (int f = 40; f < 340; f++)
    if ((f & 0x1F) == 0) want.push_back(f & 0x20 ? 0x0223 : 0x02A3);
  want.push_back(0x0323);
  EXPECT_EQ(posted, want);
}

// The table at 0x709F, whose words the fixture leaves without a step.
TEST_F(Flow, StepTable709fIsIndexedByTheThirdLevel) {
  // The table's words are stored high byte first, so entry 0 becomes 0xFD00 and entry 1 becomes
  // 0xFD02, the addresses where the test places its own steps.
  rom->main_at(0x709F) = 0xFD, rom->main_at(0x70A0) = 0x00;
  rom->main_at(0x70A1) = 0xFD, rom->main_at(0x70A2) = 0x02;
  test_board_start(*rom);
  // Steps of the test's own, where nothing is translated.
  test_add_routine(-1, 0xFD00, [](uint16_t) {
    // The step records itself in the same log as the watched routines, since a captureless lambda
    // can reach the global log but no local of the test. The register fields keep their default 0.
    watched_calls.push_back({"step 0", main_board.rom_bank});
    return test_cpu_rts();
  });
  test_add_routine(-1, 0xFD02, [](uint16_t) {
    watched_calls.push_back({"step 1", main_board.rom_bank});
    return test_cpu_rts();
  });
  // Step 1 runs first, so a dispatcher that ignored the third level and took entry 0 would fail at
  // once.
  for (uint8_t step : {1, 0}) {
    watched_calls.clear();
    set_ram8(ram::flow_step_3, step);
    run(DISPATCH_STATE_7097);
    EXPECT_EQ(watched_names(), std::vector<std::string>{"step " + std::to_string(step)});
  }
}

// --- The area clear ---

TEST_F(Flow, AreaClearFrameWalksThePlayerOutWithoutTheEnemies) {
  watch({"check_player_fall", "dispatch_state_73ad", "start_walk_off", "dispatch_state_7e84", "update_pool_b_objects",
         "begin_object_sprites", "draw_pool_b_objects", "draw_object_sprites"});
  for (bool lost : {false, true}) {
    watched_calls.clear();
    set_ram8(ram::player_dead, lost);  // as the fall check leaves it for a life lost
    set_ram8(ram::area, 2);
    set_ram8(ram::flow_step_2, 2);
    set_ram8(ram::flow_step_3, 3);
    set_ram8(ram::flow_step_4, 1);
    // The rank lies above the difficulty, where the play frame would lower it for a lost life. The
    // area-clear frame has to leave it at 0x30 and the palette flag at 0 in both passes.
    set_ram8(ram::rank, 0x30);
    set_ram8(ram::difficulty, 0x10);
    set_ram8(ram::sprite_palette_dirty, 0);
    set_ram8(PLAYER - 15, 1);
    set_ram8(DROP_OBJECT - 15, 1);
    // The y bytes start at 0, so 0xF8 marks exactly the entries the hide pass reached, and the
    // byte of the entry after the 64th can be checked as untouched.
    for (uint16_t a = 0x1E3C; a < 0x1F80; a++) set_ram8(a, 0);
    // Starting from bank 3 shows that the frame has selected bank 4 by the time of its first call,
    // the fall check.
    main_board.rom_bank = 3;
    run(RUN_AREA_CLEAR_FRAME);
    // The walk sub-step (3: start_walk_off) gets the player; the sprites are
    // filled pool_b first, then the player, then drop_object.
    ASSERT_EQ(watched_names(), (std::vector<std::string>{"check_player_fall", "dispatch_state_73ad", "start_walk_off",
                                                         "dispatch_state_7e84", "update_pool_b_objects",
                                                         "begin_object_sprites", "draw_pool_b_objects",
                                                         "draw_object_sprites", "draw_object_sprites"}));
    EXPECT_EQ(watched_calls[0].bank, 4);
    EXPECT_EQ(watched_calls[4].bank, 4);
    EXPECT_EQ(watched_calls[2].x, PLAYER);
    EXPECT_EQ(watched_calls[7].x, PLAYER);
    EXPECT_EQ(watched_calls[8].x, DROP_OBJECT);
    // The two drawn records' entries, then every free entry hidden up to the 64th.
    const int used = 64 - ram8(ram::sprite_slots_free);
    EXPECT_GE(used, 2);
    EXPECT_NE(ram8(0x1E3C), 0);
    for (int k = used; k < 64; k++) EXPECT_EQ(ram8(uint16_t(0x1E3C + 4 * k + 2)), 0xF8) << k;
    EXPECT_EQ(ram8(0x1E3C + 4 * 64 + 2), 0);
    EXPECT_EQ(ram8(ram::flow_step_2), lost ? 3 : 2);
    EXPECT_EQ(ram8(ram::flow_step_3), lost ? 0 : 4);  // the walk-off started: the next sub-step
    EXPECT_EQ(ram8(ram::flow_step_4), lost ? 0 : 1);
    EXPECT_EQ(ram8(ram::rank), 0x30);
    EXPECT_EQ(ram8(ram::sprite_palette_dirty), 0);
  }
}

// Area 5 lets only the shield pass: the others see the message and go back to area 4.
TEST_F(Flow, Area5WithoutTheShieldGoesBackToArea4) {
  set_ram8(ram::area, 5);
  // The first run, with weapon 3, shows the way through: it enters the usual area-clear frame,
  // which starts with the fall check. The second, with weapon 1, must call none of the watched
  // routines.
  set_ram8(ram::weapon, 3);
  set_ram8(ram::flow_step_2, 2);
  set_ram8(ram::flow_step_3, 3);
  watch({"check_player_fall", "dispatch_state_73ad", "start_walk_off", "dispatch_state_7e84", "update_pool_b_objects",
         "begin_object_sprites", "draw_pool_b_objects", "draw_object_sprites"});
  run(RUN_AREA_CLEAR_FRAME);
  ASSERT_FALSE(watched_calls.empty());
  EXPECT_EQ(watched_calls.front().what, "check_player_fall");
  watched_calls.clear();
  set_ram8(ram::weapon, 1);
  set_ram8(ram::flow_step_3, 0);
  for (uint16_t a = 0x1E00; a < 0x1F80; a++) set_ram8(a, 0);
  // This drops what the first run posted, so the message's two commands stand alone in the check
  // below.
  take_posted_commands();
  run(RUN_AREA_CLEAR_FRAME);
  EXPECT_TRUE(watched_calls.empty());
  EXPECT_EQ(take_posted_commands(), (std::vector<uint16_t>{0x0E00, 0x0232}));
  EXPECT_EQ(ram8(0x1E02), 0xF8);  // every sprite hidden
  EXPECT_EQ(main_board.text_vram[0x1F9], 'N');
  EXPECT_EQ(main_board.text_vram[0x1FA], 'O');
  EXPECT_EQ(main_board.text_vram[0x219], 'W');
  EXPECT_EQ(main_board.text_vram[0x21A], '3');
  // A cell's second byte lies 0x400 above its character code, and the four cells sampled from the
  // message must hold 6 there.
  for (uint16_t cell : {0x1F9, 0x1FA, 0x219, 0x21A}) EXPECT_EQ(main_board.text_vram[0x400 + cell], 6);
  EXPECT_EQ(ram16(ram::flow_timer_3), 240);
  EXPECT_EQ(ram8(ram::flow_step_3), 1);
  int frames = 0;
  // The frame that posted the message set the timer to 240 without counting it down, so leaving
  // takes 240 further frames. The limit of 300 stops a flow that never leaves.
  while (ram8(ram::flow_step_2) == 2 && frames < 300) {
    run(RUN_AREA_CLEAR_FRAME);
    frames++;
  }
  EXPECT_EQ(frames, 240);
  EXPECT_EQ(ram8(ram::area), 4);
  EXPECT_EQ(ram8(ram::flow_step_2) | ram8(ram::flow_step_3) | ram8(ram::flow_step_4), 0);
  EXPECT_TRUE(watched_calls.empty());
}

TEST_F(Flow, Area6TakesItsRoadByLoopAndPhase) {
  // step_after: the road's sub-steps move the third level on (a message's and
  // the final scene's first step).
  const struct {
    uint8_t loop, phase, step;
    std::vector<std::string> want;
    uint8_t step_after;
  } cases[] = {
      {0, 1, 0, {}, 0},
      {0, 0, 1, {"begin_object_sprites", "draw_object_sprites", "draw_object_sprites", "start_second_loop"}, 1},
      {0, 2, 0, {"begin_object_sprites", "draw_object_sprites", "draw_object_sprites", "show_loop_end_message"}, 1},
      {2, 1, 0, {"show_ending_message_1"}, 1},
      {2, 1, 3, {"restart_after_ending"}, 3},
      {1, 1, 0,
       {"dispatch_state_7d5c", "dispatch_state_7e1f", "begin_object_sprites", "draw_object_sprites",
        "draw_object_sprites"},
       1},
      {7, 1, 0,
       {"dispatch_state_7d5c", "dispatch_state_7e1f", "begin_object_sprites", "draw_object_sprites",
        "draw_object_sprites"},
       1},
  };
  watch({"begin_object_sprites", "draw_object_sprites", "start_second_loop", "show_loop_end_message",
         "show_ending_message_1", "restart_after_ending", "dispatch_state_7d5c", "dispatch_state_7e1f"});
  for (const auto& c : cases) {
    watched_calls.clear();
    set_ram8(ram::area, 6);
    set_ram8(ram::loop_count, c.loop);
    set_ram8(ram::area_phase, c.phase);
    set_ram8(ram::flow_step_2, 2);
    set_ram8(ram::flow_step_3, c.step);
    set_ram8(ram::flow_step_4, 1);
    // A set dead flag would send the usual area-clear frame to step 3 of the second level; on
    // these roads it must have no effect.
    set_ram8(ram::player_dead, 1);
    set_ram8(ram::sprite_slots_free, 9);
    run(RUN_AREA_CLEAR_FRAME);
    EXPECT_EQ(watched_names(), c.want) << int(c.loop) << " " << int(c.phase);
    // The final player step is called, its return address given as 0x7D44.
    for (const WatchedCall& k : watched_calls)
      if (k.what == "dispatch_state_7d5c") {
        EXPECT_EQ(k.return_pc, 0x7D44);
      }
    // An empty expected list stands for the road that calls none of the watched routines and goes
    // back to area 0 with the second level at 0.
    const bool restart = c.want.empty();
    EXPECT_EQ(ram8(ram::flow_step_2), restart ? 0 : 2);
    EXPECT_EQ(ram8(ram::flow_step_3), c.step_after);
    EXPECT_EQ(ram8(ram::area), restart ? 0 : 6);
    // object_15b2 is drawn before the player on both drawing roads.
    for (size_t k = 0; k + 1 < watched_calls.size(); k++)
      if (watched_calls[k].what == "draw_object_sprites") {
        EXPECT_EQ(watched_calls[k].x, OBJECT_15B2);
        EXPECT_EQ(watched_calls[k + 1].x, PLAYER);
        // The check stops at the first draw, because the second one is the player's and would not
        // match OBJECT_15B2.
        break;
      }
  }
}

TEST_F(Flow, AreaExitIsReachedByXInAreas0To3AndByYFrom4) {
  // Areas up to 3 compare x with the word at area_bounds + 2 less 48: 0x03D0 is reached, 0x03CF is
  // not. From area 4 on, y must be at least the word at area_bounds + 4 plus 32: 0x0220 is
  // reached, 0x021F is not. The failing rows put a large value on the other axis to show that it
  // is ignored.
  const struct {
    uint8_t area;
    uint16_t x, y;
    bool reached;
  } cases[] = {
      {3, 0x0400 - 48, 0, true},   {3, 0x0400 - 49, 0x0900, false}, {0, 0x0500, 0, true},
      {4, 0x0900, 0x0200 + 32, true}, {4, 0x0900, 0x0200 + 31, false}, {6, 0, 0x0300, true},
  };
  for (const auto& c : cases) {
    set_ram8(ram::area, c.area);
    set_ram16(ram::area_bounds + 2, 0x0400);
    set_ram16(ram::area_bounds + 4, 0x0200);
    set_ram16(PLAYER - 10, c.x);
    set_ram16(PLAYER - 7, c.y);
    set_ram16(PLAYER + 17, 0);
    set_ram8(0x0553, 0);
    set_ram8(ram::flow_step_3, 1);
    set_ram8(ram::frame_counter + 1, 0x40);  // the time counts here too
    set_ram16(ram::area_time, 100);
    run(WAIT_FOR_AREA_EXIT);
    EXPECT_EQ(ram8(ram::flow_step_3), c.reached ? 2 : 1) << int(c.area) << " " << c.x << " " << c.y;
    EXPECT_EQ(ram8(0x0553), c.reached ? 1 : 0);
    // The target x comes from the x bound even when y decided the exit: 0x0400 + 37 = 0x0425, the
    // value the exit point test below starts from.
    EXPECT_EQ(ram16(PLAYER + 17), c.reached ? 0x0400 + 37 : 0);
    // The time counts in the frame the exit is reached as well, unlike at the exit point.
    EXPECT_EQ(ram16(ram::area_time), 99);
    EXPECT_EQ(take_posted_commands(), std::vector<uint16_t>{0x0D00});
  }
}

TEST_F(Flow, ExitPointTakesEightEitherWayOnBothAxes) {
  // The distance of 8 still counts on either side and 9 does not, tested one axis at a time.
  // States 1 and 3 fail even exactly on the point, so the player's state must be 2 as well.
  const struct {
    uint8_t state;
    int dx, dy;
    bool there;
  } cases[] = {{2, 8, -8, true}, {2, -8, 8, true}, {2, 9, 0, false}, {2, -9, 0, false},
               {2, 0, 9, false}, {2, 0, -9, false}, {1, 0, 0, false}, {3, 0, 0, false}};
  for (const auto& c : cases) {
    set_ram8(PLAYER - 13, c.state);
    set_ram16(PLAYER + 17, 0x0425);
    set_ram16(0x0550, 0x0130);
    // The cast lets a negative dx work as a subtraction: -8 gives 0x041D.
    set_ram16(PLAYER - 10, uint16_t(0x0425 + c.dx));
    set_ram16(PLAYER - 7, uint16_t(0x0130 + c.dy));
    set_ram8(0x0555, 0);
    set_ram8(ram::flow_step_3, 2);
    set_ram8(ram::frame_counter + 1, 0x40);
    set_ram16(ram::area_time, 100);
    run(WAIT_FOR_EXIT_POINT);
    EXPECT_EQ(ram8(ram::flow_step_3), c.there ? 3 : 2) << c.dx << " " << c.dy << " " << int(c.state);
    EXPECT_EQ(ram8(0x0555), c.there ? 9 : 0);
    // The time stops in the frame the player arrives.
    EXPECT_EQ(ram16(ram::area_time), c.there ? 100 : 99);
    EXPECT_EQ(take_posted_commands(), c.there ? std::vector<uint16_t>{0x0C09} : std::vector<uint16_t>{0x0D00});
  }
}

// --- The opening jump ---

struct Velocities {
  // Two four-byte values, high byte first, kept in the record at X + 6 and X + 10. The friction
  // and gravity sums work on the last three bytes and leave byte 0 alone.
  uint8_t x[4], y[4];
};
// APPLY_FRICTION_AND_GRAVITY takes this address in U, whereas the jump step reads it from the word
// at PLAYER + 19. Bytes 1 to 3 are the friction and bytes 5 to 7 the gravity.
constexpr uint16_t BLOCK = 0x0700;  // the friction-and-gravity block, in RAM for the test

void set_velocities(const Velocities& v) {
  for (int k = 0; k < 4; k++) set_ram8(uint16_t(PLAYER + 6 + k), v.x[k]), set_ram8(uint16_t(PLAYER + 10 + k), v.y[k]);
}
Velocities velocities() {
  Velocities v{};
  for (int k = 0; k < 4; k++) v.x[k] = ram8(uint16_t(PLAYER + 6 + k)), v.y[k] = ram8(uint16_t(PLAYER + 10 + k));
  return v;
}
bool operator==(const Velocities& a, const Velocities& b) {
  return std::equal(a.x, a.x + 4, b.x) && std::equal(a.y, a.y + 4, b.y);
}

TEST_F(Flow, FrictionAndGravityStopAtTheirTests) {
  // In the first case x is 0x020500 - 0x000100 = 0x020400 and y is 0x01FF90 + 0x000080 = 0x020010;
  // the 0x99 in block bytes 0 and 4 must not enter either sum. Carries and borrows stop at the
  // third byte from the right: 0x001000 - 0x010000 leaves 0xFF1000 with 0x44 still in front, and
  // 0x04FFFF + 0xFF0001 leaves 0x040000 with 0x33 still in front.
  const struct {
    const char* what;
    uint8_t block[8];
    Velocities in, want;
  } cases[] = {
      {"friction and gravity", {0x99, 0x00, 0x01, 0x00, 0x99, 0x00, 0x00, 0x80},
       {{0x00, 0x02, 0x05, 0x00}, {0x00, 0x01, 0xFF, 0x90}}, {{0x00, 0x02, 0x04, 0x00}, {0x00, 0x02, 0x00, 0x10}}},
      {"zero x stays zero", {0, 0x00, 0x80, 0x00, 0, 0, 0, 0},
       {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x05, 0x00, 0x00}}, {{0x00, 0x00, 0x00, 0x00}, {0x00, 0x05, 0x00, 0x00}}},
      {"high low word keeps x, high byte too", {0, 0x01, 0x00, 0x10, 0, 0, 0, 0},
       {{0x00, 0x03, 0x80, 0x10}, {0x00, 0x07, 0x00, 0x00}}, {{0x00, 0x03, 0x80, 0x10}, {0x00, 0x07, 0x00, 0x00}}},
      {"borrow into the third byte", {0, 0x01, 0xF0, 0x00, 0, 0, 0, 0},
       {{0x44, 0x03, 0x00, 0x00}, {0x00, 0x05, 0x00, 0x00}}, {{0x44, 0x01, 0x10, 0x00}, {0x00, 0x05, 0x00, 0x00}}},
      {"no borrow out of the third byte", {0, 0x01, 0x00, 0x00, 0, 0, 0, 0},
       {{0x44, 0x00, 0x10, 0x00}, {0x00, 0x05, 0x00, 0x00}}, {{0x44, 0xFF, 0x10, 0x00}, {0x00, 0x05, 0x00, 0x00}}},
      {"4 gets the full gravity with its carry", {0, 0, 0, 0, 0, 0x02, 0x80, 0x00},
       {{0, 0, 0, 0}, {0x33, 0x04, 0x90, 0x00}}, {{0, 0, 0, 0}, {0x33, 0x07, 0x10, 0x00}}},
      {"no carry out of the third byte", {0, 0, 0, 0, 0, 0xFF, 0x00, 0x01},
       {{0, 0, 0, 0}, {0x33, 0x04, 0xFF, 0xFF}}, {{0, 0, 0, 0}, {0x33, 0x04, 0x00, 0x00}}},
      {"rising fast gets no gravity", {0, 0, 0, 0, 0, 0x01, 0x00, 0x00},
       {{0, 0, 0, 0}, {0xFF, 0xF0, 0x00, 0x00}}, {{0, 0, 0, 0}, {0xFF, 0xF0, 0x00, 0x00}}},
  };
  for (const auto& c : cases) {
    for (int k = 0; k < 8; k++) set_ram8(uint16_t(BLOCK + k), c.block[k]);
    set_velocities(c.in);
    m6809.x = PLAYER;
    m6809.u = BLOCK;
    // The routine has to preserve X, U and Y for its caller, so Y gets a recognizable value before
    // the call.
    m6809.y = 0x1234;
    run(APPLY_FRICTION_AND_GRAVITY);
    EXPECT_TRUE(velocities() == c.want) << c.what;
    EXPECT_EQ(m6809.x, PLAYER);
    EXPECT_EQ(m6809.u, BLOCK);
    EXPECT_EQ(m6809.y, 0x1234u);
  }
}

TEST_F(Flow, JumpStepLandsOrFallsOn) {
  // Friction is 0x000010 and gravity 0x000020, small enough that one step without landing gives x
  // 0x010040 - 0x10 = 0x010030 and y 0x010000 + 0x20 = 0x010020.
  const uint8_t block[8] = {0, 0x00, 0x00, 0x10, 0, 0x00, 0x00, 0x20};
  for (int k = 0; k < 8; k++) set_ram8(uint16_t(BLOCK + k), block[k]);
  const Velocities v = {{0x00, 0x01, 0x00, 0x40}, {0x00, 0x01, 0x00, 0x00}};
  watch({"subtract_velocity_from_x", "subtract_velocity_from_y", "step_animation", "probe_background_at_object"});
  // The velocity takes y a pixel up before the probe; a ground height 0xF0
  // above the probe point's row answers B = 0xF0, taken unsigned: y rises by 240.
  const uint16_t y_at_probe = 0x014F;
  for (bool hit : {false, true}) {
    watched_calls.clear();
    // The probe answers height less row, so adding the row first makes the answer exactly 0xF0. A
    // row is at most 15, which keeps the sum within a byte. Height 0 stands for no ground and
    // gives the pass that falls on.
    set_uniform_ground(*rom, hit ? uint8_t(0xF0 + probe_row(*rom, ram8(PLAYER - 1), y_at_probe)) : 0);
    main_board.rom_bank = 4;  // the opening's bank
    set_velocities(v);
    // This must be set again for each pass: landing writes 30 to PLAYER + 20, which is the low
    // byte of this same word.
    set_ram16(PLAYER + 19, BLOCK);
    set_ram16(PLAYER - 7, 0x0150);
    set_ram8(PLAYER - 5, 0x77);
    set_ram16(PLAYER - 13, 0x0201);
    m6809.x = PLAYER;
    run(PLAYER_JUMP_STEP);
    EXPECT_EQ(watched_names(), (std::vector<std::string>{"subtract_velocity_from_x", "subtract_velocity_from_y",
                                                         "step_animation", "probe_background_at_object"}));
    EXPECT_EQ(m6809.u, BLOCK);
    if (hit) {
      EXPECT_EQ(ram16(PLAYER - 7), y_at_probe + 0xF0);
      EXPECT_EQ(ram8(PLAYER - 5), 0x77);
      EXPECT_EQ(ram8(PLAYER + 20), 30);
      EXPECT_EQ(ram16(PLAYER - 13), 0x0300);
      // Landing skips friction and gravity, so the velocities come out as they went in. The state
      // at PLAYER - 13 goes from 2 to 3 and the byte after it from 1 to 0.
      EXPECT_TRUE(velocities() == v);
    } else {
      EXPECT_EQ(ram16(PLAYER - 7), y_at_probe);
      EXPECT_EQ(ram16(PLAYER - 13), 0x0201);
      EXPECT_TRUE(velocities() == (Velocities{{0x00, 0x01, 0x00, 0x30}, {0x00, 0x01, 0x00, 0x20}}));
    }
  }
}

}  // namespace

}  // namespace tests::region7000_flow_test
