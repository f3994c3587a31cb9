// SSE2 YCbCr-to-RGB kernels shared by the SSE2 RGB writers (included by *_sse2.cpp only):
// the truncating 16-bit conversion of a group of 16 pixels, the precise 32-bit
// conversion of the RGB_SHORT line writers, and the packings and stores of the four RGB
// pixel formats. Every step is the integer step the writers are specified with; the
// exact steps, not only the matrix, decide the output values.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formatters/output/rgb_convert.h"

namespace rgbsse2 {

// The Q14 coefficients of one matrix as 16-bit lanes; gPair holds (kGb, kGr) pairs for a
// multiply-add of interleaved (Cb, Cr).
struct Matrix {
  __m128i kR, kB, gPair;
};
inline Matrix MatrixOf(const rgbconv::Q14Matrix& q) {
  Matrix m;
  m.kR = _mm_set1_epi16(static_cast<int16_t>(q.kR));
  m.kB = _mm_set1_epi16(static_cast<int16_t>(q.kB));
  m.gPair = _mm_set1_epi32(int32_t((uint32_t(q.kGr) << 16) | uint32_t(q.kGb)));
  return m;
}

// Chroma terms of eight chroma samples, one lane per sample.
struct Terms {
  __m128i r, g, b;
};

// Truncating conversion, steps 2 and 3: cb = Cb - 8192 and cr = Cr - 8192 (14-bit scale,
// wrapping 16-bit lanes); rt = (cr kR) >> 16 and bt = (cb kB) >> 16 are the high halves
// of the signed products; gt = (cb kGb + cr kGr) >> 16 is formed in 32 bits and
// saturated back to 16. No rounding constant is added.
inline Terms TruncatingTerms(__m128i cb14, __m128i cr14, const Matrix& m) {
  const __m128i mid = _mm_set1_epi16(8192);
  const __m128i cb = _mm_sub_epi16(cb14, mid), cr = _mm_sub_epi16(cr14, mid);
  Terms t;
  t.r = _mm_mulhi_epi16(cr, m.kR);
  t.b = _mm_mulhi_epi16(cb, m.kB);
  const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(cb, cr), m.gPair);  // cb0 kGb + cr0 kGr, ...
  const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(cb, cr), m.gPair);
  t.g = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
  return t;
}

// Per-pixel terms of 16 pixels from the terms t of their 8 chroma samples: pixel 2j takes
// t[j], pixel 2j + 1 takes (t[j] + t[j + 1] + 1) >> 1 (wrapping 16-bit sum, arithmetic
// shift), where t[8] is `next` lane 0. out[0] holds pixels 0..7, out[1] pixels 8..15.
inline void SpreadTerms(__m128i t, __m128i nextLane0, __m128i out[2]) {
  const __m128i shifted = _mm_or_si128(_mm_srli_si128(t, 2), _mm_slli_si128(nextLane0, 14));  // t1 .. t7 t8
  const __m128i odd = _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(t, shifted), _mm_set1_epi16(1)), 1);
  out[0] = _mm_unpacklo_epi16(t, odd);
  out[1] = _mm_unpackhi_epi16(t, odd);
}
// The same inside one group: pixel 15 keeps t[7], so chroma never crosses the group.
inline void SpreadTermsInGroup(__m128i t, __m128i out[2]) {
  SpreadTerms(t, _mm_srli_si128(t, 14), out);
}

// R, G and B codes of 16 pixels (lanes 0..7 pixels 0..7, then 8..15).
struct Rgb16 {
  __m128i r[2], g[2], b[2];
};

inline __m128i Clamp10(__m128i v) {
  return _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(1023)), _mm_setzero_si128());
}

// Truncating conversion, steps 1 and 4, for 16 pixels whose per-pixel terms are spread:
// y = (Y + 2) >> 2 (Y at 14-bit scale); R = (y + rt) >> 2, G = (y - gt) >> 2,
// B = (y + bt) >> 2, each clamped to 0..1023.
inline Rgb16 TruncatingRgb(__m128i y0, __m128i y1, const __m128i rt[2], const __m128i gt[2], const __m128i bt[2]) {
  const __m128i two = _mm_set1_epi16(2);
  const __m128i y[2] = {_mm_srai_epi16(_mm_add_epi16(y0, two), 2), _mm_srai_epi16(_mm_add_epi16(y1, two), 2)};
  Rgb16 c;
  for (int h = 0; h < 2; ++h) {
    c.r[h] = Clamp10(_mm_srai_epi16(_mm_add_epi16(y[h], rt[h]), 2));
    c.g[h] = Clamp10(_mm_srai_epi16(_mm_sub_epi16(y[h], gt[h]), 2));
    c.b[h] = Clamp10(_mm_srai_epi16(_mm_add_epi16(y[h], bt[h]), 2));
  }
  return c;
}

// One 16-pixel group of the truncating conversion, chroma kept inside the group:
// y0 = luma of pixels 0..7, y1 = 8..15, cb and cr = its 8 chroma samples, all at 14-bit
// scale.
inline Rgb16 TruncatingGroup(__m128i y0, __m128i y1, __m128i cb, __m128i cr, const Matrix& m) {
  const Terms t = TruncatingTerms(cb, cr, m);
  __m128i rt[2], gt[2], bt[2];
  SpreadTermsInGroup(t.r, rt);
  SpreadTermsInGroup(t.g, gt);
  SpreadTermsInGroup(t.b, bt);
  return TruncatingRgb(y0, y1, rt, gt, bt);
}

// ---------------------------------------------------------------------------------
// Packings of 10-bit codes.
// ---------------------------------------------------------------------------------

// RGB_SHORT and RGB_USHORT_10_6: v << 6.
struct Words10 {
  static __m128i Apply(__m128i v) { return _mm_slli_epi16(v, 6); }
};

// RGB_USHORT_2_14: ((v << 5) x 1197, doubled, minus 4900743) >> 12, saturated to 16 bits:
// floor((64 v x 1197 - 4900743) / 4096), -1197 for 0 and 17936 for 1023. v << 5 is at
// most 32736 and its product with 1197 below 2^26, so the 32-bit lanes are exact.
struct Words214 {
  static __m128i Apply(__m128i v) {
    const __m128i s = _mm_slli_epi16(v, 5);
    const __m128i k = _mm_set1_epi16(1197);
    const __m128i lo = _mm_mullo_epi16(s, k), hi = _mm_mulhi_epi16(s, k);
    const __m128i off = _mm_set1_epi32(4900743);
    const __m128i p0 = _mm_sub_epi32(_mm_slli_epi32(_mm_unpacklo_epi16(lo, hi), 1), off);
    const __m128i p1 = _mm_sub_epi32(_mm_slli_epi32(_mm_unpackhi_epi16(lo, hi), 1), off);
    return _mm_packs_epi32(_mm_srai_epi32(p0, 12), _mm_srai_epi32(p1, 12));
  }
};

// 8 pixels of words r, g, b with alpha 0 into 4 registers of two pixels each: order 4
// A R G B, order 8 B G R A.
inline void InterleaveWords(__m128i r, __m128i g, __m128i b, bool bgra, __m128i out[4]) {
  const __m128i z = _mm_setzero_si128();
  const __m128i p = bgra ? b : z, q = bgra ? g : r, s = bgra ? r : g, u = bgra ? z : b;
  const __m128i pqLo = _mm_unpacklo_epi16(p, q), pqHi = _mm_unpackhi_epi16(p, q);
  const __m128i suLo = _mm_unpacklo_epi16(s, u), suHi = _mm_unpackhi_epi16(s, u);
  out[0] = _mm_unpacklo_epi32(pqLo, suLo);  // pixels 0, 1
  out[1] = _mm_unpackhi_epi32(pqLo, suLo);  // 2, 3
  out[2] = _mm_unpacklo_epi32(pqHi, suHi);  // 4, 5
  out[3] = _mm_unpackhi_epi32(pqHi, suHi);  // 6, 7
}

// 16 pixels of words into 8 registers (128 bytes).
template <class Pack>
inline void PackWordGroup(const Rgb16& c, bool bgra, __m128i out[8]) {
  for (int h = 0; h < 2; ++h)
    InterleaveWords(Pack::Apply(c.r[h]), Pack::Apply(c.g[h]), Pack::Apply(c.b[h]), bgra, out + 4 * h);
}

// RGB_UCHAR: (v + 2) >> 2 saturated to 0..255 (1021..1023 give 255, 0 and 1 give 0), 16
// pixels into 4 registers (64 bytes).
inline __m128i Bytes(const __m128i v[2]) {
  const __m128i two = _mm_set1_epi16(2);
  return _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(v[0], two), 2), _mm_srli_epi16(_mm_add_epi16(v[1], two), 2));
}
inline void InterleaveBytes(__m128i r, __m128i g, __m128i b, bool bgra, __m128i out[4]) {
  const __m128i z = _mm_setzero_si128();
  const __m128i p = bgra ? b : z, q = bgra ? g : r, s = bgra ? r : g, u = bgra ? z : b;
  const __m128i pqLo = _mm_unpacklo_epi8(p, q), pqHi = _mm_unpackhi_epi8(p, q);
  const __m128i suLo = _mm_unpacklo_epi8(s, u), suHi = _mm_unpackhi_epi8(s, u);
  out[0] = _mm_unpacklo_epi16(pqLo, suLo);  // pixels 0..3
  out[1] = _mm_unpackhi_epi16(pqLo, suLo);  // 4..7
  out[2] = _mm_unpacklo_epi16(pqHi, suHi);  // 8..11
  out[3] = _mm_unpackhi_epi16(pqHi, suHi);  // 12..15
}
inline void PackByteGroup(const Rgb16& c, bool bgra, __m128i out[4]) {
  InterleaveBytes(Bytes(c.r), Bytes(c.g), Bytes(c.b), bgra, out);
}

// Stores `count` registers, or, where the line ends inside them, only the first `keep`
// bytes (through a stack temporary, so nothing past the line is touched).
inline void StoreRegisters(uint8_t* out, const __m128i* v, size_t count, size_t keep) {
  if (keep == count * 16) {
    for (size_t i = 0; i < count; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, v[i]);
    return;
  }
  alignas(16) uint8_t tmp[256];
  for (size_t i = 0; i < count; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(tmp) + i, v[i]);
  std::memcpy(out, tmp, keep);
}

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

}  // namespace rgbsse2
