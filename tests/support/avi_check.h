// Reading AVI files back in tests: a walk over the RIFF pieces of a file we
// wrote, a reader that goes by the indexes alone, and the outside tools' view
// of it (ffprobe's stream parameters, ffmpeg's framemd5 lines of the decoded
// frames and sound, what GStreamer's demuxer hands on).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct AviChunk {
  std::string id;  // "00db", "01wb", "ix00", "ix01"
  uint64_t offset;  // of the chunk header in the file
  uint32_t size;    // of the data
};

struct AviPiece {
  std::string form;  // "AVI " or "AVIX"
  uint64_t offset;   // of "RIFF"
  uint32_t size;
  uint64_t movi;               // offset of the "movi" list type
  std::vector<AviChunk> chunks;  // inside the movi list, in file order
  bool has_idx1;
  uint64_t idx1;  // offset of the idx1 data
  uint32_t idx1_size;
};

struct FrameHash {
  int stream;
  int64_t pts;
  int size;
  std::string md5;
};

// A file read where asked, so that a file past a gigabyte is never held in memory.
struct AviFile {
  FILE* f;  // NULL when it could not be opened
  uint64_t size;
  // A window of the file read at once: the checks read many fields of a few
  // bytes, and a seek and read for each is a system call each (under Wine a
  // round trip to its server each, which made a check of every frame take
  // minutes).
  mutable std::vector<uint8_t> window = {};
  mutable uint64_t window_at = 0;
};
AviFile avi_file_open(const std::string& path);
void avi_file_close(AviFile* file);
uint32_t avi_u32(const AviFile& f, uint64_t at);
uint64_t avi_u64(const AviFile& f, uint64_t at);
std::string avi_fourcc(const AviFile& f, uint64_t at);
// The RIFF pieces; fails the test (and returns what it has) on framing errors.
std::vector<AviPiece> avi_walk(const AviFile& f);
// What a reader that trusts only the indexes finds in a file: the counts its
// headers state, and what the super indexes (through their standard indexes)
// and the idx1 hold. Each index entry must name a chunk of its stream (id and
// size) inside the movi list its index belongs to, and each super index entry
// its standard index chunk, with the duration its entries add up to; the
// test fails where one does not. Data chunks are never walked.
struct AviIndexed {
  uint32_t flags;               // the main header's
  uint32_t header_frames;       // the main header's total frames: those of the first piece
  uint32_t extended_frames;     // the extended header's (dmlh) total frames
  uint32_t length[2];           // each stream header's length: video frames, audio samples
  uint32_t indexed[2];          // frames and samples in the standard indexes
  uint32_t first_piece_frames;  // frames in the standard index of the first piece
  bool has_idx1;
  uint32_t idx1[2];  // frames and samples in the idx1
};
AviIndexed avi_read_indexes(const AviFile& f);
// What a program (run without a shell) writes to stdout, then, with
// with_stderr, to stderr (else stderr goes to the test's); an exit code
// other than 0 fails the test.
std::string avi_run(const std::vector<std::string>& args, bool with_stderr = false);
// ffprobe's "key=value" lines for the streams of a file.
std::string avi_probe(const std::string& path);
// ffmpeg -f framemd5 of the file decoded to bgr24 and s16le.
std::vector<FrameHash> avi_framemd5(const std::string& path);
// What GStreamer's avidemux hands on of a file's two streams, in frames and
// samples: read from the file, where it goes by the indexes, or from_pipe,
// from its standard input, where it takes the chunks in file order. The test
// fails when gst-launch-1.0 fails or says anything. The sound is taken only
// with_sound: read from the file, the demuxer makes no pad for a stream
// without a chunk, and a pipeline that waits for one never ends.
struct AviHandedOn {
  uint32_t frames, samples;
};
AviHandedOn avi_gstreamer_read(const std::string& path, bool from_pipe, bool with_sound);
// A unique temporary folder, removed by avi_remove_dir.
std::string avi_make_temp_dir(const char* tag);
void avi_remove_dir(const std::string& dir);
