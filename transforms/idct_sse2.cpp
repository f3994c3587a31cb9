// SSE2 full-resolution inverse DCT classes (twins of CBaseIDCT_*_FullRes_IEEE).
#include <emmintrin.h>

#include "base/status.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"
#include "transforms/transpose_sse2.h"

namespace {

using idct::LeeFlowGraph;

// Eight 16-bit lanes. Sums wrap; M forms a * c + r exactly with a multiply-add of
// (a, 1) against (c, r), shifts in 32 bits and saturates back to 16 bits. Every c < 32768
// and |a * c + r| < 2^31, so the multiply-add cannot overflow.
struct Sse16 {
  using V = __m128i;
  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Half(V a) { return _mm_srai_epi16(a, 1); }
  template <int kC, int kR, int kS>
  static V M(V a) {
    const V k = _mm_set1_epi32((kR << 16) | kC);  // lanes: c r c r ...
    const V one = _mm_set1_epi16(1);
    const V lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, one), k);
    const V hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, one), k);
    return _mm_packs_epi32(_mm_srai_epi32(lo, kS), _mm_srai_epi32(hi, kS));
  }
};

// Eight 32-bit values in two registers; all arithmetic wraps modulo 2^32. SSE2 has no
// 32-bit lane multiply: with a = aH * 2^16 + aL and 0 < c < 2^15,
// a * c mod 2^32 = aL * c + ((aH * c) mod 2^16) * 2^16, built from pmullw (low halves of
// aL * c and aH * c in one go) and pmulhuw (high half of aL * c).
struct V2 {
  __m128i lo, hi;
};
struct Sse32 {
  static __m128i Mul(__m128i a, __m128i c) {
    const __m128i low = _mm_mullo_epi16(a, c);   // lo16(aL c) | lo16(aH c) << 16
    const __m128i carry = _mm_mulhi_epu16(a, c); // hi16(aL c) in the low half
    return _mm_add_epi32(low, _mm_slli_epi32(carry, 16));
  }
  static V2 Add(V2 a, V2 b) { return {_mm_add_epi32(a.lo, b.lo), _mm_add_epi32(a.hi, b.hi)}; }
  static V2 Sub(V2 a, V2 b) { return {_mm_sub_epi32(a.lo, b.lo), _mm_sub_epi32(a.hi, b.hi)}; }
  static V2 Half(V2 a) { return {_mm_srai_epi32(a.lo, 1), _mm_srai_epi32(a.hi, 1)}; }
  template <int kC, int kR, int kS>
  static V2 M(V2 a) {
    const __m128i c = _mm_set1_epi16(kC), r = _mm_set1_epi32(kR);
    return {_mm_srai_epi32(_mm_add_epi32(Mul(a.lo, c), r), kS),
            _mm_srai_epi32(_mm_add_epi32(Mul(a.hi, c), r), kS)};
  }
};

inline V2 Widen(__m128i r) {  // sign-extend 8 x i16 to 8 x i32
  return {_mm_srai_epi32(_mm_unpacklo_epi16(r, r), 16), _mm_srai_epi32(_mm_unpackhi_epi16(r, r), 16)};
}

// Sample lines y = 0..7 (8 x u16 each) of one 10-bit block, unshifted (0..1023).
inline void Block10(const int16_t* in, __m128i lines[8]) {
  // Prescale (x * S + 1024) >> 11 as a multiply-add of (x, 1) against (S, 1024).
  // Stored rows 0, 1 (u in {0, 4}): S = 16384 16384 23168 x 6; other rows 23168 23168 32767 x 6.
  const __m128i sLowA = _mm_setr_epi16(16384, 1024, 16384, 1024, 23168, 1024, 23168, 1024);
  const __m128i sLowB = _mm_setr_epi16(23168, 1024, 23168, 1024, 23168, 1024, 23168, 1024);
  const __m128i sHighA = _mm_setr_epi16(23168, 1024, 23168, 1024, 32767, 1024, 32767, 1024);
  const __m128i sHighB = _mm_setr_epi16(32767, 1024, 32767, 1024, 32767, 1024, 32767, 1024);
  const __m128i one = _mm_set1_epi16(1);
  V2 p[8], out[8];
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a) {
    const __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * a));
    const __m128i sa = a < 2 ? sLowA : sHighA, sb = a < 2 ? sLowB : sHighB;
    p[a].lo = _mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(row, one), sa), 11);
    p[a].hi = _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(row, one), sb), 11);
  }
  LeeFlowGraph<false, Sse32>(p, out);  // out[x]: lanes b (vertical frequency)
  __m128i mid[8];
  const __m128i round1 = _mm_set1_epi32(1);
#pragma GCC unroll 8
  for (int x = 0; x < 8; ++x)  // halve with rounding, saturate to 16 bits
    mid[x] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(out[x].lo, round1), 1),
                             _mm_srai_epi32(_mm_add_epi32(out[x].hi, round1), 1));
  sse2::Transpose8x8(mid);  // mid[b]: lanes x
#pragma GCC unroll 8
  for (int b = 0; b < 8; ++b) p[b] = Widen(mid[b]);
  LeeFlowGraph<true, Sse32>(p, out);  // out[y]: lanes x
  const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(1023);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    const __m128i r = _mm_set1_epi32(idct::kRound10[y]);
    const __m128i s = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(out[y].lo, r), 5),
                                      _mm_srai_epi32(_mm_add_epi32(out[y].hi, r), 5));
    lines[y] = _mm_min_epi16(_mm_max_epi16(s, zero), max);
  }
}

// Sample lines of one 8-bit block, unshifted (0..255).
inline void Block8(const int16_t* in, __m128i lines[8]) {
  // p = (2x' - hi(2x' K)) >> 1 with x' = 16 clamp(x): K = 32767 (half), 19200 (root), 8 (unit).
  const __m128i kLow = _mm_setr_epi16(32767, 32767, 19200, 19200, 19200, 19200, 19200, 19200);
  const __m128i kHigh = _mm_setr_epi16(19200, 19200, 8, 8, 8, 8, 8, 8);
  const __m128i lo = _mm_set1_epi16(-1024), hi = _mm_set1_epi16(1023);
  __m128i p[8], out[8];
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a) {
    __m128i row = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * a));
    row = _mm_slli_epi16(_mm_min_epi16(_mm_max_epi16(row, lo), hi), 5);  // 2x': -32768..32736
    p[a] = _mm_srai_epi16(_mm_sub_epi16(row, _mm_mulhi_epi16(row, a < 2 ? kLow : kHigh)), 1);
  }
  LeeFlowGraph<false, Sse16>(p, out);  // out[x]: lanes b
  sse2::Transpose8x8(out);             // out[b]: lanes x
  LeeFlowGraph<false, Sse16>(out, p);  // p[y]: lanes x
  const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(255);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    const __m128i s = _mm_srai_epi16(_mm_add_epi16(p[y], _mm_set1_epi16(static_cast<int16_t>(idct::kRound8[y]))), 6);
    lines[y] = _mm_min_epi16(_mm_max_epi16(s, zero), max);
  }
}

// Raster mode writes block b in place of its coefficients (the block was read whole
// first); planar mode writes the block's lines that lie inside the planes.
inline void StoreLines(const __m128i lines[8], int rasterShift, int planarShift, bool planar,
                       void* destination, int b, int32_t pitch, uint32_t planeLines,
                       uint32_t column) {
  if (!planar) {
    __m128i* dst = reinterpret_cast<__m128i*>(static_cast<int16_t*>(destination) + 64 * static_cast<size_t>(b));
    const __m128i shift = _mm_cvtsi32_si128(rasterShift);
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) _mm_storeu_si128(dst + y, _mm_sll_epi16(lines[y], shift));
    return;
  }
  const idct::PlanarPlace place = idct::PlaceFullResPlanar(destination, b % 8, pitch, planeLines, column);
  const __m128i shift = _mm_cvtsi32_si128(planarShift);
  for (int y = 0; y < place.lines; ++y)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(place.first + y * place.stride), _mm_sll_epi16(lines[y], shift));
}

// The block loop of both classes: blocks whose type (period `period`) is 0 are skipped;
// 10-bit lines are stored << 4 (raster) or as they are (planar), 8-bit lines << 6 or << 2.
template <int kBits>
void InverseBlocks(const int16_t* coefficients, void* destination, uint16_t blockCount,
                   const uint8_t* blockTypes, uint32_t period, bool planar, int32_t pitch,
                   uint32_t planeLines, uint32_t column) {
  __m128i lines[8];
  for (uint32_t b = 0, n = 0; b < blockCount; ++b, n = n + 1 == period ? 0 : n + 1) {
    if (blockTypes[n] == 0) continue;  // n = b % period
    if (kBits == 10) Block10(coefficients + 64 * static_cast<size_t>(b), lines);
    else Block8(coefficients + 64 * static_cast<size_t>(b), lines);
    StoreLines(lines, kBits == 10 ? 4 : 6, kBits == 10 ? 0 : 2, planar, destination, static_cast<int>(b), pitch,
               planeLines, column);
  }
}

}  // namespace

int32_t COptIDCT_10Bit_FullRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                             uint16_t blockCount, const uint8_t* blockTypes,
                                             const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  const bool planar = planarOutput != 0;
  InverseBlocks<10>(coefficients, destination, blockCount, blockTypes, idct::BlockTypePeriod(blocksPerMacroblock),
                    planar, planarPitch, planarLines, planar ? callParams->planarColumn : 0);
  return kKernelOk;
}

int32_t COptIDCT_8Bit_FullRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                            uint16_t blockCount, const uint8_t* blockTypes,
                                            const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  const bool planar = planarOutput != 0;
  InverseBlocks<8>(coefficients, destination, blockCount, blockTypes, idct::BlockTypePeriod(blocksPerMacroblock),
                   planar, planarPitch, planarLines, planar ? callParams->planarColumn : 0);
  return kKernelOk;
}
