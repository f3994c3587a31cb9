// SSE2 pieces shared by the YCbCr input kernels: the clamp limits and midpoint set up once
// per call, the clamp-and-centre step, and the split of 32-bit lanes into 16-bit samples.
// Include it from *_sse2.cpp files only, after <emmintrin.h>.
#pragma once

#include <cstdint>

#include "formatters/input/yuv_input_walk.h"

namespace yuvin {

struct Limits {
  __m128i lumaLo, lumaHi, chromaLo, chromaHi, midpoint;
  explicit Limits(const SampleRule& r)
      : lumaLo(_mm_set1_epi16(int16_t(r.lumaMin))),
        lumaHi(_mm_set1_epi16(int16_t(r.lumaMax))),
        chromaLo(_mm_set1_epi16(int16_t(r.chromaMin))),
        chromaHi(_mm_set1_epi16(int16_t(r.chromaMax))),
        midpoint(_mm_set1_epi16(int16_t(r.midpoint))) {}
};

// min(max(v, lo), hi) - midpoint on signed 16-bit lanes: the maximum wins crossed limits.
inline __m128i Finish(__m128i v, __m128i lo, __m128i hi, __m128i midpoint) {
  return _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, lo), hi), midpoint);
}

// Even 16-bit lanes of a and b (as 32-bit lanes, values < 32768) packed to 8 lanes.
inline __m128i EvenLanes(__m128i a, __m128i b) {
  const __m128i low = _mm_set1_epi32(0x0000FFFF);
  return _mm_packs_epi32(_mm_and_si128(a, low), _mm_and_si128(b, low));
}
inline __m128i OddLanes(__m128i a, __m128i b) {
  return _mm_packs_epi32(_mm_srli_epi32(a, 16), _mm_srli_epi32(b, 16));
}

inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

}  // namespace yuvin
