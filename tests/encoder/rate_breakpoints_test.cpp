// ShareBreakpoints against the sequential scan it stands in for: totals and choices at the
// vertices themselves, one double either side, and random lambdas, on random, tied,
// concurrent, rising and saturated bit tables; and the run kernel's SSE2 twin.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "encoder/rate_control_breakpoints.h"
#include "support/test_support.h"

namespace {

using testsupport::TestRng;
using testsupport::TestSeed;

// The scan the controller runs: the first index of [lo, lo + n) with the strictly smallest
// bits x lambda + square, starting from 1e27.
uint32_t ScanChoice(const uint16_t* bits, const uint32_t* squared, uint32_t lo, uint32_t n, double lambda) {
  double best = 1e27;
  uint32_t chosen = lo;
  for (uint32_t i = lo; i < lo + n; ++i) {
    const double cost = double(bits[i]) * lambda + double(squared[i]);
    if (cost < best) {
      best = cost;
      chosen = i;
    }
  }
  return chosen;
}

struct Share {
  std::vector<uint16_t> bits;  // 8 per macroblock
  std::vector<uint8_t> lo, n;
};

enum class Table { kRandom, kFalling, kTied, kConcurrent, kCopies, kSaturated, kRising };

// Bits of one macroblock of the given kind (8 levels).
void MakeBits(TestRng& rng, Table kind, uint16_t* b) {
  switch (kind) {
    case Table::kRandom:
      for (int i = 0; i < 8; ++i) b[i] = uint16_t(rng.Range(0, 65535));
      break;
    case Table::kFalling: {  // what the bit model gives: falling, then a small rise
      int v = rng.Range(20, 5000);
      for (int i = 0; i < 8; ++i) {
        b[i] = uint16_t(v);
        v = i < rng.Range(3, 7) ? std::max(1, v - rng.Range(1, v / 2 + 1)) : v + rng.Range(0, 3);
      }
      break;
    }
    case Table::kTied:  // equal bits at neighbouring levels, small values
      for (int i = 0; i < 8; ++i) b[i] = uint16_t(rng.Range(0, 3) + (7 - i) / 2);
      break;
    case Table::kConcurrent: {  // drops d, 4d, 16d ..: every vertex at 3 / d
      const int d = rng.Range(1, 3);
      b[7] = uint16_t(rng.Range(0, 9));
      for (int i = 6; i >= 0; --i) b[i] = uint16_t(b[i + 1] + (d << (2 * i)));
      break;
    }
    case Table::kCopies:  // the same few macroblocks again and again
      for (int i = 0; i < 8; ++i) b[i] = uint16_t(400 >> i);
      break;
    case Table::kSaturated:
      for (int i = 0; i < 8; ++i) b[i] = uint16_t(rng.Range(0, 2) == 0 ? 65535 : 65535 - rng.Range(0, 3) * 16384);
      break;
    case Table::kRising:
      for (int i = 0; i < 8; ++i) b[i] = uint16_t(100 + 10 * i + rng.Range(0, 5));
      break;
  }
}

// Lambdas that matter for a share: every pairwise crossing of its lines, one double either
// side, the ends of the lookup range and random values.
std::vector<double> InterestingLambdas(TestRng& rng, const Share& s, const uint32_t* squared) {
  std::set<double> out = {enc::ShareBreakpoints::kLowestLambda, enc::ShareBreakpoints::kHighestLambda, 1e8, 1.0,
                          3.0, 0.0167598};
  for (size_t m = 0; m < s.lo.size() && out.size() < 400; ++m)
    for (uint32_t a = s.lo[m]; a < s.lo[m] + s.n[m]; ++a)
      for (uint32_t c = s.lo[m]; c < s.lo[m] + s.n[m]; ++c) {
        const uint16_t* b = &s.bits[8 * m];
        if (b[a] <= b[c] || squared[c] <= squared[a]) continue;
        const double x = double(squared[c] - squared[a]) / double(b[a] - b[c]);
        for (double v : {x, std::nextafter(x, 0.0), std::nextafter(x, 1e300)})
          if (enc::ShareBreakpoints::Answers(v)) out.insert(v);
      }
  for (int i = 0; i < 20; ++i) out.insert(std::ldexp(1.0 + rng.Range(0, 1 << 20) / double(1 << 20), rng.Range(-40, 32)));
  return std::vector<double>(out.begin(), out.end());
}

void CheckLambdas(enc::ShareBreakpoints& bp, const Share& s, const uint32_t* squared, const std::vector<double>& lambdas,
                  const char* name);

void CheckShare(const Share& s, const uint32_t* squared, uint32_t levelCount, TestRng& rng) {
  const uint32_t count = uint32_t(s.lo.size());
  enc::ShareBreakpoints bp;
  const std::vector<double> lambdas = InterestingLambdas(rng, s, squared);
  // One by one, then inline through AddShare, then in rows of random lengths through
  // AddEightLevelRow (all eight levels) and AddRangeRow, each reusing the earlier builds'
  // storage. The range rows' bounds now and then lie past the levels (an upper bound past
  // the last level, a lower one past the upper): the guards give the share's range again.
  bool full = true;
  std::vector<uint8_t> ranges(2 * count);
  for (uint32_t m = 0; m < count; ++m) {
    full = full && s.lo[m] == 0 && s.n[m] == 8;
    const uint32_t hi = s.lo[m] + s.n[m] - 1;
    ranges[2 * m] = uint8_t(s.n[m] == 1 && m % 5 == 0 ? 250 : s.lo[m]);
    ranges[2 * m + 1] = uint8_t(hi == levelCount - 1 && m % 3 == 0 ? 200 : hi);
  }
  enum class Build { kAdd, kShare, kRows, kRanges };
  for (Build build : {Build::kAdd, Build::kShare, Build::kRows, Build::kRanges}) {
    if (build == Build::kRows && !full) continue;
    const char* name = build == Build::kAdd     ? "Add"
                       : build == Build::kShare ? "AddShare"
                       : build == Build::kRows  ? "AddEightLevelRow"
                                                : "AddRangeRow";
    bp.Begin(squared, levelCount, count);
    if (build == Build::kRanges) {
      for (uint32_t m = 0; m < count;) {
        const uint32_t row = std::min<uint32_t>(count - m, uint32_t(rng.Range(1, 40)));
        bp.AddRangeRow(m, 1, s.bits.data(), 8, ranges.data(), row);
        m += row;
      }
    } else if (build == Build::kShare) {
      bp.AddShare([&](const auto& add) {
        for (uint32_t m = 0; m < count; ++m) add(m, &s.bits[8 * m], s.lo[m], s.n[m]);
      });
    } else if (build == Build::kRows) {
      for (uint32_t m = 0; m < count;) {
        const uint32_t row = std::min<uint32_t>(count - m, uint32_t(rng.Range(1, 40)));
        bp.AddEightLevelRow(m, 1, &s.bits[8 * m], row);
        m += row;
      }
    } else {
      for (uint32_t m = 0; m < count; ++m) bp.Add(m, &s.bits[8 * m], s.lo[m], s.n[m]);
    }
    bp.Finish();
    ASSERT_EQ(bp.Count(), count);
    bool rising = true;
    for (uint32_t i = 0; i + 1 < levelCount; ++i) rising = rising && squared[i] < squared[i + 1];
    if (rising) {
      // The totals of the scan at lambda 0.
      uint32_t wantBits = 0, wantDistortion = 0, b = 1, d = 1;
      for (uint32_t m = 0; m < count; ++m) {
        const uint32_t i = ScanChoice(&s.bits[8 * m], squared, s.lo[m], s.n[m], 0.0);
        wantBits += s.bits[8 * m + i];
        wantDistortion += squared[i];
      }
      bp.BaseTotals(&b, &d);
      ASSERT_EQ(b, wantBits) << name;
      ASSERT_EQ(d, wantDistortion) << name;
    }
    CheckLambdas(bp, s, squared, lambdas, name);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

void CheckLambdas(enc::ShareBreakpoints& bp, const Share& s, const uint32_t* squared, const std::vector<double>& lambdas,
                  const char* name) {
  const uint32_t count = uint32_t(s.lo.size());
  for (double lambda : lambdas) {
    uint32_t wantBits = 0, wantDistortion = 0;
    std::vector<uint32_t> want(count);
    for (uint32_t m = 0; m < count; ++m) {
      want[m] = ScanChoice(&s.bits[8 * m], squared, s.lo[m], s.n[m], lambda);
      wantBits += s.bits[8 * m + want[m]];
      wantDistortion += squared[want[m]];
    }
    const auto scan = [&](uint32_t k) {
      return ScanChoice(&s.bits[8 * bp.MB(k)], squared, s.lo[bp.MB(k)], s.n[bp.MB(k)], lambda);
    };
    uint32_t b = 1, d = 1;
    bp.Totals(lambda, scan, &b, &d);
    ASSERT_EQ(b, wantBits) << name << " lambda " << lambda;
    ASSERT_EQ(d, wantDistortion) << name << " lambda " << lambda;
    std::vector<uint32_t> got(count, 99);
    bp.Choices(lambda, scan, [&](uint32_t k, uint32_t level) { got[bp.MB(k)] = level; });
    for (uint32_t m = 0; m < count; ++m)
      ASSERT_EQ(got[m], want[m]) << name << " lambda " << lambda << " mb " << m << " bits " << s.bits[8 * m] << ","
                                 << s.bits[8 * m + 1] << "," << s.bits[8 * m + 2] << "," << s.bits[8 * m + 3];
    // The controller's form: levels and bits by macroblock (guards past the share) and the sum.
    std::vector<uint16_t> levels(count + 1, 0xBEEF), bits(count + 1, 0xBEEF);
    ASSERT_EQ(bp.Assign(lambda, scan, levels.data(), bits.data()), wantBits) << name << " lambda " << lambda;
    for (uint32_t m = 0; m < count; ++m) {
      ASSERT_EQ(levels[m], want[m]) << name << " Assign lambda " << lambda << " mb " << m;
      ASSERT_EQ(bits[m], s.bits[8 * m + want[m]]) << name << " Assign lambda " << lambda << " mb " << m;
    }
    ASSERT_EQ(levels[count], 0xBEEF);
    ASSERT_EQ(bits[count], 0xBEEF);
  }
}

TEST(RateBreakpoints, LookupsMatchTheScan) {
  TestRng rng(TestSeed() + 31);
  const uint32_t fourfold[8] = {1, 4, 16, 64, 256, 1024, 4096, 16384};
  const uint32_t uneven[8] = {4, 2, 2, 8, 4, 1, 16, 8};  // falls and repeats
  const uint32_t wide[8] = {0, 1, 3, 1000, 70000, 4000000, 300000000, 4294967295u};
  const struct {
    const char* name;
    const uint32_t* squared;
  } squares[] = {{"fourfold", fourfold}, {"uneven", uneven}, {"wide", wide}};
  const Table kinds[] = {Table::kRandom, Table::kFalling, Table::kTied, Table::kConcurrent,
                         Table::kCopies, Table::kSaturated, Table::kRising};
  for (int iter = 0; iter < 60; ++iter)
    for (const auto& sq : squares)
      for (bool ranges : {false, true}) {
        Share s;
        const uint32_t count = uint32_t(rng.Range(1, 120));
        s.bits.resize(8 * count);
        for (uint32_t m = 0; m < count; ++m) {
          // Mostly one kind per share, now and then a mix.
          const Table kind = kinds[iter % 3 == 0 ? rng.Range(0, 6) : iter % 7];
          MakeBits(rng, kind, &s.bits[8 * m]);
          const uint32_t lo = ranges ? uint32_t(rng.Range(0, 7)) : 0;
          s.lo.push_back(uint8_t(lo));
          s.n.push_back(uint8_t(ranges ? std::min<uint32_t>(uint32_t(rng.Range(1, 3)), 8 - lo) : 8));
        }
        SCOPED_TRACE(testing::Message() << "iter " << iter << " squares " << sq.name << " ranges " << ranges);
        CheckShare(s, sq.squared, 8, rng);
        if (HasFatalFailure()) return;
      }
}

TEST(RateBreakpointsPair, EightLevelRunSse2MatchesReference) {
  TestRng rng(TestSeed() + 32);
  for (int iter = 0; iter < 20000; ++iter) {
    uint16_t bits[8];
    const int kind = iter % 6;
    int v = rng.Range(0, 65535);
    for (int i = 0; i < 8; ++i) {
      switch (kind) {
        case 0: bits[i] = uint16_t(rng.Range(0, 65535)); break;
        case 1: bits[i] = uint16_t(v); v = std::max(0, v - rng.Range(0, v / 2 + 1)); break;
        case 2: bits[i] = uint16_t(65535 - i * rng.Range(16380, 16390) / 2); break;  // drops near the 4x limit
        case 3: bits[i] = uint16_t(rng.Range(0, 2)); break;
        case 4: bits[i] = 65535; break;
        default: bits[i] = uint16_t(i < 2 ? 65535 - 16384 * i : rng.Range(0, 3)); break;
      }
    }
    uint16_t a[8] = {}, b[8] = {}, largestA[8], largestB[8];
    for (int i = 0; i < 8; ++i) largestA[i] = largestB[i] = uint16_t(rng.Range(0, 3) == 0 ? rng.Range(0, 65535) : 0);
    const uint32_t want = enc::EightLevelRunRef(bits, a, largestA), got = enc::EightLevelRunSse2(bits, b, largestB);
    ASSERT_EQ(got, want) << "iter " << iter;
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(b[i], a[i]) << "iter " << iter << " drop " << i;
      ASSERT_EQ(largestB[i], largestA[i]) << "iter " << iter << " largest " << i;
    }
    if (want != enc::kNoRun) {
      // Independently: the first fewest, strictly falling before it, rising vertices.
      const uint32_t top = uint32_t(std::min_element(bits, bits + 8) - bits);
      ASSERT_EQ(want, top);
      for (uint32_t j = 0; j < top; ++j) ASSERT_GT(bits[j], bits[j + 1]);
      for (uint32_t j = 0; j + 1 < top; ++j)
        ASSERT_LT(3.0 * std::pow(4.0, j) / (bits[j] - bits[j + 1]), 3.0 * std::pow(4.0, j + 1) / (bits[j + 1] - bits[j + 2]));
    }
  }
}

// The row search of the band checks: the SSE2 form against the scalar one on rows of
// random, tied and extreme drops (0, 1, 65535, the ends of the range and one past them),
// ranges from one value to all of 1 .. 65535, and limits from 1 to past every match.
TEST(RateBreakpointsPair, FindDropsSse2MatchesReference) {
  TestRng rng(TestSeed() + 33);
  const uint32_t stride = enc::ShareBreakpoints::kMaxLines;
  for (int iter = 0; iter < 4000; ++iter) {
    const uint32_t count = uint32_t(rng.Range(0, 70));
    uint32_t from, width;
    switch (iter % 4) {
      case 0: from = 1, width = 65534; break;
      case 1: from = 65535, width = 0; break;
      case 2: from = uint32_t(rng.Range(1, 65535)), width = 0; break;
      default: from = uint32_t(rng.Range(1, 65535)), width = uint32_t(rng.Range(0, int(65535 - from))); break;
    }
    std::vector<uint16_t> rows(size_t(count + 1) * stride, 0xBEEF);
    for (uint32_t k = 0; k < count; ++k) {
      const int kind = rng.Range(0, 5);
      const uint32_t picks[] = {0, 1, 65535, from, from + width, from - 1, std::min(from + width + 1, 65535u)};
      rows[size_t(k) * stride] = uint16_t(kind == 0 ? rng.Range(0, 65535)
                                          : kind == 1 ? picks[rng.Range(0, 6)]
                                          : kind == 2 ? from + uint32_t(rng.Range(0, int(width)))
                                                      : uint32_t(rng.Range(0, 3)));
    }
    uint32_t matches = 0;
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t d = rows[size_t(k) * stride];
      matches += d >= from && d <= from + width;
    }
    const uint32_t left = uint32_t(rng.Range(1, int(matches) + 2));
    std::vector<uint32_t> a(count + 1, 99999), b(count + 1, 99999);
    const uint32_t na = enc::FindDropsRef(rows.data(), stride, count, from, width, left, a.data());
    const uint32_t nb = enc::FindDropsSse2(rows.data(), stride, count, from, width, left, b.data());
    ASSERT_EQ(na, std::min(left, matches)) << "iter " << iter;
    ASSERT_EQ(nb, na) << "iter " << iter << " from " << from << " width " << width;
    for (uint32_t i = 0; i < na; ++i) {
      ASSERT_EQ(b[i], a[i]) << "iter " << iter << " found " << i;
      const uint32_t d = rows[size_t(a[i]) * stride];
      ASSERT_TRUE(d >= from && d <= from + width) << "iter " << iter;
      if (i > 0) {
        ASSERT_GT(a[i], a[i - 1]);
      }
    }
    ASSERT_EQ(b[na], 99999u) << "iter " << iter;
  }
}

}  // namespace
