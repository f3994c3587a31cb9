// SSE2 value transforms and pixel-pair interleaving of the YCbCr output writers, shared by
// the block, line and semi-planar writers. Include it from *_sse2.cpp files only, after
// <emmintrin.h> (the one place the intrinsics come from).
//
// Every transform starts from S, a sample at 16-bit scale in a u16 lane: a block sample
// v << 2 (14-bit scale), a 10-bit line value v << 6, an 8-bit line or plane byte b << 8,
// each taken modulo 65536.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "formatters/output/yuv_output.h"

namespace yuvsse2 {

// 16 luma (y0: pixels 0-7, y1: 8-15) and 8 Cb and 8 Cr samples of one 16-pixel group, one
// per u16 lane; fewer pixels leave the upper lanes unused.
struct Lanes {
  __m128i y0, y1, cb, cr;
};

// Pixel pairs of 16-bit units: order 1 Y0 Cb Y1 Cr, order 2 Cb Y0 Cr Y1. out[0] = pixels
// 0..3, out[1] = 4..7, out[2] = 8..11, out[3] = 12..15.
inline void Interleave16(const Lanes& s, bool cbFirst, __m128i out[4]) {
  const __m128i c0 = _mm_unpacklo_epi16(s.cb, s.cr);  // Cb0 Cr0 Cb1 Cr1 Cb2 Cr2 Cb3 Cr3
  const __m128i c1 = _mm_unpackhi_epi16(s.cb, s.cr);  // Cb4 Cr4 ... Cb7 Cr7
  if (cbFirst) {
    out[0] = _mm_unpacklo_epi16(c0, s.y0);
    out[1] = _mm_unpackhi_epi16(c0, s.y0);
    out[2] = _mm_unpacklo_epi16(c1, s.y1);
    out[3] = _mm_unpackhi_epi16(c1, s.y1);
  } else {
    out[0] = _mm_unpacklo_epi16(s.y0, c0);
    out[1] = _mm_unpackhi_epi16(s.y0, c0);
    out[2] = _mm_unpacklo_epi16(s.y1, c1);
    out[3] = _mm_unpackhi_epi16(s.y1, c1);
  }
}

// Packed 8-bit: each lane saturated (as a signed word) to 0..255. v[0] = pixels 0..7,
// v[1] = 8..15 (32 bytes). The lanes are saturated to bytes first and interleaved as
// bytes: six steps where interleaving words and then packing them takes eight.
inline void Pairs8(const Lanes& s, bool cbFirst, __m128i v[2]) {
  const __m128i y = _mm_packus_epi16(s.y0, s.y1);                   // Y0 .. Y15
  const __m128i cbcr = _mm_packus_epi16(s.cb, s.cr);                // Cb0 .. Cb7 Cr0 .. Cr7
  const __m128i c = _mm_unpacklo_epi8(cbcr, _mm_srli_si128(cbcr, 8));  // Cb0 Cr0 .. Cb7 Cr7
  v[0] = cbFirst ? _mm_unpacklo_epi8(c, y) : _mm_unpacklo_epi8(y, c);
  v[1] = cbFirst ? _mm_unpackhi_epi8(c, y) : _mm_unpackhi_epi8(y, c);
}

// Pixel format 64's 2-bit plane: lanes of fields 0..3; one byte per pixel pair whose bit
// pairs 0-1, 2-3, 4-5, 6-7 hold the fields of the pair's components in the order of the
// 8-bit image (order 1: Y0 Cb Y1 Cr, order 2: Cb Y0 Cr Y1). The low 8 bytes of *out are
// pairs 0..7.
inline void PackLowFields(const Lanes& s, bool cbFirst, __m128i* out) {
  __m128i u[4];
  Interleave16(s, cbFirst, u);  // two pairs per vector: f0 f1 f2 f3 | f0 f1 f2 f3
  const __m128i weights = _mm_setr_epi16(1, 4, 16, 64, 1, 4, 16, 64);
  __m128i q[4];
  for (int i = 0; i < 4; ++i) {
    const __m128i t = _mm_madd_epi16(u[i], weights);  // f0 + 4 f1 | 16 f2 + 64 f3 | (next pair)
    const __m128i b = _mm_add_epi32(t, _mm_srli_epi64(t, 32));  // the pair bytes in 32-bit lanes 0, 2
    q[i] = _mm_shuffle_epi32(b, _MM_SHUFFLE(3, 1, 2, 0));        // lanes 0, 1: pairs 2i, 2i + 1
  }
  const __m128i p03 = _mm_unpacklo_epi64(q[0], q[1]);  // pairs 0..3 as int32
  const __m128i p47 = _mm_unpacklo_epi64(q[2], q[3]);  // pairs 4..7
  const __m128i w = _mm_packs_epi32(p03, p47);         // 0..255 each
  *out = _mm_packus_epi16(w, w);
}

// 2.14 from S: Y = (1197 S - 4900743) >> 12, C = (37449 S - 1227067392) >> 17. The
// products are formed as unsigned 32-bit values from the low and high halves of the
// 16 x 16 multiply; 37449 S reaches 2.45e9 (above int32), but 37449 S - 1227067392 lies
// within +-1.23e9, so the wrapping 32-bit subtraction gives the exact difference. Results
// lie within -9362..17955 and fit the signed words without saturating.
inline __m128i Fixed214(__m128i s, int16_t factor, int32_t offset, int shift) {
  const __m128i k = _mm_set1_epi16(factor);
  const __m128i lo = _mm_mullo_epi16(s, k);
  const __m128i hi = _mm_mulhi_epu16(s, k);
  const __m128i off = _mm_set1_epi32(offset);
  const __m128i p0 = _mm_sub_epi32(_mm_unpacklo_epi16(lo, hi), off);
  const __m128i p1 = _mm_sub_epi32(_mm_unpackhi_epi16(lo, hi), off);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  return _mm_packs_epi32(_mm_sra_epi32(p0, sh), _mm_sra_epi32(p1, sh));
}
inline Lanes To214(const Lanes& s) {
  return {Fixed214(s.y0, 1197, 4900743, 12), Fixed214(s.y1, 1197, 4900743, 12),
          Fixed214(s.cb, static_cast<int16_t>(37449), 1227067392, 17),
          Fixed214(s.cr, static_cast<int16_t>(37449), 1227067392, 17)};
}

// Float from S: (S - 4096) / 56064 for luma, (S - 32768) / 57344 for chroma, as a
// single-precision product with the correctly rounded reciprocals (the reference's
// constants), so SSE2 and reference give the same bits on every processor.
inline void ToFloat(__m128i s, int32_t offset, float scale, __m128& lo, __m128& hi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i off = _mm_set1_epi32(offset);
  const __m128 k = _mm_set1_ps(scale);
  lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpacklo_epi16(s, zero), off)), k);
  hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpackhi_epi16(s, zero), off)), k);
}
// Pixel pairs of floats: v[0..7] = pixels 0-1, 2-3, ..., 14-15 (128 bytes).
inline void PairsFloat(const Lanes& s, bool cbFirst, __m128i v[8]) {
  __m128 y[4], cb[2], cr[2];
  ToFloat(s.y0, 4096, yuvout::kLumaScale, y[0], y[1]);
  ToFloat(s.y1, 4096, yuvout::kLumaScale, y[2], y[3]);
  ToFloat(s.cb, 32768, yuvout::kChromaScale, cb[0], cb[1]);
  ToFloat(s.cr, 32768, yuvout::kChromaScale, cr[0], cr[1]);
  for (int h = 0; h < 2; ++h) {
    const __m128 c0 = _mm_unpacklo_ps(cb[h], cr[h]);  // Cb Cr of pairs 4h, 4h + 1
    const __m128 c1 = _mm_unpackhi_ps(cb[h], cr[h]);  // pairs 4h + 2, 4h + 3
    const __m128 ya = y[2 * h], yb = y[2 * h + 1];
    const __m128 q[4] = {cbFirst ? _mm_unpacklo_ps(c0, ya) : _mm_unpacklo_ps(ya, c0),
                         cbFirst ? _mm_unpackhi_ps(c0, ya) : _mm_unpackhi_ps(ya, c0),
                         cbFirst ? _mm_unpacklo_ps(c1, yb) : _mm_unpacklo_ps(yb, c1),
                         cbFirst ? _mm_unpackhi_ps(c1, yb) : _mm_unpackhi_ps(yb, c1)};
    for (int i = 0; i < 4; ++i) v[4 * h + i] = _mm_castps_si128(q[i]);
  }
}

inline Lanes ShiftLeft(const Lanes& s, int n) {
  const __m128i c = _mm_cvtsi32_si128(n);
  return {_mm_sll_epi16(s.y0, c), _mm_sll_epi16(s.y1, c), _mm_sll_epi16(s.cb, c), _mm_sll_epi16(s.cr, c)};
}

// Stores the first `keep` of `bytes` bytes of a group that ends inside the line's last
// group (through a stack temporary, so nothing past them is touched). Out of line, so the
// whole-group stores keep their vectors in registers.
__attribute__((noinline)) inline void StorePartialGroup(uint8_t* out, const __m128i* v, size_t bytes,
                                                      size_t keep) {
  alignas(16) uint8_t tmp[128];
  for (size_t i = 0; i < (bytes + 15) / 16; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(tmp) + i, v[i]);
  std::memcpy(out, tmp, keep);
}

// Stores the `bytes` of a whole group, or, where the line ends inside it, only the first
// `keep` bytes.
inline void StoreGroup(uint8_t* out, const __m128i* v, size_t bytes, size_t keep) {
  if (keep == bytes && bytes % 16 == 0) {
    for (size_t i = 0; i < bytes / 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, v[i]);
    return;
  }
  StorePartialGroup(out, v, bytes, keep);
}

}  // namespace yuvsse2
