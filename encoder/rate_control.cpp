// RDOptController: secant search of the Lagrange multiplier over a share's bit table, and
// the MBPhaseTable variants that split a picture into 1, 2, 4 or 8 interleaved shares.
#include "encoder/rate_control.h"

#include <cmath>
#include <new>

#include "base/status.h"

namespace enc {
namespace {

// Indexed by phase first. Within a column, the rows of a table hold each value below the stride
// exactly once: column 1 of kPhase4 reads 2, 3, 0, 1 for phases 0 to 3. An edit has to keep this,
// or two phases get the same value in a column and another value goes missing.
const uint16_t kPhase1[1][1] = {{0}};
const uint16_t kPhase2[2][2] = {{0, 1}, {1, 0}};
const uint16_t kPhase4[4][4] = {{0, 2, 1, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 1, 2, 0}};
// Rows are 16 entries wide although only eight phases exist, so a row's period here is not the
// stride as it is in the smaller tables.
const uint16_t kPhase8[8][16] = {
    {0, 4, 0, 4, 1, 5, 1, 5, 2, 6, 2, 6, 3, 7, 3, 7},
    {1, 5, 1, 5, 2, 6, 2, 6, 3, 7, 3, 7, 0, 4, 0, 4},
    {2, 6, 2, 6, 3, 7, 3, 7, 0, 4, 0, 4, 1, 5, 1, 5},
    {3, 7, 3, 7, 0, 4, 0, 4, 1, 5, 1, 5, 2, 6, 2, 6},
    {4, 0, 4, 0, 5, 1, 5, 1, 6, 2, 6, 2, 7, 3, 7, 3},
    {5, 1, 5, 1, 6, 2, 6, 2, 7, 3, 7, 3, 4, 0, 4, 0},
    {6, 2, 6, 2, 7, 3, 7, 3, 4, 0, 4, 0, 5, 1, 5, 1},
    {7, 3, 7, 3, 4, 0, 4, 0, 5, 1, 5, 1, 6, 2, 6, 2},
};

}  // namespace

// Returns the index with the smallest bits x lambda + squared. With bits 100 and 80 and squares 1
// and 4 in the first two places, lambda 0.1 gives 11 against 12 and favours index 0, while lambda
// 0.2 gives 21 against 20 and favours index 1: a larger lambda makes bits dearer. Index 0 is
// returned when no cost is below kInitialBestCost.
uint32_t BestOfEightRef(const uint16_t* bits, const double* squared, double lambda) {
  double best = RDOptController::kInitialBestCost;
  uint32_t chosen = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const double cost = static_cast<double>(bits[i]) * lambda + squared[i];
    // Both selections compare with the old best, so chosen must be set before best is overwritten.
    chosen = cost < best ? i : chosen;
    best = cost < best ? cost : best;
  }
  return chosen;
}

namespace {

// BestOfEightRef on bits already converted.
uint32_t BestOfEightDoubles(const double* bits, const double* squaredD, double lambda) {
  double best = RDOptController::kInitialBestCost;
  uint32_t chosen = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    const double cost = bits[i] * lambda + squaredD[i];
    chosen = cost < best ? i : chosen;
    best = cost < best ? cost : best;
  }
  return chosen;
}

}  // namespace

// Sums bits and squared level over the choices for `count` consecutive groups of eight. The choice
// is made on the double copy of the squares, the distortion sum on the integers, so the totals
// carry no rounding.
void ShareCostOfEightRef(const double* bits, uint32_t count, const uint32_t* squared, const double* squaredD,
                         double lambda, uint32_t* totalBits, uint32_t* totalDistortion) {
  uint32_t b = 0, d = 0;
  for (uint32_t k = 0; k < count; ++k, bits += 8) {
    const uint32_t chosen = BestOfEightDoubles(bits, squaredD, lambda);
    b += static_cast<uint32_t>(bits[chosen]);
    d += squared[chosen];
  }
  *totalBits = b;
  *totalDistortion = d;
}

// The same sum for macroblocks limited to a range of levels: e.bits starts at the range's first
// level, while the squares are indexed by absolute level, hence e.lo + i. With lo 2 and chosen 1,
// level 3 is charged.
void ShareCostOfRangesRef(const ShareRange* ranges, uint32_t count, const uint32_t* squared, const double* squaredD,
                          double lambda, uint32_t* totalBits, uint32_t* totalDistortion) {
  uint32_t b = 0, d = 0;
  for (uint32_t k = 0; k < count; ++k) {
    const ShareRange& e = ranges[k];
    double best = RDOptController::kInitialBestCost;
    uint32_t chosen = 0;
    for (uint32_t i = 0; i < e.count; ++i) {
      const double cost = e.bits[i] * lambda + squaredD[e.lo + i];
      chosen = cost < best ? i : chosen;
      best = cost < best ? cost : best;
    }
    b += static_cast<uint32_t>(e.bits[chosen]);
    d += squared[e.lo + chosen];
  }
  *totalBits = b;
  *totalDistortion = d;
}

// Uses the same scan as ShareCostOfEightRef, so the levels stored for a lambda are the ones whose
// totals the search saw.
void ShareChoicesOfEightRef(const double* bits, uint32_t count, const double* squaredD, double lambda,
                            uint8_t* chosen) {
  for (uint32_t k = 0; k < count; ++k, bits += 8) chosen[k] = static_cast<uint8_t>(BestOfEightDoubles(bits, squaredD, lambda));
}

// Returns null for a phase at or past the stride and for a stride other than 1, 2, 4 or 8. The row
// points into static tables, so the caller has nothing to free.
const uint16_t* PhaseTableRow(uint32_t stride, uint32_t phase) {
  if (phase >= stride) return nullptr;
  switch (stride) {
    case 1: return kPhase1[phase];
    case 2: return kPhase2[phase];
    case 4: return kPhase4[phase];
    case 8: return kPhase8[phase];
    default: return nullptr;
  }
}

}  // namespace enc

using enc::ForEachShareMB;
using enc::ValidStride;

// Keeps the pointer, not a copy, so the array has to outlive the searches. The squares are built
// from it in SetDistortionType, which therefore has to be called after this.
int32_t RDOptController::SetQuantLevels(uint32_t count, const uint16_t* levels) {
  if (levels == nullptr) return kErrNoInitialization;
  if (count == 0) return kErrInvalidQuantLevel;
  levelCount_ = count;
  levels_ = levels;
  return 0;
}

// The table holds levelCount_ entries per macroblock, read as m x levelCount_ + level, so it must
// match the count given to SetQuantLevels. The pointer and any non-zero stride are stored before
// ValidStride decides the result.
int32_t RDOptController::SetMBBitTable(const uint16_t* table, uint32_t stride) {
  if (table == nullptr) return kErrNoInitialization;
  if (stride == 0) return kErrInvalidMbStride;
  bitTable_ = table;
  mbStride_ = stride;
  return ValidStride(stride) ? 0 : kErrInvalidMbStride;
}

// Type 1 measures distortion as the square of the chosen level. The levels must be set already:
// without them BuildSquaredLevels returns 0 and this reports kErrInitializationFailed.
int32_t RDOptController::SetDistortionType(uint32_t type) {
  if (type != 1) return kErrDistortionTypeNotSupported;
  distortionType_ = type;
  squaredLevelsReady_ = BuildSquaredLevels();
  return squaredLevelsReady_ ? 0 : kErrInitializationFailed;
}

uint32_t RDOptController::BuildSquaredLevels() {
  if (levelCount_ == 0 || levels_ == nullptr) return 0;
  // Built twice per stage-2 job: the array is only replaced when the level count grows.
  if (!squaredLevels_ || squaredCapacity_ < levelCount_) {
    // A failed allocation leaves a null pointer and capacity 0, so the function returns 0 and a
    // later call tries again.
    squaredLevels_.reset(new (std::nothrow) uint32_t[levelCount_]);
    squaredCapacity_ = squaredLevels_ ? levelCount_ : 0;
  }
  if (!squaredLevels_) return 0;
  // One factor is widened first because two uint16_t values would be multiplied as int: 65535
  // squared is 4294836225, which fits 32 unsigned bits but not a signed int.
  for (uint32_t i = 0; i < levelCount_; ++i)
    squaredLevels_[i] = static_cast<uint32_t>(levels_[i]) * levels_[i];
  // The eight-level kernels take the squares as doubles; converting them here spares a conversion
  // at each evaluation.
  for (uint32_t i = 0; i < 8 && i < levelCount_; ++i) squaredAsDouble_[i] = squaredLevels_[i];
  return 1;
}

// Two bytes per macroblock, the lowest and the highest allowed level, both inclusive and indexed
// by picture macroblock number. The array is borrowed and is read during Run.
int32_t RDOptController::EnableRangeMode(const uint8_t* ranges) {
  if (ranges == nullptr) return kErrNoInitialization;
  rangeMode_ = 1;
  ranges_ = ranges;
  return 0;
}

void RDOptController::DisableRangeMode() {
  rangeMode_ = 0;
  ranges_ = nullptr;
}

// Solves one share, selected by phase. The output arrays are indexed by picture macroblock number,
// not by position in the share, so runs for different phases can fill the same arrays.
int32_t RDOptController::Run(uint16_t* levelsOut, uint16_t* bitsOut, uint32_t /*reserved*/,
                             uint32_t phase) {
  if (levelsOut == nullptr || bitsOut == nullptr || !squaredLevelsReady_)
    return kErrNoInitialization;
  levelsOut_ = levelsOut;
  bitsOut_ = bitsOut;
  jobPhase_ = static_cast<int32_t>(phase);
  if (distortionType_ != 1) return kErrInitializationFailed;
  return SearchLambda();
}

// Gives the inclusive range of level indices macroblock m may use; without range mode that is the
// whole level table.
inline void RDOptController::AllowedRange(uint32_t m, uint32_t* lo, uint32_t* hi) const {
  if (rangeMode_) {
    *lo = ranges_[2 * m];
    *hi = ranges_[2 * m + 1];
    // Guards only: stage 2 writes lo <= hi <= 7.
    if (*hi >= levelCount_) *hi = levelCount_ - 1;
    // Comes after the clamp of hi so that lo also ends on an existing level: bytes 9 and 9 with
    // eight levels become 7 and 7.
    if (*lo > *hi) *lo = *hi;
  } else {
    *lo = 0;
    *hi = levelCount_ - 1;
  }
}

// The choice for a single macroblock. The full range of eight levels goes to a kernel; range mode
// and other level counts use the scan below, which starts from lo so that the result stays inside
// the allowed range even if no cost beats the initial one.
inline uint32_t RDOptController::BestIndex(uint32_t m, double lambda) const {
  const uint16_t* bits = bitTable_ + static_cast<size_t>(m) * levelCount_;
  if (!rangeMode_ && levelCount_ == 8)
    return referenceKernels_ ? enc::BestOfEightRef(bits, squaredAsDouble_, lambda)
                             : enc::BestOfEightSse2(bits, squaredAsDouble_, lambda);
  uint32_t lo, hi;
  AllowedRange(m, &lo, &hi);
  const uint32_t* sq = squaredLevels_.get();
  double best = kInitialBestCost;
  uint32_t chosen = lo;
  for (uint32_t i = lo; i <= hi; ++i) {
    const double cost = static_cast<double>(bits[i]) * lambda + static_cast<double>(sq[i]);
    // Strictly smaller wins: among equal costs the lowest index stays.
    chosen = cost < best ? i : chosen;
    best = cost < best ? cost : best;
  }
  return chosen;
}

// The choice at lambda 0, where bits cost nothing and only the squared level counts. With rising
// squares that is the first allowed level, so no scan is needed.
uint32_t RDOptController::ZeroLevel(uint32_t m) const {
  uint32_t lo, hi;
  AllowedRange(m, &lo, &hi);
  if (squaredRising_) return lo;
  const uint32_t* sq = squaredLevels_.get();
  uint32_t chosen = lo;
  for (uint32_t i = lo + 1; i <= hi; ++i) chosen = sq[i] < sq[chosen] ? i : chosen;
  return chosen;
}

// Share totals at lambda 0 without evaluating costs, in three forms that differ only in how much
// work finding the level takes.
void RDOptController::ZeroCost(uint32_t* totalBits, uint32_t* totalDistortion) const {
  uint32_t b = 0, d = 0;
  const uint32_t* sq = squaredLevels_.get();
  if (!rangeMode_) {
    // One level for every macroblock.
    const uint32_t i = ZeroLevel(0);
    // With the same level everywhere the distortion is a product, so the walk only has to add bits
    // and count macroblocks.
    uint32_t count = 0;
    ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
      b += bitTable_[static_cast<size_t>(m) * levelCount_ + i];
      ++count;
    });
    d = count * sq[i];
  } else if (squaredRising_) {
    // ZeroLevel is each macroblock's first allowed level.
    ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
      uint32_t i, hi;
      AllowedRange(m, &i, &hi);
      b += bitTable_[static_cast<size_t>(m) * levelCount_ + i];
      d += sq[i];
    });
  } else {
    ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
      const uint32_t i = ZeroLevel(m);
      b += bitTable_[static_cast<size_t>(m) * levelCount_ + i];
      d += sq[i];
    });
  }
  *totalBits = b;
  *totalDistortion = d;
}

// Collects the share's lines, each level's cost being linear in lambda, so that later evaluations
// can be answered by lookup. Cost and AssignLevels call it on first need; breakpointsReady_ keeps
// it to one build per search.
void RDOptController::BuildBreakpoints() {
  // Sized for the whole picture, which no share exceeds.
  breakpoints_.Begin(squaredLevels_.get(), levelCount_, uint32_t(mbRows_) * mbColumns_);
  if (!rangeMode_ && levelCount_ == 8) {
    // The full-range pass: row by row, every macroblock's eight levels.
    enc::ForEachShareRow(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_,
                         [&](uint32_t first, uint32_t count) {
                           breakpoints_.AddEightLevelRow(first, mbStride_, bitTable_ + size_t(first) * 8, count);
                         });
    breakpoints_.Finish();
    breakpointsReady_ = true;
    return;
  }
  if (rangeMode_ && levelCount_ <= enc::ShareBreakpoints::kMaxLines) {
    enc::ForEachShareRow(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_,
                         [&](uint32_t first, uint32_t count) {
                           breakpoints_.AddRangeRow(first, mbStride_, bitTable_, levelCount_, ranges_, count);
                         });
    breakpoints_.Finish();
    breakpointsReady_ = true;
    return;
  }
  // Any other level count.
  breakpoints_.AddShare([&](const auto& add) {
    ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
      uint32_t lo, hi;
      AllowedRange(m, &lo, &hi);
      // Both ends are allowed, so a range 2 to 4 passes three levels.
      add(m, bitTable_ + static_cast<size_t>(m) * levelCount_, lo, hi - lo + 1);
    });
  });
  breakpoints_.Finish();
  breakpointsReady_ = true;
}

// Tries the cheapest source first: lambda 0 shortcuts, breakpoint lookup, a share-order sweep,
// then a walk over the bit table. The sources have to agree on the choice for a lambda, since the
// search compares totals that may come from different ones.
uint32_t RDOptController::Cost(double lambda, uint32_t* totalBits, uint32_t* totalDistortion) {
  uint32_t b = 0, d = 0;
  const uint32_t* sq = squaredLevels_.get();
  const uint32_t phase = static_cast<uint32_t>(jobPhase_);
  if (lookups_) {
    if (lambda == 0.0) {
      // searchedPastZero_ remembers, separately for full range and range mode, whether the last
      // search had to go beyond lambda 0. If so the breakpoints will probably be needed anyway and
      // are built now; otherwise ZeroCost avoids building them for a search that may end here.
      if (squaredRising_ && searchedPastZero_[rangeMode_ ? 1 : 0]) {
        if (!breakpointsReady_) BuildBreakpoints();
        breakpoints_.BaseTotals(totalBits, totalDistortion);
      } else {
        ZeroCost(totalBits, totalDistortion);
      }
      return *totalBits;
    }
    if (enc::ShareBreakpoints::Answers(lambda)) {
      if (!breakpointsReady_) BuildBreakpoints();
      breakpoints_.Totals(
          lambda, [&](uint32_t k) { return BestIndex(breakpoints_.MB(k), lambda); }, totalBits, totalDistortion);
      return *totalBits;
    }
    // Reached only for a lambda the breakpoints do not answer, so the sweep copies are not built
    // for searches that never need them.
    if (!sweepsPrepared_) PrepareSweeps();
  }
  if (rangeMode_ && rangesReady_) {
    SweepShareRanges(lambda, totalBits, totalDistortion);
    return *totalBits;
  }
  if (!rangeMode_ && levelCount_ == 8 && shareReady_) {
    // The full-range pass within SearchLambda, a dozen evaluations or more per job: one
    // sweep of the share-order copy.
    const auto sweep = referenceKernels_ ? &enc::ShareCostOfEightRef : &enc::ShareCostOfEightSse2;
    sweep(shareBits_.data(), shareCount_, sq, squaredAsDouble_, lambda, totalBits, totalDistortion);
    return *totalBits;
  }
  if (!rangeMode_ && levelCount_ == 8) {
    // The full-range pass, evaluated a dozen times or more per job: the kernel is chosen
    // once, not per macroblock.
    const auto best = referenceKernels_ ? &enc::BestOfEightRef : &enc::BestOfEightSse2;
    ForEachShareMB(mbStride_, phase, mbRows_, mbColumns_, [&](uint32_t m) {
      const uint16_t* bits = bitTable_ + static_cast<size_t>(m) * 8;
      const uint32_t i = best(bits, squaredAsDouble_, lambda);
      b += bits[i];
      d += sq[i];
    });
  } else {
    ForEachShareMB(mbStride_, phase, mbRows_, mbColumns_, [&](uint32_t m) {
      const uint32_t i = BestIndex(m, lambda);
      b += bitTable_[static_cast<size_t>(m) * levelCount_ + i];
      d += sq[i];
    });
  }
  *totalBits = b;
  *totalDistortion = d;
  return b;
}

// Writes level index and bits for the share's macroblocks and returns the bit total. It follows
// the order of sources in Cost, so the result matches what the search measured for this lambda.
uint32_t RDOptController::AssignLevels(double lambda) {
  uint32_t total = 0;
  if (lookups_ && (lambda == 0.0 || enc::ShareBreakpoints::Answers(lambda))) {
    const auto store = [&](uint32_t m, uint32_t i) {
      const uint16_t bits = bitTable_[static_cast<size_t>(m) * levelCount_ + i];
      levelsOut_[m] = static_cast<uint16_t>(i);
      bitsOut_[m] = bits;
      total += bits;
    };
    if (lambda == 0.0) {
      ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_,
                     [&](uint32_t m) { store(m, ZeroLevel(m)); });
      return total;
    }
    if (!breakpointsReady_) BuildBreakpoints();
    return breakpoints_.Assign(
        lambda, [&](uint32_t k) { return BestIndex(breakpoints_.MB(k), lambda); }, levelsOut_, bitsOut_);
  }
  if (lookups_ && !sweepsPrepared_) PrepareSweeps();
  if (rangeMode_ && rangesReady_) {
    // The range pass's copy in share order: the sweep's own choice per macroblock.
    const enc::ShareRange* e = shareRanges_.data();
    // e advances once per visited macroblock, which is right only because FillShareRanges filled
    // the entries in this same ForEachShareMB order.
    ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
      // RangeChoice counts from the start of the range, so lo is added to get the level index.
      const uint32_t i = e->lo + enc::RangeChoice(*e, squaredD_.data(), lambda);
      ++e;
      const uint16_t bits = bitTable_[static_cast<size_t>(m) * levelCount_ + i];
      levelsOut_[m] = static_cast<uint16_t>(i);
      bitsOut_[m] = bits;
      total += bits;
    });
    return total;
  }
  if (!rangeMode_ && levelCount_ == 8 && shareReady_) {
    // The full-range pass's share-order copy: the sweep's choices, then their levels.
    if (shareChoices_.size() < shareCount_) shareChoices_.resize(shareCount_);
    const auto choose = referenceKernels_ ? &enc::ShareChoicesOfEightRef : &enc::ShareChoicesOfEightSse2;
    choose(shareBits_.data(), shareCount_, squaredAsDouble_, lambda, shareChoices_.data());
    const uint8_t* chosen = shareChoices_.data();
    ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
      const uint32_t i = *chosen++;
      const uint16_t bits = bitTable_[static_cast<size_t>(m) * 8 + i];
      levelsOut_[m] = static_cast<uint16_t>(i);
      bitsOut_[m] = bits;
      total += bits;
    });
    return total;
  }
  ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
    const uint32_t i = BestIndex(m, lambda);
    const uint16_t bits = bitTable_[static_cast<size_t>(m) * levelCount_ + i];
    levelsOut_[m] = static_cast<uint16_t>(i);
    bitsOut_[m] = bits;
    total += bits;
  });
  return total;
}

// Walks the share twice, first to size the buffer and then to fill it. The buffer only grows and
// may hold stale entries from a larger share, so shareCount_, not its size, bounds the valid part.
void RDOptController::FillShareBits() {
  shareCount_ = 0;
  ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t) { ++shareCount_; });
  if (shareBits_.size() < size_t(shareCount_) * 8) shareBits_.resize(size_t(shareCount_) * 8);
  double* out = shareBits_.data();
  ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
    const uint16_t* bits = bitTable_ + static_cast<size_t>(m) * 8;
    for (int i = 0; i < 8; ++i) *out++ = bits[i];
  });
}

// Copies the allowed levels of each macroblock in share order. Returns false as soon as one range
// spans more than three levels; the copy must then not be swept, and the callers fall back to the
// per-macroblock scan.
bool RDOptController::FillShareRanges() {
  uint32_t count = 0;
  ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t) { ++count; });
  if (shareRanges_.size() < count) shareRanges_.resize(count);
  // Two entries past the last: the SSE2 sweep reads lo .. lo + 2 of every range.
  if (squaredD_.size() < levelCount_ + 2) squaredD_.resize(levelCount_ + 2);
  for (uint32_t i = 0; i < levelCount_; ++i) squaredD_[i] = static_cast<double>(squaredLevels_[i]);
  squaredD_[levelCount_] = squaredD_[levelCount_ + 1] = 0.0;
  squaredRising_ = squaredD_[0] < kInitialBestCost;
  for (uint32_t i = 0; i + 1 < levelCount_; ++i) squaredRising_ = squaredRising_ && squaredD_[i] < squaredD_[i + 1];
  bool narrow = true;
  enc::ShareRange* e = shareRanges_.data();
  ForEachShareMB(mbStride_, static_cast<uint32_t>(jobPhase_), mbRows_, mbColumns_, [&](uint32_t m) {
    uint32_t lo, hi;
    AllowedRange(m, &lo, &hi);
    narrow = narrow && hi - lo < 3;
    const uint16_t* bits = bitTable_ + static_cast<size_t>(m) * levelCount_;
    e->lo = lo;
    e->count = hi - lo < 3 ? hi - lo + 1 : 0;
    // Unused slots hold NaN: a cost computed from it compares false with anything, so a less-than
    // test cannot pick it. A range 2 to 3 has count 2 and NaN in its third slot.
    for (uint32_t i = 0; i < 3; ++i) e->bits[i] = i < e->count ? bits[lo + i] : std::nan("");
    ++e;
  });
  shareCount_ = count;
  return narrow;
}

void RDOptController::SweepShareRanges(double lambda, uint32_t* totalBits, uint32_t* totalDistortion) const {
  // BestIndex's scan over each allowed range (the reference kernel set never comes here).
  if (lambda == 0.0 && squaredRising_) {
    // Every cost is 0 + squared[lo + i] exactly (finite bits): each range's first level.
    uint32_t b = 0, d = 0;
    for (uint32_t k = 0; k < shareCount_; ++k) {
      b += static_cast<uint32_t>(shareRanges_[k].bits[0]);
      d += squaredLevels_[shareRanges_[k].lo];
    }
    *totalBits = b;
    *totalDistortion = d;
    return;
  }
  enc::ShareCostOfRangesSse2(shareRanges_.data(), shareCount_, squaredLevels_.get(), squaredD_.data(), lambda,
                             totalBits, totalDistortion);
}

// sweepsPrepared_ is set whatever the outcome, so a share with too wide a range is not copied
// again at each evaluation; rangesReady_ alone tells whether the copy can be used.
void RDOptController::PrepareSweeps() {
  sweepsPrepared_ = true;
  if (!rangeMode_ && levelCount_ == 8) {
    FillShareBits();
    shareReady_ = true;
  } else if (rangeMode_ && !referenceKernels_) {
    // The reference kernel set keeps the per-macroblock scan: comparison runs pair the two.
    rangesReady_ = FillShareRanges();
  }
}

int32_t RDOptController::SearchLambda() {
  // These flags vouch for data of one share and one bit table. They are cleared before and after
  // the search so that the next Run cannot reuse another share's copies.
  shareReady_ = rangesReady_ = sweepsPrepared_ = breakpointsReady_ = false;
  // The reference kernel set keeps its sweeps and scans: comparison runs pair the two.
  lookups_ = !referenceKernels_ && levelCount_ <= enc::ShareBreakpoints::kMaxLines;
  // Has to be known before the first Cost call, whose lambda 0 paths depend on it.
  squaredRising_ = squaredLevels_[0] < kInitialBestCost;
  for (uint32_t i = 0; i + 1 < levelCount_; ++i)
    squaredRising_ = squaredRising_ && squaredLevels_[i] < squaredLevels_[i + 1];
  // Cost prepares sweeps on demand only when lookups are on, so without them it must happen here.
  if (!lookups_) PrepareSweeps();
  const int32_t result = SearchLambdaWithin();
  shareReady_ = rangesReady_ = sweepsPrepared_ = breakpointsReady_ = lookups_ = false;
  return result;
}

// Keeps a bracket of two multipliers: the low end spends at least the target, the high end starts
// at kLambdaHigh with fewer bits expected. Each step replaces one end until a choice lands just
// under the target or no new point can be found. Only the final multiplier writes levels.
int32_t RDOptController::SearchLambdaWithin() {
  const double target = static_cast<double>(targetBits_);
  uint32_t bHi = 0, dHi = 0, bLo, dLo;
  // Lambda 0 first: when its choice fits, the upper bracket is never read.
  Cost(0.0, &bLo, &dLo);
  searchedPastZero_[rangeMode_ ? 1 : 0] = !(bLo < targetBits_);
  if (!(bLo < targetBits_)) Cost(kLambdaHigh, &bHi, &dHi);
  const double tol = kTolerance * target;
  double lambdaLo = 0.0, lambdaHi = kLambdaHigh, previous = 0.0, final = 0.0;
  int n = 0;
  if (bLo < targetBits_) {
    final = 0.0;  // the finest choice fits
  } else {
    for (;;) {
      // Equal bit totals leave nothing to divide by in the secant step below.
      if (bLo == bHi) { final = lambdaHi; break; }
      // The multiplier at which both ends cost the same. With 1000 bits and distortion 200 at the
      // low end, 400 bits and 1400 at the high end, it is 1200 / 600 = 2, and both cost 2200.
      const double lambda = std::fabs((static_cast<double>(dLo) - static_cast<double>(dHi)) /
                                      (static_cast<double>(bLo) - static_cast<double>(bHi)));
      // Evaluating the same multiplier again would return totals already held, so the search
      // stops. As previous starts at 0, this also covers a first step that lands on 0.
      if (lambda == previous) { final = bLo < targetBits_ ? lambdaLo : lambdaHi; break; }
      uint32_t b, d;
      Cost(lambda, &b, &d);
      // The new point spends no fewer and no more bits than the high end, so the bracket has no
      // further step to offer on that side.
      if (b == bHi) { final = lambdaHi; break; }
      const double slack = target - static_cast<double>(b);
      if (slack > 0.0 && slack < tol) { final = lambda; break; }
      // A total equal to the target is not accepted by the slack test above, which wants a
      // positive slack, but moves the high end, as it does not exceed the budget.
      if (b > targetBits_) {
        lambdaLo = lambda; bLo = b; dLo = d;
      } else {
        lambdaHi = lambda; bHi = b; dHi = d;
      }
      // At the iteration limit an overspending multiplier gives way to the one evaluated before
      // it; the total checked at the end decides whether that one fits.
      if (++n == kMaxIterations) { final = b > targetBits_ ? previous : lambda; break; }
      previous = lambda;
    }
  }
  finalLambda_ = final;
  const uint32_t total = AssignLevels(final);
  // Meeting the target exactly counts as success. On the error the output arrays have already been
  // filled with the over-budget choice.
  return total > targetBits_ ? kErrBitCostComputation : 0;
}
