// Stage 2 after its second pass: the decoder's dequantisation (where it wraps, what it
// gives back), wrapping macroblocks moved off their levels, and the choice among the
// raise, the pass's own result and the finest uniform level when a share ends over target.
#include "encoder/rate_control_fallback.h"

#include <algorithm>
#include <new>
#include <utility>

#include "base/status.h"
#include "encoder/bitstream_gen.h"
#include "encoder/main_body.h"
#include "encoder/rate_control.h"
#include "transforms/fdct.h"

namespace enc {
namespace {

constexpr int32_t kLargest16 = 32767;

struct NoWrapRow {
  uint16_t v[64];
  constexpr NoWrapRow() : v() {
    for (uint16_t& x : v) x = kNeverWraps;
  }
};
constexpr NoWrapRow kNoWrapRow;

// Half a step of the final shift, except for a unit step (scale 1, weight 2^shift).
uint32_t Rounding(uint32_t weight, int level, int shift) {
  return level == 0 && weight == (1u << shift) ? 0 : 1u << (shift - 1);
}

// The smallest coded level above which the decoder's t = L x e + e / 2 + r passes 32767.
uint16_t FirstWrappingLevel(uint32_t weight, int level, int shift, uint32_t maxMagnitude) {
  if (weight == 0) return kNeverWraps;
  const uint32_t e = weight << level;
  if (e > uint32_t(kLargest16)) return 1;  // e itself no longer fits
  const uint32_t first = (uint32_t(kLargest16) - (e >> 1) - Rounding(weight, level, shift)) / e + 1;
  return first > maxMagnitude ? kNeverWraps : static_cast<uint16_t>(first);
}

const MagnitudeKernels& KernelsOf(const ShareCountSetup& s) { return *s.kernels; }

}  // namespace

void BuildDequantTables(const CIDTableEntry& entry, uint32_t maxMagnitude, DequantTables* t) {
  t->shift = entry.bitDepth == 10 ? 3 : 5;
  for (int i = 0; i < 64; ++i) {
    const int z = g_fdctInverseScanTable[i];
    t->weights[0][z] = static_cast<uint16_t>(entry.lumaWeights[i]);
    t->weights[1][z] = static_cast<uint16_t>(entry.chromaWeights[i]);
  }
  for (int kind = 0; kind < 2; ++kind)
    for (int level = 0; level < kCodedLevelCount; ++level) {
      uint16_t* row = t->wrapFrom[kind][level];
      row[0] = kNeverWraps;  // DC values are not dequantised
      for (int i = 1; i < 64; ++i) row[i] = FirstWrappingLevel(t->weights[kind][i], level, t->shift, maxMagnitude);
    }
  // The least weighted magnitude that wraps at some level: level l codes v as min(v >> l,
  // maxMagnitude), which reaches wrapFrom (at most maxMagnitude) just when v >= wrapFrom << l.
  for (int kind = 0; kind < 2; ++kind) {
    t->wrapGate[kind][0] = static_cast<int16_t>(kLargest16);  // DC values are not dequantised
    for (int i = 1; i < 64; ++i) {
      uint32_t least = uint32_t(kLargest16) + 1;
      for (int level = 0; level < kCodedLevelCount; ++level) {
        const uint16_t first = t->wrapFrom[kind][level][i];
        if (first != kNeverWraps) least = std::min(least, uint32_t(first) << level);
      }
      t->wrapGate[kind][i] = static_cast<int16_t>(least - 1);
    }
  }
  // wrapFrom[finest + l][i] << l is the least u at finest that wraps at finest + l; the
  // least wrapFrom of a kind and level is kNeverWraps, the largest value, only when nothing
  // wraps there.
  static_assert(kLevelCount == 8, "one range gate per finest level");
  for (int finest = 0; finest < kLevelCount; ++finest) {
    uint32_t gate = DequantTables::kNoRangeGate;
    for (int kind = 0; kind < 2; ++kind)
      for (int l = 0; l < 3 && finest + l < kCodedLevelCount; ++l) {
        const uint16_t* row = t->wrapFrom[kind][finest + l];
        const uint16_t least = *std::min_element(row + 1, row + 64);
        if (least != kNeverWraps) gate = std::min(gate, uint32_t(least) << l);
      }
    t->rangeGate[finest] = gate;
  }
  // (32767 - r) / (1.5 x 2^shift x 1.002), less a sixteenth: 639 at 8 bits, 2559 at 10.
  t->safeMagnitude = static_cast<int16_t>(((kLargest16 - (1 << (t->shift - 1))) * 2 / 3 >> t->shift) * 15 / 16);
  t->built = true;
}

int32_t DecodedMagnitude(uint32_t L, uint32_t weight, int level, int shift) {
  const int32_t e = static_cast<int16_t>(static_cast<uint16_t>(weight << level));
  const int32_t sum = static_cast<int32_t>(L) * e + (e >> 1) + static_cast<int32_t>(Rounding(weight, level, shift));
  return static_cast<int16_t>(static_cast<uint16_t>(sum)) >> shift;
}

const uint16_t* WrapRow(const ShareCountSetup& s, bool chroma, int level) {
  if (!s.dequant.built || level < 0 || level >= kCodedLevelCount) return kNoWrapRow.v;
  return s.dequant.wrapFrom[chroma ? 1 : 0][level];
}

bool MayWrap(const ShareCountSetup& s, const int16_t* mb) {
  return s.dequant.built && KernelsOf(s).anyACMagnitudeAbove(mb, s.dequant.wrapGate[0], s.dequant.wrapGate[1]);
}

bool ShareLevels::Reserve(uint32_t capacity) {
  level.reset(new (std::nothrow) uint16_t[capacity + 1]);
  bits.reset(new (std::nothrow) uint16_t[capacity + 1]);
  wraps.reset(new (std::nothrow) uint8_t[capacity + 1]);
  count = 0;
  total = 0;
  return level && bits && wraps;
}

bool ShareLevelChooser::Reserve(uint32_t capacity) {
  return search_.Reserve(capacity) && raised_.Reserve(capacity) && uniform_.Reserve(capacity) &&
         trial_.Reserve(capacity);
}

void MoveOffWrappingLevels(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t budget,
                           ShareLevels* levels) {
  uint32_t k = 0;
  ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
    const uint32_t i = k++;
    if (!levels->wraps[i]) return;
    const int level = levels->level[i];
    const uint64_t others = levels->total - levels->bits[i];
    const auto take = [&](int l, uint32_t bits) {
      levels->level[i] = static_cast<uint16_t>(l);
      levels->bits[i] = static_cast<uint16_t>(bits);
      levels->wraps[i] = 0;
      levels->total = others + bits;
    };
    // Wraps grow with the scale: the nearest finer level without them costs more bits,
    // so it is taken only while the share stays within budget.
    for (int l = level - 1; l >= 0; --l) {
      const MBLevelCount c = MBAtLevel(s, d, m, l);
      if (c.wraps) continue;
      if (others + c.bits <= budget) return take(l, c.bits);
      break;
    }
    for (int l = level + 1; l < kCodedLevelCount; ++l) {
      const MBLevelCount c = MBAtLevel(s, d, m, l);
      if (!c.wraps && others + c.bits <= budget) return take(l, c.bits);
    }
  });
}

void MBErrorsAtLevels(const ShareCountSetup& s, const int16_t* stored, const int16_t* raw, const int levels[2],
                      uint64_t errors[2]) {
  errors[0] = errors[1] = 0;
  for (int b = 0; b < kBlocksPerMacroblock; ++b) {
    const int16_t* block = stored + kCoefficientsPerBlock * b;
    const int16_t* c = raw + kCoefficientsPerBlock * b;
    const uint16_t* w = s.dequant.weights[b < 4 ? 0 : 1];
    for (int i = 1; i < kCoefficientsPerBlock; ++i) {
      const int32_t a = c[i] < 0 ? -int32_t(c[i]) : c[i];
      for (int j = 0; j < 2; ++j) {
        const uint32_t L = LevelMagnitude(block[i], levels[j], s.maxMagnitude);
        const int64_t diff = a - (L ? DecodedMagnitude(L, w[i], levels[j], s.dequant.shift) : 0);
        errors[j] += static_cast<uint64_t>(diff * diff);
      }
    }
  }
}

int32_t ErrorDifference(const ShareCountSetup& s, const Stage2JobDesc& d, const ShareLevels& a,
                        const ShareLevels& b, RawRowSource& rows, int64_t* difference) {
  *difference = 0;
  int32_t failure = 0;
  uint32_t k = 0;
  ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
    const uint32_t i = k++;
    if (failure != 0 || a.level[i] == b.level[i]) return;
    // The share's macroblocks come in row order, so each row is formed once.
    const int16_t* row = nullptr;
    failure = rows.Row(m / s.columns, &row);
    if (failure != 0) return;
    const size_t record = static_cast<size_t>(m % s.columns) * kCoefficientsPerMacroblock;
    const int levels[2] = {a.level[i], b.level[i]};
    uint64_t errors[2];
    MBErrorsAtLevels(s, d.coefficients + static_cast<size_t>(m) * kCoefficientsPerMacroblock, row + record, levels,
                     errors);
    *difference += static_cast<int64_t>(errors[1]) - static_cast<int64_t>(errors[0]);
  });
  return failure;
}

void ShareLevelChooser::Load(const ShareCountSetup& s, const Stage2JobDesc& d, const uint16_t* wrapMasks,
                             ShareLevels* out) const {
  uint32_t k = 0;
  out->total = 0;
  ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
    out->level[k] = d.levelIndex[m];
    out->bits[k] = d.mbBits[m];
    if (wrapMasks != nullptr) out->wraps[k] = (wrapMasks[k] >> (d.levelIndex[m] & 15)) & 1;
    out->total += d.mbBits[m];
    ++k;
  });
  out->count = k;
}

void ShareLevelChooser::Evaluate(const ShareCountSetup& s, const Stage2JobDesc& d, int level,
                                 ShareLevels* out) const {
  uint32_t k = 0;
  out->total = 0;
  ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
    const MBLevelCount c = MBAtLevel(s, d, m, level);
    out->level[k] = static_cast<uint16_t>(level);
    out->bits[k] = static_cast<uint16_t>(c.bits);
    out->wraps[k] = c.wraps ? 1 : 0;
    out->total += c.bits;
    ++k;
  });
  out->count = k;
}

void ShareLevelChooser::Store(const ShareCountSetup& s, const Stage2JobDesc& d, const ShareLevels& from) const {
  uint32_t k = 0;
  ForEachShareMB(s.stride, s.phase, s.rows, s.columns, [&](uint32_t m) {
    const int level = from.level[k];
    d.levelIndex[m] = from.level[k];
    d.mbBits[m] = from.bits[k];
    // Stage 3 codes up to each block's last position at the finest level of the range;
    // a level below the range needs its own.
    if (level < d.levelRange[2 * m]) SetLastNonZero(s, d, m, level);
    ++k;
  });
}

// The finest level whose uniform assignment fits `payload`, searched from `start`
// (totals fall as the level rises); false when even index 10 does not fit.
bool ShareLevelChooser::Uniform(const ShareCountSetup& s, const Stage2JobDesc& d, int start, uint32_t payload) {
  int level = std::min(std::max(start, 0), kCodedLevelCount - 1);
  Evaluate(s, d, level, &trial_);
  while (trial_.total > payload) {
    if (level + 1 == kCodedLevelCount) return false;
    Evaluate(s, d, ++level, &trial_);
  }
  std::swap(uniform_, trial_);
  while (level > 0) {
    Evaluate(s, d, level - 1, &trial_);
    if (trial_.total > payload) break;
    --level;
    std::swap(uniform_, trial_);
  }
  return true;
}

void ShareLevelChooser::AvoidWraps(const ShareCountSetup& s, const Stage2JobDesc& d, const uint16_t* wrapMasks,
                                   uint32_t target) {
  // Whether any macroblock's level wraps: bit 0 of the OR of every mask shifted by its
  // level, row by row.
  uint32_t any = 0;
  const uint16_t* mask = wrapMasks;
  ForEachShareRow(s.stride, s.phase, s.rows, s.columns, [&](uint32_t first, uint32_t count) {
    const uint16_t* level = d.levelIndex + first;
#pragma GCC unroll 4
    for (uint32_t i = 0; i < count; ++i, level += s.stride) any |= uint32_t(mask[i]) >> (*level & 15);
    mask += count;
  });
  if ((any & 1) == 0) return;
  Load(s, d, wrapMasks, &search_);
  MoveOffWrappingLevels(s, d, target, &search_);
  Store(s, d, search_);
}

int32_t ShareLevelChooser::ResolveOverTarget(const ShareCountSetup& s, const Stage2JobDesc& d,
                                             const uint16_t* wrapMasks, uint32_t target, uint32_t payload,
                                             RawRowSource& rows) {
  Load(s, d, wrapMasks, &search_);
  int top = 0;
  for (uint32_t k = 0; k < search_.count; ++k) top = std::max<int>(top, search_.level[k]);

  const bool raised = RaiseLevelsToFitBudget(s, d, target, raised_.wraps.get());
  if (raised) {
    Load(s, d, nullptr, &raised_);
    MoveOffWrappingLevels(s, d, payload, &raised_);
  }
  MoveOffWrappingLevels(s, d, payload, &search_);
  const bool searchFits = search_.total <= payload;
  const bool uniform = Uniform(s, d, top, payload);
  if (uniform) MoveOffWrappingLevels(s, d, payload, &uniform_);

  const ShareLevels* best = raised ? &raised_ : searchFits ? &search_ : uniform ? &uniform_ : nullptr;
  if (best == nullptr) return kErrBitCostComputation;  // levels as the pass left them
  const auto better = [&](const ShareLevels& other, int32_t* failure) {
    int64_t difference = 0;
    *failure = ErrorDifference(s, d, *best, other, rows, &difference);
    return *failure == 0 && difference < 0;
  };
  int32_t failure = 0;
  if (searchFits && best != &search_ && better(search_, &failure)) best = &search_;
  if (failure != 0) return failure;
  if (uniform && best != &uniform_ && better(uniform_, &failure)) best = &uniform_;
  if (failure != 0) return failure;
  Store(s, d, *best);
  return 0;
}

}  // namespace enc
