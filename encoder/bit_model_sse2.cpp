// SSE2 twins of the weighted-magnitude and class-count kernels; bit-identical to the
// reference forms in bit_model.cpp.
#include <emmintrin.h>

#include <cstdint>
#include <cstring>

#include "encoder/bit_model.h"
#include "encoder/quantise_block_sse2.h"

namespace enc {

void WeightedMagnitudesSse2(const int16_t* coefficients, const int16_t* weights,
                            int16_t* magnitudes) {
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < kCoefficientsPerBlock; i += 8) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coefficients + i));
    const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i));
    // |c| = max(c, 0) - min(c, 0): -32768 stays -32768, as in the reference.
    const __m128i a = _mm_sub_epi16(_mm_max_epi16(c, zero), _mm_min_epi16(c, zero));
    const __m128i v = _mm_mulhi_epi16(_mm_slli_epi16(a, 2), w);  // hi16 of the signed product
    _mm_storeu_si128(reinterpret_cast<__m128i*>(magnitudes + i), v);
  }
}

void CountClassesSse2(const int16_t* magnitudes, const int16_t thresholds[3],
                      uint16_t counts[3]) {
  const __m128i t0 = _mm_set1_epi16(thresholds[0]);
  const __m128i t1 = _mm_set1_epi16(thresholds[1]);
  const __m128i t2 = _mm_set1_epi16(thresholds[2]);
  // Lane 0 of the first vector is the DC position, which is never counted.
  const __m128i acOnly = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  __m128i n0 = _mm_setzero_si128(), n1 = n0, n2 = n0;
  for (int i = 0; i < kCoefficientsPerBlock; i += 8) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(magnitudes + i));
    // cmpgt gives -1 per lane that counts; subtracting adds 1 (at most 8 per lane).
    __m128i g0 = _mm_cmpgt_epi16(v, t0), g1 = _mm_cmpgt_epi16(v, t1), g2 = _mm_cmpgt_epi16(v, t2);
    if (i == 0) {
      g0 = _mm_and_si128(g0, acOnly);
      g1 = _mm_and_si128(g1, acOnly);
      g2 = _mm_and_si128(g2, acOnly);
    }
    n0 = _mm_sub_epi16(n0, g0);
    n1 = _mm_sub_epi16(n1, g1);
    n2 = _mm_sub_epi16(n2, g2);
  }
  // Sum the eight lanes of each counter: madd with 1 pairs them into 4 x i32.
  const __m128i ones = _mm_set1_epi16(1);
  __m128i s[3] = {_mm_madd_epi16(n0, ones), _mm_madd_epi16(n1, ones), _mm_madd_epi16(n2, ones)};
  for (int j = 0; j < 3; ++j) {
    __m128i x = _mm_add_epi32(s[j], _mm_shuffle_epi32(s[j], _MM_SHUFFLE(1, 0, 3, 2)));
    x = _mm_add_epi32(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
    counts[j] = static_cast<uint16_t>(_mm_cvtsi128_si32(x));
  }
}

namespace {

// hi16(int16(|c| << 2) x w) of eight coefficients, |c| formed in 16 bits.
inline __m128i WeightedEight(__m128i c, __m128i w, __m128i zero) {
  const __m128i a = _mm_sub_epi16(_mm_max_epi16(c, zero), _mm_min_epi16(c, zero));
  return _mm_mulhi_epi16(_mm_slli_epi16(a, 2), w);
}

// The stored words of eight AC coefficients c with weighted magnitudes x (hi16 products):
// x + 0x8000, saturated as unsigned, is 0x8000 + min(x, 32767) for every x (a negative x,
// from a wrapped |c|, saturates to 0xFFFF), and the xor with 0x8000 & ~c clears bit 15
// where c >= 0. Three instructions, each working in place.
inline __m128i StoredEight(__m128i c, __m128i x, __m128i k8000) {
  return _mm_xor_si128(_mm_adds_epu16(x, k8000), _mm_andnot_si128(c, k8000));
}
// The same for a block's first eight, whose DC lane has x = 0 and keeps c: `dcWhole` is
// 0xFFFF in the DC lane and 0x8000 in the others, so the mask is c ^ 0x8000 there.
inline __m128i StoredFirstEight(__m128i c, __m128i x, __m128i k8000, __m128i dcWhole) {
  return _mm_xor_si128(_mm_adds_epu16(x, k8000), _mm_xor_si128(_mm_and_si128(c, dcWhole), k8000));
}
inline __m128i DCWhole() { return _mm_set_epi16(-32768, -32768, -32768, -32768, -32768, -32768, -32768, -1); }

}  // namespace

void BlockClassCountsSse2(int16_t* coefficients, const int16_t* weights, const int16_t thresholds[3],
                          uint16_t counts[3]) {
  const __m128i t0 = _mm_set1_epi16(thresholds[0]);
  const __m128i t1 = _mm_set1_epi16(thresholds[1]);
  const __m128i t2 = _mm_set1_epi16(thresholds[2]);
  const __m128i acOnly = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  const __m128i zero = _mm_setzero_si128(), k8000 = _mm_set1_epi16(-32768);
  __m128i n0 = zero, n1 = n0, n2 = n0;
#pragma GCC unroll 8
  for (int i = 0; i < kCoefficientsPerBlock; i += 8) {
    __m128i* p = reinterpret_cast<__m128i*>(coefficients + i);
    const __m128i c = _mm_loadu_si128(p);
    __m128i v = WeightedEight(c, _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + i)), zero);
    if (i == 0) {
      // The DC lane is stored as it is and counts as -32768, which exceeds no threshold.
      _mm_storeu_si128(p, StoredFirstEight(c, _mm_and_si128(v, acOnly), k8000, DCWhole()));
      v = _mm_or_si128(_mm_and_si128(v, acOnly), _mm_andnot_si128(acOnly, _mm_set1_epi16(-32768)));
    } else {
      _mm_storeu_si128(p, StoredEight(c, v, k8000));
    }
    n0 = _mm_sub_epi16(n0, _mm_cmpgt_epi16(v, t0));  // -1 per counted lane
    n1 = _mm_sub_epi16(n1, _mm_cmpgt_epi16(v, t1));
    n2 = _mm_sub_epi16(n2, _mm_cmpgt_epi16(v, t2));
  }
  // Each lane holds at most 8: as bytes, psadbw adds the eight lanes of a counter.
  const __m128i s01 = _mm_sad_epu8(_mm_packus_epi16(n0, n1), zero);  // sum n0 | sum n1
  const __m128i s2 = _mm_sad_epu8(_mm_packus_epi16(n2, zero), zero);
  counts[0] = static_cast<uint16_t>(_mm_cvtsi128_si32(s01));
  counts[1] = static_cast<uint16_t>(_mm_extract_epi16(s01, 4));
  counts[2] = static_cast<uint16_t>(_mm_cvtsi128_si32(s2));
}

namespace {

// The constants of CountBlockClasses, kept in registers over a row.
struct ClassConstants {
  __m128i zero, k8000, dcWhole, t0, t1, t2;
};

// Adds the class counts of one block (byte lanes, as negated masks) to n0..n2 and stores
// the block's words in place; `w` is aligned and 0 at the DC position, so the DC magnitude
// is 0, never counts and leaves the DC value as it is. Per 16 coefficients: |c| = max(c,
// 0 - c) (-32768 stays), << 2, the high product, one pack, three compares, each added to
// its counter; and per 8 the stored word (StoredEight) and one store.
inline __attribute__((always_inline)) void CountBlockClasses(int16_t* coefficients, const int16_t* w,
                                                             const ClassConstants& k, __m128i& n0, __m128i& n1,
                                                             __m128i& n2) {
  __m128i* c = reinterpret_cast<__m128i*>(coefficients);
  const __m128i* wv = reinterpret_cast<const __m128i*>(w);
#pragma GCC unroll 4
  for (int g = 0; g < 8; g += 2) {
    const __m128i c0 = c[g], c1 = c[g + 1];
    // hi16(int16(|c| << 2) x w)
    const __m128i v0 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_max_epi16(_mm_sub_epi16(k.zero, c0), c0), 2), wv[g]);
    const __m128i v1 = _mm_mulhi_epi16(_mm_slli_epi16(_mm_max_epi16(_mm_sub_epi16(k.zero, c1), c1), 2), wv[g + 1]);
    _mm_store_si128(c + g, g == 0 ? StoredFirstEight(c0, v0, k.k8000, k.dcWhole) : StoredEight(c0, v0, k.k8000));
    _mm_store_si128(c + g + 1, StoredEight(c1, v1, k.k8000));
    // Saturated to signed bytes, every compare against a threshold 0..126 stays.
    const __m128i v = _mm_packs_epi16(v0, v1);
    n0 = _mm_sub_epi8(n0, _mm_cmpgt_epi8(v, k.t0));
    n1 = _mm_sub_epi8(n1, _mm_cmpgt_epi8(v, k.t1));
    n2 = _mm_sub_epi8(n2, _mm_cmpgt_epi8(v, k.t2));
    // Keeps the compiler from regrouping the sums, which holds every group's v at once and
    // spills.
    __asm__("" : "+x"(n0), "+x"(n1), "+x"(n2));
  }
}

}  // namespace

namespace {

// The luma and chroma weights of the macroblock kernels in aligned storage, so each
// multiply reads them from memory directly, with the DC weight 0.
struct AlignedWeights {
  AlignedWeights(const int16_t* luma, const int16_t* chroma) {
    std::memcpy(w[0], luma, sizeof(w[0]));
    std::memcpy(w[1], chroma, sizeof(w[1]));
    w[0][0] = w[1][0] = 0;
  }
  alignas(16) int16_t w[2][kCoefficientsPerBlock];
};

}  // namespace

void MacroblockClassCountsSse2(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                               const int16_t* chromaWeights, const int16_t thresholds[3], uint16_t* counts) {
  const AlignedWeights aligned(lumaWeights, chromaWeights);
  const int16_t (&w)[2][kCoefficientsPerBlock] = aligned.w;
  ClassConstants k;
  k.zero = _mm_setzero_si128();
  k.k8000 = _mm_set1_epi16(-32768);
  k.dcWhole = DCWhole();
  k.t0 = _mm_set1_epi8(static_cast<char>(thresholds[0]));
  k.t1 = _mm_set1_epi8(static_cast<char>(thresholds[1]));
  k.t2 = _mm_set1_epi8(static_cast<char>(thresholds[2]));
  for (int m = 0; m < mbCount; ++m, counts += 3) {
    // Byte lanes count at most 8 blocks x 4 groups = 32.
    __m128i n0 = k.zero, n1 = k.zero, n2 = k.zero;
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b, coefficients += kCoefficientsPerBlock) CountBlockClasses(coefficients, w[0], k, n0, n1, n2);
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b, coefficients += kCoefficientsPerBlock) CountBlockClasses(coefficients, w[1], k, n0, n1, n2);
    // The three sums in words 0..2 (and 4..6) of one vector, then the halves added.
    __m128i s = _mm_or_si128(_mm_sad_epu8(n0, k.zero),
                             _mm_or_si128(_mm_slli_si128(_mm_sad_epu8(n1, k.zero), 2),
                                          _mm_slli_si128(_mm_sad_epu8(n2, k.zero), 4)));
    s = _mm_add_epi16(s, _mm_unpackhi_epi64(s, s));
    const uint32_t low = static_cast<uint32_t>(_mm_cvtsi128_si32(s));
    std::memcpy(counts, &low, 4);
    counts[2] = static_cast<uint16_t>(_mm_extract_epi16(s, 2));
  }
}

void StoreWeightedMagnitudesSse2(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                                 const int16_t* chromaWeights) {
  // The DC weight 0 makes the DC lane's magnitude 0, so StoredFirstEight keeps its value.
  // Any alignment of the coefficients.
  const AlignedWeights aligned(lumaWeights, chromaWeights);
  const int16_t (&w)[2][kCoefficientsPerBlock] = aligned.w;
  const __m128i zero = _mm_setzero_si128(), k8000 = _mm_set1_epi16(-32768), dcWhole = DCWhole();
  for (int m = 0; m < mbCount; ++m)
    for (int b = 0; b < kBlocksPerMacroblock; ++b, coefficients += kCoefficientsPerBlock) {
      const __m128i* wv = reinterpret_cast<const __m128i*>(w[b < 4 ? 0 : 1]);
      __m128i* p = reinterpret_cast<__m128i*>(coefficients);
#pragma GCC unroll 8
      for (int g = 0; g < 8; ++g) {
        const __m128i c = _mm_loadu_si128(p + g);
        const __m128i x = _mm_mulhi_epi16(_mm_slli_epi16(_mm_max_epi16(_mm_sub_epi16(zero, c), c), 2), wv[g]);
        _mm_storeu_si128(p + g, g == 0 ? StoredFirstEight(c, x, k8000, dcWhole) : StoredEight(c, x, k8000));
      }
    }
}

void DCBitsRowSse2(const DCCodeView& codes, const int16_t* coefficients, int mbCount, uint16_t* dcBits) {
  const uint32_t* centre = codes.centre;
  const int32_t limit = codes.limit;
  if (limit > 16383) {  // the unsigned range test below needs 2 limit below 32768
    DCBitsRowRef(codes, coefficients, mbCount, dcBits);
    return;
  }
  const __m128i lim = _mm_set1_epi16(static_cast<int16_t>(limit));
  const __m128i span = _mm_set1_epi16(static_cast<int16_t>(2 * limit));
  const __m128i zero = _mm_setzero_si128();
  int16_t py = 0, pb = 0, pr = 0;  // Y, Cb, Cr predictors
  alignas(16) int16_t d[kBlocksPerMacroblock];
  const int16_t* mb = coefficients;
  for (int m = 0; m < mbCount; ++m, mb += kBlocksPerMacroblock * kCoefficientsPerBlock) {
    // The DC values Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1, and what each one is predicted from: the
    // predictors in lanes 0, 4, 6, the block before it in the others. Those are right
    // while no step of the macroblock is clamped, which the test below makes sure of.
    __m128i cur = _mm_cvtsi32_si128(static_cast<uint16_t>(mb[0]));
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 1], 1);
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 2], 2);
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 3], 3);
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 4], 4);
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 5], 5);
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 6], 6);
    cur = _mm_insert_epi16(cur, mb[kCoefficientsPerBlock * 7], 7);
    __m128i prev = _mm_slli_si128(cur, 2);
    prev = _mm_insert_epi16(prev, py, 0);
    prev = _mm_insert_epi16(prev, pb, 4);
    prev = _mm_insert_epi16(prev, pr, 6);
    const __m128i diff = _mm_sub_epi16(cur, prev);  // int16(dc - predictor), as NextDCDifference
    // Inside the table: d + limit, as unsigned, at most 2 limit.
    const __m128i outside = _mm_subs_epu16(_mm_add_epi16(diff, lim), span);
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(outside, zero)) != 0xFFFF) {
      int16_t p[3] = {py, pb, pr};  // a clamped step: the predictors step one by one
      uint32_t sum = 0;
      for (int b = 0; b < kBlocksPerMacroblock; ++b)
        sum += centre[NextDCDifference(mb[kCoefficientsPerBlock * b], p[PredictorOfBlock(b)], limit)] & 0xFF;
      dcBits[m] = static_cast<uint16_t>(sum);
      py = p[0], pb = p[1], pr = p[2];
      continue;
    }
    // Through memory: one sign-extending load per difference instead of extract and extend.
    _mm_store_si128(reinterpret_cast<__m128i*>(d), diff);
    __asm__("" : "+m"(d));
    const uint32_t y = (centre[d[0]] & 0xFF) + (centre[d[1]] & 0xFF) + (centre[d[2]] & 0xFF) + (centre[d[3]] & 0xFF);
    const uint32_t c = (centre[d[4]] & 0xFF) + (centre[d[5]] & 0xFF) + (centre[d[6]] & 0xFF) + (centre[d[7]] & 0xFF);
    dcBits[m] = static_cast<uint16_t>(y + c);
    py = mb[kCoefficientsPerBlock * 3];
    pb = mb[kCoefficientsPerBlock * 5];
    pr = mb[kCoefficientsPerBlock * 7];
  }
}

uint32_t QuantiseBlockSse2(const int16_t* block, int shift, uint16_t* u, uint64_t masks[3]) {
  if (shift == 0) return LargestLane(QuantiseBlockStep<true, 3>(block, _mm_setzero_si128(), u, masks));
  return LargestLane(QuantiseBlockStep<false, 3>(block, ShiftCount(shift), u, masks));
}

namespace {

// By last: the AC positions 1..last.
struct PrefixMasks {
  uint64_t m[64];
  constexpr PrefixMasks() : m() {
    for (int last = 0; last < 64; ++last)
      m[last] = (last == 63 ? ~uint64_t(0) : (uint64_t(2) << last) - 1) & ~uint64_t(1);
  }
};
constexpr PrefixMasks kPrefixMasks;

// AC position i in lane i of the 64 (the low bits of its key).
struct alignas(16) LanePositions {
  int16_t i[64];
  constexpr LanePositions() : i() {
    for (int k = 0; k < 64; ++k) i[k] = static_cast<int16_t>(k);
  }
};
constexpr LanePositions kLanePositions;

// The constants of QuantisePrefixBlock, made once per call and passed by value. Each goes
// through an empty asm so the compiler keeps it in its register over the eight blocks of
// a macroblock instead of loading it again for every block (by reference they are kept on
// the stack and loaded again for every group).
struct PrefixConstants {
  __m128i top, k64, count;
  explicit PrefixConstants(int shift)
      : top(_mm_set1_epi16(0x7FFF)), k64(_mm_set1_epi16(64)), count(_mm_cvtsi32_si128(shift)) {
    __asm__("" : "+x"(top));
    __asm__("" : "+x"(k64));
    __asm__("" : "+x"(count));
  }
};

// QuantisePrefixSse2's body, inlined into the macroblock form. kUnshifted: the shift is 0;
// kValues: u stored as well as the keys.
template <bool kUnshifted, bool kValues = true>
inline __attribute__((always_inline)) uint64_t QuantisePrefixBlock(const int16_t* block, const PrefixConstants k,
                                                                   int last, uint16_t* u, uint16_t* keys) {
  if (last <= 0) return 0;
  // One 16-position group: keys (and u) stored, the bits of u >= 1 returned.
  auto group = [&](int i) __attribute__((always_inline)) -> uint64_t {
    const __m128i s0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i));
    const __m128i s1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8));
    // u = (s & 0x7FFF) >> shift: every value below 32768, and 0 for a shift above 15 (the
    // count applies to all 16 bits).
    __m128i v0 = _mm_and_si128(s0, k.top), v1 = _mm_and_si128(s1, k.top);
    if (!kUnshifted) {
      v0 = _mm_srl_epi16(v0, k.count);
      v1 = _mm_srl_epi16(v1, k.count);
    }
    // AcKey: min(u, 64) * 128 + 64 for a negative coefficient (bit 15 of s) + i.
    const __m128i k0 = _mm_add_epi16(_mm_or_si128(_mm_slli_epi16(_mm_min_epi16(v0, k.k64), 7),
                                                  _mm_and_si128(_mm_srai_epi16(s0, 15), k.k64)),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kLanePositions.i + i)));
    const __m128i k1 = _mm_add_epi16(_mm_or_si128(_mm_slli_epi16(_mm_min_epi16(v1, k.k64), 7),
                                                  _mm_and_si128(_mm_srai_epi16(s1, 15), k.k64)),
                                     _mm_load_si128(reinterpret_cast<const __m128i*>(kLanePositions.i + i + 8)));
    if (kValues) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i), v0);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i + 8), v1);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i), k0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(keys + i + 8), k1);
    // u >= 1 exactly where the key is 128 or more (u = 0 leaves sign and position, at most
    // 127): the unsigned byte saturation of the keys has its top bit set just there.
    return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_packus_epi16(k0, k1)))) << i;
  };
  // Only the 16-position groups up to the one that holds `last`, unrolled: constant
  // offsets and shifts, one test per further group.
  uint64_t mask = group(0);
  if (last >= 16) {
    mask |= group(16);
    if (last >= 32) {
      mask |= group(32);
      if (last >= 48) mask |= group(48);
    }
  }
  return mask & kPrefixMasks.m[last];  // position 0 is the DC value
}

template <bool kUnshifted, bool kValues>
void QuantisePrefixEightBlocks(const int16_t* macroblock, int shift, const uint8_t* lastBytes, uint16_t* u,
                               uint16_t* keys, uint64_t masks[8]) {
  const PrefixConstants k(shift);
#pragma GCC unroll 8
  for (int b = 0; b < kBlocksPerMacroblock; ++b)
    masks[b] = QuantisePrefixBlock<kUnshifted, kValues>(macroblock + kCoefficientsPerBlock * b, k, lastBytes[b] & 63,
                                                        kValues ? u + kCoefficientsPerBlock * b : nullptr,
                                                        keys + kCoefficientsPerBlock * b);
}

}  // namespace

uint64_t QuantisePrefixSse2(const int16_t* block, int shift, int last, uint16_t* u, uint16_t* keys) {
  const PrefixConstants k(shift);
  if (shift == 0) return QuantisePrefixBlock<true>(block, k, last, u, keys);
  return QuantisePrefixBlock<false>(block, k, last, u, keys);
}

void QuantisePrefixMacroblockSse2(const int16_t* macroblock, int shift, const uint8_t* lastBytes, uint16_t* u,
                                  uint16_t* keys, uint64_t masks[8]) {
  // Stage 3 takes no values; other callers take them.
  if (u == nullptr) {
    if (shift == 0) QuantisePrefixEightBlocks<true, false>(macroblock, shift, lastBytes, u, keys, masks);
    else QuantisePrefixEightBlocks<false, false>(macroblock, shift, lastBytes, u, keys, masks);
  } else if (shift == 0) {
    QuantisePrefixEightBlocks<true, true>(macroblock, shift, lastBytes, u, keys, masks);
  } else {
    QuantisePrefixEightBlocks<false, true>(macroblock, shift, lastBytes, u, keys, masks);
  }
}

bool AnyACMagnitudeAboveSse2(const int16_t* macroblock, const int16_t* lumaLimits, const int16_t* chromaLimits) {
  // v = s & 0x7FFF against the limit of each position; each block's DC lane (lane 0 of its
  // first eight) is masked to 0 first, which exceeds no limit of 0 or more.
  const __m128i top = _mm_set1_epi16(0x7FFF);
  const __m128i firstTop = _mm_insert_epi16(top, 0, 0);
  __m128i above = _mm_setzero_si128();
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const __m128i* p = reinterpret_cast<const __m128i*>(macroblock + kCoefficientsPerBlock * b);
    const __m128i* lim = reinterpret_cast<const __m128i*>(b < 4 ? lumaLimits : chromaLimits);
#pragma GCC unroll 8
    for (int g = 0; g < 8; ++g) {
      const __m128i v = _mm_and_si128(_mm_loadu_si128(p + g), g == 0 ? firstTop : top);
      above = _mm_or_si128(above, _mm_cmpgt_epi16(v, _mm_load_si128(lim + g)));  // aligned: a memory operand
    }
  }
  return _mm_movemask_epi8(above) != 0;
}

}  // namespace enc
