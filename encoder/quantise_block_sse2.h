// The SSE2 block quantiser of stage 2 as an inline step over the coefficient store, so the
// exact bit counts keep its masks in registers and carry one running maximum over a
// macroblock's blocks.
// QuantiseBlockSse2 (bit_model_sse2.cpp) is this step with the maximum reduced.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "encoder/bit_model.h"

namespace enc {

// Position i in lane i of the 64: the low six bits of the keys kKeys stores.
struct alignas(16) BlockPositions {
  int16_t i[kCoefficientsPerBlock];
  constexpr BlockPositions() : i() {
    for (int k = 0; k < kCoefficientsPerBlock; ++k) i[k] = static_cast<int16_t>(k);
  }
};
inline constexpr BlockPositions kBlockPositions;

// u_i = (s_i & 0x7FFF) >> shift of one block of the store, stored to u; masks[l] for
// l < kMasks the AC positions with u_i >= 2^l (masks[2] 0 with two masks); returns the
// lane-wise maximum of the block's AC values of u (signed 16-bit lanes, all values
// 0..32767). With kUnshifted the shift is 0 and `count` is unused; else `count` holds the
// shift (above 15 every u_i is 0). kKeys: u_i x 64 + i is stored in place of u_i (modulo
// 2^16, so exact only while every u_i is below 1024), the table index of the exact counts'
// walks without a shift or an add per position.
template <bool kUnshifted, int kMasks, bool kKeys = false>
inline __m128i QuantiseBlockStep(const int16_t* block, __m128i count, uint16_t* u, uint64_t masks[3]) {
  static_assert(kMasks == 2 || kMasks == 3, "two or three masks");
  const __m128i top = _mm_set1_epi16(0x7FFF);
  const __m128i zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi8(1), three = _mm_set1_epi8(3);
  const __m128i acLanes = _mm_set_epi16(-1, -1, -1, -1, -1, -1, -1, 0);
  __m128i high = zero;
  uint64_t m0 = 0, m1 = 0, m2 = 0;
#pragma GCC unroll 4
  for (int i = 0; i < kCoefficientsPerBlock; i += 16) {
    __m128i v[2];
    for (int h = 0; h < 2; ++h) {
      // The weighted magnitude without its sign bit, shifted.
      v[h] = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + i + 8 * h)), top);
      if (!kUnshifted) v[h] = _mm_srl_epi16(v[h], count);
      __m128i stored = v[h];
      if (kKeys)
        stored = _mm_add_epi16(_mm_slli_epi16(stored, 6),
                               _mm_load_si128(reinterpret_cast<const __m128i*>(kBlockPositions.i + i + 8 * h)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(u + i + 8 * h), stored);
    }
    // The DC value (lane 0 of the first eight) takes no part in the maximum nor the masks.
    const __m128i ac0 = i == 0 ? _mm_and_si128(v[0], acLanes) : v[0];
    high = _mm_max_epi16(high, ac0);
    high = _mm_max_epi16(high, v[1]);
    // u <= 32767: as signed bytes saturated at 127, one compare per mask against 0, 1, 3.
    const __m128i p = _mm_packs_epi16(ac0, v[1]);
    m0 |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(p, zero)))) << i;
    m1 |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(p, one)))) << i;
    if (kMasks == 3)
      m2 |= static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpgt_epi8(p, three)))) << i;
  }
  masks[0] = m0;
  masks[1] = m1;
  masks[2] = m2;
  return high;
}

// The shift count of QuantiseBlockStep for a shift of 1 or more.
inline __m128i ShiftCount(int shift) { return _mm_cvtsi32_si128(shift); }

// The largest of the eight signed 16-bit lanes.
inline uint32_t LargestLane(__m128i x) {
  x = _mm_max_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(1, 0, 3, 2)));
  x = _mm_max_epi16(x, _mm_shuffle_epi32(x, _MM_SHUFFLE(2, 3, 0, 1)));
  x = _mm_max_epi16(x, _mm_shufflelo_epi16(x, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<uint16_t>(_mm_cvtsi128_si32(x));
}

}  // namespace enc
