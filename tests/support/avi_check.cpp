/*
 * Reads AVI files back for tests, both by parsing the RIFF structure and by running ffprobe,
 * ffmpeg and GStreamer on them. The parsing functions fetch bytes through read_at, which yields
 * zeros when a read fails. Mismatches are recorded as googletest failures and parsing mostly
 * carries on, so one call can report several. avi_walk lists the pieces and their chunks as they
 * lie, while avi_read_indexes starts from the indexes and checks that each entry lands on a real
 * chunk. An AviFile must stay open while it is parsed.
 */
#include "tests/support/avi_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "features/avi_writer.h"
#include "tests/support/spawn.h"
#include "tests/support/temp_folder.h"

// On failure f stays null or size stays 0; read_at then refuses its reads, so a caller sees zeros
// and empty ids.
AviFile avi_file_open(const std::string& path) {
  AviFile file{std::fopen(path.c_str(), "rb"), 0};
  if (file.f && fseeko(file.f, 0, SEEK_END) == 0) file.size = static_cast<uint64_t>(ftello(file.f));
  return file;
}

// Clearing the pointer makes a second close do nothing and later reads fail cleanly.
void avi_file_close(AviFile* file) {
  if (file->f) std::fclose(file->f);
  file->f = nullptr;
}

// Returns 1 on success, and 0 with the output zeroed if the range passes the file's end. Small
// reads are served from a window of up to 1 MiB kept in the AviFile, which changes even through a
// const reference, so two threads must not read one AviFile at once.
static int read_at(const AviFile& f, uint64_t at, void* out, size_t n) {
  constexpr uint64_t WINDOW = 1 << 20;
  std::memset(out, 0, n);
  if (!f.f || at + n > f.size) return 0;
  // A read larger than the window goes straight to the file and leaves the window as it was.
  if (n > WINDOW) return fseeko(f.f, static_cast<off_t>(at), SEEK_SET) == 0 && std::fread(out, 1, n, f.f) == n;
  // The whole range must lie in the window. With a window over bytes 0 to 1048575, 8 bytes at
  // 1048572 would end at 1048580, so the window is refilled from 1048572.
  if (at < f.window_at || at + n > f.window_at + f.window.size()) {
    // Clipped at the file's end, yet at least n: n is at most WINDOW here and at + n is within the
    // file, so the copy below stays inside the window.
    const uint64_t length = std::min<uint64_t>(WINDOW, f.size - at);
    f.window.assign(length, 0);
    f.window_at = at;
    if (fseeko(f.f, static_cast<off_t>(at), SEEK_SET) != 0 || std::fread(f.window.data(), 1, length, f.f) != length) {
      // An emptied window matches no later read, so bytes of a failed refill are not handed out.
      f.window.clear();
      return 0;
    }
  }
  std::memcpy(out, f.window.data() + (at - f.window_at), n);
  return 1;
}

// Copies the bytes in host order, so the little-endian fields of the file need a little-endian
// host. A failed read gives 0.
uint32_t avi_u32(const AviFile& f, uint64_t at) {
  uint32_t v;
  read_at(f, at, &v, 4);
  return v;
}

uint64_t avi_u64(const AviFile& f, uint64_t at) {
  uint64_t v;
  read_at(f, at, &v, 8);
  return v;
}

// An empty string marks a failed read and differs from every four-letter id it is compared with.
std::string avi_fourcc(const AviFile& f, uint64_t at) {
  char cc[4];
  return read_at(f, at, cc, 4) ? std::string(cc, 4) : std::string();
}

std::vector<AviPiece> avi_walk(const AviFile& f) {
  std::vector<AviPiece> pieces;
  uint64_t at = 0;
  while (at < f.size) {
    AviPiece piece{};
    piece.offset = at;
    EXPECT_EQ(avi_fourcc(f, at), "RIFF") << "at " << at;
    // Without a RIFF header there is no size to step by, so the pieces found so far are returned.
    if (avi_fourcc(f, at) != "RIFF") return pieces;
    piece.size = avi_u32(f, at + 4);
    piece.form = avi_fourcc(f, at + 8);
    // A RIFF size excludes its own 8 header bytes but includes the form type: size 100 at offset 0
    // ends at 108, and the first chunk stands at 12.
    uint64_t end = at + 8 + piece.size;
    EXPECT_LE(end, f.size);
    uint64_t p = at + 12;
    while (p + 8 <= end) {
      std::string id = avi_fourcc(f, p);
      uint32_t size = avi_u32(f, p + 4);
      if (id == "LIST" && avi_fourcc(f, p + 8) == "movi") {
        piece.movi = p + 8;
        // The list's size counts from its type at p + 8, so the chunks begin 4 bytes after that
        // and the end is measured from the type.
        uint64_t q = p + 12, list_end = p + 8 + size;
        while (q + 8 <= list_end) {
          uint32_t chunk_size = avi_u32(f, q + 4);
          piece.chunks.push_back({avi_fourcc(f, q), q, chunk_size});
          // Chunks are padded to an even length, which the size field leaves out: a 5-byte chunk
          // advances q by 8 + 5 + 1 = 14.
          q += 8 + chunk_size + (chunk_size & 1);
        }
        EXPECT_EQ(q, list_end) << "movi list of the piece at " << at;
      } else if (id == "idx1") {
        piece.has_idx1 = true;
        piece.idx1 = p + 8;
        piece.idx1_size = size;
      }
      p += 8 + size + (size & 1);
    }
    EXPECT_EQ(p, end) << "piece at " << at;
    pieces.push_back(piece);
    at = end;
  }
  return pieces;
}

std::string avi_run(const std::vector<std::string>& args, bool with_stderr) {
  const TempFolder output("vf-avi-run");
  const std::string err = output.file("stderr");
  std::string out;
  // Standard error goes to a file and is appended after all of standard output, so the two are not
  // interleaved in time. A failing program is recorded, and what it printed is still returned.
  EXPECT_EQ(spawn_capture(args, &out, nullptr, with_stderr ? err.c_str() : nullptr), 0) << args[0];
  if (with_stderr) {
    std::ifstream e(err, std::ios::binary);
    out.append(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  }
  return out;
}

std::string avi_probe(const std::string& path) {
  return avi_run({"ffprobe", "-v", "error", "-show_entries",
                  "stream=index,codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,channels,"
                  "bits_per_sample,nb_frames,duration_ts",
                  "-of", "default=nw=1", path});
}

// Both streams are decoded to fixed raw formats before hashing, so equal hashes mean equal pixels
// or samples, however the file stores them.
std::vector<FrameHash> avi_framemd5(const std::string& path) {
  std::vector<FrameHash> hashes;
  std::istringstream lines(avi_run(
      {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-pix_fmt", "bgr24", "-c:a", "pcm_s16le", "-f", "framemd5", "-"}));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    FrameHash h{};
    char md5[64] = {};
    long long dts, pts, duration;
    // The width 63 leaves room for the terminator in md5. A line that does not yield all six
    // fields is dropped, so a caller should also check how many hashes came back.
    if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %d, %63s", &h.stream, &dts, &pts, &duration, &h.size, md5) ==
        6) {
      h.pts = pts;
      h.md5 = md5;
      hashes.push_back(h);
    }
  }
  return hashes;
}

// The caller owns the folder and hands it to avi_remove_dir when done; an empty result means it
// could not be made.
std::string avi_make_temp_dir(const char* tag) { return temp_folder_make((std::string("vf-") + tag).c_str()); }

void avi_remove_dir(const std::string& dir) {
  if (!dir.empty()) temp_folder_remove(dir);
}

namespace {

// A stream's chunk id ("00db", "01wb") and the units one chunk of it holds.
struct IndexedStream {
  std::string chunk_id;
  uint32_t block_align = 0;  // 0 for video: a chunk is one frame
};

// A 1470-byte sound chunk with a block align of 2 holds 735 units; a video chunk of any size is
// one.
uint32_t units_of(const IndexedStream& s, uint32_t size) { return s.block_align ? size / s.block_align : 1; }

// The movi list whose type stands at base: where its chunks may lie.
bool movi_bounds(const AviFile& f, uint64_t base, uint64_t* begin, uint64_t* end) {
  // The LIST id stands 8 bytes before the type and the size 4 before it. For base 2000 and size
  // 1004, chunks may lie from 2004 to 3004. The base < 8 test comes before the subtraction, which
  // would otherwise wrap.
  if (avi_fourcc(f, base) != "movi" || base < 8 || avi_fourcc(f, base - 8) != "LIST") return false;
  *begin = base + 4;
  *end = base + avi_u32(f, base - 4);
  return *end <= f.size;
}

// Whether [at, at + n) lies inside a JUNK chunk at the top level of the RIFF
// piece that holds `base`: a hole every reader skips.
bool in_junk_of_piece(const AviFile& f, uint64_t base, uint64_t at, uint64_t n) {
  for (uint64_t piece = 0; piece + 12 <= f.size && avi_fourcc(f, piece) == "RIFF";) {
    uint64_t end = piece + 8 + avi_u32(f, piece + 4);
    // Pieces are visited in file order, so the first one ending beyond base is the one that holds
    // it.
    if (base < end) {
      for (uint64_t p = piece + 12; p + 8 <= end;) {
        uint32_t size = avi_u32(f, p + 4);
        if (avi_fourcc(f, p) == "JUNK" && at >= p + 8 && at + n <= p + 8 + size) return true;
        p += 8 + size + (size & 1);
      }
      return false;
    }
    piece = end;
  }
  return false;
}

// Checks that a chunk of `id` and `size` stands at `at` inside [begin, end).
void expect_chunk(const AviFile& f, uint64_t at, const std::string& id, uint32_t size, uint64_t begin, uint64_t end,
                  const char* index) {
  EXPECT_TRUE(at >= begin && at + 8 + size <= end) << index << " entry at " << at << " outside its movi list";
  EXPECT_EQ(avi_fourcc(f, at), id) << index << " entry at " << at;
  EXPECT_EQ(avi_u32(f, at + 4), size) << index << " entry at " << at;
}

std::vector<uint8_t> bytes_at(const AviFile& f, uint64_t at, size_t n) {
  std::vector<uint8_t> out(n);
  // Zero bytes pass without a read, so an index with no entries is accepted. After a failed read
  // the vector keeps its length and holds zeros.
  EXPECT_TRUE(n == 0 || read_at(f, at, out.data(), n)) << n << " bytes at " << at << " past the file's end";
  return out;
}

// Does no bounds check: the caller must make sure that at + 4 is within the vector.
uint32_t u32_in(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

// Adds up a standard index's entries after checking each; returns its units.
uint32_t read_standard_index(const AviFile& f, uint64_t at, uint32_t whole_size, const IndexedStream& s,
                             const std::string& ix_id, uint64_t first_movi, AviIndexed* out, int stream) {
  EXPECT_EQ(avi_fourcc(f, at), ix_id) << "super index entry pointing at " << at;
  // The super index gives the size with the 8-byte chunk header, the chunk's own field without it.
  EXPECT_EQ(avi_u32(f, at + 4) + 8, whole_size) << ix_id << " at " << at;
  EXPECT_EQ(avi_u32(f, at + 8) & 0xFFFF, 2u) << ix_id << " longs per entry";
  EXPECT_EQ(avi_u32(f, at + 8) >> 24, 1u) << ix_id << " is an index of chunks";
  EXPECT_EQ(avi_fourcc(f, at + 16), s.chunk_id);
  uint32_t in_use = avi_u32(f, at + 12);
  uint64_t base = avi_u64(f, at + 20), begin = 0, end = 0;
  EXPECT_TRUE(movi_bounds(f, base, &begin, &end)) << ix_id << " at " << at << ": no movi list at its base " << base;
  EXPECT_TRUE((at >= begin && at + whole_size <= end) || in_junk_of_piece(f, base, at, whole_size))
      << ix_id << " at " << at << " neither in its movi list nor in a JUNK chunk of its piece";
  EXPECT_LE(32 + 8ull * in_use, whole_size) << ix_id << " at " << at;
  // Entries beyond the chunk would be unrelated bytes. Returning 0 units also makes the super
  // index entry's duration disagree, unless that is 0 too.
  if (32 + 8ull * in_use > whole_size) return 0;
  std::vector<uint8_t> entries = bytes_at(f, at + 32, 8ull * in_use);
  uint32_t units = 0;
  for (uint32_t i = 0; i < in_use; i++) {
    // The top bit is a flag and not part of the size, so it is masked off.
    uint32_t size = u32_in(entries, 8 * i + 4) & 0x7FFFFFFF;
    // These offsets point at a chunk's data; its header stands 8 bytes earlier.
    expect_chunk(f, base + u32_in(entries, 8 * i) - 8, s.chunk_id, size, begin, end, ix_id.c_str());
    units += units_of(s, size);
  }
  // Counts video frames only, and only from indexes based on the first piece's movi list; the sum
  // grows over several such indexes.
  if (stream == 0 && base == first_movi) out->first_piece_frames += units;
  return units;
}

}  // namespace

// Works in order, since each step needs the one before: it locates the first piece's lists, reads
// the stream headers for chunk ids and super index positions, follows every super index entry to
// its standard index, and finally checks the idx1 if there is one.
AviIndexed avi_read_indexes(const AviFile& f) {
  AviIndexed out{};
  EXPECT_EQ(avi_fourcc(f, 0), "RIFF");
  EXPECT_EQ(avi_fourcc(f, 8), "AVI ");
  // The first piece's top-level chunks: the header list, the movi list, the idx1.
  uint64_t riff_end = 8 + static_cast<uint64_t>(avi_u32(f, 4)), hdrl = 0, first_movi = 0, idx1 = 0;
  for (uint64_t p = 12; p + 8 <= riff_end && p + 8 <= f.size;) {
    std::string id = avi_fourcc(f, p);
    uint32_t size = avi_u32(f, p + 4);
    if (id == "LIST" && avi_fourcc(f, p + 8) == "hdrl") hdrl = p;
    // Keeps the position of the type rather than of the LIST, because index bases are compared
    // with that position.
    if (id == "LIST" && avi_fourcc(f, p + 8) == "movi") first_movi = p + 8;
    if (id == "idx1") {
      EXPECT_LE(p + 8 + size, riff_end) << "idx1 outside its piece";
      out.has_idx1 = true;
      idx1 = p;
    }
    p += 8 + size + (size & 1);
  }
  EXPECT_NE(hdrl, 0u) << "no header list";
  EXPECT_NE(first_movi, 0u) << "no movi list in the first piece";

  // The header list: the main header, each stream's header, format and super index, the extended header.
  IndexedStream streams[2];
  uint64_t indx[2] = {};
  int stream = -1;
  uint64_t hdrl_end = hdrl + 8 + avi_u32(f, hdrl + 4);
  for (uint64_t p = hdrl + 12; p + 8 <= hdrl_end;) {
    std::string id = avi_fourcc(f, p);
    uint32_t size = avi_u32(f, p + 4);
    // Stepping over just the 12-byte list header makes nested chunks appear in this same flat
    // loop. The chunks after a strl therefore belong to the stream counted last.
    if (id == "LIST") {  // strl and odml: step inside
      if (avi_fourcc(f, p + 8) == "strl") stream++;
      p += 12;
      continue;
    }
    if (id == "avih") {
      out.flags = avi_u32(f, p + 8 + 12);
      out.header_frames = avi_u32(f, p + 8 + 16);
    } else if (id == "dmlh") {
      out.extended_frames = avi_u32(f, p + 8);
    } else if (stream == 0 || stream == 1) {
      if (id == "strh") {
        out.length[stream] = avi_u32(f, p + 8 + 32);
        // The stream header has to precede its format chunk, because the id set here tells whether
        // a block align should be read.
        streams[stream].chunk_id = std::string(stream ? "01" : "00") + (avi_fourcc(f, p + 8) == "vids" ? "db" : "wb");
      } else if (id == "strf" && streams[stream].chunk_id.substr(2) == "wb") {
        // The block align is the low half of this word; the high half is another field.
        streams[stream].block_align = avi_u32(f, p + 8 + 12) & 0xFFFF;
      } else if (id == "indx") {
        indx[stream] = p + 8;
      }
    }
    p += 8 + size + (size & 1);
  }
  EXPECT_EQ(stream, 1) << "two streams";
  EXPECT_EQ(streams[0].chunk_id, "00db");
  EXPECT_EQ(streams[1].chunk_id, "01wb");

  // Each super index: its entries, each a standard index of the stream.
  for (int s = 0; s < 2; s++) {
    SCOPED_TRACE(streams[s].chunk_id);
    EXPECT_NE(indx[s], 0u) << "no super index";
    // Position 0 would have the file's own RIFF header read as an index.
    if (!indx[s]) continue;
    EXPECT_EQ(avi_u32(f, indx[s]) & 0xFFFF, 4u) << "longs per entry";
    EXPECT_EQ(avi_u32(f, indx[s]) >> 24, 0u) << "an index of indexes";
    EXPECT_EQ(avi_fourcc(f, indx[s] + 8), streams[s].chunk_id);
    uint32_t in_use = avi_u32(f, indx[s] + 4);
    for (uint32_t i = 0; i < in_use; i++) {
      // Entries are 16 bytes each after a 24-byte head, so entry 2 begins at 24 + 32 = 56. Each
      // holds a 64-bit position, a size and a duration.
      uint64_t e = indx[s] + 24 + 16 * static_cast<uint64_t>(i);
      uint32_t units = read_standard_index(f, avi_u64(f, e), avi_u32(f, e + 8), streams[s],
                                           "ix" + streams[s].chunk_id.substr(0, 2), first_movi, &out, s);
      EXPECT_EQ(avi_u32(f, e + 12), units) << "duration of super index entry " << i;
      out.indexed[s] += units;
    }
  }

  // The idx1: each entry a chunk of its stream in the first piece's movi
  // list. Its offsets count from the movi type when one of them lies below the
  // movi list's place, else from the file's start: how readers of the plain
  // format tell the two apart, having nothing else to go by.
  if (out.has_idx1) {
    uint64_t begin = 0, end = 0;
    uint32_t size = avi_u32(f, idx1 + 4);
    EXPECT_TRUE(movi_bounds(f, first_movi, &begin, &end));
    std::vector<uint8_t> entries = bytes_at(f, idx1 + 8, size);
    uint64_t base = 0;
    // With the movi type at 2000, its LIST stands at 1992. An offset of 4 lies below that, so base
    // becomes 2000 and the chunk is at 2004; an offset of 2004 leaves base at 0 and names the same
    // place.
    for (uint32_t i = 0; i + 16 <= size; i += 16)
      if (u32_in(entries, i + 8) < first_movi - 8) base = first_movi;
    for (uint32_t i = 0; i + 16 <= size; i += 16) {
      std::string id(reinterpret_cast<const char*>(entries.data() + i), 4);
      int s = id == streams[0].chunk_id ? 0 : id == streams[1].chunk_id ? 1 : -1;
      EXPECT_NE(s, -1) << "idx1 entry of chunk " << id;
      if (s < 0) continue;
      uint32_t chunk_size = u32_in(entries, i + 12);
      // Unlike the standard index, idx1 offsets point at the chunk's header, so no 8 is taken off.
      expect_chunk(f, base + u32_in(entries, i + 8), id, chunk_size, begin, end, "idx1");
      out.idx1[s] += units_of(streams[s], chunk_size);
    }
  }
  return out;
}

AviHandedOn avi_gstreamer_read(const std::string& path, bool from_pipe, bool with_sound) {
  AviHandedOn out{};
  std::string dir = avi_make_temp_dir("gst");
  EXPECT_FALSE(dir.empty());
  if (dir.empty()) return out;
  std::vector<std::string> args = {"gst-launch-1.0", "-q"};
  if (from_pipe) {
    args.insert(args.end(), {"fdsrc", "fd=0"});
  } else {
    args.insert(args.end(), {"filesrc", "location=" + path});
  }
  // A queue on each branch: one thread feeds both sinks, and each must have
  // its first buffer before either is handed a second.
  args.insert(args.end(), {"!", "avidemux", "name=d", "d.video_0", "!", "queue", "!", "filesink",
                           "location=" + dir + "/video"});
  if (with_sound)
    args.insert(args.end(), {"d.audio_0", "!", "queue", "!", "filesink", "location=" + dir + "/audio"});
  std::string err = dir + "/err";
  // For a pipe run the path is passed as the child's standard input, which fdsrc reads as
  // descriptor 0.
  int code = spawn_wait(args, nullptr, nullptr, err.c_str(), from_pipe ? path.c_str() : nullptr);
  EXPECT_EQ(code, 0) << "gst-launch-1.0 on " << path << (from_pipe ? " from a pipe" : "");
  std::error_code ec;
  uintmax_t video = std::filesystem::file_size(dir + "/video", ec);
  // On error file_size returns the largest value, not 0. The audio file is expected to be absent
  // when with_sound is false, and then counts as no samples.
  if (ec) video = 0;
  uintmax_t audio = std::filesystem::file_size(dir + "/audio", ec);
  if (ec) audio = 0;
  EXPECT_EQ(video % AVI_FRAME_BYTES, 0u) << "whole frames";
  out.frames = static_cast<uint32_t>(video / AVI_FRAME_BYTES);
  // Counts 16-bit values, so 1470 bytes are 735 samples.
  out.samples = static_cast<uint32_t>(audio / 2);
  std::string words;
  {
    // Closed before the folder goes: Windows deletes no file that is open,
    // and the removal would wait out its half minute for it.
    std::ifstream said(err);
    words.assign(std::istreambuf_iterator<char>(said), std::istreambuf_iterator<char>());
  }
  // The -q flag silences normal progress output, so anything left on standard error fails the test
  // even if the exit code is 0.
  EXPECT_EQ(words, "") << "gst-launch-1.0 on " << path << (from_pipe ? " from a pipe" : "");
  avi_remove_dir(dir);
  return out;
}
