// Stage 2: exact bit counts of a share, the uniform raise, and the HDEncMainBody handler
// that runs the two Lagrangian passes.
#include "encoder/main_body.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/status.h"
#include "encoder/bit_scan.h"
#include "encoder/bitstream_gen.h"
#include "encoder/model_rate.h"
#include "encoder/quantise_block_sse2.h"

namespace enc {

uint32_t BlockACBits(const ShareCountSetup& s, const int16_t* magnitudes, int level, int last,
                     const uint16_t* wrapFrom, bool* wraps) {
  uint32_t bits = 0;
  bool wrapped = false;
  int previous = 0;
  for (int i = 1; i <= last; ++i) {
    const uint32_t x = LevelMagnitude(magnitudes[i], level, s.maxMagnitude);
    if (x == 0) continue;
    const int run = i - previous - 1;
    bits += run ? s.runBits[run] + s.afterRunBits[x] : s.noRunBits[x];
    if (wrapFrom != nullptr) wrapped |= x >= wrapFrom[i];
    previous = i;
  }
  if (wraps != nullptr) *wraps = *wraps || wrapped;
  return bits;
}

void FinishShareSetup(ShareCountSetup* s) {
  if (s->maxMagnitude > 4096) s->maxMagnitude = 4096;
  BuildMagnitudeCostTables(s->levelCodeBits, s->maxMagnitude, s->noRunBits, s->afterRunBits);
  s->runBits[0] = 0;  // no run: no run code
  for (int n = 1; n < 63; ++n) s->runBits[n] = s->runCodeBits[n];
  for (uint32_t x = 0; x <= s->maxMagnitude; ++x) {
    s->pairBits[2 * x] = s->noRunBits[x];
    s->pairBits[2 * x + 1] = s->afterRunBits[x];
  }
  // Row x: no run, runs 1..62 (a run code and the code after a run), 0 past the longest; a
  // magnitude above maxMagnitude is coded as maxMagnitude.
  std::memset(s->smallBits, 0, sizeof(s->smallBits));
  for (uint32_t x = 1; x < kSmallMagnitudes; ++x) {
    const uint32_t coded = x < s->maxMagnitude ? x : s->maxMagnitude;
    uint8_t* row = s->smallBits[x];
    row[0] = s->noRunBits[coded];
    for (int run = 1; run < 63; ++run) row[run] = static_cast<uint8_t>(s->runBits[run] + s->afterRunBits[coded]);
  }
  for (uint32_t v = 0; v < 2 * kSmallMagnitudes; ++v) std::memcpy(s->smallBits1[v], s->smallBits[v >> 1], 64);
}

namespace {

// AC bits of the set positions of `w`, at u >> kShift: pairBits[2x] is magnitude x without a
// run before it, pairBits[2x + 1] after one (its run code in runBits, entry 0 empty).
// Magnitudes below kSmallMagnitudes (nearly all) take their whole cost from one table row by
// u: smallBits at levels 0 and 2 (row u >> 2 there), smallBits1 at level 1. kAllSmall: every
// u of the block is below kSmallMagnitudes << kShift, so no value needs the escape test.
template <int kShift, bool kAllSmall>
inline uint32_t LevelBits(uint64_t w, const uint16_t* u, const ShareCountSetup& s) {
  const uint8_t* table = kShift == 1 ? &s.smallBits1[0][0] : &s.smallBits[0][0];
  // The mask from the position after the previous non-zero value (the DC value at first):
  // its lowest set bit is the run before the next one, and p points at that position.
  w >>= 1;
  const uint16_t* p = u + 1;
  uint32_t bits = 0;
  while (w != 0) {
    const uint64_t run = LowestSetBit(w);
    p += run + 1;
    const uint64_t v = p[-1];
    if (kAllSmall || __builtin_expect(v < (uint64_t(kSmallMagnitudes) << kShift), 1)) {
      const uint64_t row = kShift == 2 ? (v << 4) & ~uint64_t(63) : v << 6;
      bits += table[row + run];
    } else {
      uint64_t x = v >> kShift;
      x = x < s.maxMagnitude ? x : s.maxMagnitude;
      bits += s.runBits[run] + s.pairBits[2 * x + (run != 0)];
    }
    w >>= run;  // then past the non-zero value itself
    w >>= 1;
  }
  return bits;
}

// Bit l - lo of the result: a coded magnitude of macroblock m wraps in the decoder at level
// l, for the levels lo .. lo + levels - 1. Only macroblocks with MayWrap come here.
uint16_t WrapsAroundLevel(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t m, int lo, int levels) {
  const MagnitudeKernels& k = s.kernels ? *s.kernels : Sse2MagnitudeKernels();
  alignas(16) int16_t v[kCoefficientsPerBlock];
  const int16_t* mb = d.coefficients + static_cast<size_t>(m) * 512;
  uint16_t mask = 0;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    k.weightedMagnitudes(mb + 64 * b, b < 4 ? s.lumaWeights : s.chromaWeights, v);
    for (int l = 0; l < levels; ++l) {
      const uint16_t* wrapFrom = WrapRow(s, b >= 4, lo + l);
      for (int i = 1; i < kCoefficientsPerBlock; ++i)
        if (LevelMagnitude(v[i], lo + l, s.maxMagnitude) >= wrapFrom[i]) mask = static_cast<uint16_t>(mask | 1u << l);
    }
  }
  return mask;
}

// Highest position 63..1 whose magnitude at `level` is non-zero, or 0.
int LastNonZero(const ShareCountSetup& s, const int16_t* v, int level) {
  int p = 63;
  while (p > 0 && LevelMagnitude(v[p], level, s.maxMagnitude) == 0) --p;
  return p;
}

const MagnitudeKernels& KernelsOf(const ShareCountSetup& s) {
  return s.kernels ? *s.kernels : Sse2MagnitudeKernels();
}

}  // namespace

MBLevelCount MBAtLevel(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t m, int level) {
  const MagnitudeKernels& k = KernelsOf(s);
  alignas(16) int16_t v[kCoefficientsPerBlock];
  MBLevelCount out;
  out.bits = static_cast<uint32_t>(d.dcBits[m]) + s.levelCodeBits[0];
  const int16_t* mb = d.coefficients + static_cast<size_t>(m) * 512;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    k.weightedMagnitudes(mb + 64 * b, b < 4 ? s.lumaWeights : s.chromaWeights, v);
    out.bits += BlockACBits(s, v, level, LastNonZero(s, v, 0), WrapRow(s, b >= 4, level), &out.wraps);
  }
  return out;
}

void SetLastNonZero(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t m, int level) {
  const MagnitudeKernels& k = KernelsOf(s);
  alignas(16) int16_t v[kCoefficientsPerBlock];
  const int16_t* mb = d.coefficients + static_cast<size_t>(m) * 512;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    k.weightedMagnitudes(mb + 64 * b, b < 4 ? s.lumaWeights : s.chromaWeights, v);
    d.lastNonZero[8 * m + b] = static_cast<uint8_t>(LastNonZero(s, v, level));
  }
}

namespace {

// The quantiser of the exact counts: QuantiseBlockStep inline for the SSE2 kernel set (with
// weights on 16 bytes), the set's own quantiseBlock otherwise; both return the largest AC
// value of the block. `levels` masks are needed (2 or 3).
// Begin takes the shift of a macroblock's blocks, so its count and clamp are formed once.
class InlineQuantiser {
 public:
  void Begin(int shift) {
    count_ = ShiftCount(shift);
    limit_ = ShiftedLimit(shift);
  }
  // Inline in every walk of the counts: a call per block costs more than the walk saves.
  [[gnu::always_inline]] inline uint32_t Block(const int16_t* c, const int16_t* w, int shift, int levels, uint16_t* u,
                                               uint64_t masks[3]) const {
    if (shift == 0) {
      if (levels > 2) return LargestLane(QuantiseBlockStep<true, 3, true>(c, w, count_, limit_, u, masks));
      return LargestLane(QuantiseBlockStep<true, 2, true>(c, w, count_, limit_, u, masks));
    }
    if (levels > 2) return LargestLane(QuantiseBlockStep<false, 3, true>(c, w, count_, limit_, u, masks));
    return LargestLane(QuantiseBlockStep<false, 2, true>(c, w, count_, limit_, u, masks));
  }

 private:
  __m128i count_ = _mm_setzero_si128();
  __m128i limit_ = _mm_setzero_si128();
};

class KernelQuantiser {
 public:
  explicit KernelQuantiser(const MagnitudeKernels& k) : k_(k) {}
  void Begin(int /*shift*/) {}
  uint32_t Block(const int16_t* c, const int16_t* w, int shift, int /*levels*/, uint16_t* u, uint64_t masks[3]) const {
    return k_.quantiseBlock(c, w, shift, u, masks);
  }

 private:
  const MagnitudeKernels& k_;
};

// AC bits of one level of a block whose largest u is `top`: without the escape test when
// every value takes its cost from the table rows.
template <int kShift>
inline uint32_t BlockLevelBits(uint64_t w, const uint16_t* u, uint32_t top, const ShareCountSetup& s) {
  return top < (kSmallMagnitudes << kShift) ? LevelBits<kShift, true>(w, u, s) : LevelBits<kShift, false>(w, u, s);
}

// Per first level lo of a range (0..7): no AC value u at lo below this wraps at lo, lo + 1
// or lo + 2 (wrapFrom[lo + l][i] << l is the least u that wraps at lo + l). 0x10000 where
// nothing can wrap.
void WrapGates(const ShareCountSetup& s, uint32_t gates[kLevelCount]) {
  // The least wrapFrom of each kind and level (0xFFFF, the largest value, only when
  // nothing wraps there); shifting keeps the order, so its shift is the least shifted value.
  uint16_t least[2][kCodedLevelCount];
  for (int kind = 0; kind < 2; ++kind)
    for (int level = 0; level < kCodedLevelCount; ++level) {
      uint16_t m = 0xFFFF;
      for (int i = 1; i < kCoefficientsPerBlock; ++i) m = std::min(m, s.dequant.wrapFrom[kind][level][i]);
      least[kind][level] = m;
    }
  for (int lo = 0; lo < kLevelCount; ++lo) {
    uint32_t gate = 0x10000;
    if (s.dequant.built)
      for (int kind = 0; kind < 2; ++kind)
        for (int l = 0; l < 3 && lo + l < kCodedLevelCount; ++l)
          if (least[kind][lo + l] != 0xFFFF) gate = std::min(gate, uint32_t(least[kind][lo + l]) << l);
    gates[lo] = gate;
  }
}

// The exact counts of the macroblocks `walk` visits. kByMacroblock: a macroblock's wrap
// mask goes to wrapMasks[m]; otherwise the masks follow one another in visiting order.
// `walk` calls its function with each macroblock and its first-pass level.
template <bool kByMacroblock, class Walk, class Quantiser>
void CountAround(const ShareCountSetup& s, const Stage2JobDesc& d, Walk walk, uint16_t* wrapMasks, Quantiser q) {
  const uint16_t base = s.levelCodeBits[0];
  uint32_t gates[kLevelCount];
  WrapGates(s, gates);
  alignas(16) uint16_t u[kCoefficientsPerBlock];
  walk([&](uint32_t m, int L) {
    const int lo = std::max(L - 1, 0);
    const int hi = std::min(L + 1, kLevelCount - 1);
    const int levels = hi - lo + 1;
    d.levelRange[2 * m] = static_cast<uint8_t>(lo);
    d.levelRange[2 * m + 1] = static_cast<uint8_t>(hi);
    uint32_t acc[3] = {0, 0, 0};
    const int16_t* mb = d.coefficients + static_cast<size_t>(m) * 512;
    uint8_t* last = d.lastNonZero + 8 * static_cast<size_t>(m);
    uint32_t largest = 0;
    q.Begin(lo);
    for (int b = 0; b < kBlocksPerMacroblock; ++b) {
      // u at the finest level of the range; the coarser levels are u >> 1 and u >> 2.
      uint64_t masks[3];
      const uint32_t top = q.Block(mb + 64 * b, b < 4 ? s.lumaWeights : s.chromaWeights, lo, levels, u, masks);
      largest = std::max(largest, top);
      if (masks[0] == 0) {
        last[b] = 0;
        continue;
      }
      last[b] = static_cast<uint8_t>(HighestSetBit(masks[0]));
      // Each level walks only its own non-zero positions; the zeros between them are its runs.
      acc[0] += BlockLevelBits<0>(masks[0], u, top, s);
      if (levels > 1) acc[1] += BlockLevelBits<1>(masks[1], u, top, s);
      if (levels > 2) acc[2] += BlockLevelBits<2>(masks[2], u, top, s);
    }
    uint16_t* out = d.bitEstimates + static_cast<size_t>(kLevelCount) * m;
    const uint16_t floor = static_cast<uint16_t>(base + d.dcBits[m]);
    for (int l = 0; l < kLevelCount; ++l) out[l] = floor;
    for (int l = 0; l < levels; ++l) out[lo + l] = static_cast<uint16_t>(floor + acc[l]);
    // The exact wrap walk only where an AC value reaches the gate of the range (and past
    // MayWrap's own test, as before): below it no level of the range wraps.
    if (wrapMasks != nullptr) {
      const uint16_t mask = largest >= gates[lo] && MayWrap(s, mb)
                                ? static_cast<uint16_t>(WrapsAroundLevel(s, d, m, lo, levels) << lo)
                                : 0;
      if (kByMacroblock)
        wrapMasks[m] = mask;
      else
        *wrapMasks++ = mask;
    }
  });
}

template <bool kByMacroblock, class Walk>
void CountWith(const ShareCountSetup& s, const Stage2JobDesc& d, Walk walk, uint16_t* wrapMasks) {
  const MagnitudeKernels& k = KernelsOf(s);
  const bool aligned = (reinterpret_cast<uintptr_t>(s.lumaWeights) | reinterpret_cast<uintptr_t>(s.chromaWeights)) % 16 == 0;
  if (k.quantiseBlock == &QuantiseBlockSse2 && aligned)
    CountAround<kByMacroblock>(s, d, walk, wrapMasks, InlineQuantiser());
  else
    CountAround<kByMacroblock>(s, d, walk, wrapMasks, KernelQuantiser(k));
}

}  // namespace

void CountMBBitsAroundLevel(const ShareCountSetup& s, const Stage2JobDesc& d, uint16_t* wrapMasks) {
  if (!ValidStride(s.stride)) return;
  const auto share = [&](auto&& f) {
    ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) { f(m, d.levelIndex[m]); });
  };
  CountWith<false>(s, d, share, wrapMasks);
}

void CountMBBitsAroundLevelInRows(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t firstRow,
                                  uint32_t rows, uint16_t* wrapMasks, uint32_t stride,
                                  const uint16_t* const* shareLevels) {
  if (firstRow >= s.rows) return;
  const uint32_t end = firstRow + std::min(rows, s.rows - firstRow);
  if (shareLevels == nullptr || shareLevels[0] == nullptr) {
    const auto run = [&](auto&& f) {
      for (uint32_t m = firstRow * s.columns; m < end * s.columns; ++m) f(m, d.levelIndex[m]);
    };
    CountWith<true>(s, d, run, wrapMasks);
    return;
  }
  if (!ValidStride(stride) || s.columns > kMaxMBColumns) return;
  // Row by row: the levels of the row gathered phase by phase (the macroblocks of phase p
  // from its plane), then the counts along the row.
  const uint32_t period = PhasePeriod(stride);
  const auto run = [&](auto&& f) {
    uint16_t rowLevels[kMaxMBColumns];
    for (uint32_t r = firstRow; r < end; ++r) {
      const size_t first = static_cast<size_t>(r) * s.columns;
      for (uint32_t p = 0; p < stride; ++p) {
        const uint16_t* levels = shareLevels[p] + first;
        for (uint32_t c = PhaseTableRow(stride, p)[r % period]; c < s.columns; c += stride) rowLevels[c] = levels[c];
      }
      for (uint32_t c = 0; c < s.columns; ++c) f(static_cast<uint32_t>(first + c), rowLevels[c]);
    }
  };
  CountWith<true>(s, d, run, wrapMasks);
}

void PrepareShareCountSetup(const Stage2Params& p, bool referenceKernels, int16_t* lumaWeights,
                            int16_t* chromaWeights, ShareCountSetup* s) {
  PrepareMagnitudeWeights(p.lumaRecip, lumaWeights);
  PrepareMagnitudeWeights(p.chromaRecip, chromaWeights);
  s->lumaWeights = lumaWeights;
  s->chromaWeights = chromaWeights;
  s->kernels = referenceKernels ? &ReferenceMagnitudeKernels() : &Sse2MagnitudeKernels();
  s->rows = p.mbRows;
  s->columns = p.mbColumns16;
  s->levelCodeBits = p.levelCodeBits;
  s->runCodeBits = p.runCodeBits;
  s->maxMagnitude = MaxCodedMagnitude(p.entry->bitDepth);
  FinishShareSetup(s);
  BuildDequantTables(*p.entry, s->maxMagnitude, &s->dequant);
}

bool RaiseLevelsToFitBudget(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t target,
                            uint8_t* wraps) {
  if (!ValidStride(s.stride)) return false;
  int lowest = kMaxRaisedLevelIndex;
  ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
    lowest = std::min<int>(lowest, d.levelIndex[m]);
  });
  // Deltas 1 and 2 first, unchanged; further deltas only when both fail, each macroblock
  // stopping at index 10. The last attempt has every macroblock there.
  for (int delta = 1; delta == 1 || lowest + delta <= kMaxRaisedLevelIndex; ++delta) {
    uint32_t total = 0;
    uint32_t k = 0;
    ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
      const int level = std::min<int>(d.levelIndex[m] + delta, kMaxRaisedLevelIndex);
      const MBLevelCount c = MBAtLevel(s, d, m, level);
      d.mbBits[m] = static_cast<uint16_t>(c.bits);
      if (wraps != nullptr) wraps[k++] = c.wraps ? 1 : 0;
      total += c.bits;
    });
    if (total <= target) {
      ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
        d.levelIndex[m] =
            static_cast<uint16_t>(std::min<int>(d.levelIndex[m] + delta, kMaxRaisedLevelIndex));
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

const enc::ShareCountSetup& HDEncMainBody::CountSetup(uint32_t phase) {
  enc::ShareCountSetup& s = countSetup_;
  // The tables follow the parameters of Init (the engine plans anew when they change):
  // built for the handler's first job, not for every job.
  if (!countTablesReady_) {
    enc::PrepareShareCountSetup(*params_, referenceKernels_, lumaWeights_, chromaWeights_, &s);
    countTablesReady_ = true;
  }
  s.stride = mbStride_;
  s.phase = phase;
  return s;
}

int32_t HDEncMainBody::RunRDPass(uint32_t phase) {
  RDOptController* c = static_cast<RDOptController*>(controller_.get());
  if (bitStreamGen_ != nullptr) bitStreamGen_->SetFrameBuffers(desc_);
  int32_t r = c->SetQuantLevels(enc::kLevelCount, RDQuantLevels);
  if (r == 0) r = c->SetMBBitTable(desc_->bitEstimates, mbStride_);
  if (r == 0) r = c->SetDistortionType(1);
  if (r == 0) r = c->Run(desc_->levelIndex, desc_->mbBits, 0, phase);
  return r;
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
  const enc::ShareCountSetup& s = CountSetup(phase);
  if (part == kStage2SecondPass) {
    // The row jobs left the masks by macroblock: the chooser reads them in share order.
    uint16_t* mask = wrapMasks_.get();
    enc::ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) { *mask++ = desc_->wrapMasks[m]; });
  } else {
    enc::CountMBBitsAroundLevel(s, *desc_, wrapMasks_.get());
  }
  RDOptController* c = static_cast<RDOptController*>(controller_.get());
  int32_t result = c->EnableRangeMode(desc_->levelRange);
  if (result == 0) result = RunRDPass(phase);
  const uint32_t target = controller_->TargetBits();
  if (result == 0) {
    chooser_.AvoidWraps(s, *desc_, wrapMasks_.get(), target);
  } else if (result == kErrBitCostComputation) {
    // Over target: the raise, the pass's own result and the finest uniform level that
    // fits the picture compete (the one step beyond the controller's own).
    result = chooser_.ResolveOverTarget(s, *desc_, wrapMasks_.get(), target,
                                        std::max(params_->payloadBitsPerJob, target));
  }
  c->DisableRangeMode();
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
  const Stage2JobDesc& d = *desc_;
  const bool complete = d.coefficients != nullptr && d.bitEstimates != nullptr &&
                        (mode_ == 0 || (d.levelIndex != nullptr && d.mbBits != nullptr &&
                                        d.dcBits != nullptr && d.lastNonZero != nullptr &&
                                        d.levelRange != nullptr && d.part <= kStage2SecondPass &&
                                        (d.part != kStage2SecondPass || d.wrapMasks != nullptr)));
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
  enc::PrepareShareCountSetup(*params, referenceKernels_, lumaWeights_, chromaWeights_, setup_.get());
  ready_ = true;
  return 0;
}

int32_t MBCountRows::ProcessJob(JobParameter* record) {
  if (record == nullptr) return kErrInFile;
  void* context = nullptr;
  record->GetContext(&context);
  const Stage2CountDesc* c = static_cast<const Stage2CountDesc*>(context);
  const Stage2JobDesc* d = c != nullptr ? &c->picture : nullptr;
  if (!ready_ || d == nullptr || d->coefficients == nullptr || d->bitEstimates == nullptr ||
      d->levelIndex == nullptr || d->dcBits == nullptr || d->lastNonZero == nullptr ||
      d->levelRange == nullptr || d->wrapMasks == nullptr) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  return FinishJob(record, [&] {
    enc::CountMBBitsAroundLevelInRows(*setup_, *d, c->firstRow, c->rows, d->wrapMasks, c->stride, c->shareLevels);
    return 0;
  });
}
