#include "tests/support/avi_check.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>

AviFile avi_file_open(const std::string& path) {
  AviFile file{std::fopen(path.c_str(), "rb"), 0};
  if (file.f && fseeko(file.f, 0, SEEK_END) == 0) file.size = static_cast<uint64_t>(ftello(file.f));
  return file;
}

void avi_file_close(AviFile* file) {
  if (file->f) std::fclose(file->f);
  file->f = nullptr;
}

static int read_at(const AviFile& f, uint64_t at, void* out, size_t n) {
  std::memset(out, 0, n);
  return f.f && at + n <= f.size && fseeko(f.f, static_cast<off_t>(at), SEEK_SET) == 0 &&
         std::fread(out, 1, n, f.f) == n;
}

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
    if (avi_fourcc(f, at) != "RIFF") return pieces;
    piece.size = avi_u32(f, at + 4);
    piece.form = avi_fourcc(f, at + 8);
    uint64_t end = at + 8 + piece.size;
    EXPECT_LE(end, f.size);
    uint64_t p = at + 12;
    while (p + 8 <= end) {
      std::string id = avi_fourcc(f, p);
      uint32_t size = avi_u32(f, p + 4);
      if (id == "LIST" && avi_fourcc(f, p + 8) == "movi") {
        piece.movi = p + 8;
        uint64_t q = p + 12, list_end = p + 8 + size;
        while (q + 8 <= list_end) {
          uint32_t chunk_size = avi_u32(f, q + 4);
          piece.chunks.push_back({avi_fourcc(f, q), q, chunk_size});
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

std::string avi_run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << command;
  return out;
}

std::string avi_probe(const std::string& path) {
  return avi_run("ffprobe -v error -show_entries "
                 "stream=index,codec_type,codec_name,width,height,pix_fmt,r_frame_rate,sample_rate,channels,"
                 "bits_per_sample,nb_frames,duration_ts "
                 "-of default=nw=1 '" + path + "'");
}

std::vector<FrameHash> avi_framemd5(const std::string& path) {
  std::vector<FrameHash> hashes;
  std::istringstream lines(avi_run("ffmpeg -nostdin -v error -i '" + path +
                                   "' -pix_fmt bgr24 -c:a pcm_s16le -f framemd5 -"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    FrameHash h{};
    char md5[64] = {};
    long long dts, pts, duration;
    if (std::sscanf(line.c_str(), "%d, %lld, %lld, %lld, %d, %63s", &h.stream, &dts, &pts, &duration, &h.size, md5) ==
        6) {
      h.pts = pts;
      h.md5 = md5;
      hashes.push_back(h);
    }
  }
  return hashes;
}

std::string avi_make_temp_dir(const char* tag) {
  std::string pattern = std::filesystem::temp_directory_path().string() + "/vf-" + tag + "-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) return "";
  return name.data();
}

void avi_remove_dir(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}
