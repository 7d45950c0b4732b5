// AVI writer: writes an OpenDML (AVI 2.0) file of two streams, 256 x 224
// 24-bit uncompressed video at 6000000/100608 frames a second and 48000 Hz
// mono 16-bit PCM, one video chunk per frame followed by the sound made during
// that frame. The file is one RIFF "AVI " piece with the headers, its data and
// a classic idx1 index, then as many RIFF "AVIX" pieces as the data needs;
// each piece has one standard index per stream, and each stream header's super
// index points at those. Values known only at the end (sizes, counts, totals)
// are written as 0 and filled in by seeking back.
//
// The first piece is also the whole file for a reader that knows only the
// plain format and its idx1: such readers take the idx1's offsets as counted
// from the "movi" type only when one of them lies below the movi list's own
// place, else from the file's start. So the first piece's movi list begins
// with the first frame (offset 4) and its standard indexes stand before it,
// inside a "JUNK" chunk that such readers skip; the super indexes give their
// places in the file, which may be anywhere. The later pieces, which no such
// reader sees, begin their movi lists with their standard indexes.
//
// A killed recording never gets its end: so that its file still reads, every
// data chunk is written under the id "JUNK", which readers skip, and once every
// AVI_CHECKPOINT_FRAMES frames (about a second) the chunks since the last time
// get their real ids and their entries in the open piece's standard indexes,
// and the headers (piece and movi sizes, frame and sample counts, the super
// indexes with the open piece's entry) are brought up to date and pushed to
// the file. A file cut off at any moment then holds, as its headers and its
// indexes say, the frames up to the last such update; what came after lies
// past the sizes.
//
// The open piece's standard indexes cannot wait for the piece's end, and the
// frames after an update must not run over them, so each piece has room for
// both ahead of its frames: an "ix00" and an "ix01" chunk each sized for the
// most frames a piece can hold, whose entries are filled in place at every
// update (new entries first, then the count in use). A piece ends at its byte
// limit or when its standard indexes are full. The main header says it has an
// index only once the first piece's idx1 is written.
//
// Every write is checked, and each frame is pushed to the file before the next
// begins. When a write fails (a full disk, say) the writer cuts the file back
// to the last frame that reached it whole, drops as many more frames as the
// first piece's idx1 needs room for, finishes it there and closes it: the file then holds
// exactly what its headers say.
//
// The writer owns its file and its index arrays (on the heap, doubling). A
// writer record is plain data: the recorder keeps one; tests keep their own
// with a small piece limit to reach the AVIX path without a gigabyte of data.
// Integers in the file are little-endian, as on every host we build for.
#pragma once
#include <cstdint>
#include <cstdio>

constexpr uint64_t AVI_PIECE_LIMIT = 0x3F000000;  // bytes in a piece before the next begins
constexpr int32_t AVI_WIDTH = 256;
constexpr int32_t AVI_HEIGHT = 224;
constexpr int32_t AVI_FRAME_BYTES = AVI_WIDTH * AVI_HEIGHT * 3;  // 172032
constexpr int32_t AVI_SAMPLE_RATE = 48000;
constexpr int32_t AVI_MAX_PIECES = 256;  // room in a super index
constexpr int32_t AVI_HEADERS_END = 8914;  // the first piece's header list ends here; the JUNK with its standard indexes follows
constexpr uint32_t AVI_CHECKPOINT_FRAMES = 60;  // frames between two updates of the headers

struct AviIndexEntry {
  uint32_t offset;  // standard index: data - movi + 8; classic index: header - movi
  uint32_t size;    // of the chunk's data
};

struct AviSuperEntry {
  uint64_t offset;    // of an "ix00"/"ix01" chunk's header
  uint32_t size;      // of that chunk with its 8 header bytes
  uint32_t duration;  // frames or samples it indexes
};

struct AviStreamIndex {
  AviIndexEntry* entries;  // the current piece's standard index
  int32_t count, capacity;
  int32_t named;    // entries in the file's standard index, their chunks under their real id; the rest are "JUNK"
  uint64_t ix_pos;  // the open piece's standard index chunk
  AviSuperEntry super_entries[AVI_MAX_PIECES];
  int32_t super_count;
  uint64_t indx_pos;    // the super index's data in the stream's header list
  uint64_t length_pos;  // the stream header's length field
  uint32_t total;       // frames or samples in the whole file
  uint32_t current;     // frames or samples in the current standard index
};

struct AviWriter {
  FILE* file;  // NULL while closed
  char* file_buffer;
  char* path;      // to open the file again when a write failed
  int32_t failed;  // a write failed since the last frame that reached the file
  int32_t reason;  // the first failed write's reason, an errno value
  uint64_t piece_limit;
  uint64_t pos;  // where writing stands; the file is never read
  int32_t pieces_done;
  int32_t piece_open;  // 0 once all pieces a super index can point at are finished
  int32_t index_capacity;  // entries each standard index has room for: the most frames of a piece
  uint32_t first_piece_frames;
  uint64_t riff_size_pos;
  uint64_t movi_pos;  // the current piece's "movi" list type: the base of its offsets
  uint64_t flags_pos, total_frames_pos, grand_frames_pos;
  AviStreamIndex video, audio;
  AviIndexEntry* classic;   // the first piece's idx1
  uint8_t* classic_stream;  // 0 video, 1 audio, per classic entry
  int32_t classic_count, classic_capacity;
  uint32_t frames_dropped;  // frames not written: no index room (memory or pieces)
  uint32_t checkpoint_frames;  // video.total when the headers were last brought up to date
};

// Makes the file and writes the headers; 1 when made, 0 when it cannot be
// opened for writing (the record then stays closed). piece_limit is
// AVI_PIECE_LIMIT but for tests; index_frames is 0 (the standard indexes hold
// every frame a piece of piece_limit bytes holds) but for tests, which give
// fewer to end pieces by their full indexes.
int avi_writer_open(AviWriter* w, const char* path, uint64_t piece_limit, int32_t index_frames);
// Appends one frame (AVI_FRAME_BYTES of blue, green, red, bottom row first) and
// its n 48000 Hz samples (no sound chunk when n is 0). 1 when written (or left
// out for want of index memory, counted in frames_dropped) and while closed; 0
// when a write failed (errno then that write's reason): the writer has then
// finished the file with the frames it could keep (video.total) and is closed.
int avi_writer_add_frame(AviWriter* w, const uint8_t* frame, const int16_t* samples, int32_t n);
// Finishes the last piece, fills in every total and closes the file; 1 when all
// of it was written (and while closed), 0 when a write failed and the file was
// finished with fewer frames, as add_frame does (errno that write's reason).
int avi_writer_close(AviWriter* w);
