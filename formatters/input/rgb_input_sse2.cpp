// SSE2 RGB input formatters: one macroblock line of 16 pixels per step, in 16-bit lanes
// with 32-bit sums. Host frames may sit at any address, so every host read is an
// unaligned 16-byte load inside the 16 pixels being converted; a group that the picture
// width cuts short finishes in the scalar form of the same arithmetic.
#include <emmintrin.h>

#include "base/format_codes.h"
#include "formatters/input/rgb_input_walk.h"

namespace rgbin {
namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// R, G, B of 16 pixels at 10-bit scale: [component][pixels 0-7, 8-15], int16 lanes.
struct Rgb16 {
  __m128i c[3][2];
};

// Bytes: four pixels per load, one per 32-bit lane; order 4 is A R G B, other orders B G R A.
template <bool kArgb>
inline void LoadBytes(const uint8_t* px, Rgb16* out) {
  const __m128i ff = _mm_set1_epi32(0xFF);
  __m128i r[4], g[4], b[4];
  for (int q = 0; q < 4; ++q) {
    const __m128i v = Load(px + 16 * q);  // pixels 4q .. 4q + 3
    r[q] = _mm_and_si128(_mm_srli_epi32(v, kArgb ? 8 : 16), ff);
    g[q] = _mm_and_si128(_mm_srli_epi32(v, kArgb ? 16 : 8), ff);
    b[q] = kArgb ? _mm_srli_epi32(v, 24) : _mm_and_si128(v, ff);
  }
  const __m128i* planes[3] = {r, g, b};
  for (int k = 0; k < 3; ++k)
    for (int h = 0; h < 2; ++h)  // 4 x byte: 0 .. 1020
      out->c[k][h] = _mm_slli_epi16(_mm_packs_epi32(planes[k][2 * h], planes[k][2 * h + 1]), 2);
}

// 16-bit words, two pixels per load: four pixels (32 bytes) become c0 of pixels 0-3 and
// c1 of pixels 0-3 in *u0, c2 and c3 in *u1.
inline void Transpose4(const uint8_t* p, __m128i* u0, __m128i* u1) {
  const __m128i a = Load(p), b = Load(p + 16);
  const __m128i t0 = _mm_unpacklo_epi16(a, b);  // p0c0 p2c0 p0c1 p2c1 p0c2 p2c2 p0c3 p2c3
  const __m128i t1 = _mm_unpackhi_epi16(a, b);  // p1c0 p3c0 p1c1 p3c1 ...
  *u0 = _mm_unpacklo_epi16(t0, t1);             // p0c0 p1c0 p2c0 p3c0 p0c1 p1c1 p2c1 p3c1
  *u1 = _mm_unpackhi_epi16(t0, t1);             // p0c2 .. p3c2 p0c3 .. p3c3
}

// 2.14 words to 10-bit levels: ((s x 876 + 8192) >> 14) + 64, clamped to 0 .. 1023. The
// product is a multiply-add of (s, 1) with (876, 8192) in 32-bit lanes (|s x 876| < 2^25).
inline __m128i Levels2_14(__m128i s) {
  const __m128i one = _mm_set1_epi16(1), k = _mm_set1_epi32((8192 << 16) | 876);
  const __m128i lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(s, one), k), 14);
  const __m128i hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(s, one), k), 14);
  const __m128i v = _mm_add_epi16(_mm_packs_epi32(lo, hi), _mm_set1_epi16(64));  // -1688 .. 1816
  return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), _mm_set1_epi16(1023));
}

template <Source kSource, bool kArgb>
inline void LoadWords(const uint8_t* px, Rgb16* out) {
  for (int h = 0; h < 2; ++h) {
    __m128i a0, a1, b0, b1;
    Transpose4(px + 64 * h, &a0, &a1);       // pixels 8h .. 8h + 3
    Transpose4(px + 64 * h + 32, &b0, &b1);  // pixels 8h + 4 .. 8h + 7
    const __m128i c[4] = {_mm_unpacklo_epi64(a0, b0), _mm_unpackhi_epi64(a0, b0), _mm_unpacklo_epi64(a1, b1),
                          _mm_unpackhi_epi64(a1, b1)};
    const int pos[3] = {kArgb ? 1 : 2, kArgb ? 2 : 1, kArgb ? 3 : 0};  // R, G, B
    for (int k = 0; k < 3; ++k)
      out->c[k][h] = kSource == Source::k2_14 ? Levels2_14(c[pos[k]]) : _mm_srli_epi16(c[pos[k]], 6);
  }
}

// The settings of one call as vectors.
struct Constants {
  __m128i rg[3], b1[3];  // per output row: (wR, wG) and (wB, 8193) word pairs
  __m128i lumaLo, lumaHi, chromaLo, chromaHi, midpoint, chromaOffset, lane0;
  bool tenBit, filter;
  explicit Constants(const PixelRule& r) {
    for (int row = 0; row < 3; ++row) {
      const int32_t* w = r.matrix[row];
      rg[row] = _mm_set1_epi32(int32_t((uint32_t(uint16_t(w[1])) << 16) | uint16_t(w[0])));
      b1[row] = _mm_set1_epi32(int32_t((uint32_t(8193) << 16) | uint16_t(w[2])));
    }
    lumaLo = _mm_set1_epi16(int16_t(r.lumaMin)), lumaHi = _mm_set1_epi16(int16_t(r.lumaMax));
    chromaLo = _mm_set1_epi16(int16_t(r.chromaMin)), chromaHi = _mm_set1_epi16(int16_t(r.chromaMax));
    midpoint = _mm_set1_epi16(int16_t(r.midpoint));
    chromaOffset = _mm_set1_epi16(512);
    lane0 = _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, -1);
    tenBit = r.tenBit, filter = r.filter;
  }
};

// One matrix row for 8 pixels: (wR R + wG G + wB B + 8193) >> 14 as saturated int16. The
// sums reach at most 1023 x 16384 in magnitude, well inside 32 bits.
inline __m128i Row(const __m128i r, const __m128i g, const __m128i b, __m128i rg, __m128i b1) {
  const __m128i one = _mm_set1_epi16(1);
  const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(r, g), rg),
                                   _mm_madd_epi16(_mm_unpacklo_epi16(b, one), b1));
  const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(r, g), rg),
                                   _mm_madd_epi16(_mm_unpackhi_epi16(b, one), b1));
  return _mm_packs_epi32(_mm_srai_epi32(lo, 14), _mm_srai_epi32(hi, 14));
}

// 16 chroma values (two vectors, offset and unclamped, -11 .. 1035) to 8: the even pixels,
// or (c[2k-1] + 2 c[2k] + c[2k+1]) >> 2 with c[-1] = c[0]; the sum stays below 4200.
inline __m128i Decimate(__m128i a, __m128i b, const Constants& k) {
  const __m128i even = _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                       _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));  // c0 c2 .. c14
  if (!k.filter) return even;
  const __m128i odd = _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));  // c1 c3 .. c15
  const __m128i left = _mm_or_si128(_mm_slli_si128(odd, 2), _mm_and_si128(even, k.lane0));  // c0 c1 .. c13
  return _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(left, odd), _mm_slli_epi16(even, 1)), 2);
}

// Depth 8: (v + 2) >> 2; then min(max(v, lo), hi) and the midpoint.
inline __m128i Finish(__m128i v, __m128i lo, __m128i hi, const Constants& k) {
  if (!k.tenBit) v = _mm_srai_epi16(_mm_add_epi16(v, _mm_set1_epi16(2)), 2);
  return _mm_sub_epi16(_mm_min_epi16(_mm_max_epi16(v, lo), hi), k.midpoint);
}

inline void Convert16(const Rgb16& in, const Constants& k, int16_t* y, int16_t* cb, int16_t* cr) {
  const __m128i(&c)[3][2] = in.c;
  for (int h = 0; h < 2; ++h)
    Store(y + 8 * h, Finish(Row(c[0][h], c[1][h], c[2][h], k.rg[0], k.b1[0]), k.lumaLo, k.lumaHi, k));
  for (int row = 1; row < 3; ++row) {
    const __m128i lo = _mm_add_epi16(Row(c[0][0], c[1][0], c[2][0], k.rg[row], k.b1[row]), k.chromaOffset);
    const __m128i hi = _mm_add_epi16(Row(c[0][1], c[1][1], c[2][1], k.rg[row], k.b1[row]), k.chromaOffset);
    Store(row == 1 ? cb : cr, Finish(Decimate(lo, hi, k), k.chromaLo, k.chromaHi, k));
  }
}

template <Source kSource>
void Sse2Run(const Span* spans, int spanCount, const PixelRule& rule, int16_t* y, int16_t* cb, int16_t* cr) {
  const Constants k(rule);
  for (int s = 0; s < spanCount; ++s, y += 16, cb += 8, cr += 8) {
    const Span& span = spans[s];
    if (span.valid < 16) {
      Sse2ModelGroup(span.pixels, span.valid, rule, y, cb, cr);
      continue;
    }
    Rgb16 in;
    if constexpr (kSource == Source::kUchar) {
      rule.argb ? LoadBytes<true>(span.pixels, &in) : LoadBytes<false>(span.pixels, &in);
    } else {
      rule.argb ? LoadWords<kSource, true>(span.pixels, &in) : LoadWords<kSource, false>(span.pixels, &in);
    }
    Convert16(in, k, y, cb, cr);
  }
}

}  // namespace

// The SSE2 classes: 8-bit bytes and 16-bit words take half-height chroma from alternate
// line pairs, Cb at table entry 4 minus 8; the 10-bit-word and 2.14 classes from even and
// odd lines, Cb at its table entry.
template <> struct ClassOf<RgbInputClass::kOptUchar> {
  static constexpr ClassRules kRules = {Source::kUchar, kPixel8Bit, 4, true, true, 32, 0, 0,
                                        HalfHeight::kByPair, false, 0};
  static constexpr RunConverter kConvert = Sse2Run<Source::kUchar>;
};
template <> struct ClassOf<RgbInputClass::kOptShort> {
  static constexpr ClassRules kRules = {Source::kShort, kPixel16BitFull, 8, true, true, 32, 0, 0,
                                        HalfHeight::kByPair, false, 0};
  static constexpr RunConverter kConvert = Sse2Run<Source::kShort>;
};
template <> struct ClassOf<RgbInputClass::kOptUshort10> {
  static constexpr ClassRules kRules = {Source::kUshort10, kPixel16Bit10, 8, true, false, 32, 0, 0,
                                        HalfHeight::kByParity, true, 0};
  static constexpr RunConverter kConvert = Sse2Run<Source::kUshort10>;
};
template <> struct ClassOf<RgbInputClass::kOpt2_14> {
  static constexpr ClassRules kRules = {Source::k2_14, kPixel2_14, 8, true, true, 32, 0, 0,
                                        HalfHeight::kByParity, true, 0};
  static constexpr RunConverter kConvert = Sse2Run<Source::k2_14>;
};

}  // namespace rgbin

template class RgbInputFormatter<RgbInputClass::kOptUchar>;
template class RgbInputFormatter<RgbInputClass::kOptUshort10>;
template class RgbInputFormatter<RgbInputClass::kOpt2_14>;
template class RgbInputFormatter<RgbInputClass::kOptShort>;
