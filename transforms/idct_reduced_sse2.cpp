// SSE2 half- and quarter-resolution inverse DCT classes (twins of
// CBaseIDCT_*_Half_QuartRes_IEEE): eight 16-bit lanes, high-half products.
#include <emmintrin.h>

#include "base/status.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"
#include "transforms/transpose_sse2.h"

namespace {

struct SseOps {
  using V = __m128i;
  static __m128i Add(__m128i a, __m128i b) { return _mm_add_epi16(a, b); }
  static __m128i Sub(__m128i a, __m128i b) { return _mm_sub_epi16(a, b); }
  template <int kK>
  static __m128i Shl(__m128i a) { return _mm_slli_epi16(a, kK); }
  static __m128i Mul(__m128i a, int c) { return _mm_mulhi_epi16(a, _mm_set1_epi16(static_cast<int16_t>(c))); }
};
using R = idct::Reduced<SseOps>;
using idct::kRev3;

// Lane b of a stored row holds vertical frequency rev3(b): lanes 0, 1 are v = 0, 4.
inline __m128i Factors(int16_t vHalf, int16_t vOther) {
  return _mm_setr_epi16(vHalf, vHalf, vOther, vOther, vOther, vOther, vOther, vOther);
}

inline __m128i Row(const int16_t* in, int u) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * kRev3[u]));
}

// Horizontal transform of one block: h[c] holds grid column c for the 8 vertical
// frequencies (lane b = rev3(v)).
template <int kBits>
inline void Horizontal(const int16_t* in, bool luma, __m128i h[4]) {
  __m128i p[8];
  if (luma) {  // 10-bit: mul(X << 3, F) << 1; 8-bit: mul(X << 4, F) << 3
    for (int u = 0; u < 4; ++u) {
      const __m128i f = Factors(idct::kLumaFactor[u][0], idct::kLumaFactor[u][1]);
      p[u] = kBits == 10 ? _mm_slli_epi16(_mm_mulhi_epi16(_mm_slli_epi16(Row(in, u), 3), f), 1)
                         : _mm_slli_epi16(_mm_mulhi_epi16(_mm_slli_epi16(Row(in, u), 4), f), 3);
    }
    R::LumaRows<kBits>(p, h);
    return;
  }
  // 10-bit: mul(X << 3, F); 8-bit: mul(X << 4, F) << 1
  const __m128i fHalf = Factors(idct::kChromaHalf, idct::kChromaRoot);
  const __m128i fUnit = Factors(idct::kChromaRoot, idct::kChromaUnit);
  for (int u = 0; u < 8; ++u) {
    const __m128i f = (u == 0 || u == 4) ? fHalf : fUnit;
    p[u] = kBits == 10 ? _mm_mulhi_epi16(_mm_slli_epi16(Row(in, u), 3), f)
                       : _mm_slli_epi16(_mm_mulhi_epi16(_mm_slli_epi16(Row(in, u), 4), f), 1);
  }
  R::ChromaRows<kBits>(p, h);
}

// Two blocks of one kind (a and b may be the same block): grid lines s[r], lanes 0-3
// grid columns of block a, lanes 4-7 those of block b.
template <int kBits>
inline void GridPair(const int16_t* a, const int16_t* b, bool luma, __m128i s[8]) {
  __m128i t[8];
  Horizontal<kBits>(a, luma, t);
  Horizontal<kBits>(b, luma, t + 4);
  sse2::Transpose8x8(t);  // t[lane b]: a c0..c3, b c0..c3
  __m128i v[8];
  for (int n = 0; n < 8; ++n) v[n] = t[kRev3[n]];  // natural vertical frequency n
  if (luma) R::Columns<kBits, true>(v, s);
  else R::Columns<kBits, false>(v, s);
  const idct::ReducedFinal f = idct::FinalOf(kBits, luma);
  const __m128i bias = _mm_set1_epi16(f.bias), zero = _mm_setzero_si128(), max = _mm_set1_epi16(f.max);
  for (int r = 0; r < 8; ++r)
    s[r] = _mm_min_epi16(_mm_max_epi16(_mm_srai_epi16(_mm_add_epi16(s[r], bias), f.shift), zero), max);
}

// Half resolution in raster mode: lines (4 words each) paired into 16-byte stores.
// Field-coded: lines 0 2 | 4 6 | 1 3 | 5 7; frame-coded: 0 2 | 4 6 or 1 3 | 5 7.
template <int kBits>
inline void StoreHalf(const __m128i s[8], idct::ReducedLayout l, uint16_t* dstA, uint16_t* dstB) {
  static const int kField[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  static const int kEven[4] = {0, 2, 4, 6};
  static const int kOdd[4] = {1, 3, 5, 7};
  const int* rows = l.fieldCoded ? kField : (l.oddLines ? kOdd : kEven);
  const int stores = l.fieldCoded ? 4 : 2;
  for (int i = 0; i < stores; ++i) {
    const __m128i x = _mm_slli_epi16(s[rows[2 * i]], 14 - kBits);
    const __m128i y = _mm_slli_epi16(s[rows[2 * i + 1]], 14 - kBits);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dstA + 8 * i), _mm_unpacklo_epi64(x, y));
    if (dstB != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(dstB + 8 * i), _mm_unpackhi_epi64(x, y));
  }
}

struct RunArgs {
  idct::ReducedLayout layout;
  bool planar;
  int32_t pitch;
  uint32_t planeLines;
  uint32_t column;
};

// Emits one block of a pair from the stored grid lines (lanes offset 0 or 4).
template <int kBits>
inline void EmitFromLanes(const int16_t lanes[8][8], int offset, bool luma, const RunArgs& a,
                          void* destination, int block) {
  int16_t grid[8][4];
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 4; ++c) grid[r][c] = lanes[r][offset + c];
  if (a.planar)
    idct::EmitReducedPlanar(grid, kBits, luma, a.layout, static_cast<uint8_t*>(destination), block % 8,
                            a.pitch, a.planeLines, a.column);
  else
    idct::EmitReducedRaster(grid, kBits, luma, a.layout, false,
                            static_cast<uint16_t*>(destination) + 64 * static_cast<size_t>(block));
}

// Blocks are taken two at a time when neighbours are of one kind (Y0 Y1, Y2 Y3, Cb0 Cb1,
// Cr0 Cr1 in the decoder's order), so the vertical pass fills all eight lanes.
template <int kBits>
int32_t RunReduced(const int16_t* coefficients, void* destination, uint16_t blockCount,
                   const uint8_t* blockTypes, const RunArgs& a) {
  int b = 0;
  while (b < blockCount) {
    const uint8_t type = blockTypes[b % 8];
    if (type == 0) {
      ++b;
      continue;
    }
    const bool luma = type == 1;
    const uint8_t next = b + 1 < blockCount ? blockTypes[(b + 1) % 8] : 0;
    const bool pair = next != 0 && (next == 1) == luma;
    const int16_t* inA = coefficients + 64 * static_cast<size_t>(b);
    const int16_t* inB = pair ? inA + 64 : inA;
    __m128i s[8];
    GridPair<kBits>(inA, inB, luma, s);
    if (!a.planar && a.layout.half) {
      uint16_t* dstA = static_cast<uint16_t*>(destination) + 64 * static_cast<size_t>(b);
      StoreHalf<kBits>(s, a.layout, dstA, pair ? dstA + 64 : nullptr);
    } else {
      alignas(16) int16_t lanes[8][8];
      for (int r = 0; r < 8; ++r) _mm_store_si128(reinterpret_cast<__m128i*>(lanes[r]), s[r]);
      EmitFromLanes<kBits>(lanes, 0, luma, a, destination, b);
      if (pair) EmitFromLanes<kBits>(lanes, 4, luma, a, destination, b + 1);
    }
    b += pair ? 2 : 1;
  }
  return kKernelOk;
}

}  // namespace

int32_t COptIDCT_10Bit_Half_QuartRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                                   uint16_t blockCount, const uint8_t* blockTypes,
                                                   const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  const RunArgs a{idct::MakeReducedLayout(resolution, frameCoded, fieldLayout), planarOutput != 0,
                  planarPitch, planarLines, callParams ? callParams->planarColumn : 0};
  return RunReduced<10>(coefficients, destination, blockCount, blockTypes, a);
}

int32_t COptIDCT_8Bit_Half_QuartRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                                  uint16_t blockCount, const uint8_t* blockTypes,
                                                  const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  const RunArgs a{idct::MakeReducedLayout(resolution, frameCoded, fieldLayout), planarOutput != 0,
                  planarPitch, planarLines, callParams ? callParams->planarColumn : 0};
  return RunReduced<8>(coefficients, destination, blockCount, blockTypes, a);
}
