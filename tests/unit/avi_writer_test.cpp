// The AVI writer against the file layout it promises and against ffmpeg and
// GStreamer, which must read back every frame and every sample we wrote.
#include "features/avi_writer.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <string>
#include <vector>

#include "tests/support/avi_check.h"
#include "tests/support/md5.h"

namespace tests::avi_writer_test {

namespace {

// Frame k as the decoder gives it back: rows top-down, blue, green, red.
std::vector<uint8_t> picture(uint32_t k) {
  std::vector<uint8_t> rows(AVI_FRAME_BYTES);
  for (int y = 0; y < AVI_HEIGHT; y++)
    for (int x = 0; x < AVI_WIDTH; x++) {
      uint8_t* p = &rows[(y * AVI_WIDTH + x) * 3];
      p[0] = static_cast<uint8_t>(x ^ y ^ k);
      p[1] = static_cast<uint8_t>(y * 3 + k);
      p[2] = static_cast<uint8_t>(x + 7 * k);
    }
  return rows;
}

// The same frame as the file holds it: bottom row first.
std::vector<uint8_t> bottom_up(const std::vector<uint8_t>& rows) {
  std::vector<uint8_t> out(rows.size());
  for (int y = 0; y < AVI_HEIGHT; y++)
    std::memcpy(&out[(AVI_HEIGHT - 1 - y) * AVI_WIDTH * 3], &rows[y * AVI_WIDTH * 3], AVI_WIDTH * 3);
  return out;
}

// Frame k's sound: a sample count that varies, 0 for some frames.
std::vector<int16_t> sound(uint32_t k) {
  std::vector<int16_t> s((k * 337) % 1000 < 100 ? 0 : 700 + (k * 37) % 200);
  for (size_t i = 0; i < s.size(); i++) s[i] = static_cast<int16_t>((k * 1000 + i * 77) * 2654435761u >> 16);
  return s;
}

class AviWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = avi_make_temp_dir("avi");
    ASSERT_FALSE(dir_.empty());
    path_ = dir_ + "/out.avi";
  }
  void TearDown() override { avi_remove_dir(dir_); }
  std::string dir_, path_;
  AviWriter w_{};
};

// The bytes of each standard index chunk with its header, from the size of the
// hole that holds the first piece's two.
uint32_t standard_index_bytes(const AviFile& f) { return avi_u32(f, AVI_HEADERS_END + 4) / 2; }

// A piece's standard index chunks: the first piece's in the JUNK chunk before
// its movi list, every later piece's at the head of its movi list.
std::vector<AviChunk> standard_indexes(const AviFile& f, const std::vector<AviPiece>& pieces, size_t i) {
  if (i > 0) return {pieces[i].chunks.begin(), pieces[i].chunks.begin() + std::min<size_t>(2, pieces[i].chunks.size())};
  std::vector<AviChunk> out;
  for (uint64_t at = AVI_HEADERS_END + 8; at < AVI_HEADERS_END + 8 + 2ull * standard_index_bytes(f);
       at += standard_index_bytes(f))
    out.push_back({avi_fourcc(f, at), at, avi_u32(f, at + 4)});
  return out;
}

// Sums the durations of a stream's standard indexes and checks that each
// super index entry points at its standard index chunk.
uint32_t check_super_index(const AviFile& f, const std::vector<AviPiece>& pieces, uint64_t indx,
                           const char* ix_id, const char* chunk_id) {
  EXPECT_EQ(avi_u32(f, indx) & 0xFFFF, 4u);
  EXPECT_EQ(avi_fourcc(f, indx + 8), chunk_id);
  uint32_t in_use = avi_u32(f, indx + 4);
  EXPECT_EQ(in_use, pieces.size());
  uint32_t duration = 0;
  for (uint32_t i = 0; i < in_use && i < pieces.size(); i++) {
    uint64_t at = avi_u64(f, indx + 24 + 16 * i);
    std::vector<AviChunk> indexes = standard_indexes(f, pieces, i);
    const AviChunk* ix = nullptr;
    for (const AviChunk& c : indexes)
      if (c.id == ix_id) ix = &c;
    EXPECT_TRUE(ix);
    if (!ix) continue;
    EXPECT_EQ(at, ix->offset);
    EXPECT_EQ(avi_u32(f, indx + 24 + 16 * i + 8), ix->size + 8);
    duration += avi_u32(f, indx + 24 + 16 * i + 12);
    // The standard index: base is this piece's movi, entries point at data.
    EXPECT_EQ(avi_u64(f, at + 20), pieces[i].movi);
    uint32_t entries = avi_u32(f, at + 12);
    uint32_t k = 0;
    for (const AviChunk& c : pieces[i].chunks) {
      if (c.id != chunk_id) continue;
      EXPECT_EQ(avi_u32(f, at + 32 + 8 * k), c.offset + 8 - pieces[i].movi);
      EXPECT_EQ(avi_u32(f, at + 36 + 8 * k), c.size);
      k++;
    }
    EXPECT_EQ(entries, k);
  }
  for (uint32_t i = in_use; i < AVI_MAX_PIECES; i++) EXPECT_EQ(avi_u64(f, indx + 24 + 16 * i), 0u);
  return duration;
}

struct Totals {
  uint32_t frames, samples, first_piece_frames;
};

// A reader that goes by the indexes alone finds every frame and sample the
// headers count; the main header claims an index only with the idx1 there.
// Returns what the indexes hold.
Totals expect_indexed_as_headers_say(const AviFile& f) {
  AviIndexed x = avi_read_indexes(f);
  EXPECT_EQ(x.indexed[0], x.length[0]) << "frames in the indexes and in the video stream's header";
  EXPECT_EQ(x.indexed[1], x.length[1]) << "samples in the indexes and in the audio stream's header";
  EXPECT_EQ(x.extended_frames, x.length[0]);
  EXPECT_EQ(x.header_frames, x.first_piece_frames) << "the main header's frames: the first piece's";
  EXPECT_EQ(x.has_idx1, (x.flags & 0x10) != 0) << "AVIF_HASINDEX";
  EXPECT_EQ(x.flags & ~0x10u, 0x100u);
  if (x.has_idx1) {
    EXPECT_EQ(x.idx1[0], x.first_piece_frames) << "frames in the idx1";
  }
  return {x.indexed[0], x.indexed[1], x.first_piece_frames};
}

void check_pieces(const AviFile& f, const std::vector<AviPiece>& pieces, const Totals& want, size_t want_pieces);

// GStreamer hands on every frame and sample, from the file (by its indexes)
// and from a pipe (chunk by chunk). Its demuxer takes a file without a single
// chunk for a broken one: frames is never 0 here.
void expect_gstreamer_reads(const std::string& path, uint32_t frames, uint32_t samples) {
  for (bool from_pipe : {false, true}) {
    SCOPED_TRACE(from_pipe ? "GStreamer from a pipe" : "GStreamer from the file");
    AviHandedOn g = avi_gstreamer_read(path, from_pipe, samples > 0);
    EXPECT_EQ(g.frames, frames);
    EXPECT_EQ(g.samples, samples);
  }
}

// Every promise of the layout: the fixed header offsets, the totals, both
// kinds of index; returns what the file says it holds.
void check_layout(const std::string& path, const Totals& want, size_t want_pieces) {
  AviFile f = avi_file_open(path);
  std::vector<AviPiece> pieces = avi_walk(f);
  check_pieces(f, pieces, want, want_pieces);
  avi_file_close(&f);
}

void check_pieces(const AviFile& f, const std::vector<AviPiece>& pieces, const Totals& want, size_t want_pieces) {
  ASSERT_GE(f.size, static_cast<uint64_t>(AVI_HEADERS_END));
  ASSERT_EQ(pieces.size(), want_pieces);
  ASSERT_EQ(pieces[0].form, "AVI ");
  for (size_t i = 1; i < pieces.size(); i++) {
    EXPECT_EQ(pieces[i].form, "AVIX");
    EXPECT_FALSE(pieces[i].has_idx1);
  }
  // Fixed places of the header list, then the hole with the first piece's
  // standard indexes and its movi list.
  const uint32_t ix = standard_index_bytes(f);
  const struct {
    uint64_t at;
    const char* id;
    uint32_t size;
  } fixed[] = {{12, "LIST", 8894},   {24, "avih", 56},           {88, "LIST", 4320},     {100, "strh", 56},
               {164, "strf", 40},    {212, "vprp", 68},          {288, "indx", 4120},    {4416, "LIST", 4222},
               {4428, "strh", 56},   {4492, "strf", 18},         {4518, "indx", 4120},   {8646, "LIST", 260},
               {8658, "dmlh", 248},  {8914, "JUNK", 2 * ix},     {8922, "ix00", ix - 8}, {8922 + ix, "ix01", ix - 8},
               {8922 + 2 * ix, "LIST", 0}};
  for (const auto& c : fixed) {
    EXPECT_EQ(avi_fourcc(f, c.at), c.id) << c.at;
    if (c.size) {
      EXPECT_EQ(avi_u32(f, c.at + 4), c.size) << c.at;
    }
  }
  EXPECT_EQ(pieces[0].movi, 8930u + 2 * ix);
  EXPECT_EQ(avi_u32(f, 48), want.first_piece_frames);  // avih total frames: the first piece
  EXPECT_EQ(avi_u32(f, 8666), want.frames);            // dmlh: the whole file
  EXPECT_EQ(avi_u32(f, 140), want.frames);             // video strh length
  EXPECT_EQ(avi_u32(f, 4468), want.samples);           // audio strh length
  Totals indexed = expect_indexed_as_headers_say(f);
  EXPECT_EQ(indexed.frames, want.frames);
  EXPECT_EQ(indexed.samples, want.samples);
  EXPECT_EQ(avi_u32(f, 44), 0x110u) << "has an index, interleaved";
  EXPECT_EQ(check_super_index(f, pieces, 296, "ix00", "00db"), want.frames);
  EXPECT_EQ(check_super_index(f, pieces, 4526, "ix01", "01wb"), want.samples);

  // Each movi list: the first piece's its data chunks alone, the first frame
  // at offset 4; a later one's ix00, then ix01, then the data chunks.
  uint32_t frames = 0, samples = 0, first_frames = 0;
  for (size_t i = 0; i < pieces.size(); i++) {
    const std::vector<AviChunk>& c = pieces[i].chunks;
    size_t data = 0;
    if (i > 0) {
      ASSERT_GE(c.size(), 2u);
      EXPECT_EQ(c[0].id, "ix00");
      EXPECT_EQ(c[1].id, "ix01");
      data = 2;
    } else if (!c.empty()) {
      EXPECT_EQ(c[0].offset, pieces[0].movi + 4);
      EXPECT_EQ(c[0].id, "00db");
    }
    for (size_t k = data; k < c.size(); k++) {
      if (c[k].id == "00db") {
        EXPECT_EQ(c[k].size, static_cast<uint32_t>(AVI_FRAME_BYTES));
        frames++;
      } else {
        EXPECT_EQ(c[k].id, "01wb");
        EXPECT_EQ(c[k - 1].id, "00db");  // sound follows its frame
        samples += c[k].size / 2;
      }
    }
    if (i == 0) first_frames = frames;
  }
  EXPECT_EQ(frames, want.frames);
  EXPECT_EQ(samples, want.samples);
  EXPECT_EQ(first_frames, want.first_piece_frames);

  // idx1: every data chunk of the first piece, offsets from its movi type.
  ASSERT_TRUE(pieces[0].has_idx1);
  const std::vector<AviChunk>& c = pieces[0].chunks;
  ASSERT_EQ(pieces[0].idx1_size, 16 * c.size());
  for (size_t k = 0; k < c.size(); k++) {
    uint64_t e = pieces[0].idx1 + 16 * k;
    EXPECT_EQ(avi_fourcc(f, e), c[k].id);
    EXPECT_EQ(avi_u32(f, e + 4), 0x10u);
    EXPECT_EQ(avi_u32(f, e + 8), c[k].offset - pieces[0].movi);
    EXPECT_EQ(avi_u32(f, e + 12), c[k].size);
  }
}

TEST_F(AviWriterTest, EmptyRecordingIsAValidFile) {
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), AVI_PIECE_LIMIT, 0), 1);
  avi_writer_close(&w_);
  check_layout(path_, {0, 0, 0}, 1);
  std::string probe = avi_probe(path_);
  EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_name=pcm_s16le"), std::string::npos) << probe;
  EXPECT_TRUE(avi_framemd5(path_).empty());
}

TEST_F(AviWriterTest, OneFrameWithoutSound) {
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), AVI_PIECE_LIMIT, 0), 1);
  std::vector<uint8_t> frame = bottom_up(picture(1));
  avi_writer_add_frame(&w_, frame.data(), nullptr, 0);
  avi_writer_close(&w_);
  check_layout(path_, {1, 0, 1}, 1);
  std::vector<FrameHash> h = avi_framemd5(path_);
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h[0].md5, md5_hex(picture(1).data(), AVI_FRAME_BYTES));
  expect_gstreamer_reads(path_, 1, 0);
}

TEST_F(AviWriterTest, StreamParameters) {
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), AVI_PIECE_LIMIT, 0), 1);
  std::vector<uint8_t> frame = bottom_up(picture(0));
  std::vector<int16_t> s(805, 100);
  for (int k = 0; k < 3; k++) avi_writer_add_frame(&w_, frame.data(), s.data(), 805);
  avi_writer_close(&w_);
  std::string probe = avi_probe(path_);
  for (const char* want : {"index=0\ncodec_name=rawvideo\ncodec_type=video\nwidth=256\nheight=224\npix_fmt=bgr24\n",
                           "r_frame_rate=15625/262\n", "nb_frames=3\n",
                           "index=1\ncodec_name=pcm_s16le\ncodec_type=audio\nsample_rate=48000\nchannels=1\n",
                           "bits_per_sample=16\n"})
    EXPECT_NE(probe.find(want), std::string::npos) << want << " in\n" << probe;
}

// Frames and sound come back byte for byte, across several pieces; the small
// piece limit stands in for the gigabyte so that AVIX pieces come quickly.
TEST_F(AviWriterTest, PiecesAndReadBack) {
  const uint32_t frame_count = 40;
  const uint64_t limit = 8 * (AVI_FRAME_BYTES + 8);  // about nine frames a piece
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), limit, 0), 1);
  uint32_t samples = 0;
  std::vector<uint8_t> all_sound;
  for (uint32_t k = 0; k < frame_count; k++) {
    std::vector<uint8_t> frame = bottom_up(picture(k));
    std::vector<int16_t> s = sound(k);
    avi_writer_add_frame(&w_, frame.data(), s.data(), static_cast<int32_t>(s.size()));
    samples += static_cast<uint32_t>(s.size());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s.data());
    all_sound.insert(all_sound.end(), b, b + 2 * s.size());
  }
  uint32_t first_piece_frames = w_.first_piece_frames;
  avi_writer_close(&w_);
  ASSERT_GT(first_piece_frames, 0u);
  check_layout(path_, {frame_count, samples, first_piece_frames}, (frame_count + 8) / 9);
  expect_gstreamer_reads(path_, frame_count, samples);

  std::vector<FrameHash> h = avi_framemd5(path_);
  uint32_t k = 0;
  int sound_bytes = 0;
  for (const FrameHash& e : h) {
    if (e.stream == 0) {
      EXPECT_EQ(e.pts, k);
      EXPECT_EQ(e.md5, md5_hex(picture(k).data(), AVI_FRAME_BYTES)) << "frame " << k;
      k++;
    } else {
      sound_bytes += e.size;
    }
  }
  EXPECT_EQ(k, frame_count);
  EXPECT_EQ(sound_bytes, static_cast<int>(2 * samples));
  // The sound decoded as one stream of samples.
  std::string pcm = avi_run({"ffmpeg", "-nostdin", "-v", "error", "-i", path_, "-map", "0:a", "-f", "s16le", "-"});
  ASSERT_EQ(pcm.size(), all_sound.size());
  EXPECT_EQ(std::memcmp(pcm.data(), all_sound.data(), pcm.size()), 0);
}

// The real limit: past the first gigabyte comes an AVIX piece, and the totals
// count it. The frames are generated, one buffer with a counter in it; the
// bytes read back are checked above with the small limit.
TEST_F(AviWriterTest, PastTheFirstGigabyte) {
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), AVI_PIECE_LIMIT, 0), 1);
  std::vector<uint8_t> frame = bottom_up(picture(3));
  std::vector<int16_t> s(805, -5);
  const uint32_t per_frame = AVI_FRAME_BYTES + 8 + 2 * 805 + 8;
  const uint32_t frame_count = static_cast<uint32_t>(AVI_PIECE_LIMIT / per_frame) + 20;
  for (uint32_t k = 0; k < frame_count; k++) {
    std::memcpy(&frame[0], &k, 4);  // first pixels of the bottom row
    avi_writer_add_frame(&w_, frame.data(), s.data(), 805);
  }
  uint32_t first_piece_frames = w_.first_piece_frames;
  avi_writer_close(&w_);
  EXPECT_GT(first_piece_frames, frame_count - 25);
  EXPECT_LT(first_piece_frames, frame_count);
  check_layout(path_, {frame_count, 805 * frame_count, first_piece_frames}, 2);
  // ffprobe finds every packet of both streams through the indexes.
  std::string counts = avi_run(
      {"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path_});
  EXPECT_EQ(counts, std::to_string(frame_count) + "\n" + std::to_string(frame_count) + "\n");
}

#ifndef _WIN32  // A child process (fork) with a limit on its files' size: neither is on Windows.
// What a writer came to in a process whose files may not grow past a limit.
struct LimitedRun {
  int failed;  // add_frame or close said a write failed
  Totals kept;
  int32_t pieces;
};

// Writes `frames` frames with the sound of each into path in a child process
// whose files may not grow past `limit` bytes (0: no limit): a full disk
// without filling one. The writes past the limit fail as they would there.
// A child that is `killed` ends after its last frame without closing the writer.
// index_frames as avi_writer_open takes it.
LimitedRun write_limited(const std::string& path, uint64_t piece_limit, uint32_t frames, uint64_t limit,
                         bool killed = false, int32_t index_frames = 0) {
  int fds[2];
  LimitedRun run{};
  if (pipe(fds) != 0) return run;
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of ending the process
    struct rlimit r = {limit ? limit : RLIM_INFINITY, RLIM_INFINITY};
    if (setrlimit(RLIMIT_FSIZE, &r) != 0) _exit(2);
    AviWriter w{};
    if (!avi_writer_open(&w, path.c_str(), piece_limit, index_frames)) _exit(3);
    LimitedRun out{};
    for (uint32_t k = 0; k < frames && !out.failed; k++) {
      std::vector<uint8_t> frame = bottom_up(picture(k));
      std::vector<int16_t> s = sound(k);
      out.failed = !avi_writer_add_frame(&w, frame.data(), s.data(), static_cast<int32_t>(s.size()));
    }
    if (!out.failed && !killed) out.failed = !avi_writer_close(&w);
    out.kept = {w.video.total, w.audio.total, w.first_piece_frames};
    out.pieces = w.video.super_count;
    _exit(write(fds[1], &out, sizeof out) == sizeof out ? 0 : 4);
  }
  close(fds[1]);
  bool got = read(fds[0], &run, sizeof run) == sizeof run;
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(got && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  return run;
}

// Where the nth frame's chunk begins in a piece.
uint64_t frame_at(const AviPiece& piece, int n) {
  for (const AviChunk& c : piece.chunks)
    if (c.id == "00db" && n-- == 0) return c.offset;
  ADD_FAILURE() << "no frame " << n << " in the piece at " << piece.offset;
  return 0;
}

// A write that fails (the disk is full) ends the recording with a file that
// holds exactly what its headers and indexes say: the first frames, whole,
// with their sound, as ffprobe, ffmpeg and GStreamer read them. The failure
// comes at each place a piece or the file ends; where those lie is taken from
// runs without limit, of pieces ended by their bytes and by their full
// standard indexes.
TEST_F(AviWriterTest, WriteFailureLeavesAFileThatHoldsWhatItsHeadersSay) {
  const uint32_t frame_count = 30;
  const uint64_t piece_limit = 8 * (AVI_FRAME_BYTES + 8);  // about nine frames a piece
  const int32_t index_frames = 7;                          // with the real limit: pieces ended by their indexes
  const uint64_t frame_bytes = AVI_FRAME_BYTES + 8;
  struct Layout {
    uint64_t piece_limit;
    int32_t index_frames;
    uint64_t size;
    std::vector<AviPiece> pieces;
    uint32_t first_piece_frames;
  } by_bytes{piece_limit, 0, 0, {}, 0}, by_index{AVI_PIECE_LIMIT, index_frames, 0, {}, 0};
  for (Layout* l : {&by_bytes, &by_index}) {
    LimitedRun whole = write_limited(path_, l->piece_limit, frame_count, 0, false, l->index_frames);
    ASSERT_FALSE(whole.failed);
    AviFile ref = avi_file_open(path_);
    l->pieces = avi_walk(ref);
    l->size = ref.size;
    avi_file_close(&ref);
    ASSERT_GE(l->pieces.size(), 3u);
    l->first_piece_frames = whole.kept.first_piece_frames;
  }
  ASSERT_EQ(by_index.first_piece_frames, static_cast<uint32_t>(index_frames));
  const std::vector<AviPiece>& p = by_bytes.pieces;
  const uint32_t first = by_bytes.first_piece_frames;
  struct Case {
    const char* where;
    const Layout& layout;
    uint64_t limit;
    uint32_t frames;  // what the file keeps where that is fixed, else 0
  } cases[] = {
      {"inside a frame of the first piece", by_bytes, frame_at(p[0], 5) + frame_bytes / 2, 5},
      // The last good frame ends 20 bytes short of the limit: its idx1 has no
      // room there, and the last frame gives its place to it.
      {"just past a frame of the first piece, no room for its idx1", by_bytes, frame_at(p[0], 6) + 20, 5},
      {"in the first piece's idx1, when its bytes end it", by_bytes, p[0].idx1 + 40, first - 1},
      {"in the standard indexes of a piece after one its bytes ended", by_bytes, p[1].offset + 24 + 100, first},
      {"in the standard indexes of a piece after one its full index ended", by_index,
       by_index.pieces[1].offset + 24 + 100, static_cast<uint32_t>(index_frames)},
      {"inside a frame of a later piece", by_bytes, p[2].offset + 3 * frame_bytes + 1000, 0},
      {"inside a frame of a later piece, pieces ended by their full indexes", by_index,
       frame_at(by_index.pieces[2], 3) + 1000, 2 * index_frames + 3},
      {"in the last frame", by_bytes, by_bytes.size - 40, frame_count - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    LimitedRun r = write_limited(path_, c.layout.piece_limit, frame_count, c.limit, false, c.layout.index_frames);
    EXPECT_TRUE(r.failed);
    ASSERT_GT(r.kept.frames, 0u);
    ASSERT_LT(r.kept.frames, frame_count);
    if (c.frames) {
      EXPECT_EQ(r.kept.frames, c.frames);
    }
    AviFile f = avi_file_open(path_);
    EXPECT_LE(f.size, c.limit);
    std::vector<AviPiece> kept = avi_walk(f);
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().offset + 8 + kept.back().size, f.size) << "nothing after the last piece";
    avi_file_close(&f);
    check_layout(path_, r.kept, static_cast<size_t>(r.pieces));
    // ffprobe finds through the indexes as many packets as the headers say.
    std::string counts = avi_run(
        {"ffprobe", "-v", "error", "-count_packets", "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path_});
    uint32_t sound_chunks = 0;
    for (uint32_t k = 0; k < r.kept.frames; k++) sound_chunks += sound(k).empty() ? 0 : 1;
    EXPECT_EQ(counts, std::to_string(r.kept.frames) + "\n" + std::to_string(sound_chunks) + "\n");
    std::vector<FrameHash> h = avi_framemd5(path_);
    uint32_t k = 0;
    for (const FrameHash& e : h) {
      if (e.stream != 0) continue;
      EXPECT_EQ(e.md5, md5_hex(picture(k).data(), AVI_FRAME_BYTES)) << "frame " << k;
      k++;
    }
    EXPECT_EQ(k, r.kept.frames);
    expect_gstreamer_reads(path_, r.kept.frames, r.kept.samples);
  }
}

// A recording that never gets its end (the process killed at any moment,
// even inside a frame) leaves a file that ffprobe, ffmpeg and GStreamer read
// as holding the frames up to the last update of its headers, with their sound.
TEST_F(AviWriterTest, AFileCutOffAtAnyMomentHoldsTheFramesOfItsLastUpdate) {
  const uint64_t small_pieces = 8 * (AVI_FRAME_BYTES + 8);
  struct Case {
    const char* what;
    uint32_t written;
    uint64_t piece_limit;
    uint64_t cut;  // bytes the file lost at its end: the kill came inside a write
    uint32_t frames;  // what the file holds with the real piece limit (with pieces of eight
                      // frames a piece finished since the last update counts too: only the bounds hold)
    int32_t index_frames = 0;
  } cases[] = {
      {"before the first update", AVI_CHECKPOINT_FRAMES - 1, AVI_PIECE_LIMIT, 0, 0},
      {"after two updates", 2 * AVI_CHECKPOINT_FRAMES + 10, AVI_PIECE_LIMIT, 0, 2 * AVI_CHECKPOINT_FRAMES},
      {"inside a frame", 2 * AVI_CHECKPOINT_FRAMES + 10, AVI_PIECE_LIMIT, 1000, 2 * AVI_CHECKPOINT_FRAMES},
      {"in a later piece", 2 * AVI_CHECKPOINT_FRAMES + 10, small_pieces, 0, 2 * AVI_CHECKPOINT_FRAMES},
      {"at an update", 2 * AVI_CHECKPOINT_FRAMES, AVI_PIECE_LIMIT, 0, 2 * AVI_CHECKPOINT_FRAMES},
      // Pieces of 50 frames ended by their full indexes; each piece's end is an update.
      {"in a later piece after pieces their indexes ended", 2 * AVI_CHECKPOINT_FRAMES + 10, AVI_PIECE_LIMIT, 0, 100,
       50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LimitedRun r = write_limited(path_, c.piece_limit, c.written, 0, true, c.index_frames);
    ASSERT_FALSE(r.failed);
    AviFile head = avi_file_open(path_);
    const uint32_t frames_said = avi_u32(head, 140);  // the video stream's length
    avi_file_close(&head);
    // Never more than a second of frames behind what was written.
    EXPECT_GT(frames_said + AVI_CHECKPOINT_FRAMES, c.written);
    EXPECT_LE(frames_said, c.written);
    if (c.piece_limit == AVI_PIECE_LIMIT) {
      EXPECT_EQ(frames_said, c.frames);
    }
    const uint32_t held = frames_said;
    if (c.cut) {
      std::error_code error;
      uintmax_t size = std::filesystem::file_size(path_, error);
      ASSERT_EQ(truncate(path_.c_str(), static_cast<off_t>(size - c.cut)), 0);
    }
    uint32_t samples = 0;
    for (uint32_t k = 0; k < held; k++) samples += static_cast<uint32_t>(sound(k).size());
    char duration[32];
    std::snprintf(duration, sizeof duration, "%.6f", held * 100608.0 / 6000000.0);
    std::string counts = avi_run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0", "-show_entries",
                                  "stream=nb_frames,nb_read_packets,duration", "-of", "csv=p=0", path_});
    // With no frame it is an empty recording, not a broken one.
    std::string frames = held ? std::to_string(held) : "N/A";
    EXPECT_EQ(counts, std::string(held ? duration : "0.000000") + "," + frames + "," + frames + "\n");
    AviFile f = avi_file_open(path_);
    EXPECT_EQ(avi_u32(f, 4468), samples) << "the audio stream's length";
    EXPECT_EQ(expect_indexed_as_headers_say(f).frames, held);
    avi_file_close(&f);
    uint32_t k = 0, chunks = 0;
    for (const FrameHash& e : avi_framemd5(path_)) {
      if (e.stream != 0) {
        chunks++;
        continue;
      }
      EXPECT_EQ(e.md5, md5_hex(picture(k).data(), AVI_FRAME_BYTES)) << "frame " << k;
      k++;
    }
    EXPECT_EQ(k, held);
    if (held > 0) {
      EXPECT_GT(chunks, 0u);
      expect_gstreamer_reads(path_, held, samples);
    }
  }
}
#endif

// A recording cut off between any two frames (a kill, or a copy of the file as
// it stands) holds in its indexes every frame and sample its headers count,
// the right ones, and never more than a second behind what was written;
// ffmpeg reads it without a word, and GStreamer hands on what it holds, at the
// moments where it matters: inside the first second, inside the first piece,
// just past a piece's end, inside the second piece. Pieces of 90 frames stand
// in for the gigabyte.
TEST_F(AviWriterTest, ACutOffRecordingIndexesEveryFrameAndSampleItsHeadersCount) {
  const uint64_t piece_limit = 90 * (AVI_FRAME_BYTES + 8);
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), piece_limit, 0), 1);
  std::vector<uint32_t> samples_before = {0};  // samples written with the first k frames
  std::vector<std::string> moments;
  uint32_t second_piece_from = 0;
  for (uint32_t k = 0; second_piece_from == 0 || k < second_piece_from + 70; k++) {
    std::vector<uint8_t> frame = bottom_up(picture(k));
    std::vector<int16_t> s = sound(k);
    ASSERT_EQ(avi_writer_add_frame(&w_, frame.data(), s.data(), static_cast<int32_t>(s.size())), 1);
    samples_before.push_back(samples_before.back() + static_cast<uint32_t>(s.size()));
    if (second_piece_from == 0 && w_.pieces_done == 1) second_piece_from = k;
    const uint32_t written = k + 1;
    SCOPED_TRACE("cut after " + std::to_string(written) + " frames");
    AviFile f = avi_file_open(path_);
    Totals held = expect_indexed_as_headers_say(f);
    avi_file_close(&f);
    ASSERT_LE(held.frames, written);
    EXPECT_LT(written - held.frames, AVI_CHECKPOINT_FRAMES);
    EXPECT_EQ(held.samples, samples_before[held.frames]) << "the sound of the frames held";
    EXPECT_EQ(held.first_piece_frames, w_.pieces_done ? w_.first_piece_frames : held.frames);

    const char* moment = nullptr;
    if (written == 30) moment = "inside the first second";
    if (written == AVI_CHECKPOINT_FRAMES + 15) moment = "inside the first piece";
    if (second_piece_from && k == second_piece_from) {
      moment = "just past a piece's end";
      EXPECT_EQ(held.frames, w_.first_piece_frames) << "the finished piece is counted at once";
    }
    if (second_piece_from && k == second_piece_from + 69) {
      moment = "inside the second piece";
      EXPECT_GT(held.frames, w_.first_piece_frames);
    }
    if (!moment) continue;
    moments.push_back(moment);
    EXPECT_EQ(avi_run({"ffmpeg", "-nostdin", "-v", "error", "-i", path_, "-f", "null", "-"}, true), "") << moment;
    // Without a frame ffprobe has no count: an empty recording.
    std::string counts = avi_run({"ffprobe", "-v", "error", "-count_packets", "-select_streams", "v:0",
                                  "-show_entries", "stream=nb_read_packets", "-of", "csv=p=0", path_});
    EXPECT_EQ(counts, (held.frames ? std::to_string(held.frames) : "N/A") + "\n") << moment;
    if (held.frames > 0) expect_gstreamer_reads(path_, held.frames, held.samples);
  }
  EXPECT_EQ(moments.size(), 4u);
  EXPECT_EQ(w_.pieces_done, 1);
  const Totals whole = {w_.video.total, samples_before.back(), w_.first_piece_frames};
  EXPECT_EQ(avi_writer_close(&w_), 1);
  check_layout(path_, whole, 2);
  expect_gstreamer_reads(path_, whole.frames, whole.samples);
}

// A piece also ends when its standard indexes are full, and the file ends,
// however many frames come, with the last piece a super index can point at:
// the frames past it are left out and counted, and what is in reads whole.
TEST_F(AviWriterTest, PiecesEndedByFullIndexesUpToTheLastASuperIndexHolds) {
  ASSERT_EQ(avi_writer_open(&w_, path_.c_str(), AVI_PIECE_LIMIT, 1), 1);
  const uint32_t frame_count = AVI_MAX_PIECES + 4;
  uint32_t samples = 0;
  for (uint32_t k = 0; k < frame_count; k++) {
    std::vector<uint8_t> frame = bottom_up(picture(k));
    std::vector<int16_t> s = sound(k);
    ASSERT_EQ(avi_writer_add_frame(&w_, frame.data(), s.data(), static_cast<int32_t>(s.size())), 1);
    if (k < AVI_MAX_PIECES) samples += static_cast<uint32_t>(s.size());
  }
  EXPECT_EQ(w_.frames_dropped, frame_count - AVI_MAX_PIECES);
  EXPECT_EQ(avi_writer_close(&w_), 1);
  check_layout(path_, {AVI_MAX_PIECES, samples, 1}, AVI_MAX_PIECES);
  uint32_t k = 0;
  for (const FrameHash& e : avi_framemd5(path_)) {
    if (e.stream != 0) continue;
    EXPECT_EQ(e.md5, md5_hex(picture(k).data(), AVI_FRAME_BYTES)) << "frame " << k;
    k++;
  }
  EXPECT_EQ(k, static_cast<uint32_t>(AVI_MAX_PIECES));
  expect_gstreamer_reads(path_, AVI_MAX_PIECES, samples);
}

TEST_F(AviWriterTest, UnwritablePathLeavesTheWriterClosed) {
  EXPECT_EQ(avi_writer_open(&w_, (dir_ + "/no/such/folder/x.avi").c_str(), AVI_PIECE_LIMIT, 0), 0);
  EXPECT_EQ(w_.file, nullptr);
  avi_writer_add_frame(&w_, nullptr, nullptr, 0);  // closed: does nothing
  avi_writer_close(&w_);
}

}  // namespace

}  // namespace tests::avi_writer_test
