// Macroblock bit-estimate model of the encoder: the weighted magnitude that stages 1 to 3
// share, the per-ID linear model table, and the two per-row operations of stage 1
// (DC code lengths plus class counts, then the eight level estimates).
#pragma once

#include <cstdint>

#include "base/records.h"

namespace enc {

constexpr int kLevelCount = 8;           // RDQuantLevels 1, 2, 4, ..., 128
constexpr int kMaxRaisedLevelIndex = 10; // 1 << 10 = 1024 is the largest power of two in 11 bits
constexpr int kCoefficientsPerBlock = 64;
constexpr int kBlocksPerMacroblock = 8;

// One MBBitModelTable record: threshold exponents and single-precision coefficients
// f[class][level].
struct MBBitModelRecord {
  uint32_t compressionID;
  uint8_t exponent[3];
  float f[3][kLevelCount];
};

// The record of a compression ID, or null. 1254 has no record of its own and uses that of
// 1242, which has the same weights and code tables.
const MBBitModelRecord* FindMBBitModel(uint32_t compressionID);

// T_j = 2^(p_j - 1), or 0 for p_j = 0.
inline int16_t ClassThreshold(uint8_t exponent) {
  return exponent == 0 ? 0 : static_cast<int16_t>(1 << (exponent - 1));
}

// The 64 reciprocal weights of the weighted magnitude: r >> 2, saturated to int16.
void PrepareMagnitudeWeights(const uint32_t* reciprocals, int16_t* weights);

// Weighted magnitude of the 64 coefficients of a block: v = hi16(int16(|c| << 2) * w), with
// |c| formed in 16 bits (-32768 stays -32768). For |c| < 8192 this is floor(4|c|w / 65536).
// Reference and SSE2 forms give identical results; `magnitudes` needs no alignment.
void WeightedMagnitudesRef(const int16_t* coefficients, const int16_t* weights,
                           int16_t* magnitudes);
void WeightedMagnitudesSse2(const int16_t* coefficients, const int16_t* weights,
                            int16_t* magnitudes);

// Counts of the AC positions 1..63 whose magnitude exceeds each threshold (signed compare).
void CountClassesRef(const int16_t* magnitudes, const int16_t thresholds[3], uint16_t counts[3]);
void CountClassesSse2(const int16_t* magnitudes, const int16_t thresholds[3],
                      uint16_t counts[3]);

// u_i of QuantiseBlock for one coefficient c with weight `weight`: its weighted magnitude
// (as WeightedMagnitudes forms it, a negative one counting as 32767) >> shift, 0 for a
// shift above 15. ClampedWeightedMagnitude is the unshifted value, 0..32767.
inline uint32_t ClampedWeightedMagnitude(int16_t c, int16_t weight) {
  const int16_t a = static_cast<int16_t>(static_cast<uint16_t>(c < 0 ? -int32_t(c) : int32_t(c)));
  const int16_t s = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint16_t>(a) << 2));
  const int32_t v = (static_cast<int32_t>(s) * weight) >> 16;
  return v < 0 ? 0x7FFFu : static_cast<uint32_t>(v);
}
inline uint32_t QuantisedMagnitude(int16_t c, int16_t weight, int shift) {
  return shift > 15 ? 0 : ClampedWeightedMagnitude(c, weight) >> shift;
}

// The coefficient store of the table-driven mode after stage 1: position 0 of every block
// keeps its DC value; each AC position 1..63 holds the word s = v | 0x8000 for a negative
// coefficient, v = ClampedWeightedMagnitude(c, w) (0..32767) with the block's weights. The
// weighted magnitude is formed once, in stage 1; stages 2 and 3 take v = s & 0x7FFF and the
// sign from bit 15 (s as int16 is negative just where c is).
inline int16_t StoredACWord(int16_t c, int16_t weight) {
  return static_cast<int16_t>(static_cast<uint16_t>(ClampedWeightedMagnitude(c, weight) | (c < 0 ? 0x8000u : 0u)));
}
inline uint32_t StoredMagnitude(int16_t s) { return static_cast<uint16_t>(s) & 0x7FFFu; }

// The store of `mbCount` macroblock records (512 coefficients each) formed in place: the AC
// positions of blocks 0..3 with the luma weights, of 4..7 with the chroma weights; the DC
// positions stay. For rows whose class counts (which form it as they go) do not run.
void StoreWeightedMagnitudesRef(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                                const int16_t* chromaWeights);
void StoreWeightedMagnitudesSse2(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                                 const int16_t* chromaWeights);

// One block of the store at level index `shift`, as stages 2 and 3 measure it: u_i =
// (s_i & 0x7FFF) >> shift, 0 for a shift above 15. masks[l] has bit i set for the AC
// positions 1..63 with u_i >= 2^l: the non-zero positions at the level and the next two
// coarser ones. `u` is 64 entries, values not limited to the escape range. Returns the
// largest u_i of the AC positions.
uint32_t QuantiseBlockRef(const int16_t* block, int shift, uint16_t* u, uint64_t masks[3]);
uint32_t QuantiseBlockSse2(const int16_t* block, int shift, uint16_t* u, uint64_t masks[3]);

// The key of an AC position i (0..63) with quantised magnitude u and coefficient (or stored
// word) c, in the form the macroblock VLC writer indexes its code table with:
// min(u, 64) * 128 + 64 * (c < 0) + i, so key - (previous coded position + 1) is
// (min(u, 64) * 2 + sign) * 64 + run. Every magnitude from 64 up shares the escape row 64.
inline uint16_t AcKey(uint32_t u, int16_t c, int i) {
  return static_cast<uint16_t>((u < 64 ? u : 64) * 128 + (c < 0 ? 64 : 0) + i);
}

// Stage 3's form of QuantiseBlock on a block of the store: masks[0] limited to the
// positions 1..last (0..63), and u and keys (AcKey of u and the stored word) at least at
// those positions; nothing past the 16-position group that holds `last` is read or written,
// and nothing at all for last 0.
uint64_t QuantisePrefixRef(const int16_t* block, int shift, int last, uint16_t* u, uint16_t* keys);
uint64_t QuantisePrefixSse2(const int16_t* block, int shift, int last, uint16_t* u, uint16_t* keys);
// QuantisePrefix of the eight blocks of a macroblock record of the store (slots b = 0..7,
// 512 words) in one call: last = lastBytes[b] & 63; block b's u and keys at u + 64 b and
// keys + 64 b, its mask in masks[b]. With u null only the keys and masks are formed (stage
// 3 writes from the keys and takes the rare escaped magnitude from the store itself).
void QuantisePrefixMacroblockRef(const int16_t* macroblock, int shift, const uint8_t* lastBytes, uint16_t* u,
                                 uint16_t* keys, uint64_t masks[8]);
void QuantisePrefixMacroblockSse2(const int16_t* macroblock, int shift, const uint8_t* lastBytes, uint16_t* u,
                                  uint16_t* keys, uint64_t masks[8]);

// The class counts of one block straight from its coefficients (WeightedMagnitudes then
// CountClasses in one pass), forming the block's store in place as they go.
void BlockClassCountsRef(int16_t* coefficients, const int16_t* weights, const int16_t thresholds[3],
                         uint16_t counts[3]);
void BlockClassCountsSse2(int16_t* coefficients, const int16_t* weights, const int16_t thresholds[3],
                          uint16_t counts[3]);

// The class counts of `mbCount` macroblock records (512 coefficients, blocks 0..3 with the
// luma weights, 4..7 with the chroma weights) into counts[3 * m + j]: the sums of
// BlockClassCounts over each record's eight blocks, each record's store formed in place.
// Thresholds 0..126 only (all the model records use); the SSE2 form wants 16-byte aligned
// coefficients.
using MacroblockClassCountsFn = void (*)(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                                         const int16_t* chromaWeights, const int16_t thresholds[3],
                                         uint16_t* counts);
void MacroblockClassCountsRef(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                              const int16_t* chromaWeights, const int16_t thresholds[3], uint16_t* counts);
void MacroblockClassCountsSse2(int16_t* coefficients, int mbCount, const int16_t* lumaWeights,
                               const int16_t* chromaWeights, const int16_t thresholds[3], uint16_t* counts);
inline bool MacroblockClassCountsServe(const int16_t thresholds[3]) {
  for (int j = 0; j < 3; ++j)
    if (thresholds[j] < 0 || thresholds[j] > 126) return false;
  return true;
}

// Whether an AC position (1..63 of the 8 blocks of the 512 words from `macroblock`, a
// record of the store) has a weighted magnitude above the limit of its position:
// lumaLimits for blocks 0..3, chromaLimits for 4..7, 64 entries each, values 0..32767
// (16-byte aligned for the SSE2 form).
bool AnyACMagnitudeAboveRef(const int16_t* macroblock, const int16_t* lumaLimits, const int16_t* chromaLimits);
bool AnyACMagnitudeAboveSse2(const int16_t* macroblock, const int16_t* lumaLimits, const int16_t* chromaLimits);

struct DCCodeView;
using DCBitsRowFn = void (*)(const DCCodeView& codes, const int16_t* coefficients, int mbCount, uint16_t* dcBits);

// The kernel set a stage uses; chosen once per handler.
struct MagnitudeKernels {
  void (*storeWeightedMagnitudes)(int16_t*, int, const int16_t*, const int16_t*);
  void (*countClasses)(const int16_t*, const int16_t[3], uint16_t[3]);
  void (*blockClassCounts)(int16_t*, const int16_t*, const int16_t[3], uint16_t[3]);
  uint32_t (*quantiseBlock)(const int16_t*, int, uint16_t*, uint64_t[3]);
  bool (*anyACMagnitudeAbove)(const int16_t*, const int16_t*, const int16_t*);
  void (*quantisePrefixMacroblock)(const int16_t*, int, const uint8_t*, uint16_t*, uint16_t*, uint64_t[8]);
  MacroblockClassCountsFn macroblockClassCounts;
  DCBitsRowFn dcBitsRow;  // see DCBitsRowRef below
};
const MagnitudeKernels& ReferenceMagnitudeKernels();
const MagnitudeKernels& Sse2MagnitudeKernels();
// The set of the codec's kernel-set decision (CKernelFactory::ReferenceKernelSet): every
// handler takes its magnitude kernels from here, and every setup holds them (never null).
inline const MagnitudeKernels& MagnitudeKernelSet(bool reference) {
  return reference ? ReferenceMagnitudeKernels() : Sse2MagnitudeKernels();
}

// The DC code table as the encoder reads it: entries addressed through the centre,
// differences limited to +-limit ((1 << (bitDepth + 3)) - 1: 2047 at 8 bits, 8191 at 10).
struct DCCodeView {
  const uint32_t* centre = nullptr;
  int32_t limit = 0;
};
inline int32_t DCDifferenceLimit(int bitDepth) { return (1 << (bitDepth + 3)) - 1; }

// A DC difference beyond the table (reachable only by samples at +128 / +512) is clamped to
// the table's end; the predictor then moves by the clamped step, as the decoder's does, so
// stage 1 and stage 3 stay in step and the decoder sees the same values.
inline int32_t NextDCDifference(int16_t dc, int16_t& predictor, int32_t limit) {
  int32_t d = static_cast<int16_t>(static_cast<uint16_t>(dc) - static_cast<uint16_t>(predictor));
  if (d > limit) d = limit;
  if (d < -limit) d = -limit;
  predictor = static_cast<int16_t>(static_cast<uint16_t>(predictor) + static_cast<uint16_t>(d));
  return d;
}

// Block b of a macroblock record uses the luma weights for 0..3 and the chroma weights for
// 4..7; its DC predictor is 0 (luma), 1 (Cb, blocks 4 and 5) or 2 (Cr, blocks 6 and 7).
inline int PredictorOfBlock(int block) { return block < 4 ? 0 : (block < 6 ? 1 : 2); }

// The DC code bits of each of `mbCount` macroblock records (each block's DC value at
// position 0), predictors starting at 0 and stepping as NextDCDifference does. The SSE2
// form takes the eight differences of a macroblock at once while none leaves the table,
// and the reference form's steps from the first macroblock where one does.
void DCBitsRowRef(const DCCodeView& codes, const int16_t* coefficients, int mbCount, uint16_t* dcBits);
void DCBitsRowSse2(const DCCodeView& codes, const int16_t* coefficients, int mbCount, uint16_t* dcBits);

// Everything CountCoefficientClassesRow needs besides the row.
struct ClassCountSetup {
  const int16_t* lumaWeights = nullptr;    // 64, from PrepareMagnitudeWeights
  const int16_t* chromaWeights = nullptr;
  DCCodeView dc;
  const MBBitModelRecord* model = nullptr; // null: class counts stay 0
  const MagnitudeKernels* kernels = nullptr;  // MagnitudeKernelSet(...); never null when run
  // Counts whole macroblock records at a time where it can (thresholds 0..126, aligned
  // coefficients); null: block by block through kernels->blockClassCounts.
  MacroblockClassCountsFn macroblockClassCounts = nullptr;
  DCBitsRowFn dcBitsRow = nullptr;  // null: DCBitsRowRef
};

// One macroblock row: per macroblock the DC code bits, the three class counts, and its
// MBLastNonZero bytes cleared; the row's coefficients become the store (StoredACWord), by
// the class counts or, without a model, by StoreWeightedMagnitudes. DC predictors start
// at 0. Returns the coefficients consumed (mbCount * 512), so the caller can advance its
// row pointer.
int32_t CountCoefficientClassesRow(const ClassCountSetup& setup, int16_t* coefficients,
                                   int mbCount, uint16_t* dcBits, uint16_t* classCounts,
                                   uint8_t* lastNonZero);

// One macroblock row of estimates at the eight levels: the truncated model chain plus DC
// bits plus `base` (LevelCodeBits[0]), each step modulo 65536. Without a model the
// estimates are 0 and the result is -1, else 0.
int32_t EstimateMBBitsRow(const MBBitModelRecord* model, int mbCount, const uint16_t* classCounts,
                          const uint16_t* dcBits, uint8_t base, uint16_t* estimates);

// The model part of one estimate, before DC bits and base (exposed for tests).
uint16_t ModelChain(const MBBitModelRecord& model, const uint16_t counts[3], int level);

// LevelCodeBits[257] and RunCodeBits[63] from a compression ID's code tables: entry 0 the
// end-of-block length times 8, entry k the code length plus the sign bit plus, for the escape
// entries 65..128 and 193..256, the escape width bitDepth - 4.
void BuildLevelCodeBits(const CIDTableEntry& entry, uint8_t levelCodeBits[257]);
void BuildRunCodeBits(const CIDTableEntry& entry, uint8_t runCodeBits[63]);

// Code index of a quantised magnitude x >= 1: x for x <= 63, else 65 + ((x - 1) mod 64).
inline int CodeIndex(uint32_t x) { return x <= 63 ? static_cast<int>(x) : 65 + static_cast<int>((x - 1) & 63); }

// The largest magnitude the escape field of width E holds: 64 << E (1024 at 8 bits, 4096 at
// 10 bits). Larger values cannot be coded; stages 2 and 3 clamp to it alike, so row lengths
// stay exact. The library's weights never reach it.
inline uint32_t MaxCodedMagnitude(int bitDepth) { return 64u << (bitDepth - 4); }

// Per quantised magnitude x = 0..maxMagnitude the code length with sign and escape bits,
// without a run before it (noRun) and after one (afterRun): LevelCodeBits by code index,
// so the bit counts need no index arithmetic. Each table has maxMagnitude + 1 entries.
void BuildMagnitudeCostTables(const uint8_t* levelCodeBits, uint32_t maxMagnitude, uint8_t* noRun,
                              uint8_t* afterRun);

}  // namespace enc
