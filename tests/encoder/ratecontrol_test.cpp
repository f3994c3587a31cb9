// RDOptController: phase tables and shares, setter codes, the stated search edge cases, and
// random bit tables checked against a brute-force choice at the final multiplier.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "base/status.h"
#include "encoder/encoder_records.h"
#include "encoder/rate_control.h"
#include "support/test_support.h"

namespace {

using testsupport::TestRng;
using testsupport::TestSeed;

TEST(RatePhaseTables, SharesPartitionEveryPicture) {
  for (uint32_t stride : {1u, 2u, 4u, 8u}) {
    for (auto geom : {std::pair<uint32_t, uint32_t>{68, 120}, {34, 120}, {45, 80}, {68, 90}}) {
      std::vector<int> owner(geom.first * geom.second, -1);
      for (uint32_t j = 0; j < stride; ++j) {
        uint32_t perRow = 0, rowOf = 0, count = 0;
        enc::ForEachShareMB(stride, j, geom.first, geom.second, [&](uint32_t m) {
          ASSERT_EQ(owner[m], -1) << "stride " << stride << " mb " << m << " in two shares";
          owner[m] = int(j);
          if (m / geom.second == 0) ++perRow;
          ++count;
          rowOf = m / geom.second;
        });
        (void)rowOf;
        if (geom.second == 120) {
          EXPECT_EQ(perRow, 120 / stride);
          EXPECT_EQ(count, geom.first * 120 / stride);
        }
      }
      for (int o : owner) ASSERT_NE(o, -1) << "stride " << stride << ": a macroblock in no share";
    }
  }
  // Stride 8 repeats every 16 rows: row 8 of job 0 starts at column 2, row 16 at 0.
  EXPECT_EQ(enc::PhaseTableRow(8, 0)[8], 2);
  EXPECT_EQ(enc::PhasePeriod(8), 16u);
  EXPECT_EQ(enc::PhaseTableRow(4, 3)[1], 1);
  EXPECT_EQ(enc::PhaseTableRow(3, 0), nullptr);
}

// The row form of a share walks the same macroblocks in the same order, narrow pictures
// (fewer columns than the stride) and invalid strides or phases included.
TEST(RatePhaseTables, ShareRowsVisitTheShareInOrder) {
  for (uint32_t stride : {1u, 2u, 3u, 4u, 8u})
    for (auto geom : {std::pair<uint32_t, uint32_t>{68, 120}, {17, 5}, {9, 1}, {3, 7}, {0, 4}})
      for (uint32_t j = 0; j <= stride; ++j) {
        std::vector<uint32_t> want, got;
        enc::ForEachShareMB(stride, j, geom.first, geom.second, [&](uint32_t m) { want.push_back(m); });
        enc::ForEachShareRow(stride, j, geom.first, geom.second, [&](uint32_t first, uint32_t count) {
          EXPECT_GT(count, 0u);
          for (uint32_t i = 0; i < count; ++i) got.push_back(first + i * stride);
        });
        ASSERT_EQ(got, want) << "stride " << stride << " phase " << j << " rows " << geom.first << " columns "
                             << geom.second;
      }
}

TEST(RateController, SetterCodes) {
  RDOptController c;
  uint16_t table[8] = {};
  EXPECT_EQ(c.SetQuantLevels(8, nullptr), kErrNoInitialization);
  EXPECT_EQ(c.SetQuantLevels(0, RDQuantLevels), kErrInvalidQuantLevel);
  EXPECT_EQ(c.SetMBBitTable(nullptr, 1), kErrNoInitialization);
  EXPECT_EQ(c.SetMBBitTable(table, 0), kErrInvalidMbStride);
  EXPECT_EQ(c.SetMBBitTable(table, 3), kErrInvalidMbStride);
  EXPECT_EQ(c.SetDistortionType(2), kErrDistortionTypeNotSupported);
  uint16_t lv[1], bits[1];
  EXPECT_EQ(c.Run(lv, bits, 0, 0), kErrNoInitialization);  // squared levels not built
  EXPECT_EQ(c.SetDistortionType(1), kErrInitializationFailed);  // no levels yet
  EXPECT_EQ(c.SetQuantLevels(8, RDQuantLevels), 0);
  EXPECT_EQ(c.SetDistortionType(1), 0);
  EXPECT_EQ(c.Run(nullptr, bits, 0, 0), kErrNoInitialization);
  EXPECT_EQ(c.EnableRangeMode(nullptr), kErrNoInitialization);
}

// A controller over a rows x columns picture with the given table.
struct ControllerRun {
  ControllerRun(uint32_t rows, uint32_t cols, uint32_t stride, const std::vector<uint16_t>& t, uint32_t target)
      : table(t), levels(rows * cols, 0xFFFF), bits(rows * cols, 0xFFFF) {
    c.SetMBGeometry(cols, uint16_t(rows), uint16_t(cols));
    c.SetTargetBits(target);
    EXPECT_EQ(c.SetQuantLevels(8, RDQuantLevels), 0);
    EXPECT_EQ(c.SetMBBitTable(table.data(), stride), 0);
    EXPECT_EQ(c.SetDistortionType(1), 0);
  }
  RDOptController c;
  std::vector<uint16_t> table, levels, bits;
};

TEST(RateController, ZeroEstimatesAndZeroTarget) {
  std::vector<uint16_t> zeros(8 * 4 * 8, 0);
  ControllerRun a(4, 8, 1, zeros, 1000);
  EXPECT_EQ(a.c.Run(a.levels.data(), a.bits.data(), 0, 0), 0);
  EXPECT_EQ(a.c.FinalLambda(), 0.0);
  for (uint16_t l : a.levels) EXPECT_EQ(l, 0);
  ControllerRun b(4, 8, 1, zeros, 0);
  EXPECT_EQ(b.c.Run(b.levels.data(), b.bits.data(), 0, 0), 0);
  EXPECT_EQ(b.c.FinalLambda(), 1e8);  // B_lo = B_hi: stop with the upper bracket
  for (uint16_t l : b.levels) EXPECT_EQ(l, 0);  // equal costs? no: 0 bits, lowest distortion
}

TEST(RateController, TiesTakeTheLowerIndexAndRangesHold) {
  // Bits 4 at index 0 and 1 at index 1: at lambda 1, costs 4 + 1 = 5 and 1 + 4 = 5.
  std::vector<uint16_t> t(8, 0);
  t[0] = 4;
  t[1] = 1;
  for (int i = 2; i < 8; ++i) t[i] = 1;
  ControllerRun a(1, 1, 1, t, 100);
  EXPECT_EQ(a.c.Run(a.levels.data(), a.bits.data(), 0, 0), 0);  // binds outputs and phase
  EXPECT_EQ(a.c.AssignLevels(1.0), 4u);
  EXPECT_EQ(a.levels[0], 0);
  // Range mode: min = max takes that level at any lambda.
  const uint8_t range[2] = {5, 5};
  EXPECT_EQ(a.c.EnableRangeMode(range), 0);
  EXPECT_EQ(a.c.AssignLevels(0.0), 1u);
  EXPECT_EQ(a.levels[0], 5);
  EXPECT_EQ(a.c.AssignLevels(1e8), 1u);
  EXPECT_EQ(a.levels[0], 5);
}

// Random monotone tables: the result never exceeds the budget when it is 0, it is -33 only
// when even the coarsest choice is over, and the assignment is the per-macroblock argmin of
// bits x lambda + level^2 at the final lambda.
// A random share and a table whose bits fall level by level, from firstMin..3000 down to
// at least `floor`.
struct RandomShare {
  uint32_t rows, cols, stride, phase;
  std::vector<uint16_t> table;
};

RandomShare MakeRandomShare(TestRng& rng, int maxRows, int firstMin, int floor) {
  RandomShare r;
  r.rows = uint32_t(rng.Range(1, maxRows));
  r.cols = uint32_t(rng.Range(8, 40));
  r.stride = 1u << rng.Range(0, 3);
  r.phase = uint32_t(rng.Range(0, int(r.stride) - 1));
  r.table.resize(8 * r.rows * r.cols);
  for (uint32_t m = 0; m < r.rows * r.cols; ++m) {
    int b = rng.Range(firstMin, 3000);
    for (int i = 0; i < 8; ++i) {
      r.table[8 * m + i] = uint16_t(b);
      b = std::max(floor, b - rng.Range(0, b / 2 + 1));
    }
  }
  return r;
}

TEST(RateController, RandomTablesAgainstBruteForce) {
  TestRng rng(TestSeed() + 11);
  for (int iter = 0; iter < 300; ++iter) {
    const RandomShare share = MakeRandomShare(rng, 9, 50, 20);
    const uint32_t rows = share.rows, cols = share.cols, stride = share.stride, phase = share.phase;
    const std::vector<uint16_t>& t = share.table;
    uint64_t finest = 0, coarsest = 0;
    enc::ForEachShareMB(stride, phase, rows, cols, [&](uint32_t m) {
      finest += t[8 * m];
      coarsest += t[8 * m + 7];
    });
    const uint32_t target = uint32_t(coarsest + uint64_t(rng.Range(0, 100)) * (finest - coarsest) / 90);
    ControllerRun a(rows, cols, stride, t, target);
    const int32_t r = a.c.Run(a.levels.data(), a.bits.data(), 0, phase);
    uint64_t total = 0;
    const double lambda = a.c.FinalLambda();
    enc::ForEachShareMB(stride, phase, rows, cols, [&](uint32_t m) {
      double best = 1e27;
      int want = 0;
      for (int i = 0; i < 8; ++i) {
        const double cost = double(t[8 * m + i]) * lambda + double(RDQuantLevels[i]) * RDQuantLevels[i];
        if (cost < best) { best = cost; want = i; }
      }
      ASSERT_EQ(a.levels[m], want) << "iter " << iter << " mb " << m;
      ASSERT_EQ(a.bits[m], t[8 * m + want]);
      total += a.bits[m];
    });
    if (r == 0) {
      EXPECT_LE(total, target) << "iter " << iter;
    } else {
      EXPECT_EQ(r, kErrBitCostComputation);
    }
    if (coarsest <= target) {
      EXPECT_EQ(r, 0) << "iter " << iter;
    }
    if (finest < target) {
      EXPECT_EQ(lambda, 0.0);
    }
    // Macroblocks outside the share are untouched.
    for (uint32_t m = 0; m < rows * cols; ++m) {
      bool in = false;
      enc::ForEachShareMB(stride, phase, rows, cols, [&](uint32_t x) { in |= x == m; });
      if (!in) {
        ASSERT_EQ(a.levels[m], 0xFFFF);
      }
    }
  }
}

}  // namespace

namespace {

// Both passes of the SSE2 controller (share-order sweeps) against the reference one
// (per-macroblock scans): the same result, lambda, levels and bits, with ranges of one to
// three levels and, now and then, a wider one.
TEST(RateControllerPair, SweptPassesMatchTheReferenceController) {
  TestRng rng(TestSeed() + 14);
  for (int iter = 0; iter < 200; ++iter) {
    RandomShare share = MakeRandomShare(rng, 6, 0, 0);
    const uint32_t rows = share.rows, cols = share.cols, stride = share.stride, phase = share.phase;
    const uint32_t n = rows * cols;
    std::vector<uint16_t>& t = share.table;
    std::vector<uint8_t> ranges(2 * n);
    for (uint32_t m = 0; m < n; ++m) {
      if (iter % 5 == 0)
        for (int i = 0; i < 8; ++i) t[8 * m + i] = uint16_t(7 - i);  // equal costs now and then
      const int lo = rng.Range(0, 7);
      const int width = iter % 9 == 0 ? rng.Range(0, 7) : rng.Range(0, 2);
      ranges[2 * m] = uint8_t(lo);
      ranges[2 * m + 1] = uint8_t(std::min(lo + width, 7));
    }
    uint64_t finest = 0;
    enc::ForEachShareMB(stride, phase, rows, cols, [&](uint32_t m) { finest += t[8 * m]; });
    const uint32_t target = uint32_t(uint64_t(rng.Range(0, 100)) * finest / 90);
    for (bool range : {false, true}) {
      ControllerRun a(rows, cols, stride, t, target), b(rows, cols, stride, t, target);
      b.c.SetUseReferenceKernels(true);
      // Now and then levels whose squares do not rise (falls and a repeat): no pass may
      // assume the finest level wins at lambda 0.
      static const uint16_t kUneven[8] = {4, 2, 2, 8, 4, 1, 16, 8};
      if (iter % 7 == 3)
        for (ControllerRun* r : {&a, &b}) {
          ASSERT_EQ(r->c.SetQuantLevels(8, kUneven), 0);
          ASSERT_EQ(r->c.SetDistortionType(1), 0);
        }
      if (range) {
        ASSERT_EQ(a.c.EnableRangeMode(ranges.data()), 0);
        ASSERT_EQ(b.c.EnableRangeMode(ranges.data()), 0);
      }
      ASSERT_EQ(a.c.Run(a.levels.data(), a.bits.data(), 0, phase), b.c.Run(b.levels.data(), b.bits.data(), 0, phase))
          << "iter " << iter;
      ASSERT_EQ(a.c.FinalLambda(), b.c.FinalLambda()) << "iter " << iter;
      ASSERT_EQ(a.levels, b.levels) << "iter " << iter;
      ASSERT_EQ(a.bits, b.bits) << "iter " << iter;
    }
  }
}

// One SSE2 controller kept over a run of jobs, as a handler keeps it: whatever its earlier
// searches did (past lambda 0 or not, in either pass), each job's result is the fresh
// reference controller's.
TEST(RateControllerPair, ReusedControllerMatchesTheReference) {
  TestRng rng(TestSeed() + 15);
  RDOptController kept;
  ASSERT_EQ(kept.SetQuantLevels(8, RDQuantLevels), 0);
  ASSERT_EQ(kept.SetDistortionType(1), 0);
  for (int iter = 0; iter < 300; ++iter) {
    RandomShare share = MakeRandomShare(rng, 6, 0, 0);
    const uint32_t rows = share.rows, cols = share.cols, stride = share.stride, phase = share.phase;
    const uint32_t n = rows * cols;
    const std::vector<uint16_t>& t = share.table;
    std::vector<uint8_t> ranges(2 * n);
    for (uint32_t m = 0; m < n; ++m) {
      const int lo = rng.Range(0, 7);
      ranges[2 * m] = uint8_t(lo);
      ranges[2 * m + 1] = uint8_t(std::min(lo + rng.Range(0, 2), 7));
    }
    // Runs of jobs that go past lambda 0, then runs where the finest choice fits.
    const bool range = (iter / 3) % 2 == 1;
    uint64_t finest = 0;
    enc::ForEachShareMB(stride, phase, rows, cols,
                        [&](uint32_t m) { finest += t[8 * m + (range ? ranges[2 * m] : 0)]; });
    const uint32_t target = (iter / 7) % 3 == 2 ? uint32_t(finest + 1 + rng.Range(0, 50))
                                                : uint32_t(uint64_t(rng.Range(0, 99)) * finest / 100);
    ControllerRun b(rows, cols, stride, t, target);
    b.c.SetUseReferenceKernels(true);
    std::vector<uint16_t> levels(n, 0xFFFF), bits(n, 0xFFFF);
    kept.SetMBGeometry(cols, uint16_t(rows), uint16_t(cols));
    kept.SetTargetBits(target);
    ASSERT_EQ(kept.SetMBBitTable(t.data(), stride), 0);
    if (range) {
      ASSERT_EQ(kept.EnableRangeMode(ranges.data()), 0);
      ASSERT_EQ(b.c.EnableRangeMode(ranges.data()), 0);
    } else {
      kept.DisableRangeMode();
    }
    ASSERT_EQ(kept.Run(levels.data(), bits.data(), 0, phase), b.c.Run(b.levels.data(), b.bits.data(), 0, phase))
        << "iter " << iter;
    ASSERT_EQ(kept.FinalLambda(), b.c.FinalLambda()) << "iter " << iter;
    ASSERT_EQ(levels, b.levels) << "iter " << iter;
    ASSERT_EQ(bits, b.bits) << "iter " << iter;
  }
}

TEST(RateControllerPair, BestOfEightSse2MatchesReference) {
  TestRng rng(TestSeed() + 12);
  const double sq[8] = {1, 4, 16, 64, 256, 1024, 4096, 16384};
  for (int iter = 0; iter < 20000; ++iter) {
    uint16_t bits[8];
    for (int i = 0; i < 8; ++i) {
      switch (iter % 4) {
        case 0: bits[i] = uint16_t(rng.Range(0, 65535)); break;
        case 1: bits[i] = uint16_t(7 - i); break;  // many equal costs at small lambda
        case 2: bits[i] = 65535; break;
        default: bits[i] = uint16_t(rng.Range(0, 3000) >> i); break;
      }
    }
    // The last four never come from the search; the twins still agree (NaN costs never win).
    const double lambdas[] = {0.0, 1e8, 1.0, 3.0, double(rng.Range(0, 1 << 30)) / double(1 << rng.Range(0, 30)),
                              -1.0, HUGE_VAL, -HUGE_VAL, std::nan("")};
    for (double lambda : lambdas)
      ASSERT_EQ(enc::BestOfEightRef(bits, sq, lambda), enc::BestOfEightSse2(bits, sq, lambda))
          << "iter " << iter << " lambda " << lambda;
  }
}

// The share sweep of the full-range pass against BestOfEight per macroblock: the same bit
// and distortion totals and the same choices, on random, equal-cost and saturated tables.
TEST(RateControllerPair, ShareSweepMatchesBestOfEightPerMacroblock) {
  TestRng rng(TestSeed() + 13);
  const uint32_t sq[8] = {1, 4, 16, 64, 256, 1024, 4096, 16384};
  const double sqd[8] = {1, 4, 16, 64, 256, 1024, 4096, 16384};
  for (int iter = 0; iter < 400; ++iter) {
    const uint32_t count = uint32_t(rng.Range(0, 300));
    std::vector<uint16_t> bits(8 * count);
    for (size_t i = 0; i < bits.size(); ++i) {
      switch ((iter + int(i / 8)) % 4) {
        case 0: bits[i] = uint16_t(rng.Range(0, 65535)); break;
        case 1: bits[i] = uint16_t(7 - i % 8); break;
        case 2: bits[i] = 65535; break;
        default: bits[i] = uint16_t(rng.Range(0, 3000) >> (i % 8)); break;
      }
    }
    std::vector<double> asDouble(bits.begin(), bits.end());
    std::vector<double> offset(asDouble.size() + 1);
    std::copy(asDouble.begin(), asDouble.end(), offset.begin() + 1);
    const double lambdas[] = {0.0, 1e8, 1.0, 3.0, double(rng.Range(0, 1 << 30)) / double(1 << rng.Range(0, 30)),
                              -1.0, HUGE_VAL, std::nan("")};
    for (double lambda : lambdas) {
      uint32_t wantBits = 0, wantDistortion = 0;
      std::vector<uint8_t> want(count);
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = enc::BestOfEightRef(&bits[8 * k], sqd, lambda);
        want[k] = uint8_t(i);
        wantBits += bits[8 * k + i];
        wantDistortion += sq[i];
      }
      // The per-macroblock choices of the assignment, from both table placements.
      for (auto choose : {&enc::ShareChoicesOfEightRef, &enc::ShareChoicesOfEightSse2})
        for (const double* table : {asDouble.data(), offset.data() + 1}) {
          std::vector<uint8_t> chosen(count, 0xEE);
          choose(table, count, sqd, lambda, chosen.data());
          ASSERT_EQ(chosen, want) << "iter " << iter << " lambda " << lambda;
        }
      for (auto sweep : {&enc::ShareCostOfEightRef, &enc::ShareCostOfEightSse2}) {
        // The table as the controller keeps it (on 16 bytes) and one double off.
        for (const double* table : {asDouble.data(), offset.data() + 1}) {
          uint32_t b = 1, d = 1;
          sweep(table, count, sq, sqd, lambda, &b, &d);
          ASSERT_EQ(b, wantBits) << "iter " << iter << " lambda " << lambda;
          ASSERT_EQ(d, wantDistortion) << "iter " << iter << " lambda " << lambda;
        }
      }
    }
  }
}

// The range pass's sweep: the unrolled SSE2 form against the sequential scan, on ranges of
// one to three levels anywhere in the eight, equal costs, saturated bits and odd lambdas.
TEST(RateControllerPair, RangeSweepMatchesTheSequentialScan) {
  TestRng rng(TestSeed() + 15);
  const uint32_t sq[8] = {1, 4, 16, 64, 256, 1024, 4096, 16384};
  const double sqd[10] = {1, 4, 16, 64, 256, 1024, 4096, 16384, 0, 0};
  for (int iter = 0; iter < 400; ++iter) {
    const uint32_t count = uint32_t(rng.Range(0, 300));
    std::vector<enc::ShareRange> ranges(count);
    for (enc::ShareRange& e : ranges) {
      e.lo = uint32_t(rng.Range(0, 7));
      e.count = std::min<uint32_t>(uint32_t(rng.Range(1, 3)), 8 - e.lo);
      for (uint32_t i = 0; i < 3; ++i) {
        double v;
        switch (iter % 4) {
          case 0: v = rng.Range(0, 65535); break;
          case 1: v = 7.0 - (e.lo + i); break;  // equal costs at small lambda
          case 2: v = 65535; break;
          default: v = rng.Range(0, 3000) >> (e.lo + i); break;
        }
        e.bits[i] = i < e.count ? v : std::nan("");
      }
    }
    const double lambdas[] = {0.0, 1e8, 1.0, 3.0, double(rng.Range(0, 1 << 30)) / double(1 << rng.Range(0, 30)),
                              -1.0, HUGE_VAL, std::nan("")};
    for (double lambda : lambdas) {
      uint32_t wantBits = 1, wantDistortion = 1, b = 2, d = 2;
      enc::ShareCostOfRangesRef(ranges.data(), count, sq, sqd, lambda, &wantBits, &wantDistortion);
      enc::ShareCostOfRangesSse2(ranges.data(), count, sq, sqd, lambda, &b, &d);
      ASSERT_EQ(b, wantBits) << "iter " << iter << " lambda " << lambda;
      ASSERT_EQ(d, wantDistortion) << "iter " << iter << " lambda " << lambda;
    }
  }
}

}  // namespace
