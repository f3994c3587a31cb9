// SSE2 input formatter of pixel format 64: 16 pixels per step over the shared walk.
// Every host read is an unaligned load that stays inside the pixels being converted (32
// bytes of the image, 8 of the 2-bit plane); partial groups at the right edge finish in the
// reference kernel. Clamps are min(max(v, lo), hi) on signed 16-bit lanes.
#include <emmintrin.h>

#include <cstring>

#include "formatters/input/two_plane_input.h"
#include "formatters/input/two_plane_walk.h"
#include "formatters/input/yuv_input_lanes_sse2.h"

namespace {

using twoplane::PlanePair;
using yuvin::EvenLanes;
using yuvin::Finish;
using yuvin::Limits;
using yuvin::OddLanes;
using yuvin::SampleRule;
using yuvin::Store;

// The fields of four pixel pairs (bytes b0..b3 of the 2-bit plane) as 16-bit lanes in the
// order of the image's bytes: b0 bits 0-1, 2-3, 4-5, 6-7, then b1's, ...
inline __m128i Fields(const uint8_t* low4) {
  int32_t word;
  std::memcpy(&word, low4, 4);
  const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(word), _mm_setzero_si128());  // b0 b1 b2 b3 as u16
  const __m128i rep = _mm_unpacklo_epi16(b, b);                                      // b0 b0 b1 b1 ...
  const __m128i each = _mm_unpacklo_epi32(rep, rep);  // b0 x4, b1 x4 (lanes 0..7)
  const __m128i each2 = _mm_unpackhi_epi32(rep, rep);  // b2 x4, b3 x4
  // Shift lane k of a pair right by 2k: multiply by 2^(6 - 2k), then >> 6, masked to 2 bits.
  const __m128i scale = _mm_setr_epi16(64, 16, 4, 1, 64, 16, 4, 1);
  const __m128i mask = _mm_set1_epi16(3);
  const __m128i lo = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(each, scale), 6), mask);
  const __m128i hi = _mm_and_si128(_mm_srli_epi16(_mm_mullo_epi16(each2, scale), 6), mask);
  return _mm_packus_epi16(lo, hi);  // 16 fields as bytes, in image byte order
}

// 16 bytes of the image and their 16 fields -> 4 x byte + field as 16-bit lanes, in host
// byte order (Y Cb Y Cr ..., or Cb Y Cr Y ...).
inline void Rebuild(const uint8_t* image, __m128i fields, __m128i* lo, __m128i* hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image));
  *lo = _mm_add_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(bytes, zero), 2), _mm_unpacklo_epi8(fields, zero));
  *hi = _mm_add_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(bytes, zero), 2), _mm_unpackhi_epi8(fields, zero));
}

// 8 pixel pairs -> Y[0..7], Y[8..15], Cb[0..7], Cr[0..7] as finished samples.
inline void TwoPlane16(PlanePair at, const SampleRule& r, const Limits& l, __m128i out[4]) {
  __m128i q[4];  // pairs 0-1, 2-3, 4-5, 6-7 as u16 lanes in host byte order
  Rebuild(at.image, Fields(at.low), &q[0], &q[1]);
  Rebuild(at.image + 16, Fields(at.low + 4), &q[2], &q[3]);
  for (int i = 0; i < 4; ++i) {
    if (r.swapOrder) q[i] = _mm_shufflehi_epi16(_mm_shufflelo_epi16(q[i], 0xB1), 0xB1);  // -> Y Cb Y Cr
    if (!r.tenBit) q[i] = _mm_srli_epi16(_mm_add_epi16(q[i], _mm_set1_epi16(2)), 2);
  }
  const __m128i yA = EvenLanes(q[0], q[1]), yB = EvenLanes(q[2], q[3]);
  const __m128i c01 = OddLanes(q[0], q[1]), c23 = OddLanes(q[2], q[3]);  // Cb Cr interleaved
  out[0] = Finish(yA, l.lumaLo, l.lumaHi, l.midpoint);
  out[1] = Finish(yB, l.lumaLo, l.lumaHi, l.midpoint);
  out[2] = Finish(EvenLanes(c01, c23), l.chromaLo, l.chromaHi, l.midpoint);
  out[3] = Finish(OddLanes(c01, c23), l.chromaLo, l.chromaHi, l.midpoint);
}

struct MakeGroupKernel {
  auto operator()(const SampleRule& r) const {
    return [r, l = Limits(r)](PlanePair at, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr) {
      if (pairs < 8) return twoplane::ConvertGroup(at, pairs, yLeft, yRight, cb, cr, r);
      __m128i out[4];
      TwoPlane16(at, r, l, out);
      Store(yLeft, out[0]), Store(yRight, out[1]), Store(cb, out[2]), Store(cr, out[3]);
    };
  }
};

void Line(PlanePair at, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& r) {
  const Limits l(r);
  uint32_t p = 0;
  for (; p + 8 <= pairs; p += 8) {
    __m128i out[4];
    TwoPlane16({at.image + 4 * p, at.low + p}, r, l, out);
    Store(y + 2 * p, out[0]), Store(y + 2 * p + 8, out[1]), Store(cb + p, out[2]), Store(cr + p, out[3]);
  }
  if (p < pairs) twoplane::ConvertLine({at.image + 4 * p, at.low + p}, pairs - p, y + 2 * p, cb + p, cr + p, r);
}

}  // namespace

int32_t COptInputFormatter_YUV_10Bit_2_8::FormatBlocks(const void*, int16_t* dst, uint32_t, uint32_t mbCount,
                                                       const FormatCallParams* params) {
  return twoplane::FormatBlocks(*this, initialised, true, dst, mbCount, params, MakeGroupKernel());
}

int32_t COptInputFormatter_YUV_10Bit_2_8::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                                      uint32_t endLine, const FormatCallParams* params) {
  return twoplane::FormatLines(*this, initialised, true, src, planar, firstLine, endLine, params, Line);
}
