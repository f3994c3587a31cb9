// Stage 2: exact bit counts of a share, the uniform raise, and the HDEncMainBody handler
// that runs the two Lagrangian passes.
#include "encoder/main_body.h"

#include <algorithm>
#include <new>

#include "base/status.h"
#include "encoder/bit_scan.h"
#include "encoder/bitstream_gen.h"
#include "encoder/model_rate.h"
#include "encoder/quantise_block_sse2.h"

namespace enc {

constexpr int kLumaBlocks = 4;  // record slots below this are luma blocks, the rest chroma ones

uint32_t BlockACBits(const ShareCountSetup& setup, const int16_t* block, int level, int last,
                     const uint16_t* wrapFrom, bool* wraps) {
  uint32_t bits = 0;
  bool wrapped = false;
  int previous = 0;
  for (int i = 1; i <= last; ++i) {
    const uint32_t magnitude = LevelMagnitude(block[i], level, setup.maxMagnitude);
    if (magnitude == 0) continue;
    const int run = i - previous - 1;
    bits += run ? setup.runBits[run] + setup.afterRunBits[magnitude] : setup.noRunBits[magnitude];
    if (wrapFrom != nullptr) wrapped |= magnitude >= wrapFrom[i];
    previous = i;
  }
  if (wraps != nullptr) *wraps = *wraps || wrapped;
  return bits;
}

bool FinishShareSetup(ShareCountSetup* setup, bool valueRows) {
  if (setup->maxMagnitude > 4096) setup->maxMagnitude = 4096;
  BuildMagnitudeCostTables(setup->levelCodeBits, setup->maxMagnitude, setup->noRunBits, setup->afterRunBits);
  setup->runBits[0] = 0;  // no run: no run code
  for (int n = 1; n < kRunCodeBitsSize; ++n) setup->runBits[n] = setup->runCodeBits[n];
  for (uint32_t magnitude = 0; magnitude <= setup->maxMagnitude; ++magnitude) {
    setup->pairBits[2 * magnitude] = setup->noRunBits[magnitude];
    setup->pairBits[2 * magnitude + 1] = setup->afterRunBits[magnitude];
  }
  constexpr size_t kRow = ShareCountSetup::kValueRowSize;
  if (!valueRows) {
    setup->valueBits.reset();
    return true;
  }
  if (!setup->valueBits) setup->valueBits.reset(new (std::nothrow) uint32_t[3 * kTableValues * kRow]);
  if (!setup->valueBits) return false;
  // Row of magnitude x, entry run + 1: no run, then every run with a run code (that code and
  // the code after a run); entry 0 and row 0 stay 0. A magnitude above maxMagnitude is coded
  // as maxMagnitude. Shift s takes the row of u >> s for value u.
  uint32_t* rows = setup->valueBits.get();
  std::fill(rows, rows + kTableValues * kRow, 0u);
  for (uint32_t magnitude = 1; magnitude < kTableValues; ++magnitude) {
    const uint32_t coded = magnitude < setup->maxMagnitude ? magnitude : setup->maxMagnitude;
    uint32_t* row = rows + magnitude * kRow;
    row[1] = setup->noRunBits[coded];
    for (int run = 1; run < kRunCodeBitsSize; ++run) row[run + 1] = setup->runBits[run] + setup->afterRunBits[coded];
  }
  for (int shift = 1; shift < 3; ++shift)
    for (uint32_t value = 0; value < kTableValues; ++value)
      std::copy(rows + (value >> shift) * kRow, rows + ((value >> shift) + 1) * kRow,
                rows + (shift * kTableValues + value) * kRow);
  return true;
}

namespace {

// AC bits of the set positions of `mask`, at quantised >> kShift: pairBits[2x] is magnitude x
// without a run before it, pairBits[2x + 1] after one (its run code in runBits, entry 0 empty).
// Values below kTableValues (nearly all) take their whole cost from one row of
// valueBits[kShift] by the unshifted value.
template <int kShift>
inline uint32_t LevelBits(uint64_t mask, const uint16_t* quantised, const ShareCountSetup& setup) {
  const uint32_t* table = setup.ValueBits(kShift);
  // The mask from the position after the previous non-zero value (the DC value at first):
  // its lowest set bit is the run before the next one, and `next` points at that position.
  mask >>= 1;
  const uint16_t* next = quantised + 1;
  uint32_t bits = 0;
  while (mask != 0) {
    const uint64_t run = LowestSetBit(mask);
    next += run + 1;
    const uint64_t value = next[-1];
    if (__builtin_expect(value < kTableValues, 1)) {
      bits += table[(value << 6) + run + 1];
    } else {
      uint64_t magnitude = value >> kShift;
      magnitude = magnitude < setup.maxMagnitude ? magnitude : setup.maxMagnitude;
      bits += setup.runBits[run] + setup.pairBits[2 * magnitude + (run != 0)];
    }
    mask >>= run;  // then past the non-zero value itself
    mask >>= 1;
  }
  return bits;
}

// Bit l - finest of the result: a coded magnitude of the macroblock wraps in the decoder
// at level l, for the levels finest .. finest + levels - 1. Only macroblocks with MayWrap
// come here.
uint16_t WrapsAroundLevel(const ShareCountSetup& setup, const int16_t* mb, int finest, int levels) {
  uint16_t mask = 0;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const int16_t* block = mb + kCoefficientsPerBlock * b;
    for (int l = 0; l < levels; ++l) {
      const uint16_t* wrapFrom = WrapRow(setup, b >= kLumaBlocks, finest + l);
      for (int i = 1; i < kCoefficientsPerBlock; ++i)
        if (LevelMagnitude(block[i], finest + l, setup.maxMagnitude) >= wrapFrom[i])
          mask = static_cast<uint16_t>(mask | 1u << l);
    }
  }
  return mask;
}

// Highest AC position of a block of the store whose magnitude at `level` is non-zero, or 0.
int LastNonZero(const ShareCountSetup& setup, const int16_t* block, int level) {
  int position = kCoefficientsPerBlock - 1;
  while (position > 0 && LevelMagnitude(block[position], level, setup.maxMagnitude) == 0) --position;
  return position;
}

const MagnitudeKernels& KernelsOf(const ShareCountSetup& setup) { return *setup.kernels; }

}  // namespace

MBLevelCount MBAtLevel(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t mbIndex, int level) {
  MBLevelCount out;
  out.bits = static_cast<uint32_t>(desc.dcBits[mbIndex]) + setup.levelCodeBits[0];
  const int16_t* mb = desc.coefficients + static_cast<size_t>(mbIndex) * kCoefficientsPerMacroblock;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const int16_t* block = mb + kCoefficientsPerBlock * b;
    out.bits += BlockACBits(setup, block, level, LastNonZero(setup, block, 0), WrapRow(setup, b >= kLumaBlocks, level),
                            &out.wraps);
  }
  return out;
}

void SetLastNonZero(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t mbIndex, int level) {
  const int16_t* mb = desc.coefficients + static_cast<size_t>(mbIndex) * kCoefficientsPerMacroblock;
  for (int b = 0; b < kBlocksPerMacroblock; ++b)
    desc.lastNonZero[kLastNonZeroPerMB * mbIndex + b] =
        static_cast<uint8_t>(LastNonZero(setup, mb + kCoefficientsPerBlock * b, level));
}

namespace {

// The quantiser of the exact counts: QuantiseBlockStep inline for the SSE2 kernel set, the
// set's own quantiseBlock otherwise; both return the largest AC value of the block.
// `levels` masks are needed (2 or 3). Begin takes the shift of a macroblock's blocks, so
// its count is formed once.
class InlineQuantiser {
 public:
  // Block stores keys (QuantiseBlockStep's kKeys) in place of the values.
  static constexpr bool kKeyed = true;

  void Begin(int shift) { count_ = ShiftCount(shift); }
  // Inline in every walk of the counts: a call per block costs more than the walk saves.
  [[gnu::always_inline]] inline uint32_t Block(const int16_t* block, int shift, int levels, uint16_t* keys,
                                               uint64_t masks[3]) const {
    return Step<true>(block, shift, levels, keys, masks);
  }
  // The values themselves, for a block whose largest value is too large for its keys.
  uint32_t Values(const int16_t* block, int shift, int levels, uint16_t* quantised, uint64_t masks[3]) const {
    return Step<false>(block, shift, levels, quantised, masks);
  }

 private:
  template <bool kKeys>
  [[gnu::always_inline]] inline uint32_t Step(const int16_t* block, int shift, int levels, uint16_t* out,
                                              uint64_t masks[3]) const {
    if (shift == 0) {
      if (levels > 2) return LargestLane(QuantiseBlockStep<true, 3, kKeys>(block, count_, out, masks));
      return LargestLane(QuantiseBlockStep<true, 2, kKeys>(block, count_, out, masks));
    }
    if (levels > 2) return LargestLane(QuantiseBlockStep<false, 3, kKeys>(block, count_, out, masks));
    return LargestLane(QuantiseBlockStep<false, 2, kKeys>(block, count_, out, masks));
  }

 private:
  __m128i count_ = _mm_setzero_si128();
};

class KernelQuantiser {
 public:
  static constexpr bool kKeyed = false;

  explicit KernelQuantiser(const MagnitudeKernels& k) : k_(k) {}
  void Begin(int /*shift*/) {}
  uint32_t Block(const int16_t* block, int shift, int /*levels*/, uint16_t* quantised, uint64_t masks[3]) const {
    return k_.quantiseBlock(block, shift, quantised, masks);
  }

 private:
  const MagnitudeKernels& k_;
};

// The keys of a block whose values all stay below this are exact (value x 64 + position
// within 16 bits), and every value has its row in the tables.
constexpr uint32_t kKeyedValueLimit = 1024;
static_assert(kKeyedValueLimit * 64 <= 0x10000, "keys fit 16 bits");
static_assert(kKeyedValueLimit <= kTableValues, "a keyed walk needs no escape test");
static_assert(ShareCountSetup::kValueRowSize == 64, "a key's position field is a row's entry");

// LevelBits from the keys k_i = u_i x 64 + i of a block whose values are all below
// kKeyedValueLimit: row u_i, entry run + 1 after the coded position `previous`, is table
// index k_i - previous at every shift, since the tables take rows by the unshifted value.
// The positions come lowest first by absolute index, each taken off the mask by clearing
// its lowest set bit: that step is all a position waits for from the one before. `mask`
// holds AC positions only (InlineQuantiser's masks). Inline into the counts' block loop: as
// a call per block and level it costs more than the keys save.
template <int kShift>
[[gnu::always_inline]] inline uint32_t KeyedLevelBits(uint64_t mask, const uint16_t* keys,
                                                      const ShareCountSetup& setup) {
  const uint32_t* table = setup.ValueBits(kShift);
  uint32_t bits = 0;
  uint64_t a = 0;  // the previous coded position (the DC value at first); a and b take turns
  while (mask != 0) {
    const uint64_t b = LowestSetBit(mask);
    bits += table[keys[b] - a];
    mask &= mask - 1;
    if (mask == 0) break;
    a = LowestSetBit(mask);
    bits += table[keys[a] - b];
    mask &= mask - 1;
  }
  return bits;
}

// The eight blocks of a macroblock at the kLevels levels from `finest` (shift 0 with
// kUnshifted, so the quantiser's branches on shift and levels fold): AC bits of each level
// added to acc, each block's highest position coded at `finest` into last; returns the
// largest AC value at `finest`.
template <int kLevels, bool kUnshifted, class Quantiser>
[[gnu::always_inline]] inline uint32_t CountBlocks(const ShareCountSetup& setup, const int16_t* mb, int finest,
                                                   const Quantiser& quantiser, uint16_t* quantised, uint8_t* last,
                                                   uint32_t acc[3]) {
  const int shift = kUnshifted ? 0 : finest;
  uint32_t largest = 0;
  uint32_t bits0 = 0, bits1 = 0, bits2 = 0;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    // The values at the finest level of the range (or their keys, see InlineQuantiser); the
    // coarser levels take them >> 1 and >> 2.
    uint64_t masks[3];
    const int16_t* block = mb + kCoefficientsPerBlock * b;
    const uint32_t top = quantiser.Block(block, shift, kLevels, quantised, masks);
    largest = std::max(largest, top);
    if (masks[0] == 0) {
      last[b] = 0;
      continue;
    }
    last[b] = static_cast<uint8_t>(HighestSetBit(masks[0]));
    // Each level walks only its own non-zero positions; the zeros between them are its runs.
    // The third level's mask is empty below 4, so a block whose largest value is below that
    // skips forming the mask as well as the walk.
    if constexpr (Quantiser::kKeyed) {
      if (__builtin_expect(top < kKeyedValueLimit, 1)) {
        bits0 += KeyedLevelBits<0>(masks[0], quantised, setup);
        bits1 += KeyedLevelBits<1>(masks[1], quantised, setup);
        if (kLevels > 2 && top >= 4) bits2 += KeyedLevelBits<2>(masks[2], quantised, setup);
        continue;
      }
      quantiser.Values(block, shift, kLevels, quantised, masks);
    }
    bits0 += LevelBits<0>(masks[0], quantised, setup);
    bits1 += LevelBits<1>(masks[1], quantised, setup);
    if (kLevels > 2) bits2 += LevelBits<2>(masks[2], quantised, setup);
  }
  acc[0] = bits0;
  acc[1] = bits1;
  acc[2] = bits2;
  return largest;
}

// The exact counts of single macroblocks of the store, one quantiser and its scratch for
// all of them.
template <class Quantiser>
class MBCounter {
 public:
  MBCounter(const ShareCountSetup& setup, Quantiser quantiser) : setup_(setup), quantiser_(quantiser) {}

  // The macroblock at the `levels` levels (2 or 3) from `finest`: AC bits of each level into
  // acc, each block's highest position coded at `finest` into last. Returns, when `wraps` is
  // asked for, bit l set where a coded value wraps in the decoder at level finest + l; 0
  // otherwise.
  [[gnu::always_inline]] inline uint16_t Count(const int16_t* mb, int finest, int levels, uint8_t* last,
                                               uint32_t acc[3], bool wraps) {
    quantiser_.Begin(finest);
    // One block loop per shape of range: a first-pass level of 0 (levels 0 and 1) or 1
    // (0 to 2) quantises without a shift, the top level has two levels, the rest three.
    uint32_t largest;
    if (finest == 0)
      largest = levels > 2 ? CountBlocks<3, true>(setup_, mb, finest, quantiser_, quantised_, last, acc)
                           : CountBlocks<2, true>(setup_, mb, finest, quantiser_, quantised_, last, acc);
    else
      largest = levels > 2 ? CountBlocks<3, false>(setup_, mb, finest, quantiser_, quantised_, last, acc)
                           : CountBlocks<2, false>(setup_, mb, finest, quantiser_, quantised_, last, acc);
    // The exact wrap walk only where an AC value reaches the gate of the range and MayWrap
    // finds a coefficient that can wrap: below the gate no level of the range wraps.
    if (!wraps || largest < setup_.dequant.rangeGate[finest] || !MayWrap(setup_, mb)) return 0;
    return WrapsAroundLevel(setup_, mb, finest, levels);
  }

 private:
  const ShareCountSetup& setup_;
  Quantiser quantiser_;
  alignas(16) uint16_t quantised_[kCoefficientsPerBlock];
};

// f(quantiser): QuantiseBlockStep inline for the SSE2 kernel set, the set's own kernel
// otherwise.
template <class F>
void WithQuantiser(const ShareCountSetup& setup, F f) {
  const MagnitudeKernels& k = KernelsOf(setup);
  if (k.quantiseBlock == &QuantiseBlockSse2)
    f(InlineQuantiser());
  else
    f(KernelQuantiser(k));
}

// The exact counts of the macroblocks `walk` visits. kByMacroblock: a macroblock's wrap
// mask goes to wrapMasks[mbIndex]; otherwise the masks follow one another in visiting order.
// `walk` calls its function with each macroblock and its first-pass level.
template <bool kByMacroblock, class Walk>
void CountAround(const ShareCountSetup& setup, const Stage2JobDesc& desc, Walk walk, uint16_t* wrapMasks) {
  static_assert(kLevelCount >= 3, "a range holds two or three levels");
  const uint16_t base = setup.levelCodeBits[0];
  WithQuantiser(setup, [&](auto quantiser) {
    MBCounter<decltype(quantiser)> counter(setup, quantiser);
    walk([&](uint32_t mbIndex, int firstPassLevel) {
      const int finest = std::max(firstPassLevel - 1, 0);
      const int coarsest = std::min(firstPassLevel + 1, kLevelCount - 1);
      const int levels = coarsest - finest + 1;
      desc.levelRange[2 * mbIndex] = static_cast<uint8_t>(finest);
      desc.levelRange[2 * mbIndex + 1] = static_cast<uint8_t>(coarsest);
      uint32_t acc[3];
      uint16_t wraps;
      if (desc.nearCounts != nullptr && firstPassLevel <= 1) {
        // A range within levels 0..2: stage 1 counted those and left the blocks' last
        // positions at level 0, this range's finest.
        const NearLevelCounts& near = desc.nearCounts[mbIndex];
        for (int l = 0; l < 3; ++l) acc[l] = near.bits[l];
        wraps = static_cast<uint16_t>(near.wraps & ((1u << levels) - 1));
        if (levels > desc.nearLevels) {
          // Level 2 of a first choice of 1 where stage 1 counted levels 0 and 1 only: from
          // the store, as the finest level of a range of its own (whose last positions are
          // not this range's).
          const int16_t* mb = desc.coefficients + static_cast<size_t>(mbIndex) * kCoefficientsPerMacroblock;
          uint8_t unused[kLastNonZeroPerMB];
          uint32_t upper[3];
          const uint16_t upperWraps = counter.Count(mb, 2, 2, unused, upper, wrapMasks != nullptr);
          acc[2] = upper[0];
          wraps = static_cast<uint16_t>(wraps | (upperWraps & 1u) << 2);
        }
      } else {
        const int16_t* mb = desc.coefficients + static_cast<size_t>(mbIndex) * kCoefficientsPerMacroblock;
        uint8_t* last = desc.lastNonZero + kLastNonZeroPerMB * static_cast<size_t>(mbIndex);
        wraps = counter.Count(mb, finest, levels, last, acc, wrapMasks != nullptr);
      }
      uint16_t* out = desc.bitEstimates + static_cast<size_t>(kLevelCount) * mbIndex;
      const uint16_t floor = static_cast<uint16_t>(base + desc.dcBits[mbIndex]);
      for (int l = 0; l < kLevelCount; ++l) out[l] = floor;
      for (int l = 0; l < levels; ++l) out[finest + l] = static_cast<uint16_t>(floor + acc[l]);
      if (wrapMasks != nullptr) {
        const uint16_t mask = static_cast<uint16_t>(wraps << finest);
        if (kByMacroblock)
          wrapMasks[mbIndex] = mask;
        else
          *wrapMasks++ = mask;
      }
    });
  });
}

}  // namespace

void CountMBBitsAroundLevel(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint16_t* wrapMasks) {
  if (!ValidStride(setup.stride) || !setup.valueBits) return;
  const auto share = [&](auto&& f) {
    ForEachShareMB(setup.stride, setup.phase, setup.rows, setup.columns,
                   [&](uint32_t mbIndex) { f(mbIndex, desc.levelIndex[mbIndex]); });
  };
  CountAround<false>(setup, desc, share, wrapMasks);
}

void CountMBBitsAroundLevelInRows(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t firstRow,
                                  uint32_t rows, uint16_t* wrapMasks, uint32_t stride,
                                  const uint16_t* const* shareLevels) {
  if (firstRow >= setup.rows || !setup.valueBits) return;
  const uint32_t end = firstRow + std::min(rows, setup.rows - firstRow);
  if (shareLevels == nullptr || shareLevels[0] == nullptr) {
    const auto run = [&](auto&& f) {
      for (uint32_t mbIndex = firstRow * setup.columns; mbIndex < end * setup.columns; ++mbIndex)
        f(mbIndex, desc.levelIndex[mbIndex]);
    };
    CountAround<true>(setup, desc, run, wrapMasks);
    return;
  }
  if (!ValidStride(stride) || setup.columns > kMaxMBColumns) return;
  // Row by row: the levels of the row gathered phase by phase (the macroblocks of each phase
  // from its plane), then the counts along the row.
  const uint32_t period = PhasePeriod(stride);
  const auto run = [&](auto&& f) {
    uint16_t rowLevels[kMaxMBColumns];
    for (uint32_t r = firstRow; r < end; ++r) {
      const size_t first = static_cast<size_t>(r) * setup.columns;
      for (uint32_t phase = 0; phase < stride; ++phase) {
        const uint16_t* levels = shareLevels[phase] + first;
        for (uint32_t c = PhaseTableRow(stride, phase)[r % period]; c < setup.columns; c += stride)
          rowLevels[c] = levels[c];
      }
      for (uint32_t c = 0; c < setup.columns; ++c) f(static_cast<uint32_t>(first + c), rowLevels[c]);
    }
  };
  CountAround<true>(setup, desc, run, wrapMasks);
}

bool CountNearLevelsRow(const ShareCountSetup& setup, const int16_t* coefficients, uint32_t mbCount, int levels,
                        uint8_t* lastNonZero, NearLevelCounts* near) {
  if (!setup.valueBits || levels < 2 || levels > 3) return false;
  WithQuantiser(setup, [&](auto quantiser) {
    MBCounter<decltype(quantiser)> counter(setup, quantiser);
    for (uint32_t m = 0; m < mbCount; ++m) {
      uint32_t acc[3] = {};
      near[m].wraps = counter.Count(coefficients + static_cast<size_t>(m) * kCoefficientsPerMacroblock, 0, levels,
                                    lastNonZero + kLastNonZeroPerMB * static_cast<size_t>(m), acc, true);
      for (int l = 0; l < 3; ++l) near[m].bits[l] = static_cast<uint16_t>(l < levels ? acc[l] : 0);
    }
  });
  return true;
}

bool PrepareShareCountSetup(const Stage2Params& params, bool referenceKernels, ShareCountSetup* setup,
                            bool valueRows) {
  setup->kernels = &MagnitudeKernelSet(referenceKernels);
  setup->rows = params.mbRows;
  setup->columns = params.mbColumns16;
  setup->levelCodeBits = params.levelCodeBits;
  setup->runCodeBits = params.runCodeBits;
  setup->maxMagnitude = MaxCodedMagnitude(params.entry->bitDepth);
  if (!FinishShareSetup(setup, valueRows)) return false;
  BuildDequantTables(*params.entry, setup->maxMagnitude, &setup->dequant);
  return true;
}

bool RaiseLevelsToFitBudget(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t target,
                            uint8_t* wraps) {
  if (!ValidStride(setup.stride)) return false;
  int lowest = kMaxRaisedLevelIndex;
  ForEachShareMB(setup.stride, setup.phase, setup.rows, setup.columns, [&](uint32_t mbIndex) {
    lowest = std::min<int>(lowest, desc.levelIndex[mbIndex]);
  });
  // Deltas 1 and 2 first, for every share; further deltas only when both fail, each
  // macroblock stopping at kMaxRaisedLevelIndex. The last attempt has every macroblock there.
  for (int delta = 1; delta == 1 || lowest + delta <= kMaxRaisedLevelIndex; ++delta) {
    uint32_t total = 0;
    uint32_t k = 0;
    ForEachShareMB(setup.stride, setup.phase, setup.rows, setup.columns, [&](uint32_t mbIndex) {
      const int level = std::min<int>(desc.levelIndex[mbIndex] + delta, kMaxRaisedLevelIndex);
      const MBLevelCount c = MBAtLevel(setup, desc, mbIndex, level);
      desc.mbBits[mbIndex] = static_cast<uint16_t>(c.bits);
      if (wraps != nullptr) wraps[k++] = c.wraps ? 1 : 0;
      total += c.bits;
    });
    if (total <= target) {
      ForEachShareMB(setup.stride, setup.phase, setup.rows, setup.columns, [&](uint32_t mbIndex) {
        desc.levelIndex[mbIndex] =
            static_cast<uint16_t>(std::min<int>(desc.levelIndex[mbIndex] + delta, kMaxRaisedLevelIndex));
      });
      return true;
    }
  }
  return false;
}

}  // namespace enc

int32_t HDEncMainBody::Init(const Stage2Params* params, uint32_t mode) {
  mode_ = mode;
  params_ = params;
  countTablesReady_ = false;
  if (params == nullptr) return kErrNoInitialization;
  bitStreamGen_ = params->bitStreamGen;
  bitsPerJob_ = params->targetBitsPerJob;
  mbsPerJob_ = params->mbsPerJob;
  mbStride_ = params->mbStride;
  if (bitStreamGen_ == nullptr) return kErrNoInitialization;
  controller_.reset();
  modelCoder_.reset();
  if (mode == 0) {
    controller_.reset(new (std::nothrow) LLLMController());
    modelCoder_.reset(new (std::nothrow) enc::ModelRateCoder());
    if (!modelCoder_) controller_.reset();
  } else {
    RDOptController* c = new (std::nothrow) RDOptController();
    if (c != nullptr) c->SetUseReferenceKernels(referenceKernels_);
    controller_.reset(c);
  }
  if (!controller_) return kErrMemoryAllocation;
  // Scratch of the choices after the second pass, for a share of the widest phase.
  const uint32_t step = enc::ValidStride(mbStride_) ? mbStride_ : 1;
  const uint32_t share = uint32_t(params->mbRows) * ((params->mbColumns16 + step - 1) / step);
  wrapMasks_.reset(new (std::nothrow) uint16_t[share + 1]);
  if (!wrapMasks_ || !chooser_.Reserve(share)) {
    controller_.reset();
    return kErrMemoryAllocation;
  }
  const int32_t r = controller_->SetMBGeometry(params->mbColumns, params->mbRows, params->mbColumns16);
  if (r != 0) return r;
  controller_->SetTargetBits(bitsPerJob_);
  controller_->SetJobMBCount(mbsPerJob_);
  return 0;
}

const enc::ShareCountSetup* HDEncMainBody::CountSetup(uint32_t phase, bool valueRows) {
  enc::ShareCountSetup& setup = countSetup_;
  // The tables follow the parameters of Init (the engine plans anew when they change):
  // built for the handler's first job, not for every job; the value rows only for a job
  // that counts a whole share (the engine's second passes read the row jobs' counts).
  if (!countTablesReady_ || (valueRows && !setup.valueBits)) {
    if (!enc::PrepareShareCountSetup(*params_, referenceKernels_, &setup, valueRows))
      return nullptr;
    countTablesReady_ = true;
  }
  setup.stride = mbStride_;
  setup.phase = phase;
  return &setup;
}

int32_t HDEncMainBody::RunRDPass(uint32_t phase) {
  RDOptController* controller = static_cast<RDOptController*>(controller_.get());
  if (bitStreamGen_ != nullptr) bitStreamGen_->SetFrameBuffers(desc_);
  int32_t result = controller->SetQuantLevels(enc::kLevelCount, RDQuantLevels);
  if (result == 0) result = controller->SetMBBitTable(desc_->bitEstimates, mbStride_);
  if (result == 0) result = controller->SetDistortionType(1);
  if (result == 0) result = controller->Run(desc_->levelIndex, desc_->mbBits, 0, phase);
  return result;
}

int32_t HDEncMainBody::RunJob(uint32_t phase) {
  if (mode_ == 0) return RunSinglePass();
  const uint32_t part = desc_->part;
  if (part != kStage2SecondPass) {
    const int32_t first = RunRDPass(phase);
    // Over budget even at the model's coarsest choice: the pass still left a complete
    // assignment, and the exact counts and the raise below may yet fit the share. Any
    // other failure ends the job.
    if (first != 0 && first != kErrBitCostComputation) return first;
    if (part == kStage2FirstPass) return 0;
  }
  const enc::ShareCountSetup* counts = CountSetup(phase, part != kStage2SecondPass);
  if (counts == nullptr) return kErrMemoryAllocation;
  const enc::ShareCountSetup& setup = *counts;
  if (part == kStage2SecondPass) {
    // The row jobs left the masks by macroblock: the chooser reads them in share order.
    uint16_t* mask = wrapMasks_.get();
    enc::ForEachShareMB(setup.stride, setup.phase, setup.rows, setup.columns,
                        [&](uint32_t mbIndex) { *mask++ = desc_->wrapMasks[mbIndex]; });
  } else {
    enc::CountMBBitsAroundLevel(setup, *desc_, wrapMasks_.get());
  }
  RDOptController* controller = static_cast<RDOptController*>(controller_.get());
  int32_t result = controller->EnableRangeMode(desc_->levelRange);
  if (result == 0) result = RunRDPass(phase);
  const uint32_t target = controller_->TargetBits();
  if (result == 0) {
    chooser_.AvoidWraps(setup, *desc_, wrapMasks_.get(), target);
  } else if (result == kErrBitCostComputation) {
    // Over target: the raise, the pass's own result and the finest uniform level that
    // fits the picture compete (the one step beyond the controller's own).
    sourceRows_.Begin(desc_->sourceGroups, desc_->sourceGroupCount);
    result = chooser_.ResolveOverTarget(setup, *desc_, wrapMasks_.get(), target,
                                        std::max(params_->payloadBitsPerJob, target),
                                        rawRows_ != nullptr ? *rawRows_ : sourceRows_);
  }
  controller->DisableRangeMode();
  return result;
}

int32_t HDEncMainBody::ProcessJob(JobParameter* record) {
  if (record == nullptr) return kErrInFile;
  void* context = nullptr;
  record->GetContext(&context);
  // A handler whose Init failed has no controller: its jobs fail cleanly.
  if (context == nullptr || !controller_ || params_ == nullptr || params_->entry == nullptr ||
      params_->lumaRecip == nullptr || params_->chromaRecip == nullptr ||
      params_->levelCodeBits == nullptr || params_->runCodeBits == nullptr) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  desc_ = static_cast<Stage2JobDesc*>(context);
  const Stage2JobDesc& desc = *desc_;
  const bool complete = desc.coefficients != nullptr && desc.bitEstimates != nullptr &&
                        (mode_ == 0 || (desc.levelIndex != nullptr && desc.mbBits != nullptr &&
                                        desc.dcBits != nullptr && desc.lastNonZero != nullptr &&
                                        desc.levelRange != nullptr && desc.part <= kStage2SecondPass &&
                                        (desc.part != kStage2SecondPass || desc.wrapMasks != nullptr)));
  if (!complete) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  const uint32_t phase = record->GetIndex();
  return FinishJob(
      record, [&] { return RunJob(phase); },
      [&] {
        if (mode_ != 0) static_cast<RDOptController*>(controller_.get())->DisableRangeMode();
      });
}

int32_t MBCountRows::Init(const Stage2Params* params) {
  ready_ = false;
  if (params == nullptr || params->entry == nullptr || params->lumaRecip == nullptr ||
      params->chromaRecip == nullptr || params->levelCodeBits == nullptr || params->runCodeBits == nullptr)
    return kErrNoInitialization;
  if (!setup_) setup_.reset(new (std::nothrow) enc::ShareCountSetup());
  if (!setup_) return kErrMemoryAllocation;
  // The tables hold for the plan: the engine plans anew whenever the parameters change.
  if (!enc::PrepareShareCountSetup(*params, referenceKernels_, setup_.get()))
    return kErrMemoryAllocation;
  ready_ = true;
  return 0;
}

int32_t MBCountRows::ProcessJob(JobParameter* record) {
  if (record == nullptr) return kErrInFile;
  void* context = nullptr;
  record->GetContext(&context);
  Stage2CountDesc* countDesc = static_cast<Stage2CountDesc*>(context);
  const Stage2JobDesc* desc = countDesc != nullptr ? &countDesc->picture : nullptr;
  if (!ready_ || desc == nullptr || desc->coefficients == nullptr || desc->bitEstimates == nullptr ||
      desc->levelIndex == nullptr || desc->dcBits == nullptr || desc->lastNonZero == nullptr ||
      desc->levelRange == nullptr || desc->wrapMasks == nullptr) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  return FinishJob(record, [&] {
    enc::CountMBBitsAroundLevelInRows(*setup_, *desc, countDesc->firstRow, countDesc->rows, desc->wrapMasks,
                                      countDesc->stride, countDesc->shareLevels);
    // How many first choices were 0 and 1 (ranges 0..1 and 0..2), by which the engine
    // sets how many levels stage 1 counts for the next frame.
    countDesc->firstChoices[0] = countDesc->firstChoices[1] = 0;
    const uint32_t rows = setup_->rows, columns = setup_->columns;
    if (countDesc->firstRow < rows) {
      const uint32_t end = countDesc->firstRow + std::min(countDesc->rows, rows - countDesc->firstRow);
      for (size_t m = size_t(countDesc->firstRow) * columns; m < size_t(end) * columns; ++m)
        if (desc->levelRange[2 * m] == 0 && desc->levelRange[2 * m + 1] <= 2)
          ++countDesc->firstChoices[desc->levelRange[2 * m + 1] - 1];
    }
    return 0;
  });
}
