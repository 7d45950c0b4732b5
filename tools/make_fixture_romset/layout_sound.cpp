// The sound program's ROM data: the command table, the note, length and voice
// tables, the three handler tables, the silence image, and the music and
// effects of our own that the commands start.
//
// Every command the board program sends in a game has a sound of its own or
// shares one with its neighbours, so that play is heard: looping music on
// group 0 (the opening, the areas, the name entry), tunes that end (the
// clear, the losses, the hurry, two short calls over the music), effects on
// the SSG halves of both chips. 0x3F is stop_all_effects and 0x00 starts a
// group-0 track of silent voices that ends at once: the board program sends the
// two together where it wants quiet. The small tracks and effects that the
// sound program's tests follow step by step sit on commands the board program
// never sends.
//
// Track bytes: 3F p pitch base, 5F t tempo, 7F s spare byte, 9F lo hi jump,
// BF loop start, DF c loop end, FF end, 1F e alternate-length event, 01-1E
// voice event, 30 fast, 21-3E legato, k<<5|n note n, k<<5 rest. Effect
// commands by bits 4-2: 00 wait, 04 loop start, 08 loop end, 0C jump, 10 and
// above end; settings by bits 7-5: 20 tone A, 40 tone B, 60 tone C, 80 volume
// A, A0 volume B, C0 volume C, E0 noise.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "tools/make_fixture_romset/fixture.h"

namespace {

constexpr uint16_t STOP_ALL_EFFECTS = 0x01A0;

// Which stub each command reaches. Commands not listed stop all effects.
struct CommandHandler {
  uint8_t command;
  uint16_t handler;
};
constexpr CommandHandler COMMAND_HANDLERS[] = {
    // Music: the silence, the opening, the areas, the name entry (group 0,
    // the last three looping), the clear and the two losses (group 0, ending),
    // the hurry (group 1) and two calls over the music (group 3).
    {0x00, 0x2143}, {0x36, 0x15C4}, {0x30, 0x14AD}, {0x28, 0x21BA}, {0x3B, 0x1874}, {0x31, 0x1B5E},
    {0x2F, 0x1E19}, {0x18, 0x3A00}, {0x38, 0x3623}, {0x07, 0x334F},
    // Effects on chip 0: the jump, the opening's first walk, the throw and the
    // weapon's two phases.
    {0x3A, 0x096C}, {0x10, 0x09A8}, {0x06, 0x0994}, {0x0D, 0x0A02}, {0x0E, 0x094E},
    // Effects on chip 1: the coin, the opening's two palette steps, the
    // player's and objects' sounds of play, the drop object.
    {0x35, 0x093A}, {0x3C, 0x099E}, {0x3D, 0x09D0}, {0x03, 0x09EE}, {0x04, 0x09F8}, {0x05, 0x0A20},
    {0x01, 0x0980}, {0x02, 0x098A}, {0x0B, 0x09BC}, {0x17, 0x09C6}, {0x23, 0x09DA}, {0x3E, 0x09E4},
    // The rest of the board program's commands, a few to a stub.
    {0x08, 0x0A0C}, {0x0C, 0x0A0C}, {0x0F, 0x0A0C}, {0x12, 0x0A16}, {0x14, 0x0A16}, {0x19, 0x0A16},
    {0x1A, 0x0A16}, {0x1B, 0x0A2A}, {0x1C, 0x0A2A}, {0x1D, 0x0A2A}, {0x1E, 0x0A2A}, {0x1F, 0x0A34},
    {0x20, 0x0A34}, {0x21, 0x0A34}, {0x22, 0x0A34}, {0x24, 0x0A3E}, {0x25, 0x0A3E}, {0x26, 0x0A3E},
    {0x27, 0x0A3E}, {0x2C, 0x0A3E}, {0x32, 0x0A3E}, {0x37, 0x0A3E},
    // The sound program's tests: music of groups 0, 1 and 3 and a group-0
    // track that only ends; effects on every record they follow.
    {0x09, 0x0FD5}, {0x0A, 0x2838}, {0x29, 0x3287}, {0x2A, 0x10EB}, {0x33, 0x0926}, {0x11, 0x0930},
    {0x34, 0x0944}, {0x13, 0x09B2}, {0x39, 0x0962}, {0x15, 0x0976}, {0x16, 0x0958},
};

void fill_sound_command_table(uint8_t* out, uint32_t length) {
  for (uint32_t i = 0; i < length / 2; i++) {
    out[2 * i] = static_cast<uint8_t>(STOP_ALL_EFFECTS);
    out[2 * i + 1] = static_cast<uint8_t>(STOP_ALL_EFFECTS >> 8);
  }
  for (const CommandHandler& c : COMMAND_HANDLERS) {
    out[2 * c.command] = static_cast<uint8_t>(c.handler);
    out[2 * c.command + 1] = static_cast<uint8_t>(c.handler >> 8);
  }
}

// Pitch i: block i / 12 (at most 7) and an F-number rising by semitones from
// 618, as {block << 3 | F-number bits 10-8, F-number bits 7-0}.
void fill_note_frequency_table(uint8_t* out, uint32_t length) {
  static const uint16_t fnums[12] = {618, 655, 694, 735, 779, 825, 874, 926, 981, 1039, 1101, 1166};
  for (uint32_t i = 0; i < length / 2; i++) {
    uint32_t block = i / 12 > 7 ? 7 : i / 12;
    uint16_t fnum = fnums[i % 12];
    out[2 * i] = static_cast<uint8_t>(block << 3 | fnum >> 8);
    out[2 * i + 1] = static_cast<uint8_t>(fnum);
  }
}

// The voices, 32 bytes each: detune/multiple, total level, key scale/attack,
// decay, sustain rate, sustain level/release of the operators in register
// order (slots 1, 3, 2, 4), then feedback/algorithm and the key mask.
constexpr const char* VOICES[] = {
    // 0: silent (every operator at the lowest level, fast release): a channel
    // whose track has ended or is not used loads it, so that no note left
    // keyed on is heard again.
    "01010101" "7F7F7F7F" "1F1F1F1F" "00000000" "00000000" "0F0F0F0F" "07" "F0",
    // 1: organ, four carriers near the top level that hold while keyed on.
    "01020104" "00060008" "1F1F1F1F" "00000000" "00000000" "0A0A0A0A" "07" "F0",
    // 2: bell, two pairs whose carriers decay.
    "07030101" "28200004" "1F1F1F1F" "00000608" "00000303" "0F0F2A2A" "24" "F0",
    // 3: bass, two carriers (the key mask keys slots 1 and 2 only).
    "01010201" "007F087F" "1F1F1F1F" "02000200" "01000100" "180F180F" "07" "30",
    // 4: pad, one modulator over three carriers, slow attack.
    "01010201" "30101410" "14141414" "00000000" "00000000" "06060606" "15" "F0",
    // 5: lead, two pairs with their carriers at the top level.
    "02010101" "181C0000" "1F1F1F1F" "00000000" "00000000" "0F0F0808" "3C" "F0",
    // 6: pluck, dying away even while keyed on.
    "03010101" "20240406" "1F1F1F1F" "0C0C0C0C" "08080808" "FFFFFFFF" "14" "F0",
};
constexpr uint32_t VOICE_COUNT = sizeof VOICES / sizeof VOICES[0];

void fill_fm_voices(uint8_t* out, uint32_t length) {
  std::memset(out, 0, length);
  for (uint32_t v = 0; v < VOICE_COUNT; v++) fixture_hex_bytes(VOICES[v], out + 32 * v, 32);
}

// The game's music: per track its stub (header at stub + 9), tempo and six
// channels, each a voice, a gate, the bytes played once and the bytes played
// over and over after them (the track jumps back to them), or none: the once
// bytes then end with FF. A channel with no bytes at all only ends, in the
// silent voice.
struct GameChannel {
  uint8_t voice, gate;
  const char* once;
  const char* loop;
};
struct GameTrack {
  uint16_t stub;
  uint8_t tempo;
  GameChannel channels[6];
};
constexpr GameChannel QUIET = {0, 0, "", nullptr};
// The loss tune, played at two tempos.
constexpr GameChannel LOSS_HIGH = {4, 0x0C, "3F24" "ADACAAA8E1", nullptr};
constexpr GameChannel LOSS_MIDDLE = {6, 0x0C, "3F30" "A8A6A5A3E1", nullptr};
constexpr GameChannel LOSS_LOW = {3, 0x0C, "3F18" "ADACAAA8E1", nullptr};
constexpr GameTrack GAME_TRACKS[] = {
    // The silence.
    {0x2143, 1, {QUIET, QUIET, QUIET, QUIET, QUIET, QUIET}},
    // The areas: three loud channels on chip 0, three on chip 1, 320 ticks a pass.
    {0x14AD, 5,
     {{1, 0x0E, "3F24", "8185888D8C888588"},
      {1, 0x0E, "3F24", "C8C8CACC"},
      {3, 0x0A, "3F18", "8181888886868888"},
      {5, 0x0C, "3F30", "C1C5C8C6"},
      {2, 0x08, "3F24", "8D80918094809180"},
      {3, 0x0A, "3F0C", "C1C1C8C6"}}},
    // The opening: 384 ticks a pass.
    {0x15C4, 4,
     {{5, 0x0C, "3F24", "A1A1A5A8A8A6A5A3"},
      {4, 0x0E, "3F24", "C5C5C8C8C6C6"},
      {3, 0x0A, "3F18", "C1C1C8C8C6C6"},
      {1, 0x0E, "3F30", "E1E1E8E6"},
      QUIET,
      {3, 0x0A, "3F0C", "E1E1E8E6"}}},
    // The name entry: 384 ticks a pass.
    {0x21BA, 6,
     {{2, 0x0A, "3F30", "81858885868A8D8A"},
      QUIET,
      QUIET,
      {4, 0x0E, "3F24", "C1C1C6C6"},
      QUIET,
      QUIET}},
    // The clear's fanfare.
    {0x1874, 6,
     {{5, 0x0C, "3F24" "818588ED", nullptr},
      {5, 0x0C, "3F24" "85888CF1", nullptr},
      {3, 0x0C, "3F18" "818181ED", nullptr},
      {1, 0x0C, "3F30" "818588ED", nullptr},
      {2, 0x0C, "3F3C" "818588ED", nullptr},
      QUIET}},
    // The losses.
    {0x1B5E, 5, {LOSS_HIGH, LOSS_MIDDLE, QUIET, LOSS_LOW, QUIET, QUIET}},
    {0x1E19, 7, {LOSS_HIGH, LOSS_MIDDLE, QUIET, LOSS_LOW, QUIET, QUIET}},
    // The hurry: two notes twelve times over, on both chips.
    {0x3A00, 2,
     {{6, 0x08, "3F30" "BF4D54DF0B", nullptr}, QUIET, QUIET, {6, 0x08, "3F24" "BF4D54DF0B", nullptr}, QUIET,
      QUIET}},
    // Two calls.
    {0x3623, 4,
     {{6, 0x0A, "3F30" "A1A5A8CD", nullptr}, QUIET, QUIET, {2, 0x0A, "3F24" "A8ADB1D4", nullptr}, QUIET, QUIET}},
    {0x334F, 3,
     {{5, 0x0C, "3F30" "8183858688ED", nullptr}, QUIET, QUIET, {2, 0x0C, "3F30" "8183858688ED", nullptr}, QUIET,
      QUIET}},
};
constexpr uint32_t GAME_TRACK_COUNT = sizeof GAME_TRACKS / sizeof GAME_TRACKS[0];
constexpr uint16_t GAME_TRACK_DATA = 0x5900;
constexpr uint32_t GAME_TRACK_DATA_LENGTH = 0x400;

// Lays out every channel's bytes from GAME_TRACK_DATA on, into out when it is
// not null; gives channel c of track t's address in where[t][c]. Returns the
// length, or 0 when the bytes are not hexadecimal pairs or do not fit.
uint32_t lay_out_game_tracks(uint8_t* out, uint16_t where[][6]) {
  uint32_t at = 0;
  auto put = [&](const char* hex) {
    int32_t n = fixture_hex_bytes(hex, out ? out + at : nullptr, GAME_TRACK_DATA_LENGTH - at);
    at = n < 0 ? GAME_TRACK_DATA_LENGTH + 1 : at + static_cast<uint32_t>(n);
    return n >= 0;
  };
  for (uint32_t t = 0; t < GAME_TRACK_COUNT; t++) {
    for (uint32_t c = 0; c < 6; c++) {
      const GameChannel& ch = GAME_TRACKS[t].channels[c];
      where[t][c] = static_cast<uint16_t>(GAME_TRACK_DATA + at);
      if (!put(ch.once)) return 0;
      if (!ch.loop) {
        if (!put("FF")) return 0;
        continue;
      }
      const uint16_t loop = static_cast<uint16_t>(GAME_TRACK_DATA + at);
      if (!put(ch.loop)) return 0;
      char jump[7];
      std::snprintf(jump, sizeof jump, "9F%02X%02X", loop & 0xFF, loop >> 8);
      if (!put(jump)) return 0;
    }
  }
  return at;
}

void fill_game_track_data(uint8_t* out, uint32_t length) {
  uint16_t where[GAME_TRACK_COUNT][6];
  std::memset(out, 0xFF, length);
  if (length != GAME_TRACK_DATA_LENGTH || lay_out_game_tracks(out, where) == 0)
    std::fprintf(stderr, "make-fixture-romset: the game's music does not fit its %u bytes\n", GAME_TRACK_DATA_LENGTH);
}

// Track T's header: {tempo, then per channel data low, high, voice, gate}.
template <uint32_t T>
void fill_game_header(uint8_t* out, uint32_t) {
  uint16_t where[GAME_TRACK_COUNT][6];
  lay_out_game_tracks(nullptr, where);
  out[0] = GAME_TRACKS[T].tempo;
  for (uint32_t c = 0; c < 6; c++) {
    const GameChannel& ch = GAME_TRACKS[T].channels[c];
    out[1 + 4 * c] = static_cast<uint8_t>(where[T][c]);
    out[2 + 4 * c] = static_cast<uint8_t>(where[T][c] >> 8);
    out[3 + 4 * c] = ch.voice;
    out[4 + 4 * c] = ch.gate;
  }
}
#define GAME_HEADER(t) \
  {"game music header", FIXTURE_SOUND, GAME_TRACKS[t].stub + 9u, nullptr, 25, fill_game_header<t>}

}  // namespace

// clang-format off
const FixtureBlock fixture_blocks_sound[] = {
    {"sound_command_table", FIXTURE_SOUND, 0x0120, nullptr, 128, fill_sound_command_table},
    {"note_frequency_table", FIXTURE_SOUND, 0x01EF, nullptr, 0x02B1 - 0x01EF, fill_note_frequency_table},
    {"length_table", FIXTURE_SOUND, 0x0577, "01020406080C1018", 0, nullptr},
    {"alt_length_table", FIXTURE_SOUND, 0x057F, "0305070A0B0D0E10", 0, nullptr},
    {"track_command_table", FIXTURE_SOUND, 0x05A4, "9804B405C305CA05D105DF05F0050806", 0, nullptr},
    {"effect_command_table", FIXTURE_SOUND, 0x075A, "6A077C078F07AB07BB07BB07BB07BB07", 0, nullptr},
    {"effect_setting_table", FIXTURE_SOUND, 0x07D7, "4607E70723085F089B08B408CD08E608", 0, nullptr},
    {"ssg_silence_image", FIXTURE_SOUND, 0x0BC9, "005501660177011FBF000000", 0, nullptr},
    {"fm_voice_table", FIXTURE_SOUND, 0x0BD5, nullptr, VOICE_COUNT * 32, fill_fm_voices},

    // The tests' tracks. Track headers {tempo, then per channel data low,
    // high, voice, gate}.
    {"music 0x0FD5 header", FIXTURE_SOUND, 0x0FDE,
     "02" "00580107" "80580000" "80580000" "4058020F" "80580000" "80580000", 0, nullptr},
    {"music 0x10EB header", FIXTURE_SOUND, 0x10F4,
     "01" "80580000" "80580000" "80580000" "80580000" "80580000" "80580000", 0, nullptr},
    {"music 0x2838 header", FIXTURE_SOUND, 0x2841,
     "01" "60580307" "80580000" "80580000" "80580000" "80580000" "80580000", 0, nullptr},
    {"music 0x3287 header", FIXTURE_SOUND, 0x3290,
     "01" "70580303" "80580000" "80580000" "80580000" "80580000" "80580000", 0, nullptr},
    // Channel 0 of 0x0FD5: pitch base 0, voice 2 gate 7, a loop of note 2 played
    // twice, spare byte, tempo 3, a rest, a jump over an end, an alternate-length
    // note 3, end. Channel 3: pitch base 12, note 4, legato 4, note 5, end.
    {"music 0x0FD5 channel 0", FIXTURE_SOUND, 0x5800, "3F000207BF42DF017F555F03209F1158FF1F23FF", 0, nullptr},
    {"music 0x0FD5 channel 3", FIXTURE_SOUND, 0x5840, "3F0C442345FF", 0, nullptr},
    {"music 0x2838 channel 0", FIXTURE_SOUND, 0x5860, "3F0041FF", 0, nullptr},
    {"music 0x3287 channel 0", FIXTURE_SOUND, 0x5870, "3F0061FF", 0, nullptr},
    {"music: an ended channel", FIXTURE_SOUND, 0x5880, "FF", 0, nullptr},
    // The tests' effects at their stubs' data addresses.
    {"effect 0x0926 (0xC560): tone A, volume A, noise, a loop of two waits, end", FIXTURE_SOUND, 0x3D63,
     "0003" "201000" "8F00" "E43000" "04" "0002" "0802" "10", 0, nullptr},
    {"effect 0x0930 (0xC540): tone B sweeping down, volume B", FIXTURE_SOUND, 0x3E30, "000A" "4100FF" "A800" "10", 0,
     nullptr},
    {"effect 0x0944 (0xC500)", FIXTURE_SOUND, 0x40A1, "000110", 0, nullptr},
    {"effect 0x0958 (0xC520)", FIXTURE_SOUND, 0x411B, "000210", 0, nullptr},
    {"effect 0x0962 (0xC780): tone C sweeping up, volume C falling, a jump to the end", FIXTURE_SOUND, 0x416F,
     "0004" "602001" "C8F8" "0C7941" "10", 0, nullptr},
    {"effect 0x0976 (0xC620)", FIXTURE_SOUND, 0x435E, "0002" "210000" "10", 0, nullptr},
    {"effect 0x09B2 (0xC580)", FIXTURE_SOUND, 0x4714, "000510", 0, nullptr},

    // The game's music.
    {"game music tracks", FIXTURE_SOUND, GAME_TRACK_DATA, nullptr, GAME_TRACK_DATA_LENGTH, fill_game_track_data},
    GAME_HEADER(0), GAME_HEADER(1), GAME_HEADER(2), GAME_HEADER(3), GAME_HEADER(4),
    GAME_HEADER(5), GAME_HEADER(6), GAME_HEADER(7), GAME_HEADER(8), GAME_HEADER(9),

    // The game's effects, each a wait whose settings start its sound, then
    // the end (some with a second wait): a tone swept or a noise, its volume
    // falling. Chip 0.
    {"effect 0x096C (0xC560): the jump, rising", FIXTURE_SOUND, 0x425E, "0030" "20C0F4" "8FF4" "10", 0, nullptr},
    {"effect 0x09A8 (0xC560): the first walk, three blips", FIXTURE_SOUND, 0x469E,
     "0010" "210000" "8E00" "0010" "20C000" "8E00" "0020" "208000" "8EF0" "10", 0, nullptr},
    {"effect 0x0994 (0xC540): the throw, falling", FIXTURE_SOUND, 0x452A, "0018" "40800C" "ADF8" "10", 0, nullptr},
    {"effect 0x0A02 (0xC540)", FIXTURE_SOUND, 0x4F20, "0020" "618008" "CCF8" "10", 0, nullptr},
    {"effect 0x094E (0xC500): noise on A", FIXTURE_SOUND, 0x40F2, "0024" "E43000" "8CF0" "10", 0, nullptr},
    // Chip 1.
    {"effect 0x093A (0xC660): the coin, two tones", FIXTURE_SOUND, 0x3E9A,
     "000C" "208000" "8F00" "0030" "205000" "8FF8" "10", 0, nullptr},
    {"effect 0x099E (0xC660)", FIXTURE_SOUND, 0x45AF, "0040" "230004" "8FF8" "10", 0, nullptr},
    {"effect 0x09D0 (0xC640)", FIXTURE_SOUND, 0x4A81, "0040" "2100FC" "8FF8" "10", 0, nullptr},
    {"effect 0x09EE (0xC640)", FIXTURE_SOUND, 0x4DDB, "0018" "206010" "8DF0" "10", 0, nullptr},
    {"effect 0x09F8 (0xC640): noise on A", FIXTURE_SOUND, 0x4ECA, "0020" "E23000" "8EF8" "10", 0, nullptr},
    {"effect 0x0A20 (0xC640): two tones", FIXTURE_SOUND, 0x533A,
     "0010" "20A000" "8C00" "0010" "207000" "8CF0" "10", 0, nullptr},
    {"effect 0x0980 (0xC620)", FIXTURE_SOUND, 0x442E, "0030" "2180F8" "8FF8" "10", 0, nullptr},
    {"effect 0x098A (0xC620): on B", FIXTURE_SOUND, 0x44DE, "0030" "4180F8" "AFF8" "10", 0, nullptr},
    {"effect 0x09BC (0xC620): on C", FIXTURE_SOUND, 0x483A, "0028" "60C008" "CEF8" "10", 0, nullptr},
    {"effect 0x09C6 (0xC620): noise rising", FIXTURE_SOUND, 0x4A41, "0030" "E63001" "8FF4" "10", 0, nullptr},
    {"effect 0x09DA (0xC620): tones on A and C", FIXTURE_SOUND, 0x4B10, "0024" "2050FC" "8DF8" "60A0FC" "CDF8" "10",
     0, nullptr},
    {"effect 0x09E4 (0xC620)", FIXTURE_SOUND, 0x4C10, "0030" "2300F0" "8FF8" "10", 0, nullptr},
    {"effect 0x0A0C (0xC620)", FIXTURE_SOUND, 0x4F6B, "0020" "209008" "8EF0" "10", 0, nullptr},
    {"effect 0x0A16 (0xC620): on B", FIXTURE_SOUND, 0x5200, "0020" "4120F8" "AEF0" "10", 0, nullptr},
    {"effect 0x0A2A (0xC620): noise on C", FIXTURE_SOUND, 0x549B, "0020" "E31800" "CEF0" "10", 0, nullptr},
    {"effect 0x0A34 (0xC620): on C", FIXTURE_SOUND, 0x54D8, "0020" "615008" "CEF0" "10", 0, nullptr},
    {"effect 0x0A3E (0xC620)", FIXTURE_SOUND, 0x55E9, "0020" "2200F8" "8EF0" "10", 0, nullptr},
};
// clang-format on
const size_t fixture_block_count_sound = sizeof fixture_blocks_sound / sizeof fixture_blocks_sound[0];
