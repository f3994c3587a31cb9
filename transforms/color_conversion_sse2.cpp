// OptColorConversion: SSE2 twin of BaseColorConversion with the same results on the
// samples the reference converts. Lines run in whole steps of 8 (10-bit) or 16 (8-bit)
// chroma pairs, so buffers must hold the rounded width (transforms/color_conversion.h) and
// be 16-byte aligned. The sums are one pmaddwd per pair: (b, r) x (A, B) etc.
#include <emmintrin.h>

#include "transforms/color_conversion.h"

namespace {

using V = __m128i;

struct Coefficients {
  V ab, cd, ef;  // (A, B), (C, D), (E, F) in every 32-bit lane
  V negate;      // all ones when the mode subtracts its corrections (sign -1)
  V mid, maxValue;
};

V PairOf(int16_t lo, int16_t hi) {
  return _mm_set1_epi32(static_cast<int32_t>(uint32_t(uint16_t(lo)) | (uint32_t(uint16_t(hi)) << 16)));
}

Coefficients MakeCoefficients(uint32_t mode, int16_t mid, int16_t maxValue) {
  const ColorMatrix k = ColorMatrixForMode(mode);
  return {PairOf(k.a, k.b), PairOf(k.c, k.d), PairOf(k.e, k.f), _mm_set1_epi16(k.sign < 0 ? -1 : 0),
          _mm_set1_epi16(mid), _mm_set1_epi16(maxValue)};
}

// s x v: v itself, or -v when the mode's sign is negative (s 0 comes with zero coefficients).
V Signed(V v, V negate) { return _mm_sub_epi16(_mm_xor_si128(v, negate), negate); }
V Clamp(V v, V maxValue) { return _mm_min_epi16(_mm_max_epi16(v, _mm_setzero_si128()), maxValue); }

// (sum + 2^(S-1)) >> S of the eight pairs (lo: pairs 0-3, hi: 4-7), narrowed to 16 bits
// (|result| < 2^11 for samples below 4096).
template <int S> V Correction(V lo, V hi, V coeffs) {
  const V rnd = _mm_set1_epi32(1 << (S - 1));
  return _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(lo, coeffs), rnd), S),
                         _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(hi, coeffs), rnd), S));
}

// Eight pairs: cb, cr the chroma of pairs 0..7; y0 the luma of pairs 0-3, y1 of 4-7.
void ConvertPairs(const Coefficients& k, V* y0, V* y1, V* cb, V* cr) {
  const V b = _mm_sub_epi16(*cb, k.mid), r = _mm_sub_epi16(*cr, k.mid);
  const V lo = _mm_unpacklo_epi16(b, r), hi = _mm_unpackhi_epi16(b, r);
  const V dy = Signed(Correction<17>(lo, hi, k.ab), k.negate);
  const V dcb = Signed(Correction<18>(lo, hi, k.cd), k.negate);
  const V dcr = Signed(Correction<18>(lo, hi, k.ef), k.negate);
  *y0 = Clamp(_mm_sub_epi16(*y0, _mm_unpacklo_epi16(dy, dy)), k.maxValue);  // one dY per two luma
  *y1 = Clamp(_mm_sub_epi16(*y1, _mm_unpackhi_epi16(dy, dy)), k.maxValue);
  *cb = Clamp(_mm_add_epi16(*cb, dcb), k.maxValue);
  *cr = Clamp(_mm_add_epi16(*cr, dcr), k.maxValue);
}

V Load(const void* p) { return _mm_load_si128(static_cast<const V*>(p)); }
void Store(void* p, V v) { _mm_store_si128(static_cast<V*>(p), v); }

// Chroma words into working order and back (see WorkingOrder in color_conversion.cpp):
// half resolution 0 1 4 5 2 3 6 7, quarter 0 2 4 5 1 3 6 7.
V ToWorkingOrder(V c, uint32_t divisor) {
  if (divisor == kResolutionFull) return c;
  if (divisor == kResolutionHalf) return _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_shuffle_epi32(_mm_shufflelo_epi16(c, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
}
V FromWorkingOrder(V c, uint32_t divisor) {
  if (divisor == kResolutionFull) return c;
  if (divisor == kResolutionHalf) return _mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_shufflelo_epi16(_mm_shuffle_epi32(c, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

void OptColorConversion::ConvertLines10(const uint16_t* yIn, const uint16_t* cbIn, const uint16_t* crIn,
                                        uint16_t* yOut, uint16_t* cbOut, uint16_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return;
  const Coefficients k = MakeCoefficients(componentCode, 512, 1023);
  const V mask = _mm_set1_epi16(0x0FFF);  // samples are taken modulo 4096
  for (uint32_t x = 0; x < width; x += kColorLineStep10) {
    V y0 = _mm_and_si128(Load(yIn + x), mask), y1 = _mm_and_si128(Load(yIn + x + 8), mask);
    V cb = _mm_and_si128(Load(cbIn + x / 2), mask), cr = _mm_and_si128(Load(crIn + x / 2), mask);
    ConvertPairs(k, &y0, &y1, &cb, &cr);
    Store(yOut + x, y0);
    Store(yOut + x + 8, y1);
    Store(cbOut + x / 2, cb);
    Store(crOut + x / 2, cr);
  }
}

void OptColorConversion::ConvertLines8(const uint8_t* yIn, const uint8_t* cbIn, const uint8_t* crIn,
                                       uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return;
  const Coefficients k = MakeCoefficients(componentCode, 128, 255);
  const V zero = _mm_setzero_si128();
  for (uint32_t x = 0; x < width; x += kColorLineStep8) {
    const V ya = Load(yIn + x), yb = Load(yIn + x + 16);  // luma of pairs 0-7 and 8-15
    const V cb = Load(cbIn + x / 2), cr = Load(crIn + x / 2);
    V y[4] = {_mm_unpacklo_epi8(ya, zero), _mm_unpackhi_epi8(ya, zero), _mm_unpacklo_epi8(yb, zero),
              _mm_unpackhi_epi8(yb, zero)};
    V b[2] = {_mm_unpacklo_epi8(cb, zero), _mm_unpackhi_epi8(cb, zero)};
    V r[2] = {_mm_unpacklo_epi8(cr, zero), _mm_unpackhi_epi8(cr, zero)};
    ConvertPairs(k, &y[0], &y[1], &b[0], &r[0]);
    ConvertPairs(k, &y[2], &y[3], &b[1], &r[1]);
    Store(yOut + x, _mm_packus_epi16(y[0], y[1]));  // values already within 0..255
    Store(yOut + x + 16, _mm_packus_epi16(y[2], y[3]));
    Store(cbOut + x / 2, _mm_packus_epi16(b[0], b[1]));
    Store(crOut + x / 2, _mm_packus_epi16(r[0], r[1]));
  }
}

void OptColorConversion::ConvertBlocks10(const uint16_t* src, uint16_t* dst, uint16_t mbCount,
                                         const FormatCallParams* params) const {
  if (src == nullptr || dst == nullptr) return;
  const Coefficients k = MakeCoefficients(componentCode, 512, 1023);
  const ColorBlockWalk walk = ColorBlockWalkFor(*this, params);
  const uint32_t divisor = resolutionDivisor;
  for (uint32_t m = 0; m < mbCount; ++m) {
    const size_t record = size_t(m) * walk.strideWords;
    for (uint32_t j = 0; j < walk.steps; ++j) {
      size_t at[4];
      ColorStepOffsets(*this, walk, record, j, at);
      // 14-bit scale to 10-bit values: unsigned >> 4.
      V y0 = _mm_srli_epi16(Load(src + at[0]), 4), y1 = _mm_srli_epi16(Load(src + at[1]), 4);
      V cb = ToWorkingOrder(_mm_srli_epi16(Load(src + at[2]), 4), divisor);
      V cr = ToWorkingOrder(_mm_srli_epi16(Load(src + at[3]), 4), divisor);
      ConvertPairs(k, &y0, &y1, &cb, &cr);
      Store(dst + at[0], _mm_slli_epi16(y0, 4));
      Store(dst + at[1], _mm_slli_epi16(y1, 4));
      Store(dst + at[2], _mm_slli_epi16(FromWorkingOrder(cb, divisor), 4));
      Store(dst + at[3], _mm_slli_epi16(FromWorkingOrder(cr, divisor), 4));
    }
  }
}
