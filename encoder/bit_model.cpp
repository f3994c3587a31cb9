// Bit-estimate model: reference magnitude kernels, the per-row DC and class counting of
// stage 1, the linear estimates, and the code-length tables stage 2 counts with.
#include "encoder/bit_model.h"

#include <cstring>

namespace enc {

void PrepareMagnitudeWeights(const uint32_t* reciprocals, int16_t* weights) {
  for (int i = 0; i < kCoefficientsPerBlock; ++i) {
    const int32_t r = static_cast<int32_t>(reciprocals[i]) >> 2;
    weights[i] = static_cast<int16_t>(r > 32767 ? 32767 : (r < -32768 ? -32768 : r));
  }
}

void WeightedMagnitudesRef(const int16_t* coefficients, const int16_t* weights,
                           int16_t* magnitudes) {
  for (int i = 0; i < kCoefficientsPerBlock; ++i) {
    const int32_t c = coefficients[i];
    // |c| in 16 bits, then << 2 keeping the low 16 bits (both wrap as the SSE2 lanes do).
    const int16_t a = static_cast<int16_t>(static_cast<uint16_t>(c < 0 ? -c : c));
    const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) << 2));
    magnitudes[i] = static_cast<int16_t>((static_cast<int32_t>(s) * weights[i]) >> 16);
  }
}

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

void BlockClassCountsRef(const int16_t* coefficients, const int16_t* weights,
                         const int16_t thresholds[3], uint16_t counts[3]) {
  int16_t v[kCoefficientsPerBlock];
  WeightedMagnitudesRef(coefficients, weights, v);
  CountClassesRef(v, thresholds, counts);
}

uint32_t QuantiseBlockRef(const int16_t* coefficients, const int16_t* weights, int shift, uint16_t* u,
                          uint64_t masks[3]) {
  int16_t v[kCoefficientsPerBlock];
  WeightedMagnitudesRef(coefficients, weights, v);
  masks[0] = masks[1] = masks[2] = 0;
  uint32_t largest = 0;
  for (int i = 0; i < kCoefficientsPerBlock; ++i) {
    const uint32_t x = v[i] < 0 ? 0x7FFFu : static_cast<uint32_t>(v[i]);
    u[i] = static_cast<uint16_t>(shift > 15 ? 0 : x >> shift);
    if (i > 0 && u[i] > largest) largest = u[i];
    for (int l = 0; l < 3; ++l)
      if (i > 0 && u[i] >= (1u << l)) masks[l] |= uint64_t(1) << i;
  }
  return largest;
}

uint64_t QuantisePrefixRef(const int16_t* coefficients, const int16_t* weights, int shift, int last,
                           uint16_t* u) {
  if (last <= 0) return 0;
  alignas(16) uint16_t all[kCoefficientsPerBlock];
  uint64_t masks[3];
  QuantiseBlockRef(coefficients, weights, shift, all, masks);
  for (int i = 0; i <= last; ++i) u[i] = all[i];
  return last >= 63 ? masks[0] : masks[0] & ((uint64_t(2) << last) - 1);
}

bool AnyACMagnitudeAboveRef(const int16_t* macroblock, int16_t limit) {
  for (int b = 0; b < kBlocksPerMacroblock; ++b)
    for (int i = 1; i < kCoefficientsPerBlock; ++i) {
      const int32_t c = macroblock[kCoefficientsPerBlock * b + i];
      if ((c < 0 ? -c : c) > limit) return true;
    }
  return false;
}

const MagnitudeKernels& ReferenceMagnitudeKernels() {
  static const MagnitudeKernels k = {&WeightedMagnitudesRef, &CountClassesRef, &BlockClassCountsRef,
                                     &QuantiseBlockRef, &AnyACMagnitudeAboveRef,
                                     &QuantisePrefixRef};
  return k;
}

const MagnitudeKernels& Sse2MagnitudeKernels() {
  static const MagnitudeKernels k = {&WeightedMagnitudesSse2, &CountClassesSse2, &BlockClassCountsSse2,
                                     &QuantiseBlockSse2, &AnyACMagnitudeAboveSse2,
                                     &QuantisePrefixSse2};
  return k;
}

void BuildMagnitudeCostTables(const uint8_t* levelCodeBits, uint32_t maxMagnitude, uint8_t* noRun,
                              uint8_t* afterRun) {
  noRun[0] = afterRun[0] = 0;
  for (uint32_t x = 1; x <= maxMagnitude; ++x) {
    noRun[x] = levelCodeBits[CodeIndex(x)];
    afterRun[x] = levelCodeBits[128 + CodeIndex(x)];
  }
}

int32_t CountCoefficientClassesRow(const ClassCountSetup& setup, const int16_t* coefficients,
                                   int mbCount, uint16_t* dcBits, uint16_t* classCounts,
                                   uint8_t* lastNonZero) {
  std::memset(lastNonZero, 0, static_cast<size_t>(mbCount) * kBlocksPerMacroblock);
  std::memset(classCounts, 0, static_cast<size_t>(mbCount) * 3 * sizeof(uint16_t));
  int16_t thresholds[3] = {0, 0, 0};
  if (setup.model != nullptr)
    for (int j = 0; j < 3; ++j) thresholds[j] = ClassThreshold(setup.model->exponent[j]);
  const MagnitudeKernels& k = setup.kernels ? *setup.kernels : Sse2MagnitudeKernels();

  int16_t predictors[3] = {0, 0, 0};
  const int16_t* block = coefficients;
  for (int m = 0; m < mbCount; ++m) {
    uint32_t dcSum = 0;
    uint16_t counts[3] = {0, 0, 0};
    for (int b = 0; b < kBlocksPerMacroblock; ++b, block += kCoefficientsPerBlock) {
      const int32_t d = NextDCDifference(block[0], predictors[PredictorOfBlock(b)], setup.dc.limit);
      dcSum += setup.dc.centre[d] & 0xFF;
      if (setup.model == nullptr) continue;
      uint16_t c[3];
      k.blockClassCounts(block, b < 4 ? setup.lumaWeights : setup.chromaWeights, thresholds, c);
      for (int j = 0; j < 3; ++j) counts[j] = static_cast<uint16_t>(counts[j] + c[j]);
    }
    dcBits[m] = static_cast<uint16_t>(dcSum);
    for (int j = 0; j < 3; ++j) classCounts[3 * m + j] = counts[j];
  }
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

int32_t EstimateMBBitsRow(const MBBitModelRecord* model, int mbCount, const uint16_t* classCounts,
                          const uint16_t* dcBits, uint8_t base, uint16_t* estimates) {
  std::memset(estimates, 0, static_cast<size_t>(mbCount) * kLevelCount * sizeof(uint16_t));
  if (model == nullptr) return -1;
  // ModelChain with its factors and counts converted once: the same products and sums.
  double f[3][kLevelCount];
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < kLevelCount; ++k) f[j][k] = static_cast<double>(model->f[j][k]);
  for (int m = 0; m < mbCount; ++m) {
    const double c[3] = {static_cast<double>(classCounts[3 * m]), static_cast<double>(classCounts[3 * m + 1]),
                         static_cast<double>(classCounts[3 * m + 2])};
    const uint16_t add = static_cast<uint16_t>(dcBits[m] + base);
    for (int k = 0; k < kLevelCount; ++k) {
      uint16_t e = 0;
      for (int j = 0; j < 3; ++j)
        e = static_cast<uint16_t>(static_cast<int64_t>(static_cast<double>(e) + c[j] * f[j][k]));
      estimates[kLevelCount * m + k] = static_cast<uint16_t>(e + add);
    }
  }
  return 0;
}

void BuildLevelCodeBits(const CIDTableEntry& entry, uint8_t levelCodeBits[257]) {
  const uint32_t escapeWidth = static_cast<uint32_t>(entry.bitDepth) - 4;
  levelCodeBits[0] = static_cast<uint8_t>((entry.acEncode[0] % 32) * 8);
  for (int k = 1; k <= 256; ++k) {
    const bool escape = (k >= 65 && k <= 128) || k >= 193;
    levelCodeBits[k] =
        static_cast<uint8_t>((entry.acEncode[k] & 0xFF) + 1 + (escape ? escapeWidth : 0));
  }
}

void BuildRunCodeBits(const CIDTableEntry& entry, uint8_t runCodeBits[63]) {
  for (int j = 0; j < 63; ++j) runCodeBits[j] = static_cast<uint8_t>(entry.runEncode[j] & 15);
}

}  // namespace enc
