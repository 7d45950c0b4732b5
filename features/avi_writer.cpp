#include "features/avi_writer.h"

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "platform/platform.h"

static_assert(std::endian::native == std::endian::little, "the index arrays are written as they lie in memory");
static_assert(sizeof(AviIndexEntry) == 8 && sizeof(AviSuperEntry) == 16);

namespace {

constexpr int32_t INDEX_START_CAPACITY = 4096;
constexpr uint64_t MOST_INDEX_ENTRIES = 1 << 20;  // a standard index's room, whatever the piece limit
constexpr size_t FILE_BUFFER_BYTES = 1 << 20;
constexpr uint32_t AVIF_HASINDEX = 0x10;
constexpr uint32_t AVIF_ISINTERLEAVED = 0x100;
// Where a standard index chunk keeps its entries in use and its first entry.
constexpr uint64_t IX_IN_USE = 12;
constexpr uint64_t IX_ENTRIES = 32;

int seek_to(FILE* f, uint64_t pos) {
#ifdef _WIN32
  return _fseeki64(f, static_cast<int64_t>(pos), SEEK_SET);
#else
  return fseeko(f, static_cast<off_t>(pos), SEEK_SET);
#endif
}

// A write failed: the first one's reason is the one told, as what follows it
// (the salvage's own calls) would hide it.
void fail(AviWriter* w) {
  if (!w->failed) w->reason = platform_write_error(w->path);
  w->failed = 1;
}

void write_bytes(AviWriter* w, const void* data, size_t n) {
  if (n && std::fwrite(data, 1, n, w->file) != n) fail(w);
  w->pos += n;
}

void write_u32(AviWriter* w, uint32_t v) { write_bytes(w, &v, 4); }

void write_fourcc(AviWriter* w, const char* cc) { write_bytes(w, cc, 4); }

void fill_u32(AviWriter* w, uint64_t at, uint32_t v) {
  if (seek_to(w->file, at) != 0 || std::fwrite(&v, 4, 1, w->file) != 1 || seek_to(w->file, w->pos) != 0)
    fail(w);
}

// 1 when everything written so far reached the file.
int reached_file(AviWriter* w) {
  if (std::fflush(w->file) != 0) fail(w);
  return !w->failed;
}

// A standard index chunk with its header and its room, whatever is in use.
uint32_t standard_index_bytes(const AviWriter* w) { return 8 + 24 + 8 * static_cast<uint32_t>(w->index_capacity); }

// The first piece's headers are laid out in memory and written in one go; the
// sizes of lists and chunks are known as soon as each ends.
struct HeaderOut {
  uint8_t bytes[AVI_HEADERS_END + 8];  // and the header of the hole for the standard indexes
  uint32_t pos;
};

void put8(HeaderOut* h, uint8_t v) { h->bytes[h->pos++] = v; }
void put16(HeaderOut* h, uint16_t v) {
  std::memcpy(h->bytes + h->pos, &v, 2);
  h->pos += 2;
}
void put32(HeaderOut* h, uint32_t v) {
  std::memcpy(h->bytes + h->pos, &v, 4);
  h->pos += 4;
}
void put_fourcc(HeaderOut* h, const char* cc) {
  std::memcpy(h->bytes + h->pos, cc, 4);
  h->pos += 4;
}
void put_zeros(HeaderOut* h, uint32_t n) {
  std::memset(h->bytes + h->pos, 0, n);
  h->pos += n;
}
// Opens a chunk or a list (type NULL for a chunk); returns its size field's place.
uint32_t begin(HeaderOut* h, const char* id, const char* type) {
  put_fourcc(h, id);
  uint32_t at = h->pos;
  put32(h, 0);
  if (type) put_fourcc(h, type);
  return at;
}
void end(HeaderOut* h, uint32_t size_at) {
  uint32_t size = h->pos - size_at - 4;
  std::memcpy(h->bytes + size_at, &size, 4);
}

void put_stream_header(HeaderOut* h, const char* type, const char* handler, uint32_t scale, uint32_t rate,
                       uint32_t buffer, uint32_t sample_size, int16_t right, int16_t bottom, uint64_t* length_at) {
  uint32_t at = begin(h, "strh", nullptr);
  put_fourcc(h, type);
  put_fourcc(h, handler);
  put32(h, 0);               // flags
  put16(h, 0), put16(h, 0);  // priority, language
  put32(h, 0);               // initial frames
  put32(h, scale);
  put32(h, rate);
  put32(h, 0);  // start
  *length_at = h->pos;
  put32(h, 0);  // length: filled in at the end
  put32(h, buffer);
  put32(h, 0xFFFFFFFF);  // quality: none
  put32(h, sample_size);
  put16(h, 0), put16(h, 0), put16(h, static_cast<uint16_t>(right)), put16(h, static_cast<uint16_t>(bottom));
  end(h, at);
}

void put_super_index(HeaderOut* h, const char* chunk_id, uint64_t* indx_at) {
  uint32_t at = begin(h, "indx", nullptr);
  *indx_at = h->pos;
  put16(h, 4);  // longs per entry
  put8(h, 0);   // sub-type
  put8(h, 0);   // an index of indexes
  put32(h, 0);  // entries in use: filled in at the end
  put_fourcc(h, chunk_id);
  put_zeros(h, 12 + 16 * AVI_MAX_PIECES);
  end(h, at);
}

void build_headers(AviWriter* w, HeaderOut* h) {
  h->pos = 0;
  uint32_t riff = begin(h, "RIFF", "AVI ");
  (void)riff;  // the piece's size is filled in when it is finished
  uint32_t hdrl = begin(h, "LIST", "hdrl");

  uint32_t avih = begin(h, "avih", nullptr);
  put32(h, 16768);     // microseconds per frame
  put32(h, 10437120);  // maximum bytes per second
  put32(h, 0);         // padding granularity
  w->flags_pos = h->pos;
  put32(h, AVIF_ISINTERLEAVED);  // and AVIF_HASINDEX once the idx1 is there
  w->total_frames_pos = h->pos;
  put32(h, 0);  // total frames of the first piece: filled in at the end
  put32(h, 0);  // initial frames
  put32(h, 2);  // streams
  put32(h, 172040);
  put32(h, AVI_WIDTH);
  put32(h, AVI_HEIGHT);
  put_zeros(h, 16);
  end(h, avih);

  uint32_t strl = begin(h, "LIST", "strl");
  put_stream_header(h, "vids", "DIB ", 100608, 6000000, AVI_FRAME_BYTES, 0, AVI_WIDTH, AVI_HEIGHT,
                    &w->video.length_pos);
  uint32_t strf = begin(h, "strf", nullptr);
  put32(h, 40);
  put32(h, AVI_WIDTH);
  put32(h, AVI_HEIGHT);  // positive: rows bottom-up
  put16(h, 1);           // planes
  put16(h, 24);          // bits per pixel
  put32(h, 0);           // uncompressed RGB
  put32(h, AVI_FRAME_BYTES);
  put_zeros(h, 16);  // pixels per metre, colours used and important
  end(h, strf);
  uint32_t vprp = begin(h, "vprp", nullptr);
  static const uint32_t video_properties[17] = {
      0,   0, 60, 384, 262,         // format token, standard, refresh, the board's line and frame totals
      0x00040003,                   // 4:3
      AVI_WIDTH, AVI_HEIGHT, 1,     // frame width, height, fields
      AVI_HEIGHT, AVI_WIDTH,        // compressed bitmap height, width
      AVI_HEIGHT, AVI_WIDTH, 0, 0,  // valid bitmap height, width, x and y offset
      0,   0};                      // video x offset, y valid start line
  for (uint32_t v : video_properties) put32(h, v);
  end(h, vprp);
  put_super_index(h, "00db", &w->video.indx_pos);
  end(h, strl);

  strl = begin(h, "LIST", "strl");
  put_stream_header(h, "auds", "\0\0\0\0", 2, 96000, 9600, 2, 0, 0, &w->audio.length_pos);
  strf = begin(h, "strf", nullptr);
  put16(h, 1);  // PCM
  put16(h, 1);  // mono
  put32(h, AVI_SAMPLE_RATE);
  put32(h, AVI_SAMPLE_RATE * 2);
  put16(h, 2);   // block alignment
  put16(h, 16);  // bits per sample
  put16(h, 0);   // extra size
  end(h, strf);
  put_super_index(h, "01wb", &w->audio.indx_pos);
  end(h, strl);

  uint32_t odml = begin(h, "LIST", "odml");
  uint32_t dmlh = begin(h, "dmlh", nullptr);
  w->grand_frames_pos = h->pos;
  put32(h, 0);  // total frames of the file: filled in at the end
  put_zeros(h, 61 * 4);
  end(h, dmlh);
  end(h, odml);
  end(h, hdrl);

  // The hole the first piece's standard indexes fill: a reader of the plain
  // format skips it, and the movi list begins with the first frame.
  put_fourcc(h, "JUNK");
  put32(h, 2 * standard_index_bytes(w));
  w->riff_size_pos = 4;
  w->movi_pos = h->pos + 2 * static_cast<uint64_t>(standard_index_bytes(w)) + 8;
}

// The piece's standard indexes where writing stands, empty, with room for
// every frame and sound chunk the piece can hold; movi_pos is already set.
void begin_standard_indexes(AviWriter* w) {
  static const uint8_t zeros[4096] = {};
  for (AviStreamIndex* index : {&w->video, &w->audio}) {
    index->ix_pos = w->pos;
    write_fourcc(w, index == &w->video ? "ix00" : "ix01");
    write_u32(w, standard_index_bytes(w) - 8);
    uint8_t head[24] = {2, 0, 0, 1};  // two longs per entry, an index of chunks, none in use
    std::memcpy(head + 8, index == &w->video ? "00db" : "01wb", 4);
    std::memcpy(head + 12, &w->movi_pos, 8);
    write_bytes(w, head, sizeof head);
    for (uint64_t left = 8 * static_cast<uint64_t>(w->index_capacity); left > 0;) {
      size_t n = left < sizeof zeros ? static_cast<size_t>(left) : sizeof zeros;
      write_bytes(w, zeros, n);
      left -= n;
    }
  }
}

void begin_piece(AviWriter* w) {
  write_fourcc(w, "RIFF");
  w->riff_size_pos = w->pos;
  write_u32(w, 0);
  write_fourcc(w, "AVIX");
  write_fourcc(w, "LIST");
  write_u32(w, 0);
  w->movi_pos = w->pos;
  write_fourcc(w, "movi");
  begin_standard_indexes(w);
}

// Makes room for `more` entries; 0 when the memory cannot be had (the array is kept).
int reserve(AviIndexEntry** entries, uint8_t** streams, int32_t count, int32_t* capacity, int32_t more) {
  if (count + more <= *capacity) return 1;
  int32_t grown = *capacity ? *capacity * 2 : INDEX_START_CAPACITY;
  while (grown < count + more) grown *= 2;
  void* e = std::realloc(*entries, sizeof(AviIndexEntry) * grown);
  if (!e) return 0;
  *entries = static_cast<AviIndexEntry*>(e);
  if (streams) {
    void* s = std::realloc(*streams, grown);
    if (!s) return 0;
    *streams = static_cast<uint8_t*>(s);
  }
  *capacity = grown;
  return 1;
}

// The id a chunk is written under until the next checkpoint names it.
const char* const UNNAMED_ID = "JUNK";

void write_chunk(AviWriter* w, uint8_t stream, const void* data, uint32_t size, uint32_t units) {
  AviStreamIndex* index = stream ? &w->audio : &w->video;
  uint64_t p = w->pos;
  write_fourcc(w, UNNAMED_ID);
  write_u32(w, size);
  write_bytes(w, data, size);
  if (size & 1) write_bytes(w, "", 1);
  index->entries[index->count++] = {static_cast<uint32_t>(p - w->movi_pos + 8), size};
  if (w->pieces_done == 0) {
    w->classic[w->classic_count] = {static_cast<uint32_t>(p - w->movi_pos), size};
    w->classic_stream[w->classic_count++] = stream;
  }
  index->total += units;
  index->current += units;
}

// Where the chunk of a standard-index entry begins in the file.
uint64_t chunk_at(const AviWriter* w, AviIndexEntry e) { return w->movi_pos + e.offset - 8; }

// Puts the open piece's chunks written since the last time into its standard
// indexes, past the entries in use where no reader looks yet, and gives the
// chunks their real ids; index_in_use then lets readers see them.
void index_chunks(AviWriter* w) {
  for (AviStreamIndex* index : {&w->video, &w->audio}) {
    size_t n = static_cast<size_t>(index->count - index->named);
    if (n == 0) continue;
    if (seek_to(w->file, index->ix_pos + IX_ENTRIES + 8 * static_cast<uint64_t>(index->named)) != 0 ||
        std::fwrite(index->entries + index->named, sizeof(AviIndexEntry), n, w->file) != n)
      fail(w);
    for (; index->named < index->count; index->named++)
      if (seek_to(w->file, chunk_at(w, index->entries[index->named])) != 0 ||
          std::fwrite(index == &w->video ? "00db" : "01wb", 4, 1, w->file) != 1)
        fail(w);
  }
  if (seek_to(w->file, w->pos) != 0) fail(w);
}

void index_in_use(AviWriter* w) {
  for (AviStreamIndex* index : {&w->video, &w->audio})
    fill_u32(w, index->ix_pos + IX_IN_USE, static_cast<uint32_t>(index->count));
}

// The super indexes (the finished pieces and the open one), then the counts of
// the whole file: a reader never finds a frame counted that no index holds.
void fill_totals(AviWriter* w) {
  for (AviStreamIndex* index : {&w->video, &w->audio}) {
    int32_t in_use = index->super_count;
    if (seek_to(w->file, index->indx_pos + 24) != 0 ||
        std::fwrite(index->super_entries, sizeof(AviSuperEntry), in_use, w->file) != static_cast<size_t>(in_use))
      fail(w);
    if (in_use < AVI_MAX_PIECES) {
      // The open piece's entry, or none: a piece cut away leaves no entry behind.
      AviSuperEntry open{};
      if (w->piece_open) open = {index->ix_pos, standard_index_bytes(w), index->current};
      if (std::fwrite(&open, sizeof open, 1, w->file) != 1) fail(w);
      in_use += w->piece_open;
    }
    if (seek_to(w->file, w->pos) != 0) fail(w);
    fill_u32(w, index->indx_pos + 4, static_cast<uint32_t>(in_use));
  }
  for (AviStreamIndex* index : {&w->video, &w->audio}) fill_u32(w, index->length_pos, index->total);
  fill_u32(w, w->total_frames_pos, w->pieces_done == 0 ? w->video.total : w->first_piece_frames);
  fill_u32(w, w->grand_frames_pos, w->video.total);
}

// Makes the file as it stands a whole one, as if it ended after the last frame
// written: what a recording that is killed leaves.
void checkpoint(AviWriter* w) {
  if (w->piece_open) {
    index_chunks(w);
    fill_u32(w, w->movi_pos - 4, static_cast<uint32_t>(w->pos - w->movi_pos));
    fill_u32(w, w->riff_size_pos, static_cast<uint32_t>(w->pos - w->riff_size_pos - 4));
    index_in_use(w);
  }
  fill_totals(w);
  w->checkpoint_frames = w->video.total;
}

// The open piece ends where writing stands; its standard indexes are already
// in place ahead of its frames and take their last entries.
void finish_piece(AviWriter* w) {
  index_chunks(w);
  index_in_use(w);
  for (AviStreamIndex* index : {&w->video, &w->audio}) {
    index->super_entries[index->super_count++] = {index->ix_pos, standard_index_bytes(w), index->current};
    index->count = 0;
    index->named = 0;
    index->current = 0;
  }
  w->piece_open = 0;
  fill_u32(w, w->movi_pos - 4, static_cast<uint32_t>(w->pos - w->movi_pos));
  if (w->pieces_done == 0) {
    write_fourcc(w, "idx1");
    write_u32(w, 16 * static_cast<uint32_t>(w->classic_count));
    for (int32_t i = 0; i < w->classic_count; i++) {
      uint32_t entry[4];
      std::memcpy(&entry[0], w->classic_stream[i] ? "01wb" : "00db", 4);
      entry[1] = 0x10;  // a key frame: every chunk is one
      entry[2] = w->classic[i].offset;
      entry[3] = w->classic[i].size;
      write_bytes(w, entry, sizeof entry);
    }
  }
  fill_u32(w, w->riff_size_pos, static_cast<uint32_t>(w->pos - w->riff_size_pos - 4));
  if (w->pieces_done == 0) fill_u32(w, w->flags_pos, AVIF_HASINDEX | AVIF_ISINTERLEAVED);
  w->pieces_done++;
}

void release(AviWriter* w) {
  std::free(w->video.entries);
  std::free(w->audio.entries);
  std::free(w->classic);
  std::free(w->classic_stream);
  std::free(w->file_buffer);
  std::free(w->path);
  w->video.entries = w->audio.entries = w->classic = nullptr;
  w->classic_stream = nullptr;
  w->file_buffer = w->path = nullptr;
  w->video.capacity = w->audio.capacity = w->classic_capacity = 0;
}

// Finishes the open piece, fills in every total and closes the file; 1 when all of it reached the file.
int finish_file(AviWriter* w) {
  if (w->piece_open) {
    if (w->pieces_done == 0) w->first_piece_frames = w->video.total;
    finish_piece(w);
  }
  fill_totals(w);
  if (std::fclose(w->file) != 0) fail(w);
  w->file = nullptr;
  return !w->failed;
}

// The counts and positions as they were at good. The index arrays stay where
// they are now: they only grow, and their entries below good's counts are as
// good left them.
void restore(AviWriter* w, const AviWriter& good) {
  AviStreamIndex video = w->video, audio = w->audio;
  AviIndexEntry* classic = w->classic;
  uint8_t* classic_stream = w->classic_stream;
  int32_t classic_capacity = w->classic_capacity;
  char* file_buffer = w->file_buffer;
  *w = good;
  w->video.entries = video.entries;
  w->video.capacity = video.capacity;
  w->audio.entries = audio.entries;
  w->audio.capacity = audio.capacity;
  w->classic = classic;
  w->classic_stream = classic_stream;
  w->classic_capacity = classic_capacity;
  w->file_buffer = file_buffer;
  w->file = nullptr;
}

// Drops a stream's entries of the open piece whose chunks lie at or past end.
void drop_from(AviWriter* w, AviStreamIndex* index, uint64_t end) {
  while (index->count > 0 && chunk_at(w, index->entries[index->count - 1]) >= end) {
    uint32_t units = index == &w->video ? 1 : index->entries[index->count - 1].size / 2;
    index->total -= units;
    index->current -= units;
    index->count--;
  }
  if (index->named > index->count) index->named = index->count;
  while (w->pieces_done == 0 && w->classic_count > 0 && w->movi_pos + w->classic[w->classic_count - 1].offset >= end)
    w->classic_count--;
}

// Where the file ends when the open piece keeps its first `keep` frames; an
// AVIX piece that would keep none goes whole.
uint64_t end_keeping(const AviWriter* w, int32_t keep) {
  if (keep == 0 && w->pieces_done > 0) return w->riff_size_pos - 4;
  return keep < w->video.count ? chunk_at(w, w->video.entries[keep]) : w->pos;
}

// Cuts the open piece to its first `keep` frames and the sound that came with them.
void cut(AviWriter* w, int32_t keep) {
  if (!w->piece_open) return;
  uint64_t end = end_keeping(w, keep);
  drop_from(w, &w->video, end);
  drop_from(w, &w->audio, end);
  if (end < w->movi_pos) w->piece_open = 0;
  w->pos = end;
}

// The most frames of the open piece that can stay when the file may not grow
// past the end of the last good frame (where w stands): what is cut away makes
// the room for the indexes that finish the piece.
int32_t frames_with_room(const AviWriter* w) {
  if (!w->piece_open) return 0;
  AviWriter trial;
  for (int32_t keep = w->video.count - 1; keep > 0; keep--) {
    trial = *w;
    cut(&trial, keep);
    // The standard indexes have their room already; the first piece's idx1 has not.
    uint64_t need = trial.pieces_done == 0 ? 8 + 16 * static_cast<uint64_t>(trial.classic_count) : 0;
    if (w->pos - trial.pos >= need) return keep;
  }
  return 0;
}

// After a failed write: the file, opened anew (the old stream may still hold
// what did not fit), is cut back to the last good frame and finished there;
// when that fails too, to as many frames as leave the indexes room, then to
// half as many each time, down to none.
int salvage(AviWriter* w, const AviWriter& good) {
  const int reason = w->reason;
  if (w->file) std::fclose(w->file);  // what it still holds lies past the cut
  restore(w, good);
  int32_t with_room = frames_with_room(w);
  for (int32_t keep = w->video.count, attempt = 0;; attempt++) {
    restore(w, good);
    w->file = platform_open_file(w->path, "r+b");
    if (!w->file) break;
    cut(w, keep);
    if (platform_truncate_file(w->file, w->pos) && seek_to(w->file, w->pos) == 0) {
      if (finish_file(w)) break;
    } else {
      std::fclose(w->file);
      w->file = nullptr;
    }
    if (keep == 0) break;
    keep = attempt == 0 ? with_room : keep / 2;
  }
  w->file = nullptr;
  release(w);
  errno = reason ? reason : EIO;
  return 0;
}

}  // namespace

int avi_writer_open(AviWriter* w, const char* path, uint64_t piece_limit, int32_t index_frames) {
  FILE* f = platform_open_file(path, "wb");
  if (!f) return 0;
  std::memset(w, 0, sizeof *w);
  w->file = f;
  size_t length = std::strlen(path) + 1;
  w->path = static_cast<char*>(std::malloc(length));
  if (w->path) std::memcpy(w->path, path, length);
  w->file_buffer = static_cast<char*>(std::malloc(FILE_BUFFER_BYTES));
  if (w->file_buffer) setvbuf(f, w->file_buffer, _IOFBF, FILE_BUFFER_BYTES);
  w->piece_limit = piece_limit;
  w->piece_open = 1;
  // A frame goes into a piece only while the piece is within its limit, and
  // each frame's chunk is longer than AVI_FRAME_BYTES: this is the most a piece holds.
  uint64_t most_frames = piece_limit / (AVI_FRAME_BYTES + 8) + 1;
  if (most_frames > MOST_INDEX_ENTRIES) most_frames = MOST_INDEX_ENTRIES;
  if (index_frames > 0 && static_cast<uint64_t>(index_frames) < most_frames) most_frames = index_frames;
  w->index_capacity = static_cast<int32_t>(most_frames);
  HeaderOut* h = static_cast<HeaderOut*>(std::malloc(sizeof(HeaderOut)));
  if (h) {
    build_headers(w, h);
    write_bytes(w, h->bytes, h->pos);
    std::free(h);
    begin_standard_indexes(w);
    write_fourcc(w, "LIST");
    write_u32(w, 0);  // the movi list's size: filled in at every update
    write_fourcc(w, "movi");
  }
  if (h) checkpoint(w);  // killed at once, it is an empty recording, not a broken one
  if (!h || !w->path || !reached_file(w)) {
    const int reason = w->failed ? w->reason : ENOMEM;
    std::fclose(f);
    platform_delete_file(path);
    release(w);
    std::memset(w, 0, sizeof *w);
    errno = reason;
    return 0;
  }
  return 1;
}

int avi_writer_add_frame(AviWriter* w, const uint8_t* frame, const int16_t* samples, int32_t n) {
  if (!w->file) return 1;
  AviWriter good = *w;  // the file as the last frame left it
  if (w->piece_open &&
      (w->pos - w->riff_size_pos > w->piece_limit || w->video.count >= w->index_capacity)) {
    if (w->pieces_done == 0) w->first_piece_frames = w->video.total;
    finish_piece(w);
    // A super index points at no more pieces than it has room for; past that
    // the file ends with what is indexed rather than grow unreadable data.
    w->piece_open = w->video.super_count < AVI_MAX_PIECES && w->audio.super_count < AVI_MAX_PIECES;
    if (w->piece_open) begin_piece(w);
    checkpoint(w);  // the finished piece's frames are named: the headers count them at once
    if (!reached_file(w)) return salvage(w, good);
    good = *w;
  }
  int32_t chunks = n > 0 ? 2 : 1;
  // Every chunk written has its index entries, so the file stays readable when memory runs out.
  if (!w->piece_open || !reserve(&w->video.entries, nullptr, w->video.count, &w->video.capacity, 1) ||
      !reserve(&w->audio.entries, nullptr, w->audio.count, &w->audio.capacity, 1) ||
      (w->pieces_done == 0 &&
       !reserve(&w->classic, &w->classic_stream, w->classic_count, &w->classic_capacity, chunks))) {
    w->frames_dropped++;
    return 1;
  }
  write_chunk(w, 0, frame, AVI_FRAME_BYTES, 1);
  if (n > 0) write_chunk(w, 1, samples, 2 * static_cast<uint32_t>(n), static_cast<uint32_t>(n));
  if (!reached_file(w)) return salvage(w, good);
  if (w->video.total - w->checkpoint_frames >= AVI_CHECKPOINT_FRAMES) {
    checkpoint(w);
    if (!reached_file(w)) return salvage(w, good);
  }
  return 1;
}

int avi_writer_close(AviWriter* w) {
  if (!w->file) return 1;
  AviWriter good = *w;
  int ok = finish_file(w) ? 1 : salvage(w, good);
  const int reason = errno;
  release(w);
  errno = reason;
  return ok;
}
