// Bit-estimate model: reference magnitude kernels, the per-row DC and class counting of
// stage 1, the linear estimates, and the code-length tables stage 2 counts with.
#include "encoder/bit_model.h"

#include <emmintrin.h>

#include <cstring>

namespace enc {

// Turns 32-bit reciprocals into signed 16-bit weights holding a quarter of each reciprocal, a
// factor that WeightedMagnitudesRef restores by multiplying the coefficient by four. Values
// outside the 16-bit range saturate instead of wrapping: 131072 >> 2 is 32768 and becomes 32767.
void PrepareMagnitudeWeights(const uint32_t* reciprocals, int16_t* weights) {
  for (int i = 0; i < kCoefficientsPerBlock; ++i) {
    const int32_t r = static_cast<int32_t>(reciprocals[i]) >> 2;
    weights[i] = static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
  }
}

// Computes (4 * |c| * weight) >> 16 for each coefficient. For c = -100 and weight 8192, s is 400
// and 400 * 8192 >> 16 gives 50.
void WeightedMagnitudesRef(const int16_t* coefficients, const int16_t* weights,
                           int16_t* magnitudes) {
  for (int i = 0; i < kCoefficientsPerBlock; ++i) {
    const int32_t c = coefficients[i];
    // |c| in 16 bits, then << 2 keeping the low 16 bits (both wrap as the SSE2 lanes do).
    const int16_t a = static_cast<int16_t>(static_cast<uint16_t>(c < 0 ? -c : c));
    // From |c| = 8192 upwards the shifted value no longer fits a signed word: 8192 << 2 reads back
    // as -32768, so a positive weight then yields a negative magnitude. A vector version has to
    // reproduce this to match.
    const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) << 2));
    magnitudes[i] = static_cast<int16_t>((static_cast<int32_t>(s) * weights[i]) >> 16);
  }
}

// The counts overlap: a magnitude adds to the count of each threshold it strictly exceeds, so with
// thresholds 1, 3, 7 a value of 5 raises the first two. Position 0 is skipped because DC bits are
// counted separately by DCBitsRowRef.
void CountClassesRef(const int16_t* magnitudes, const int16_t thresholds[3], uint16_t counts[3]) {
  uint16_t c0 = 0, c1 = 0, c2 = 0;
  for (int i = 1; i < kCoefficientsPerBlock; ++i) {
    const int16_t v = magnitudes[i];
    c0 = static_cast<uint16_t>(c0 + (v > thresholds[0]));
    c1 = static_cast<uint16_t>(c1 + (v > thresholds[1]));
    c2 = static_cast<uint16_t>(c2 + (v > thresholds[2]));
  }
  counts[0] = c0;
  counts[1] = c1;
  counts[2] = c2;
}

void BlockClassCountsRef(int16_t* coefficients, const int16_t* weights, const int16_t thresholds[3],
                         uint16_t counts[3]) {
  int16_t v[kCoefficientsPerBlock];
  // Magnitudes go to a local buffer first, because the loop below overwrites the AC coefficients
  // they are computed from. Position 0 keeps its raw DC value, which the DC pass reads afterwards.
  WeightedMagnitudesRef(coefficients, weights, v);
  CountClassesRef(v, thresholds, counts);
  for (int i = 1; i < kCoefficientsPerBlock; ++i) coefficients[i] = StoredACWord(coefficients[i], weights[i]);
}

// Sums the three counts over the eight blocks of a macroblock and rewrites the AC words in place.
// Blocks 0 to 3 take the luma weights and 4 to 7 the chroma weights. `counts` receives three
// entries per macroblock.
void MacroblockClassCountsRef(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                              const int16_t* chromaWeights, const int16_t thresholds[3], uint16_t* counts) {
  for (int m = 0; m < mbCount; ++m, counts += 3) {
    counts[0] = counts[1] = counts[2] = 0;
    for (int b = 0; b < kBlocksPerMacroblock; ++b, coefficients += kCoefficientsPerBlock) {
      uint16_t c[3];
      BlockClassCountsRef(coefficients, b < 4 ? lumaWeights : chromaWeights, thresholds, c);
      for (int j = 0; j < 3; ++j) counts[j] = static_cast<uint16_t>(counts[j] + c[j]);
    }
  }
}

// Performs the same in-place rewrite as BlockClassCountsRef but counts nothing, for rows that have
// no bit model.
void StoreWeightedMagnitudesRef(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                                const int16_t* chromaWeights) {
  for (int m = 0; m < mbCount; ++m)
    for (int b = 0; b < kBlocksPerMacroblock; ++b, coefficients += kCoefficientsPerBlock) {
      const int16_t* w = b < 4 ? lumaWeights : chromaWeights;
      for (int i = 1; i < kCoefficientsPerBlock; ++i) coefficients[i] = StoredACWord(coefficients[i], w[i]);
    }
}

// Shifts the stored magnitudes down and records in masks[l] the AC positions whose result is at
// least 1, 2 or 4. A result of 3 at position 5 sets bit 5 of masks[0] and masks[1] only. u[0] is
// written too, but position 0 enters neither the masks nor the returned maximum.
uint32_t QuantiseBlockRef(const int16_t* block, int shift, uint16_t* u, uint64_t masks[3]) {
  masks[0] = masks[1] = masks[2] = 0;
  uint32_t largest = 0;
  for (int i = 0; i < kCoefficientsPerBlock; ++i) {
    // Shifts above 15 give zero directly, so a large shift count never reaches the shift operator,
    // where a count as wide as the operand is undefined.
    u[i] = static_cast<uint16_t>(shift > 15 ? 0 : StoredMagnitude(block[i]) >> shift);
    if (i > 0 && u[i] > largest) largest = u[i];
    for (int l = 0; l < 3; ++l)
      if (i > 0 && u[i] >= (1u << l)) masks[l] |= uint64_t(1) << i;
  }
  return largest;
}

// Writes u and keys for positions 0 to `last` and returns the mask of non-zero AC positions in
// that range. With `last` at 0 or below nothing is written, so the caller must not read either
// array for that block. `last` may be at most 63, the final index of the local buffer.
uint64_t QuantisePrefixRef(const int16_t* block, int shift, int last, uint16_t* u, uint16_t* keys) {
  if (last <= 0) return 0;
  alignas(16) uint16_t all[kCoefficientsPerBlock];
  uint64_t masks[3];
  QuantiseBlockRef(block, shift, all, masks);
  for (int i = 0; i <= last; ++i) {
    u[i] = all[i];
    keys[i] = AcKey(all[i], block[i], i);
  }
  // Starting from 2 instead of 1 keeps the bit of `last` itself: last = 5 gives (2 << 5) - 1 = 63,
  // which is bits 0 to 5.
  return last >= 63 ? masks[0] : masks[0] & ((uint64_t(2) << last) - 1);
}

// Only the low six bits of each last byte are used. `u` may be null, in which case the values land
// in a scratch block that the next block overwrites; `keys` has to be a real buffer. A block whose
// last position is 0 gets an empty mask and leaves its part of `keys` untouched.
void QuantisePrefixMacroblockRef(const int16_t* macroblock, int shift, const uint8_t* lastBytes, uint16_t* u,
                                 uint16_t* keys, uint64_t masks[8]) {
  uint16_t values[kCoefficientsPerBlock];
  for (int b = 0; b < kBlocksPerMacroblock; ++b)
    masks[b] = QuantisePrefixRef(macroblock + kCoefficientsPerBlock * b, shift, lastBytes[b] & 63,
                                 u != nullptr ? u + kCoefficientsPerBlock * b : values,
                                 keys + kCoefficientsPerBlock * b);
}

// The limits are inclusive: a magnitude equal to its limit passes, and the first one above ends
// the search. Entry 0 of the limit tables is not consulted.
bool AnyACMagnitudeAboveRef(const int16_t* macroblock, const int16_t* lumaLimits, const int16_t* chromaLimits) {
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const int16_t* limits = b < 4 ? lumaLimits : chromaLimits;
    for (int i = 1; i < kCoefficientsPerBlock; ++i)
      if (static_cast<int32_t>(StoredMagnitude(macroblock[kCoefficientsPerBlock * b + i])) > limits[i]) return true;
  }
  return false;
}

const MagnitudeKernels& ReferenceMagnitudeKernels() {
  // The initialiser is positional, so the order here must follow the members of MagnitudeKernels,
  // and the SSE2 table below must keep the same order for the two sets to be interchangeable.
  static const MagnitudeKernels k = {&StoreWeightedMagnitudesRef, &CountClassesRef, &BlockClassCountsRef,
                                     &QuantiseBlockRef, &AnyACMagnitudeAboveRef,
                                     &QuantisePrefixMacroblockRef, &MacroblockClassCountsRef, &DCBitsRowRef};
  return k;
}

const MagnitudeKernels& Sse2MagnitudeKernels() {
  static const MagnitudeKernels k = {&StoreWeightedMagnitudesSse2, &CountClassesSse2, &BlockClassCountsSse2,
                                     &QuantiseBlockSse2, &AnyACMagnitudeAboveSse2,
                                     &QuantisePrefixMacroblockSse2, &MacroblockClassCountsSse2, &DCBitsRowSse2};
  return k;
}

// Expands the code lengths into tables indexed directly by magnitude. Lengths for a level with no
// preceding run start at index 1 of levelCodeBits, those after a run 128 entries later. Both
// outputs need maxMagnitude + 1 entries, and magnitude 0 costs nothing.
void BuildMagnitudeCostTables(const uint8_t* levelCodeBits, uint32_t maxMagnitude, uint8_t* noRun,
                              uint8_t* afterRun) {
  noRun[0] = afterRun[0] = 0;
  for (uint32_t x = 1; x <= maxMagnitude; ++x) {
    noRun[x] = levelCodeBits[CodeIndex(x)];
    afterRun[x] = levelCodeBits[128 + CodeIndex(x)];
  }
}

void DCBitsRowRef(const DCCodeView& codes, const int16_t* coefficients, int mbCount, uint16_t* dcBits) {
  // DC code bits: Y predicts from Y (blocks 0..3), Cb from Cb (4, 5), Cr from Cr (6, 7).
  const uint32_t* centre = codes.centre;
  // `centre` points at the middle of the table, so differences from -limit to limit index it
  // directly, negative ones included. The low byte of an entry is the bit count.
  const int32_t limit = codes.limit;
  // NextDCDifference with its clamp on a branch, as differences beyond the table are rare:
  // inside it the predictor becomes the DC value itself.
  auto bits = [centre, limit](int16_t dc, int16_t& predictor) -> uint32_t {
    const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(dc) - static_cast<uint16_t>(predictor));
    // One unsigned comparison tests both ends of the range. With limit 100, d = -101 gives -1,
    // which becomes a huge unsigned value, while d = 100 gives 200 and still passes.
    if (static_cast<uint32_t>(d + limit) > static_cast<uint32_t>(2 * limit))
      return centre[NextDCDifference(dc, predictor, limit)] & 0xFF;
    predictor = dc;
    return centre[d] & 0xFF;
  };
  // Predictors restart at zero for each row and then carry from one macroblock to the next, so
  // rows can be counted independently but the macroblocks of a row must be taken in order.
  int16_t py = 0, pb = 0, pr = 0;
  const int16_t* mb = coefficients;
  for (int m = 0; m < mbCount; ++m, mb += kBlocksPerMacroblock * kCoefficientsPerBlock) {
    uint32_t sum = 0;
#pragma GCC unroll 4
    for (int b = 0; b < 4; ++b) sum += bits(mb[kCoefficientsPerBlock * b], py);
    sum += bits(mb[kCoefficientsPerBlock * 4], pb) + bits(mb[kCoefficientsPerBlock * 5], pb);
    sum += bits(mb[kCoefficientsPerBlock * 6], pr) + bits(mb[kCoefficientsPerBlock * 7], pr);
    // Eight entries of at most 255 add up to at most 2040, so the narrowing loses nothing.
    dcBits[m] = static_cast<uint16_t>(sum);
  }
}

// Rewrites a row's AC coefficients in place, counts classes if there is a model, and then counts
// DC bits. A second call on the same row would start from words already converted. Returns the
// number of coefficients covered.
int32_t CountCoefficientClassesRow(const ClassCountSetup& setup, int16_t* coefficients,
                                   int mbCount, uint16_t* dcBits, uint16_t* classCounts,
                                   uint8_t* lastNonZero) {
  // This function only clears the last-position bytes, one per block; it does not work them out.
  std::memset(lastNonZero, 0, static_cast<size_t>(mbCount) * kBlocksPerMacroblock);
  int16_t thresholds[3] = {0, 0, 0};
  if (setup.model != nullptr)
    for (int j = 0; j < 3; ++j) thresholds[j] = ClassThreshold(setup.model->exponent[j]);

  if (setup.model == nullptr) {
    // Without a model the counts are zero, yet the coefficients still have to be converted to
    // their stored form.
    std::memset(classCounts, 0, static_cast<size_t>(mbCount) * 3 * sizeof(uint16_t));
    setup.kernels->storeWeightedMagnitudes(coefficients, mbCount, setup.lumaWeights, setup.chromaWeights);
  } else if (setup.macroblockClassCounts != nullptr && MacroblockClassCountsServe(thresholds) &&
             (reinterpret_cast<uintptr_t>(coefficients) & 15) == 0) {
    // Whole records at a time where the kernel serves.
    setup.macroblockClassCounts(coefficients, mbCount, setup.lumaWeights, setup.chromaWeights, thresholds,
                                classCounts);
  } else {
    // Fallback for thresholds the row kernel does not serve or for a row not aligned to 16 bytes.
    // It has to give the same sums as that kernel.
    const MagnitudeKernels& k = *setup.kernels;
    int16_t* block = coefficients;
    for (int m = 0; m < mbCount; ++m) {
      uint16_t counts[3] = {0, 0, 0};
      for (int b = 0; b < kBlocksPerMacroblock; ++b, block += kCoefficientsPerBlock) {
        uint16_t c[3];
        k.blockClassCounts(block, b < 4 ? setup.lumaWeights : setup.chromaWeights, thresholds, c);
        for (int j = 0; j < 3; ++j) counts[j] = static_cast<uint16_t>(counts[j] + c[j]);
      }
      for (int j = 0; j < 3; ++j) classCounts[3 * m + j] = counts[j];
    }
  }

  // The DC positions are the store's raw values.
  (setup.dcBitsRow != nullptr ? setup.dcBitsRow : &DCBitsRowRef)(setup.dc, coefficients, mbCount, dcBits);
  return mbCount * kBlocksPerMacroblock * kCoefficientsPerBlock;
}

uint16_t ModelChain(const MBBitModelRecord& model, const uint16_t counts[3], int level) {
  uint16_t e = 0;
  for (int j = 0; j < 3; ++j) {
    // Exact in double: counts <= 504 times a single-precision value. Truncation toward
    // zero, then the low 16 bits, which the next class starts from.
    const double t = static_cast<double>(e) +
                     static_cast<double>(counts[j]) * static_cast<double>(model.f[j][level]);
    e = static_cast<uint16_t>(static_cast<int64_t>(t));
  }
  return e;
}

// Writes one 16-bit estimate per level for each macroblock: the ModelChain value plus DC bits and
// `base`, modulo 65536. A null model zeroes the estimates and returns -1.
int32_t EstimateMBBitsRow(const MBBitModelRecord* model, int mbCount, const uint16_t* classCounts,
                          const uint16_t* dcBits, uint8_t base, uint16_t* estimates) {
  if (model == nullptr) {
    std::memset(estimates, 0, static_cast<size_t>(mbCount) * kLevelCount * sizeof(uint16_t));
    return -1;
  }
  // ModelChain at two levels per vector: the same double products and sums. Each sum is
  // below 2^31 in magnitude (e < 65536, counts < 65536, the records' factors below 13), so
  // truncating to int32 keeps the low 16 bits the int64 truncation gives.
  __m128d f[3][kLevelCount / 2];
  for (int j = 0; j < 3; ++j)
    for (int q = 0; q < kLevelCount / 2; ++q)
      f[j][q] = _mm_set_pd(static_cast<double>(model->f[j][2 * q + 1]), static_cast<double>(model->f[j][2 * q]));
  // Reproduces the uint16_t step of ModelChain between classes: without the mask, -1 would carry
  // into the next class as -1 instead of 65535.
  const __m128i low16 = _mm_set1_epi32(0xFFFF);
  for (int m = 0; m < mbCount; ++m, classCounts += 3, estimates += kLevelCount) {
    const __m128d c0 = _mm_set1_pd(static_cast<double>(classCounts[0]));
    const __m128d c1 = _mm_set1_pd(static_cast<double>(classCounts[1]));
    const __m128d c2 = _mm_set1_pd(static_cast<double>(classCounts[2]));
    __m128i t[kLevelCount / 2];
#pragma GCC unroll 4
    for (int q = 0; q < kLevelCount / 2; ++q) {
      // Class 0 starts from e = 0: the sum is the product itself.
      __m128d e = _mm_cvtepi32_pd(_mm_and_si128(_mm_cvttpd_epi32(_mm_mul_pd(c0, f[0][q])), low16));
      e = _mm_cvtepi32_pd(_mm_and_si128(_mm_cvttpd_epi32(_mm_add_pd(e, _mm_mul_pd(c1, f[1][q]))), low16));
      // The last class needs no mask, since only the low 16 bits survive the packing below.
      t[q] = _mm_cvttpd_epi32(_mm_add_pd(e, _mm_mul_pd(c2, f[2][q])));  // two int32 in the low half
    }
    const __m128i add = _mm_set1_epi32(static_cast<uint16_t>(dcBits[m] + base));
    __m128i lo = _mm_add_epi32(_mm_unpacklo_epi64(t[0], t[1]), add);
    __m128i hi = _mm_add_epi32(_mm_unpacklo_epi64(t[2], t[3]), add);
    // The low 16 bits of each sum, sign-extended so the signed pack keeps them.
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    // The pack saturates to signed words: 40000 would be stored as 32767, but as -25536 it passes
    // with its bits intact. The store is unaligned, so `estimates` needs no special alignment.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(estimates), _mm_packs_epi32(lo, hi));
  }
  return 0;
}

// Fills the lengths that BuildMagnitudeCostTables reads. Entry 0 follows its own rule, and its
// largest result, 31 * 8 = 248, still fits a byte.
void BuildLevelCodeBits(const CIDTableEntry& entry, uint8_t levelCodeBits[257]) {
  const uint32_t escapeWidth = static_cast<uint32_t>(entry.bitDepth) - 4;
  levelCodeBits[0] = static_cast<uint8_t>((entry.acEncode[0] % 32) * 8);
  for (int k = 1; k <= 256; ++k) {
    // The upper half of each 128-entry group carries escape bits, bitDepth - 4 of them. At 10
    // bits, a low byte of 9 gives 9 + 1 + 6 = 16 there and 10 elsewhere.
    const bool escape = (k >= 65 && k <= 128) || k >= 193;
    levelCodeBits[k] =
        static_cast<uint8_t>((entry.acEncode[k] & 0xFF) + 1 + (escape ? escapeWidth : 0));
  }
}

void BuildRunCodeBits(const CIDTableEntry& entry, uint8_t runCodeBits[63]) {
  // The length sits in the low four bits of the entry, so it is at most 15; the higher bits are
  // dropped.
  for (int j = 0; j < 63; ++j) runCodeBits[j] = static_cast<uint8_t>(entry.runEncode[j] & 15);
}

}  // namespace enc
