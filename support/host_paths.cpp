/*
 * Switches the board's fast paths as one group and reports the first instruction set that could
 * not be had. A failed force ends in the default choice, so no half-set level stays behind.
 */
#include "support/host_paths.h"

#include "board/sound.h"
#include "board/video.h"
#include "board/ym2203.h"

const char* host_paths_force(HostPaths level) {
  const bool avx2 = level >= HOST_PATHS_AVX2, avx512 = level >= HOST_PATHS_AVX512;
  const bool video = video_use_avx2(avx2) == 1;
  const bool gathers = ym2203_fm_use_vectors(avx2) != 0;
  const bool held = ym2203_ssg_use_avx2(avx2) != 0;
  const bool mix = sound_mix_use_avx2(avx2) != 0;
  const bool masked = ym2203_fm_use_masked_stores(avx512) != 0;
  const char* lacking = nullptr;
  // Refusals count only for what the level asked for, so portable always gives nullptr; AVX2 is
  // named first when both are lacking.
  if (avx2 && !(video && gathers && held && mix)) lacking = "AVX2";
  else if (avx512 && !masked) lacking = "AVX-512F";
  if (lacking) host_paths_default();
  return lacking;
}

void host_paths_default() {
  video_use_avx2(1);
  ym2203_fm_use_vectors(0);
  ym2203_ssg_use_avx2(1);
  sound_mix_use_avx2(1);
  ym2203_fm_use_masked_stores(1);
}

std::string host_paths_name(HostPaths level) {
  return level == HOST_PATHS_AVX512 ? "avx512" : level == HOST_PATHS_AVX2 ? "avx2" : "portable";
}
