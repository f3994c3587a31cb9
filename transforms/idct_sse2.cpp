// SSE2 full-resolution inverse DCT classes (twins of CBaseIDCT_*_FullRes_IEEE).
#include <emmintrin.h>

#include <utility>

#include "base/status.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"
#include "transforms/transpose_sse2.h"

namespace {

using idct::LeeFlowGraph;

// Eight 16-bit lanes. Sums wrap; M gives Sat16((a * c + r) >> s) exactly.
// With r = 2^(s-1) (every product of the graph), write C = c * 2^(16-s) = k + j * 65536
// with k a signed 16-bit value. Then
//   floor(a c / 2^s) = floor(a C / 2^16) = mulhi(a, k) + j a,
//   the rounding bit (bit s-1 of a c) = bit 15 of a C = bit 15 of mullo(a, k),
// so the product is mulhi(a, k) + rbit + j a: five steps for j = 1. |mulhi(a, k)| <= 16384,
// so mulhi + rbit cannot wrap, and adding a (j times, saturating) saturates exactly like
// the whole sum: the partial sums move monotonically towards the sign of a, so once one
// passes a bound the rest stay past it. For j >= 3 (c = 20995, s = 13) a multiply-add
// of (a, 1) against (c, r) forms a * c + r in 32 bits instead (c < 32768 and
// |a * c + r| < 2^31, so it cannot overflow), shifted and saturated back to 16 bits.
struct Sse16 {
  using V = __m128i;
  static V Add(V a, V b) { return _mm_add_epi16(a, b); }
  static V Sub(V a, V b) { return _mm_sub_epi16(a, b); }
  static V Half(V a) { return _mm_srai_epi16(a, 1); }
  static V Zero() { return _mm_setzero_si128(); }
  template <int kC, int kR, int kS>
  static V M(V a) {
    static_assert(kC > 0 && kC < 32768 && kS >= 1 && kS <= 16, "a 16-bit factor and shift");
    constexpr int32_t kScaled = kC << (16 - kS);
    constexpr int kWraps = (kScaled + 32768) >> 16;
    constexpr int32_t kLow = kScaled - kWraps * 65536;  // -32768..32767
    if constexpr (kR == (1 << (kS - 1)) && kWraps <= 2) {
      const V k = _mm_set1_epi16(static_cast<int16_t>(kLow));
      V p = _mm_add_epi16(_mm_mulhi_epi16(a, k), _mm_srli_epi16(_mm_mullo_epi16(a, k), 15));
      if (kWraps >= 1) p = _mm_adds_epi16(p, a);
      if (kWraps >= 2) p = _mm_adds_epi16(p, a);
      return p;
    } else {
      const V k = _mm_set1_epi32((kR << 16) | kC);  // lanes: c r c r ...
      const V one = _mm_set1_epi16(1);
      const V lo = _mm_madd_epi16(_mm_unpacklo_epi16(a, one), k);
      const V hi = _mm_madd_epi16(_mm_unpackhi_epi16(a, one), k);
      return _mm_packs_epi32(_mm_srai_epi32(lo, kS), _mm_srai_epi32(hi, kS));
    }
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
  using V = V2;
  static V2 Zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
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

// Flow-graph values that may be known to be zero, for blocks whose coefficients lie in a
// few stored rows or lanes. A zero input of every product M<c, r, s> of the graph gives
// r >> s = 0, and a sum with zero is the other term, so leaving out the known-zero terms
// computes exactly what the whole graph computes. `live` is a constant once the graph is
// inlined into a block kernel of fixed row and lane sets, so the dead terms cost nothing.
template <class O>
struct SparseOps {
  struct V {
    typename O::V v;
    bool live;
  };
  static V Dead() { return V{O::Zero(), false}; }
  static V Add(V a, V b) {
    if (!a.live) return b;
    if (!b.live) return a;
    return V{O::Add(a.v, b.v), true};
  }
  static V Sub(V a, V b) {
    if (!b.live) return a;
    return V{O::Sub(a.live ? a.v : O::Zero(), b.v), true};
  }
  static V Half(V a) { return a.live ? V{O::Half(a.v), true} : a; }
  template <int kC, int kR, int kS>
  static V M(V a) {
    static_assert((kR >> kS) == 0, "a zero input must give zero");
    return a.live ? V{O::template M<kC, kR, kS>(a.v), true} : a;
  }
};
using Sparse16 = SparseOps<Sse16>;
using Sparse32 = SparseOps<Sse32>;

// Stored rows (horizontal frequencies 0, 4, 2, 6, 1, 5, 3, 7) and lanes (vertical ones)
// that a sparse block may use: row or lane 0 alone, 0 and 4 (frequencies 0 and 1), or all.
constexpr uint8_t kOnly0 = 0x01, kOnly04 = 0x11, kAll = 0xFF;

// Lane b of v[0..7] gathered into one vector (lane x from v[x]).
template <int kB>
inline __m128i GatherLane(const __m128i v[8]) {
  const auto pair = [](__m128i a, __m128i b) {  // lane kB of a and b side by side in lanes 0, 1
    return kB < 4 ? _mm_unpacklo_epi16(a, b) : _mm_unpackhi_epi16(a, b);
  };
  constexpr int kShift = 4 * (kB & 3);  // bytes of the pair's 32-bit lane
  const __m128i p01 = _mm_srli_si128(pair(v[0], v[1]), kShift), p23 = _mm_srli_si128(pair(v[2], v[3]), kShift);
  const __m128i p45 = _mm_srli_si128(pair(v[4], v[5]), kShift), p67 = _mm_srli_si128(pair(v[6], v[7]), kShift);
  return _mm_unpacklo_epi64(_mm_unpacklo_epi32(p01, p23), _mm_unpacklo_epi32(p45, p67));
}

// Lane b of v broadcast to all eight lanes.
template <int kB>
inline __m128i BroadcastLane(__m128i v) {
  const __m128i half = kB < 4 ? _mm_shufflelo_epi16(v, (kB & 3) * 0x55) : _mm_shufflehi_epi16(v, (kB & 3) * 0x55);
  return _mm_shuffle_epi32(half, kB < 4 ? 0x00 : 0xAA);
}

// The column pass's inputs q[b] (lanes x) for b in kLanes from the row pass's 16-bit
// results t[x] (lanes b); the other q[b] are zero and not read. Lanes outside kLanes stay
// zero through the row pass, so only the lanes of kLanes are gathered; with row 0 alone
// every t[x] is the same vector, whose lane b is broadcast instead.
template <uint8_t kRows, uint8_t kLanes>
__attribute__((always_inline)) inline void ColumnInputs(__m128i t[8], __m128i q[8]) {
  if (kLanes == kAll) {
    sse2::Transpose8x8(t);
#pragma GCC unroll 8
    for (int b = 0; b < 8; ++b) q[b] = t[b];
    return;
  }
  q[0] = kRows == kOnly0 ? BroadcastLane<0>(t[0]) : GatherLane<0>(t);
  if (kLanes == kOnly04) q[4] = kRows == kOnly0 ? BroadcastLane<4>(t[0]) : GatherLane<4>(t);
}

inline bool Uses(uint8_t set, int i) { return ((set >> i) & 1) != 0; }

// Sample lines of one 8-bit block at 14-bit scale (0..255 << 6), from its stored rows;
// kFinal gives the 8-bit samples instead, as words whose saturation to 0..255 is the
// sample (see Final8). Rows outside kRows and lanes outside kLanes must be zero; the whole
// block is kRows = kLanes = kAll.
template <uint8_t kRows, uint8_t kLanes, bool kFinal>
__attribute__((always_inline)) inline void Block8(const __m128i rows[8], __m128i lines[8]) {
  // p = (2x' - hi(2x' K)) >> 1 with x' = 16 clamp(x): K = 32767 (half), 19200 (root), 8 (unit).
  const __m128i kLow = _mm_setr_epi16(32767, 32767, 19200, 19200, 19200, 19200, 19200, 19200);
  const __m128i kHigh = _mm_setr_epi16(19200, 19200, 8, 8, 8, 8, 8, 8);
  const __m128i lo = _mm_set1_epi16(-1024), hi = _mm_set1_epi16(1023);
  Sparse16::V p[8], out[8];
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a) {
    if (!Uses(kRows, a)) {
      p[a] = Sparse16::Dead();
      continue;
    }
    const __m128i row = _mm_slli_epi16(_mm_min_epi16(_mm_max_epi16(rows[a], lo), hi), 5);  // 2x': -32768..32736
    p[a] = {_mm_srai_epi16(_mm_sub_epi16(row, _mm_mulhi_epi16(row, a < 2 ? kLow : kHigh)), 1), true};
  }
  LeeFlowGraph<false, Sparse16>(p, out);  // out[x]: lanes b
  __m128i t[8], q[8];
#pragma GCC unroll 8
  for (int x = 0; x < 8; ++x) t[x] = out[x].v;
  ColumnInputs<kRows, kLanes>(t, q);
  // Every output line is q[0] plus terms of the other inputs, through wrapping sums and
  // differences alone, so the rounding term 8223 that all lines share is added to q[0]
  // once; the lines whose term is 8224 add the remaining 1 below.
  q[0] = _mm_add_epi16(q[0], _mm_set1_epi16(8223));
#pragma GCC unroll 8
  for (int b = 0; b < 8; ++b) p[b] = Uses(kLanes, b) ? Sparse16::V{q[b], true} : Sparse16::Dead();
  LeeFlowGraph<false, Sparse16>(p, out);  // out[y]: lanes x
  // clamp(s >> 6, 0, 255) << 6 as clamp(s, 0, 16383) with the low 6 bits cleared: a
  // negative s gives 0 both ways, s >= 16384 gives 255 << 6 both ways, and in between
  // (s >> 6) << 6 is s with its low 6 bits cleared. One step fewer per line.
  const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(16383), keep = _mm_set1_epi16(~63);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    static_assert(idct::kRound8[0] == 8224 && idct::kRound8[1] == 8223 && idct::kRound8[2] == 8224 &&
                  idct::kRound8[3] == 8223 && idct::kRound8[4] == 8224 && idct::kRound8[5] == 8223 &&
                  idct::kRound8[6] == 8224 && idct::kRound8[7] == 8223, "the rounding terms folded above");
    const __m128i s = y % 2 == 0 ? _mm_add_epi16(out[y].v, _mm_set1_epi16(1)) : out[y].v;
    lines[y] = kFinal ? _mm_srai_epi16(s, 6) : _mm_and_si128(_mm_min_epi16(_mm_max_epi16(s, zero), max), keep);
  }
}

// Sample lines y = 0..7 (8 x u16 each) of one 10-bit block, unshifted (0..1023); rows and
// lanes as for Block8.
template <uint8_t kRows, uint8_t kLanes>
__attribute__((always_inline)) inline void Block10(const __m128i rows[8], __m128i lines[8]) {
  // Prescale (x * S + 1024) >> 11 as a multiply-add of (x, 1) against (S, 1024).
  // Stored rows 0, 1 (u in {0, 4}): S = 16384 16384 23168 x 6; other rows 23168 23168 32767 x 6.
  const __m128i sLowA = _mm_setr_epi16(16384, 1024, 16384, 1024, 23168, 1024, 23168, 1024);
  const __m128i sLowB = _mm_setr_epi16(23168, 1024, 23168, 1024, 23168, 1024, 23168, 1024);
  const __m128i sHighA = _mm_setr_epi16(23168, 1024, 23168, 1024, 32767, 1024, 32767, 1024);
  const __m128i sHighB = _mm_setr_epi16(32767, 1024, 32767, 1024, 32767, 1024, 32767, 1024);
  const __m128i one = _mm_set1_epi16(1);
  Sparse32::V p[8], out[8];
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a) {
    if (!Uses(kRows, a)) {
      p[a] = Sparse32::Dead();
      continue;
    }
    const __m128i sa = a < 2 ? sLowA : sHighA, sb = a < 2 ? sLowB : sHighB;
    p[a] = {{_mm_srai_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(rows[a], one), sa), 11),
             _mm_srai_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(rows[a], one), sb), 11)},
            true};
  }
  LeeFlowGraph<false, Sparse32>(p, out);  // out[x]: lanes b (vertical frequency)
  __m128i t[8], q[8];
  const __m128i round1 = _mm_set1_epi32(1);
#pragma GCC unroll 8
  for (int x = 0; x < 8; ++x)  // halve with rounding, saturate to 16 bits
    t[x] = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(out[x].v.lo, round1), 1),
                           _mm_srai_epi32(_mm_add_epi32(out[x].v.hi, round1), 1));
  ColumnInputs<kRows, kLanes>(t, q);
#pragma GCC unroll 8
  for (int b = 0; b < 8; ++b) p[b] = Uses(kLanes, b) ? Sparse32::V{Widen(q[b]), true} : Sparse32::Dead();
  LeeFlowGraph<true, Sparse32>(p, out);  // out[y]: lanes x
  const __m128i zero = _mm_setzero_si128(), max = _mm_set1_epi16(1023);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) {
    const __m128i r = _mm_set1_epi32(idct::kRound10[y]);
    const __m128i s = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(out[y].v.lo, r), 5),
                                      _mm_srai_epi32(_mm_add_epi32(out[y].v.hi, r), 5));
    lines[y] = _mm_min_epi16(_mm_max_epi16(s, zero), max);
  }
}

// The sets a block leaves out, from its stored rows: rowsOut and lanesOut are 0 (the
// block needs all rows or lanes), 1 (only 0 and 4) or 2 (only 0). Three ORs over the odd
// rows, rows 2 and 6, and row 4 share their work.
struct SparseClass {
  int rowsOut, lanesOut;
};
inline SparseClass ClassifyBlock(const __m128i r[8]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i odd = _mm_or_si128(_mm_or_si128(r[1], r[3]), _mm_or_si128(r[5], r[7]));
  const __m128i not04 = _mm_or_si128(odd, _mm_or_si128(r[2], r[6]));  // rows other than 0, 4
  const __m128i not0 = _mm_or_si128(not04, r[4]);
  const __m128i any = _mm_or_si128(not0, r[0]);
  // Two mask bits per lane: set where the lane is zero.
  const int zero0 = _mm_movemask_epi8(_mm_cmpeq_epi16(not0, zero));
  const int zero04 = _mm_movemask_epi8(_mm_cmpeq_epi16(not04, zero));
  const int zeroLanes = _mm_movemask_epi8(_mm_cmpeq_epi16(any, zero));
  // Counted, not chosen by branches (the classes of neighbouring blocks follow no pattern):
  // a block without rows other than 0 has none other than 0 and 4 either, and a block
  // with lane 0 alone has lanes 0 and 4 alone. (m + 1) >> 16 is 1 when the 16-bit mask
  // m is full and 0 otherwise, two steps where a compare and its flag take four.
  const auto full = [](int m) { return (m + 1) >> 16; };
  return SparseClass{full(zero0) + full(zero04), full(zeroLanes | 0x0003) + full(zeroLanes | 0x0303)};
}

// kFinal (8-bit only): the 8-bit sample words of Block8 instead of the 14-bit scale.
template <int kBits, uint8_t kRows, uint8_t kLanes, bool kFinal = false>
__attribute__((always_inline)) inline void BlockLines(const __m128i rows[8], __m128i lines[8]) {
  static_assert(kBits == 8 || !kFinal, "8-bit sample words come from the 8-bit kernel");
  if (kBits == 10) Block10<kRows, kLanes>(rows, lines);
  else Block8<kRows, kLanes, kFinal>(rows, lines);
}

// Raster output of one block whose coefficients lie in kRows and kLanes: the lines at
// 14-bit scale (10-bit << 4; Block8 gives 8-bit lines at that scale already) at dst,
// which may be the block itself (its rows are read first).
template <int kBits, uint8_t kRows, uint8_t kLanes>
__attribute__((noinline)) void RasterBlock(const int16_t* in, __m128i* dst) {
  __m128i rows[8], lines[8];
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a)
    rows[a] = Uses(kRows, a) ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * a)) : _mm_setzero_si128();
  BlockLines<kBits, kRows, kLanes>(rows, lines);
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) _mm_storeu_si128(dst + y, kBits == 10 ? _mm_slli_epi16(lines[y], 4) : lines[y]);
}

// Most decoded blocks hold only a few low frequencies: each takes the kernel of the rows
// and lanes it uses, 3 x rowsOut + lanesOut (ClassifyBlock). The kernels are inlined into
// one switch, so the rows loaded for the classification feed the kernel directly and no
// call is made per block.
template <int kBits, bool kFinal>
__attribute__((always_inline)) inline void LinesOfClass(int blockClass, const __m128i rows[8], __m128i lines[8]) {
  switch (blockClass) {
    case 0: BlockLines<kBits, kAll, kAll, kFinal>(rows, lines); break;
    case 1: BlockLines<kBits, kAll, kOnly04, kFinal>(rows, lines); break;
    case 2: BlockLines<kBits, kAll, kOnly0, kFinal>(rows, lines); break;
    case 3: BlockLines<kBits, kOnly04, kAll, kFinal>(rows, lines); break;
    case 4: BlockLines<kBits, kOnly04, kOnly04, kFinal>(rows, lines); break;
    case 5: BlockLines<kBits, kOnly04, kOnly0, kFinal>(rows, lines); break;
    case 6: BlockLines<kBits, kOnly0, kAll, kFinal>(rows, lines); break;
    case 7: BlockLines<kBits, kOnly0, kOnly04, kFinal>(rows, lines); break;
    default: BlockLines<kBits, kOnly0, kOnly0, kFinal>(rows, lines); break;
  }
}

inline void LoadRows(const int16_t* in, __m128i rows[8]) {
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a) rows[a] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8 * a));
}

// A block with a coefficient outside rows 0, 4 and outside lanes 0, 4 needs every row and
// lane (class 0); busy pictures are mostly such blocks, so that test comes first and
// spares them the rest of the count.
inline int ClassIndex(const __m128i rows[8]) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i not04 = _mm_or_si128(_mm_or_si128(_mm_or_si128(rows[1], rows[3]), _mm_or_si128(rows[5], rows[7])),
                                     _mm_or_si128(rows[2], rows[6]));
  if ((_mm_movemask_epi8(_mm_cmpeq_epi16(not04, zero)) | 0x0303) != 0xFFFF) return 0;
  const SparseClass c = ClassifyBlock(rows);
  return 3 * c.rowsOut + c.lanesOut;
}

template <int kBits, bool kFinal>
__attribute__((always_inline)) inline void SparseLines(const int16_t* in, __m128i lines[8]) {
  __m128i rows[8];
  LoadRows(in, rows);
  LinesOfClass<kBits, kFinal>(ClassIndex(rows), rows, lines);
}

// Raster lines at 14-bit scale (10-bit << 4; 8-bit lines come at that scale already).
template <int kBits>
inline void StoreRasterLines(const __m128i lines[8], __m128i* dst) {
#pragma GCC unroll 8
  for (int y = 0; y < 8; ++y) _mm_storeu_si128(dst + y, kBits == 10 ? _mm_slli_epi16(lines[y], 4) : lines[y]);
}

// ---------------------------------------------------------------------------------
// 8-bit blocks of one dimension, eight at a time. A block with coefficients in stored
// rows 0 and 4 of lane 0 alone (class 5: horizontal frequencies 0 and 1) gives eight
// equal lines; one with lanes 0 and 4 of row 0 alone (class 7, and class 8, the DC alone)
// gives lines that are each one value. Their kernels use one lane of each vector, so
// eight such blocks, one per lane, run through one pass of the flow graph: every lane
// takes the same steps as lane 0 of the block kernel (a zero input of class 8 in place of
// the dead lane 4 gives zero through every step), so the samples are the same.
// ---------------------------------------------------------------------------------
struct LaneBatch {
  const int16_t* in[8];
  __m128i* dst[8];
  int count = 0;
};

alignas(16) const int16_t kZeroCoefficients[64] = {};

// (2x' - hi(2x' K)) >> 1 with x' = 16 clamp(x), as Block8's prescale.
inline __m128i Prescale8(__m128i x, int16_t k) {
  const __m128i row = _mm_slli_epi16(_mm_min_epi16(_mm_max_epi16(x, _mm_set1_epi16(-1024)), _mm_set1_epi16(1023)), 5);
  return _mm_srai_epi16(_mm_sub_epi16(row, _mm_mulhi_epi16(row, _mm_set1_epi16(k))), 1);
}

// Lane i: element `at` of block i (zero past the batch's count).
template <int kAt>
inline __m128i GatherElement(const int16_t* const in[8]) {
  __m128i v = _mm_setzero_si128();
  v = _mm_insert_epi16(v, in[0][kAt], 0);
  v = _mm_insert_epi16(v, in[1][kAt], 1);
  v = _mm_insert_epi16(v, in[2][kAt], 2);
  v = _mm_insert_epi16(v, in[3][kAt], 3);
  v = _mm_insert_epi16(v, in[4][kAt], 4);
  v = _mm_insert_epi16(v, in[5][kAt], 5);
  v = _mm_insert_epi16(v, in[6][kAt], 6);
  return _mm_insert_epi16(v, in[7][kAt], 7);
}

// Block8's last step: clamp(s, 0, 16383) with the low 6 bits cleared, the sample at 14-bit
// scale; or, kFinal, s >> 6 (-512..511), whose saturation to 0..255 is clamp(s, 0, 16383) >> 6,
// the same sample: the 8-bit packer's saturating pack applies it.
template <bool kFinal>
inline __m128i Final8(__m128i s) {
  if (kFinal) return _mm_srai_epi16(s, 6);
  return _mm_and_si128(_mm_min_epi16(_mm_max_epi16(s, _mm_setzero_si128()), _mm_set1_epi16(16383)),
                       _mm_set1_epi16(~63));
}

// kVertical false: class 5 (rows 0 and 4 of lane 0); true: classes 7 and 8. kFinal: 8-bit
// sample words (Final8).
template <bool kVertical, bool kFinal>
__attribute__((noinline)) void FlushLaneBatch(LaneBatch& batch) {
  for (int i = batch.count; i < 8; ++i) batch.in[i] = kZeroCoefficients;
  Sparse16::V p[8], out[8];
#pragma GCC unroll 8
  for (int a = 0; a < 8; ++a) p[a] = Sparse16::Dead();
  // Element (0, 0) is of the half class (K = 32767); (4, 0) and (0, 4) of the root class.
  const __m128i dc = Prescale8(GatherElement<0>(batch.in), 32767);
  const __m128i second = Prescale8(GatherElement<kVertical ? 4 : 32>(batch.in), 19200);
  const __m128i round = _mm_set1_epi16(8223), one = _mm_set1_epi16(1);
  __m128i t[8];
  if (!kVertical) {
    // Row pass on rows 0 and 4; out[x] lane i is the column pass's one input, line value x,
    // of block i, to which every line adds its rounding term.
    p[0] = {dc, true};
    p[4] = {second, true};
    LeeFlowGraph<false, Sparse16>(p, out);
#pragma GCC unroll 8
    for (int x = 0; x < 8; ++x) t[x] = _mm_add_epi16(out[x].v, round);
    sse2::Transpose8x8(t);  // t[i]: block i, lanes x
    for (int i = 0; i < batch.count; ++i) {
      const __m128i even = Final8<kFinal>(_mm_add_epi16(t[i], one)), odd = Final8<kFinal>(t[i]);
#pragma GCC unroll 8
      for (int y = 0; y < 8; ++y) _mm_storeu_si128(batch.dst[i] + y, y % 2 == 0 ? even : odd);
    }
  } else {
    // The row pass passes row 0 through; the column pass on lanes 0 and 4 gives line y
    // of block i in out[y] lane i.
    p[0] = {_mm_add_epi16(dc, round), true};
    p[4] = {second, true};
    LeeFlowGraph<false, Sparse16>(p, out);
#pragma GCC unroll 8
    for (int y = 0; y < 8; ++y) t[y] = Final8<kFinal>(y % 2 == 0 ? _mm_add_epi16(out[y].v, one) : out[y].v);
    sse2::Transpose8x8(t);  // t[i]: block i, lanes y
    for (int i = 0; i < batch.count; ++i) {
      const __m128i lo = _mm_unpacklo_epi16(t[i], t[i]), hi = _mm_unpackhi_epi16(t[i], t[i]);  // y0 y0 y1 y1 ...
      __m128i* d = batch.dst[i];
      _mm_storeu_si128(d + 0, _mm_shuffle_epi32(lo, 0x00));
      _mm_storeu_si128(d + 1, _mm_shuffle_epi32(lo, 0x55));
      _mm_storeu_si128(d + 2, _mm_shuffle_epi32(lo, 0xAA));
      _mm_storeu_si128(d + 3, _mm_shuffle_epi32(lo, 0xFF));
      _mm_storeu_si128(d + 4, _mm_shuffle_epi32(hi, 0x00));
      _mm_storeu_si128(d + 5, _mm_shuffle_epi32(hi, 0x55));
      _mm_storeu_si128(d + 6, _mm_shuffle_epi32(hi, 0xAA));
      _mm_storeu_si128(d + 7, _mm_shuffle_epi32(hi, 0xFF));
    }
  }
  batch.count = 0;
}

// The blocks left at the end of a call: a batch costs about as much as three blocks
// through their own kernel, so fewer run one by one.
constexpr int kFewestBatched = 3;
template <bool kVertical, bool kFinal>
void FinishLaneBatch(LaneBatch& batch) {
  if (batch.count >= kFewestBatched) return FlushLaneBatch<kVertical, kFinal>(batch);
  for (int i = 0; i < batch.count; ++i) {
    __m128i rows[8], lines[8];
    LoadRows(batch.in[i], rows);
    if (kVertical) BlockLines<8, kOnly0, kOnly04, kFinal>(rows, lines);
    else BlockLines<8, kOnly04, kOnly0, kFinal>(rows, lines);
    StoreRasterLines<8>(lines, batch.dst[i]);
  }
  batch.count = 0;
}

template <bool kVertical, bool kFinal>
inline void AddToBatch(LaneBatch& batch, const int16_t* in, __m128i* dst) {
  batch.in[batch.count] = in;
  batch.dst[batch.count] = dst;
  if (++batch.count == 8) FlushLaneBatch<kVertical, kFinal>(batch);
}

// The same as a call: for the planar loop, blocks of the raster loop with skipped types, and
// the pair tests.
template <int kBits, bool kFinal = false>
__attribute__((noinline)) void SparseRasterBlock(const int16_t* in, __m128i* dst) {
  __m128i lines[8];
  SparseLines<kBits, kFinal>(in, lines);
  StoreRasterLines<kBits>(lines, dst);
}

// Planar mode (thin raster) writes the block's lines that lie inside the planes; the
// sparse kernels give them clamped (never negative) at 14-bit scale, so a right shift by
// `downShift` gives the planar scale exactly.
inline void StorePlanarLines(const __m128i lines[8], int downShift, void* destination, int b, int32_t pitch,
                             uint32_t planeLines, uint32_t column) {
  const idct::PlanarPlace place = idct::PlaceFullResPlanar(destination, b % 8, pitch, planeLines, column);
  const __m128i shift = _mm_cvtsi32_si128(downShift);
  for (int y = 0; y < place.lines; ++y)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(place.first + y * place.stride), _mm_srl_epi16(lines[y], shift));
}

// The block loop of both classes: blocks whose type (period `period`) is 0 are skipped;
// 10-bit lines are stored << 4 (raster) or as they are (planar), 8-bit lines << 6 or << 2,
// or (kFinal, 8-bit raster) as 8-bit sample words. One loop per output mode, so the loop
// tests no mode per block; where no type of the period is 0 (the decoder's types) the
// raster loop tests no type either.
template <int kBits, bool kPlanar, bool kFinal = false>
void InverseBlockLoop(const int16_t* coefficients, void* destination, uint16_t blockCount,
                      const uint8_t* blockTypes, uint32_t period, int32_t pitch, uint32_t planeLines,
                      uint32_t column) {
  // Planar lines: 10-bit as they are, 8-bit << 2 (both 4 below the 14-bit scale).
  constexpr int kPlanarDownShift = (14 - kBits) - (kBits == 10 ? 0 : 2);
  __m128i lines[8];
  if (!kPlanar) {
    bool everyType = true;
    for (uint32_t n = 0; n < period; ++n) everyType = everyType && blockTypes[n] != 0;
    // Blocks may wait for their batch only where no block's output lands on another's
    // coefficients: in place, or in a separate buffer.
    const uintptr_t from = reinterpret_cast<uintptr_t>(coefficients), to = reinterpret_cast<uintptr_t>(destination);
    const uintptr_t bytes = 128u * uintptr_t(blockCount);
    const bool batches = kBits == 8 && (from == to || from + bytes <= to || to + bytes <= from);
    if (everyType) {
      const int16_t* in = coefficients;
      __m128i* dst = static_cast<__m128i*>(destination);
      LaneBatch horizontal, vertical;  // 8-bit blocks of classes 5 and 7, 8
      for (uint32_t b = 0; b < blockCount; ++b, in += 64, dst += 8) {
        __m128i rows[8];
        LoadRows(in, rows);
        const int blockClass = ClassIndex(rows);
        if (batches && blockClass >= 5 && blockClass != 6) {
          // A block's coefficients are read when its batch runs, after the blocks before it
          // are written: no block writes outside its own 64 words.
          if (blockClass == 5) AddToBatch<false, kFinal>(horizontal, in, dst);
          else AddToBatch<true, kFinal>(vertical, in, dst);
          continue;
        }
        LinesOfClass<kBits, kFinal>(blockClass, rows, lines);
        StoreRasterLines<kBits>(lines, dst);
      }
      FinishLaneBatch<false, kFinal>(horizontal);
      FinishLaneBatch<true, kFinal>(vertical);
      return;
    }
  }
  for (uint32_t b = 0, n = 0; b < blockCount; ++b, n = n + 1 == period ? 0 : n + 1) {
    if (blockTypes[n] == 0) continue;  // n = b % period
    if (!kPlanar) {
      SparseRasterBlock<kBits, kFinal>(coefficients + 64 * static_cast<size_t>(b),
                                       reinterpret_cast<__m128i*>(static_cast<int16_t*>(destination) + 64 * static_cast<size_t>(b)));
      continue;
    }
    SparseRasterBlock<kBits>(coefficients + 64 * static_cast<size_t>(b), lines);  // at 14-bit scale
    StorePlanarLines(lines, kPlanarDownShift, destination, static_cast<int>(b), pitch, planeLines, column);
  }
}

template <int kBits>
void InverseBlocks(const int16_t* coefficients, void* destination, uint16_t blockCount,
                   const uint8_t* blockTypes, uint32_t period, bool planar, int32_t pitch,
                   uint32_t planeLines, uint32_t column) {
  if (planar)
    InverseBlockLoop<kBits, true>(coefficients, destination, blockCount, blockTypes, period, pitch, planeLines, column);
  else
    InverseBlockLoop<kBits, false>(coefficients, destination, blockCount, blockTypes, period, pitch, planeLines, column);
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

int32_t COptIDCT_8Bit_FullRes_IEEE::InverseToSampleWords8(const int16_t* coefficients, void* destination,
                                                          uint16_t blockCount, const uint8_t* blockTypes) {
  if (planarOutput != 0) return 1;
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, nullptr)) return rc;
  InverseBlockLoop<8, false, true>(coefficients, destination, blockCount, blockTypes,
                                   idct::BlockTypePeriod(blocksPerMacroblock), 0, 0, 0);
  return kKernelOk;
}

void idct::Sse2FullResRaster(int bits, const int16_t* in, bool sparse, uint16_t out[64]) {
  __m128i* dst = reinterpret_cast<__m128i*>(out);
  if (bits == 10) {
    if (sparse) SparseRasterBlock<10>(in, dst);
    else RasterBlock<10, kAll, kAll>(in, dst);
  } else {
    if (sparse) SparseRasterBlock<8>(in, dst);
    else RasterBlock<8, kAll, kAll>(in, dst);
  }
}

namespace {

template <int kIndex>
void Product16(const int16_t* in, int16_t* out, size_t count) {
  constexpr idct::ProductStep kStep = idct::kProductSteps[kIndex];
  for (size_t i = 0; i + 8 <= count; i += 8) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Sse16::M<kStep.c, kStep.r, kStep.s>(a));
  }
}

template <size_t... kI>
constexpr auto ProductTable(std::index_sequence<kI...>) {
  using Fn = void (*)(const int16_t*, int16_t*, size_t);
  struct Table {
    Fn fn[sizeof...(kI)];
  };
  return Table{{Product16<static_cast<int>(kI)>...}};
}

}  // namespace

void idct::Sse2Product16(int index, const int16_t* in, int16_t* out, size_t count) {
  static constexpr auto kTable = ProductTable(std::make_index_sequence<kProductStepCount>());
  if (index >= 0 && index < kProductStepCount) kTable.fn[index](in, out, count);
}
