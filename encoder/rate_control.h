// Rate controllers of stage 2: the abstract RDRateController, the Lagrangian RDOptController
// that picks one quantiser level per macroblock of a job's interleaved share, and the phase
// tables that define the shares.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "encoder/rate_control_breakpoints.h"

namespace enc {

// MBPhaseTable: for stride s, job phase j and macroblock row r the share's first column in
// that row; the period is s for s = 1, 2, 4 and 16 for s = 8. Null for any other stride.
const uint16_t* PhaseTableRow(uint32_t stride, uint32_t phase);
inline uint32_t PhasePeriod(uint32_t stride) { return stride == 8 ? 16 : stride; }
inline bool ValidStride(uint32_t stride) {
  return stride == 1 || stride == 2 || stride == 4 || stride == 8;
}

// Calls f(m) for every macroblock m = r * columns + c of the share of job `phase`, in row
// order and then column order. Nothing for an invalid stride or phase.
template <typename F>
void ForEachShareMB(uint32_t stride, uint32_t phase, uint32_t rows, uint32_t columns, F&& f) {
  if (!ValidStride(stride) || phase >= stride) return;
  const uint16_t* first = PhaseTableRow(stride, phase);
  const uint32_t period = PhasePeriod(stride);
  for (uint32_t r = 0; r < rows; ++r)
    for (uint32_t c = first[r % period]; c < columns; c += stride) f(r * columns + c);
}

// Calls f(first, count) for every row of that share that holds any of it, in row order:
// its macroblocks there are first, first + stride, .. (count of them), as ForEachShareMB
// visits them.
template <typename F>
void ForEachShareRow(uint32_t stride, uint32_t phase, uint32_t rows, uint32_t columns, F&& f) {
  if (!ValidStride(stride) || phase >= stride) return;
  const uint16_t* first = PhaseTableRow(stride, phase);
  const uint32_t period = PhasePeriod(stride);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint32_t c = first[r % period];
    if (c < columns) f(r * columns + c, (columns - c + stride - 1) / stride);
  }
}

// The index 0..7 with the strictly smallest cost bits[i] x lambda + squared[i] in double
// precision (the lowest index on ties). The SSE2 form computes the same IEEE products and
// sums two at a time, so both give the same index.
uint32_t BestOfEightRef(const uint16_t* bits, const double* squared, double lambda);
uint32_t BestOfEightSse2(const uint16_t* bits, const double* squared, double lambda);

// A share's totals at `lambda` in the full-range pass: for each of `count` macroblocks in
// share order (bits[8k .. 8k+7] its bits at the eight levels as doubles, exact integers),
// the index BestOfEight picks; its bits are added to *totalBits and squared[index] to
// *totalDistortion (squaredD the same eight values as doubles).
void ShareCostOfEightRef(const double* bits, uint32_t count, const uint32_t* squared, const double* squaredD,
                         double lambda, uint32_t* totalBits, uint32_t* totalDistortion);
void ShareCostOfEightSse2(const double* bits, uint32_t count, const uint32_t* squared, const double* squaredD,
                          double lambda, uint32_t* totalBits, uint32_t* totalDistortion);

// The index ShareCostOfEight takes for each of `count` macroblocks (bits as there), into
// chosen[0 .. count - 1].
void ShareChoicesOfEightRef(const double* bits, uint32_t count, const double* squaredD, double lambda,
                            uint8_t* chosen);
void ShareChoicesOfEightSse2(const double* bits, uint32_t count, const double* squaredD, double lambda,
                             uint8_t* chosen);

// One macroblock of the range pass: its first allowed level index, the number of allowed
// levels (1 to 3) and their bits as doubles (finite, exact integers), NaN past the count.
struct ShareRange {
  double bits[3];
  uint32_t lo;
  uint32_t count;
};

// A range pass's totals at `lambda`: per range the index among its `count` levels with the
// strictly smallest bits[i] x lambda + squaredD[lo + i] (the first on ties, the first of
// the range when none is below kInitialBestCost), its bits added to *totalBits and
// squared[lo + index] to *totalDistortion. The SSE2 form scans all three entries of every
// range (a NaN cost never wins) and reads squaredD up to lo + 2.
void ShareCostOfRangesRef(const ShareRange* ranges, uint32_t count, const uint32_t* squared, const double* squaredD,
                          double lambda, uint32_t* totalBits, uint32_t* totalDistortion);
void ShareCostOfRangesSse2(const ShareRange* ranges, uint32_t count, const uint32_t* squared, const double* squaredD,
                           double lambda, uint32_t* totalBits, uint32_t* totalDistortion);

}  // namespace enc

class RDRateController {
 public:
  RDRateController() = default;
  virtual ~RDRateController() = default;
  RDRateController(const RDRateController&) = delete;
  RDRateController& operator=(const RDRateController&) = delete;

  void SetTargetBits(uint32_t bits) { targetBits_ = bits; }
  void SetJobMBCount(uint32_t count) { mbsPerJob_ = count; }
  int32_t SetMBGeometry(uint32_t columns, uint16_t rows, uint16_t columns16) {
    mbColumns32_ = columns;
    mbRows_ = rows;
    mbColumns_ = columns16;
    return 0;
  }
  uint32_t TargetBits() const { return targetBits_; }

  // Writes each macroblock's level index and bits at it.
  virtual int32_t Run(uint16_t* levelsOut, uint16_t* bitsOut, uint32_t reserved, uint32_t phase) = 0;

 protected:
  uint32_t targetBits_ = 0;
  uint32_t mbsPerJob_ = 0;
  uint16_t* levelsOut_ = nullptr;
  uint16_t* bitsOut_ = nullptr;
  uint32_t mbColumns32_ = 0;
  uint16_t mbRows_ = 0;
  uint16_t mbColumns_ = 0;
};

class RDOptController : public RDRateController {
 public:
  static constexpr double kLambdaHigh = 1e8;
  static constexpr int kMaxIterations = 30;
  static constexpr double kTolerance = 1e-4;
  static constexpr double kInitialBestCost = 1e27;

  RDOptController() = default;
  // Plain kernels in place of the SSE2 ones (comparison runs); the same choices.
  void SetUseReferenceKernels(bool on) { referenceKernels_ = on; }

  [[nodiscard]] int32_t SetQuantLevels(uint32_t count, const uint16_t* levels);
  [[nodiscard]] int32_t SetMBBitTable(const uint16_t* table, uint32_t stride);
  [[nodiscard]] int32_t SetDistortionType(uint32_t type);
  [[nodiscard]] int32_t EnableRangeMode(const uint8_t* ranges);
  void DisableRangeMode();
  int32_t Run(uint16_t* levelsOut, uint16_t* bitsOut, uint32_t reserved, uint32_t phase) override;

  // Internal steps, public for tests.
  uint32_t BuildSquaredLevels();
  int32_t SearchLambda();
  uint32_t AssignLevels(double lambda);
  uint32_t Cost(double lambda, uint32_t* totalBits, uint32_t* totalDistortion);
  double FinalLambda() const { return finalLambda_; }

 private:
  // Allowed level indices [lo, hi] of macroblock m.
  void AllowedRange(uint32_t m, uint32_t* lo, uint32_t* hi) const;
  // The index with the strictly smallest cost (lowest index on ties).
  uint32_t BestIndex(uint32_t m, double lambda) const;
  // shareBits_ and shareCount_ from the bit table, in share order.
  void FillShareBits();
  // shareRanges_ from the bit table and the ranges; false (no copy) for a range wider
  // than three levels.
  bool FillShareRanges();
  // Cost over shareRanges_.
  void SweepShareRanges(double lambda, uint32_t* totalBits, uint32_t* totalDistortion) const;
  // The share-order copies the sweeps read (shareBits_ or shareRanges_).
  void PrepareSweeps();
  // breakpoints_ from the bit table and the allowed ranges.
  void BuildBreakpoints();
  // The level every cost's scan takes at lambda 0 (each cost is then its square): the
  // first allowed level with the smallest square.
  uint32_t ZeroLevel(uint32_t m) const;
  void ZeroCost(uint32_t* totalBits, uint32_t* totalDistortion) const;
  // The secant search and the assignment at its lambda.
  int32_t SearchLambdaWithin();

  uint32_t levelCount_ = 0;
  const uint16_t* levels_ = nullptr;
  std::unique_ptr<uint32_t[]> squaredLevels_;
  uint32_t squaredCapacity_ = 0;
  double squaredAsDouble_[8] = {};  // the first eight squared levels, for BestOfEight
  bool referenceKernels_ = false;
  uint32_t distortionType_ = 0;
  uint32_t rangeMode_ = 0;
  const uint8_t* ranges_ = nullptr;
  uint32_t squaredLevelsReady_ = 0;
  uint32_t mbStride_ = 0;
  const uint16_t* bitTable_ = nullptr;
  // The full-range pass's bit table in share order as doubles, filled by SearchLambda for
  // its Cost evaluations (capacity kept between jobs).
  std::vector<double> shareBits_;
  uint32_t shareCount_ = 0;
  std::vector<uint8_t> shareChoices_;  // AssignLevels' scratch over shareBits_
  bool shareReady_ = false;
  // The range pass's copy (SSE2 kernel set); squaredD_ by index, two zeros past the last.
  std::vector<enc::ShareRange> shareRanges_;
  std::vector<double> squaredD_;
  bool squaredRising_ = false;  // the squares strictly rising from below kInitialBestCost
  bool rangesReady_ = false;
  bool sweepsPrepared_ = false;
  // The SSE2 kernel set's search: lambda 0 and the lambdas ShareBreakpoints answers by
  // lookups (built at the first such lambda), any other by the sweeps.
  bool lookups_ = false;
  bool breakpointsReady_ = false;
  // By pass (full range, range mode): whether the last search went past lambda 0. Then
  // the next one likely does too, and takes the lambda-0 totals from the build it needs
  // anyway instead of a pass of its own (a guess for speed only: both give the same).
  bool searchedPastZero_[2] = {};
  enc::ShareBreakpoints breakpoints_;
  int32_t jobPhase_ = -1;
  double finalLambda_ = 0.0;
};

namespace enc {

// The index (0 .. count - 1) ShareCostOfRangesSse2 takes for one range: the sequential scan
// unrolled over all three entries, a NaN cost (past the count) never winning.
inline uint32_t RangeChoice(const ShareRange& e, const double* squaredD, double lambda) {
  const double start = RDOptController::kInitialBestCost;
  const double* sq = squaredD + e.lo;
  const double c0 = e.bits[0] * lambda + sq[0];
  const double c1 = e.bits[1] * lambda + sq[1];
  const double c2 = e.bits[2] * lambda + sq[2];
  const double m0 = c0 < start ? c0 : start;
  const bool take1 = c1 < m0;
  const double m1 = take1 ? c1 : m0;
  return c2 < m1 ? 2 : take1 ? 1 : 0;
}

}  // namespace enc
