// CRT filter: renders the game picture at its size on screen as an arcade
// monitor shows it. Works in linear light: each source pixel is spread
// sideways by a Gaussian beam, each source line is a horizontal beam that
// grows taller with its brightness (dark lines leave dark gaps), a phosphor
// mask of red, green and blue (none, slot mask or aperture grille) is laid
// over it, the edges and corners are dimmed a little, the lost brightness is
// partly made up, highlights roll off through a soft knee, and the result is
// encoded with a gamma of 2.2.
//
// Two passes: the horizontal one at source height into an intermediate
// picture of 10-bit linear values, the vertical one at output height. Every
// transcendental function lives in tables: decode, encode and the beam
// profiles are built on the first call and kept; the horizontal taps, the
// intermediate picture and the mask are kept between calls and rebuilt only
// when the mode or the sizes they depend on change. Each pass is split into
// up to eight row bands, the last on the caller's thread and the others on
// threads made and joined within the pass; the bands write disjoint rows, so
// nothing is locked. Called on the main thread only.
#pragma once
#include <cstdint>

constexpr int32_t CRT_MAX_BANDS = 8;
constexpr int32_t CRT_MAX_SOURCE_WIDTH = 1024;

// One filter call, as both passes see it.
struct CrtJob {
  const uint32_t* source;  // 0x00RRGGBB, rows of source_width
  int32_t source_width, source_height;
  uint32_t* output;  // 0x00RRGGBB, rows of output_width
  int32_t output_width, output_height;
  int32_t mode;  // 1 scanlines, 2 arcade (slot mask), 3 pvm (aperture grille)
  float gain;    // makes up part of what the mask and the gaps take away
};

// Works on the rows first..end-1 of a pass.
typedef void (*CrtRowFunction)(const CrtJob* job, int32_t first, int32_t end);

// Fills every output pixel with the CRT look of the source in the given mode.
// Writes nothing for a mode other than 1-3, an output size below 1, a source
// wider than CRT_MAX_SOURCE_WIDTH or when the memory for its tables cannot be had. Its threads end before it returns.
void crt_filter(const uint32_t* source, int32_t source_width, int32_t source_height, uint32_t* output,
                int32_t output_width, int32_t output_height, int32_t mode);
// Runs fn over rows 0..n-1 in bands, one per processor up to eight; returns when all are done.
void crt_parallel(const CrtJob* job, CrtRowFunction fn, int32_t n);
// The bands for a processor count: 1 to CRT_MAX_BANDS.
int32_t crt_band_count(int32_t processors);
// Takes this processor count in place of SDL's (0: SDL's again); for tests and benchmarks.
void crt_set_processors(int32_t processors);
