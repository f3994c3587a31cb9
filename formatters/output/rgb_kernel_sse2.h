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

// R, G and B of 16 pixels in 16-bit lanes (lanes 0..7 pixels 0..7, then 8..15): 10-bit
// codes after a conversion, the stored units after a packing.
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
// The precise conversion (RGB_SHORT line writers): 32-bit terms, rounded, six fraction
// bits kept.
// ---------------------------------------------------------------------------------

// Per-pixel 32-bit terms of 16 pixels from the terms t (samples 0..3 in lo, 4..7 in hi):
// pixel 2k takes t[k], pixel 2k + 1 (t[k] + t[k + 1] + round) >> 1, where t[8] is lane 0
// of `next`. out[q] holds pixels 4q .. 4q + 3.
inline void SpreadTerms32(__m128i lo, __m128i hi, __m128i next, int32_t round, __m128i out[4]) {
  const __m128i r = _mm_set1_epi32(round);
  const __m128i nextLo = _mm_or_si128(_mm_srli_si128(lo, 4), _mm_slli_si128(hi, 12));    // t1 t2 t3 t4
  const __m128i nextHi = _mm_or_si128(_mm_srli_si128(hi, 4), _mm_slli_si128(next, 12));  // t5 t6 t7 t8
  const __m128i oddLo = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(lo, nextLo), r), 1);
  const __m128i oddHi = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(hi, nextHi), r), 1);
  out[0] = _mm_unpacklo_epi32(lo, oddLo);
  out[1] = _mm_unpackhi_epi32(lo, oddLo);
  out[2] = _mm_unpacklo_epi32(hi, oddHi);
  out[3] = _mm_unpackhi_epi32(hi, oddHi);
}
// Inside one group, with nothing added: pixel 15 keeps t[7].
inline void SpreadTerms32InGroup(__m128i lo, __m128i hi, __m128i out[4]) {
  SpreadTerms32(lo, hi, _mm_srli_si128(hi, 12), 0, out);
}

// The full 32-bit products a x k of eight 16-bit lanes (lo: lanes 0..3, hi: 4..7).
inline void Products32(__m128i a, __m128i k, __m128i* lo, __m128i* hi) {
  const __m128i l = _mm_mullo_epi16(a, k), h = _mm_mulhi_epi16(a, k);
  *lo = _mm_unpacklo_epi16(l, h);
  *hi = _mm_unpackhi_epi16(l, h);
}

// clamp((v + 2^(shift - 1)) >> shift, 0, 65535) of 4 + 4 lanes, narrowed to eight 16-bit
// words.
inline __m128i RoundToWords(__m128i lo, __m128i hi, int shift) {
  const __m128i half = _mm_set1_epi32(1 << (shift - 1)), top = _mm_set1_epi32(65535), bias = _mm_set1_epi32(32768);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  __m128i v[2] = {_mm_sra_epi32(_mm_add_epi32(lo, half), sh), _mm_sra_epi32(_mm_add_epi32(hi, half), sh)};
  for (__m128i& x : v) {
    x = _mm_andnot_si128(_mm_srai_epi32(x, 31), x);                    // below 0: 0
    const __m128i over = _mm_cmpgt_epi32(x, top);                       // above 65535: 65535
    x = _mm_or_si128(_mm_andnot_si128(over, x), _mm_and_si128(over, top));
    x = _mm_sub_epi32(x, bias);                                         // 0..65535 -> signed range
  }
  return _mm_xor_si128(_mm_packs_epi32(v[0], v[1]), _mm_set1_epi16(int16_t(0x8000)));
}

// 16 pixels of the precise conversion from samples whose value << shift is the 16-bit
// scale (10-bit samples: 6, 8-bit samples: 8): yL = (Y << shift) x 16384 (unsigned),
// cb = (Cb << shift) - 32768 and cr likewise (signed 16 bits), rt = cr kR, bt = cb kB,
// gt = cb kGb + cr kGr (32 bits); R = clamp((yL + rt + 8192) >> 14, 0, 65535), G with
// yL - gt, B with yL + bt. The words (0..65535) are the matrix value at 16-bit scale,
// halves rounded up. 10-bit or 8-bit samples cannot overflow the 32-bit sums.
inline Rgb16 PreciseGroup(__m128i y0, __m128i y1, __m128i cb, __m128i cr, int shift, const Matrix& m) {
  const __m128i sh = _mm_cvtsi32_si128(shift), mid = _mm_set1_epi16(int16_t(0x8000));
  const __m128i cbs = _mm_sub_epi16(_mm_sll_epi16(cb, sh), mid), crs = _mm_sub_epi16(_mm_sll_epi16(cr, sh), mid);
  __m128i rLo, rHi, bLo, bHi;
  Products32(crs, m.kR, &rLo, &rHi);
  Products32(cbs, m.kB, &bLo, &bHi);
  const __m128i gLo = _mm_madd_epi16(_mm_unpacklo_epi16(cbs, crs), m.gPair);
  const __m128i gHi = _mm_madd_epi16(_mm_unpackhi_epi16(cbs, crs), m.gPair);
  __m128i rt[4], gt[4], bt[4];
  SpreadTerms32InGroup(rLo, rHi, rt);
  SpreadTerms32InGroup(gLo, gHi, gt);
  SpreadTerms32InGroup(bLo, bHi, bt);
  const __m128i zero = _mm_setzero_si128();
  const __m128i ys[2] = {_mm_sll_epi16(y0, sh), _mm_sll_epi16(y1, sh)};
  Rgb16 c;
  for (int h = 0; h < 2; ++h) {
    const __m128i yl[2] = {_mm_slli_epi32(_mm_unpacklo_epi16(ys[h], zero), 14),
                           _mm_slli_epi32(_mm_unpackhi_epi16(ys[h], zero), 14)};
    const int q = 2 * h;
    c.r[h] = RoundToWords(_mm_add_epi32(yl[0], rt[q]), _mm_add_epi32(yl[1], rt[q + 1]), 14);
    c.g[h] = RoundToWords(_mm_sub_epi32(yl[0], gt[q]), _mm_sub_epi32(yl[1], gt[q + 1]), 14);
    c.b[h] = RoundToWords(_mm_add_epi32(yl[0], bt[q]), _mm_add_epi32(yl[1], bt[q + 1]), 14);
  }
  return c;
}

// ---------------------------------------------------------------------------------
// Packings of 10-bit codes into stored units, and the stores.
// ---------------------------------------------------------------------------------

// RGB_UCHAR: (v + 2) >> 2; 1022 and 1023 reach 256, which the byte pack saturates to 255
// (0 and 1 give 0).
struct PackBytes {
  static constexpr size_t kUnitBytes = 1;
  static __m128i Apply(__m128i v) { return _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(2)), 2); }
};
// RGB_SHORT and RGB_USHORT_10_6: v << 6.
struct PackWords10 {
  static constexpr size_t kUnitBytes = 2;
  static __m128i Apply(__m128i v) { return _mm_slli_epi16(v, 6); }
};
// RGB_USHORT_2_14: ((v << 5) x 1197, doubled, minus 4900743) >> 12, saturated to 16 bits:
// floor((64 v x 1197 - 4900743) / 4096), -1197 for 0 and 17936 for 1023. v << 5 is at
// most 32736 and its product with 1197 below 2^26, so the 32-bit lanes are exact.
struct PackWords214 {
  static constexpr size_t kUnitBytes = 2;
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

template <class Pack>
inline Rgb16 Packed(const Rgb16& c) {
  Rgb16 u;
  for (int h = 0; h < 2; ++h) {
    u.r[h] = Pack::Apply(c.r[h]);
    u.g[h] = Pack::Apply(c.g[h]);
    u.b[h] = Pack::Apply(c.b[h]);
  }
  return u;
}

// Order 4 stores A R G B, order 8 B G R A (increasing address), alpha 0: the four
// components of a pixel p, q, s, u in memory order.
struct Order {
  __m128i p, q, s, u;
};
inline Order InOrder(__m128i r, __m128i g, __m128i b, bool bgra) {
  const __m128i z = _mm_setzero_si128();
  return bgra ? Order{b, g, r, z} : Order{z, r, g, b};
}

// 16 pixels of byte units into 4 registers (64 bytes).
inline void InterleaveBytes(const Rgb16& u, bool bgra, __m128i out[4]) {
  const Order o = InOrder(_mm_packus_epi16(u.r[0], u.r[1]), _mm_packus_epi16(u.g[0], u.g[1]),
                          _mm_packus_epi16(u.b[0], u.b[1]), bgra);
  const __m128i pqLo = _mm_unpacklo_epi8(o.p, o.q), pqHi = _mm_unpackhi_epi8(o.p, o.q);
  const __m128i suLo = _mm_unpacklo_epi8(o.s, o.u), suHi = _mm_unpackhi_epi8(o.s, o.u);
  out[0] = _mm_unpacklo_epi16(pqLo, suLo);  // pixels 0..3
  out[1] = _mm_unpackhi_epi16(pqLo, suLo);  // 4..7
  out[2] = _mm_unpacklo_epi16(pqHi, suHi);  // 8..11
  out[3] = _mm_unpackhi_epi16(pqHi, suHi);  // 12..15
}

// 16 pixels of word units into 8 registers (128 bytes).
inline void InterleaveWords(const Rgb16& u, bool bgra, __m128i out[8]) {
  for (int h = 0; h < 2; ++h) {
    const Order o = InOrder(u.r[h], u.g[h], u.b[h], bgra);
    const __m128i pqLo = _mm_unpacklo_epi16(o.p, o.q), pqHi = _mm_unpackhi_epi16(o.p, o.q);
    const __m128i suLo = _mm_unpacklo_epi16(o.s, o.u), suHi = _mm_unpackhi_epi16(o.s, o.u);
    out[4 * h + 0] = _mm_unpacklo_epi32(pqLo, suLo);  // pixels 8h + 0, 1
    out[4 * h + 1] = _mm_unpackhi_epi32(pqLo, suLo);  // 8h + 2, 3
    out[4 * h + 2] = _mm_unpacklo_epi32(pqHi, suHi);  // 8h + 4, 5
    out[4 * h + 3] = _mm_unpackhi_epi32(pqHi, suHi);  // 8h + 6, 7
  }
}

// Registers of one 16-pixel group of units: 4 for bytes, 8 for words.
template <size_t kUnitBytes>
inline size_t Interleave(const Rgb16& u, bool bgra, __m128i out[8]) {
  if (kUnitBytes == 1) {
    InterleaveBytes(u, bgra, out);
    return 4;
  }
  InterleaveWords(u, bgra, out);
  return 8;
}

// Stores `count` registers, or, where the line ends inside them, only the first `keep`
// bytes (through a stack temporary, so nothing past the line is touched).
inline void StoreRegisters(uint8_t* out, const __m128i* v, size_t count, size_t keep) {
  if (keep == count * 16) {
    for (size_t i = 0; i < count; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, v[i]);
    return;
  }
  alignas(16) uint8_t tmp[128];
  for (size_t i = 0; i < count; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(tmp) + i, v[i]);
  std::memcpy(out, tmp, keep);
}

inline __m128i Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }

}  // namespace rgbsse2
