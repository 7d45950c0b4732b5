#include "services/crt.h"

#include <SDL.h>

#include <cmath>
#include <cstdlib>

namespace {

constexpr int32_t TAPS = 5;
constexpr int32_t PROFILE_ROWS = 65;     // distance from a line's centre in 64ths of a line
constexpr int32_t LEVELS = 1024;         // the intermediate picture's 10-bit values
constexpr int32_t ENCODE_SIZE = 8192;    // linear light 0..2 to an 8-bit channel
constexpr int32_t MASK_ROWS = 4;

struct CrtMode {
  float sigma;        // sideways spread of a pixel, in source pixels
  float black_width;  // beam height of a black line, in source lines
  float white_width;  // and of a white one
  float strength;     // what the mask leaves of the other two colours
  float vignette;
};

const CrtMode MODES[4] = {
    {0, 0, 0, 0, 0},
    {0.34f, 0.18f, 0.34f, 1.0f, 0.06f},   // scanlines: no mask
    {0.38f, 0.20f, 0.36f, 0.62f, 0.08f},  // arcade: slot mask
    {0.30f, 0.16f, 0.31f, 0.58f, 0.05f},  // pvm: aperture grille
};

struct CrtState {
  int32_t built;
  float decode[256];
  uint8_t encode[ENCODE_SIZE];
  float profiles[3][PROFILE_ROWS][LEVELS];
  float no_line[LEVELS];  // the profile of a line that is not there

  int32_t taps_mode, taps_source_width, taps_width;
  int32_t* tap_first;
  float* tap_weights;

  int32_t inter_width, inter_height;
  uint16_t* inter;  // source height x output width x red, green, blue

  int32_t mask_mode, mask_width;
  float* mask;  // MASK_ROWS x output width x 3, with vignette and gain in it

  int32_t processors;  // 0: ask SDL
};

CrtState crt;

void build_fixed_tables() {
  for (int k = 0; k < 256; k++) crt.decode[k] = std::pow(k / 255.0f, 2.4f);
  for (int i = 0; i < ENCODE_SIZE; i++) {
    double u = 2.0 * i / (ENCODE_SIZE - 1);
    if (u > 0.85) u = 0.85 + 0.15 * (1 - std::exp(-(u - 0.85) / 0.15));  // a knee that never reaches 1
    float v = static_cast<float>(std::pow(u, 1 / 2.2));
    crt.encode[i] = static_cast<uint8_t>(std::nearbyint(v * 255.0f));
  }
  for (int m = 1; m <= 3; m++)
    for (int d = 0; d < PROFILE_ROWS; d++)
      for (int i = 0; i < LEVELS; i++) {
        float level = i / 1023.0f;
        float width = MODES[m].black_width + (MODES[m].white_width - MODES[m].black_width) * std::sqrt(level);
        float dist = d / 64.0f;
        crt.profiles[m - 1][d][i] = level * std::exp(-0.5f * dist * dist / (width * width));
      }
  crt.built = 1;
}

// Replaces a kept buffer with one of n elements; on failure the old one is
// gone too, so that the next call tries again.
template <typename T>
int renew(T** buffer, size_t n) {
  std::free(*buffer);
  *buffer = static_cast<T*>(std::malloc(n * sizeof(T)));
  return *buffer != nullptr;
}

int build_taps(int32_t mode, int32_t source_width, int32_t width) {
  if (crt.tap_first && crt.taps_mode == mode && crt.taps_source_width == source_width && crt.taps_width == width)
    return 1;
  crt.taps_width = 0;
  if (!renew(&crt.tap_first, width) || !renew(&crt.tap_weights, static_cast<size_t>(width) * TAPS)) return 0;
  float sigma = MODES[mode].sigma;
  for (int32_t x = 0; x < width; x++) {
    float sx = (x + 0.5f) * source_width / width - 0.5f;
    int32_t first = static_cast<int32_t>(std::floor(sx)) - 1;
    float* w = &crt.tap_weights[x * TAPS];
    float sum = 0;
    for (int j = 0; j < TAPS; j++) {
      float d = first + j - sx;
      w[j] = std::exp(-0.5f * d * d / (sigma * sigma));
      sum += w[j];
    }
    for (int j = 0; j < TAPS; j++) w[j] /= sum;
    crt.tap_first[x] = first;
  }
  crt.taps_mode = mode;
  crt.taps_source_width = source_width;
  crt.taps_width = width;
  return 1;
}

int build_intermediate(int32_t width, int32_t source_height) {
  if (crt.inter && crt.inter_width == width && crt.inter_height == source_height) return 1;
  crt.inter_width = 0;
  if (!renew(&crt.inter, static_cast<size_t>(width) * source_height * 3)) return 0;
  crt.inter_width = width;
  crt.inter_height = source_height;
  return 1;
}

float mode_gain(int32_t mode) {
  float s = MODES[mode].strength;
  float h = 1;  // the mean of the mask
  if (mode == 3) h = (2 * s + 1) / 3;
  if (mode == 2) h = (2 * s + 1) / 3 * 3.75f * 0.25f;  // and its darker fourth row
  return ((1 / h - 1) * 0.7f + 1) * 1.3f;
}

int build_mask(int32_t mode, int32_t width, float gain) {
  if (crt.mask && crt.mask_mode == mode && crt.mask_width == width) return 1;
  crt.mask_width = 0;
  if (!renew(&crt.mask, static_cast<size_t>(MASK_ROWS) * width * 3)) return 0;
  const CrtMode& m = MODES[mode];
  for (int32_t r = 0; r < MASK_ROWS; r++)
    for (int32_t x = 0; x < width; x++)
      for (int32_t c = 0; c < 3; c++) {
        float weight = 1;
        if (mode != 1 && x % 3 != c) weight = m.strength;
        // Slot mask: every fourth row of a triad is darker, neighbouring triads two rows apart.
        if (mode == 2 && (r + 2 * ((x / 3) % 2)) % 4 == 3) weight *= 0.75f;
        float a = 2.0f * x / width - 1;
        crt.mask[(r * width + x) * 3 + c] = (1 - m.vignette * 0.5f * a * a) * weight * gain;
      }
  crt.mask_mode = mode;
  crt.mask_width = width;
  return 1;
}

// Pass 1: each source row spread sideways into the intermediate picture.
void horizontal_rows(const CrtJob* job, int32_t first, int32_t end) {
  const int32_t sw = job->source_width, width = job->output_width;
  // The row in linear light, with the edge pixels repeated beyond each side
  // (a tap reaches at most two columns past an edge).
  float line[(CRT_MAX_SOURCE_WIDTH + 5) * 3];
  for (int32_t y = first; y < end; y++) {
    const uint32_t* src = job->source + static_cast<size_t>(y) * sw;
    for (int32_t col = -2; col < sw + 3; col++) {
      uint32_t p = src[col < 0 ? 0 : col >= sw ? sw - 1 : col];
      float* l = &line[(col + 2) * 3];
      l[0] = crt.decode[(p >> 16) & 0xFF];
      l[1] = crt.decode[(p >> 8) & 0xFF];
      l[2] = crt.decode[p & 0xFF];
    }
    uint16_t* out = crt.inter + static_cast<size_t>(y) * width * 3;
    for (int32_t x = 0; x < width; x++) {
      const float* w = &crt.tap_weights[x * TAPS];
      const float* l = &line[(crt.tap_first[x] + 2) * 3];
      for (int32_t c = 0; c < 3; c++) {
        float sum = w[0] * l[c] + w[1] * l[3 + c] + w[2] * l[6 + c] + w[3] * l[9 + c] + w[4] * l[12 + c];
        int32_t v = static_cast<int32_t>(sum * 1023 + 0.5f);
        out[x * 3 + c] = static_cast<uint16_t>(v > 1023 ? 1023 : v);  // weights may sum a hair above 1
      }
    }
  }
}

// Pass 2: each output row lit by the beams of the two source lines around it.
void vertical_rows(const CrtJob* job, int32_t first, int32_t end) {
  const int32_t sh = job->source_height, width = job->output_width, height = job->output_height;
  const CrtMode& m = MODES[job->mode];
  for (int32_t y = first; y < end; y++) {
    float sy = (y + 0.5f) * sh / height - 0.5f;
    float of = std::floor(sy);
    int32_t o = static_cast<int32_t>(of);
    int32_t t = static_cast<int32_t>(std::lround((sy - of) * 64));
    // Above the first line's centre only the lower line lights the row; below the last, only the upper.
    const float* upper = o < 0 ? crt.no_line : crt.profiles[job->mode - 1][t];
    const float* lower = o + 1 >= sh ? crt.no_line : crt.profiles[job->mode - 1][64 - t];
    int32_t upper_row = o < 0 ? 0 : o;
    int32_t lower_row = o + 1 > sh - 1 ? sh - 1 : o + 1;
    const uint16_t* a = crt.inter + static_cast<size_t>(upper_row) * width * 3;
    const uint16_t* b = crt.inter + static_cast<size_t>(lower_row) * width * 3;
    float bv = 2.0f * y / height - 1;
    float row_factor = (1 - m.vignette * 0.5f * bv * bv) * (ENCODE_SIZE - 1) * 0.5f;
    const float* mask = crt.mask + static_cast<size_t>(y % MASK_ROWS) * width * 3;
    uint32_t* out = job->output + static_cast<size_t>(y) * width;
    auto level = [&](int32_t i) -> uint32_t {
      int32_t f = static_cast<int32_t>((upper[a[i]] + lower[b[i]]) * mask[i] * row_factor);
      return crt.encode[f > ENCODE_SIZE - 1 ? ENCODE_SIZE - 1 : f];
    };
    for (int32_t x = 0; x < width; x++) out[x] = level(3 * x) << 16 | level(3 * x + 1) << 8 | level(3 * x + 2);
  }
}

struct Band {
  const CrtJob* job;
  CrtRowFunction fn;
  int32_t first, end;
};

int run_band(void* data) {
  Band* band = static_cast<Band*>(data);
  band->fn(band->job, band->first, band->end);
  return 0;
}

}  // namespace

int32_t crt_band_count(int32_t processors) {
  return processors < 1 ? 1 : processors > CRT_MAX_BANDS ? CRT_MAX_BANDS : processors;
}

void crt_set_processors(int32_t processors) { crt.processors = processors; }

void crt_parallel(const CrtJob* job, CrtRowFunction fn, int32_t n) {
  int32_t count = crt_band_count(crt.processors > 0 ? crt.processors : SDL_GetCPUCount());
  Band bands[CRT_MAX_BANDS];
  SDL_Thread* threads[CRT_MAX_BANDS] = {};
  for (int32_t i = 0; i < count; i++) {
    bands[i] = {job, fn, static_cast<int32_t>(static_cast<int64_t>(i) * n / count),
                static_cast<int32_t>(static_cast<int64_t>(i + 1) * n / count)};
    if (i == count - 1) break;
    threads[i] = SDL_CreateThread(run_band, "crt", &bands[i]);
    if (!threads[i]) run_band(&bands[i]);  // no thread to be had: this band here and now
  }
  run_band(&bands[count - 1]);
  for (int32_t i = 0; i < count - 1; i++)
    if (threads[i]) SDL_WaitThread(threads[i], nullptr);
}

void crt_filter(const uint32_t* source, int32_t source_width, int32_t source_height, uint32_t* output,
                int32_t output_width, int32_t output_height, int32_t mode) {
  if (mode < 1 || mode > 3 || output_width < 1 || output_height < 1 || source_width < 1 ||
      source_width > CRT_MAX_SOURCE_WIDTH || source_height < 1)
    return;
  if (!crt.built) build_fixed_tables();
  float gain = mode_gain(mode);
  if (!build_taps(mode, source_width, output_width) || !build_intermediate(output_width, source_height) ||
      !build_mask(mode, output_width, gain))
    return;
  CrtJob job = {source, source_width, source_height, output, output_width, output_height, mode, gain};
  crt_parallel(&job, horizontal_rows, source_height);
  crt_parallel(&job, vertical_rows, output_height);
}
