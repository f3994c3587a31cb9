// The progressive fast path of the macroblock walk against the general walk: the same
// lines (sample pointers, destination, pixel counts) in the same order for random walk
// set-ups, and the general walk wherever the fast path does not apply.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "formatters/output/output_formatter.h"
#include "output_info.h"
#include "support/test_support.h"

namespace {

using outputtest::MakeInfo;
using testsupport::TestRng;
using testsupport::TestSeed;

class WalkProbe : public CDCTOutputFormatter {};

struct Line {
  const uint16_t* y0;
  const uint16_t* y1;
  const uint16_t* cb;
  const uint16_t* cr;
  int64_t dest;
  uint32_t full, pixels;
  bool operator==(const Line& o) const {
    return y0 == o.y0 && y1 == o.y1 && cb == o.cb && cr == o.cr && dest == o.dest && full == o.full &&
           pixels == o.pixels;
  }
};

std::vector<Line> Lines(const WalkProbe& f, const uint16_t* samples, uint32_t mbCount,
                        const FormatCallParams& params, bool fastPath) {
  std::vector<Line> out;
  f.ForEachWalkLine(samples, mbCount, &params, [&](const WalkLine& l) {
    out.push_back({l.lumaLeft, l.lumaRight, l.cb, l.cr, l.destUnits, l.fullPixels, l.pixels});
  }, fastPath);
  return out;
}

TEST(OutputWalkFast, ProgressivePathYieldsTheGeneralWalksLines) {
  TestRng rng(TestSeed());
  std::vector<uint16_t> samples(512 * 124);
  const uint32_t layouts[] = {1, 2, 64, 4, 128, 8, 256, 16, 512, 32, 1024, 0, 3};
  const uint32_t blockLayouts[] = {7, 4, 2, 8};
  int fast = 0, general = 0;
  for (int iter = 0; iter < 4000; ++iter) {
    // Widths that end inside a macroblock and at its edge, heights with pad lines.
    const uint16_t width = static_cast<uint16_t>(iter % 5 == 0 ? 16 * rng.Range(1, 120) : rng.Range(1, 1920));
    const uint16_t height = static_cast<uint16_t>(rng.Range(1, 1088));
    const uint32_t frameCoded = rng.Range(0, 3) == 0 ? 0 : 1;
    const uint32_t layout = layouts[rng.Range(0, iter % 2 == 0 ? 2 : 12)];
    const uint32_t divisor = rng.Range(0, 3) == 0 ? (rng.Range(0, 1) ? 2u : 4u) : 1u;
    FormatterInfo_t info = MakeInfo(width, height, frameCoded, layout, divisor);
    info.blockLayout = blockLayouts[rng.Range(0, 3)];
    if (rng.Range(0, 3) == 0) info.padLines = static_cast<uint16_t>(rng.Range(0, 40));
    WalkProbe f;
    ASSERT_EQ(0, f.Init(&info));
    f.unitsPerPixel = static_cast<uint16_t>(1u << rng.Range(0, 3));
    if (rng.Range(0, 1)) f.SetRowBytes(16u * static_cast<uint32_t>(rng.Range(1, 1024)));
    if (rng.Range(0, 3) == 0) f.SetFieldGap(16u * static_cast<uint32_t>(rng.Range(1, 64)));
    FormatCallParams params;
    params.lastRowFlag = static_cast<uint32_t>(rng.Range(0, 2));
    params.fieldPerBlockRow = rng.Range(0, 5) == 0 ? 1 : 0;
    params.blockRowPlacement = rng.Range(0, 7) == 0 ? 1 : 0;
    params.twoPlaneFlag = rng.Range(0, 3) == 0 ? 1 : 0;
    f.SetupMacroblockWalk(&params, static_cast<uint8_t>(1u << rng.Range(0, 3)));
    f.ApplyLastRow(&params);
    const uint32_t mbCount = static_cast<uint32_t>(rng.Range(0, info.mbColumns + 3));
    (f.IsProgressiveWalk(&params) ? fast : general)++;
    const std::vector<Line> want = Lines(f, samples.data(), mbCount, params, false);
    const std::vector<Line> got = Lines(f, samples.data(), mbCount, params, true);
    ASSERT_EQ(want.size(), got.size()) << "iter " << iter << " width " << width << " layout " << layout;
    for (size_t i = 0; i < want.size(); ++i)
      ASSERT_TRUE(want[i] == got[i]) << "iter " << iter << " line " << i << " width " << width << " layout "
                                     << layout << " seed " << TestSeed();
  }
  // Both paths ran often enough to mean something.
  EXPECT_GT(fast, 500);
  EXPECT_GT(general, 500);
}

// The decoder's common case takes the fast path: full resolution, layout 1, a frame.
TEST(OutputWalkFast, ProgressiveFrameTakesTheFastPath) {
  FormatterInfo_t info = MakeInfo(1920, 1080, 1, 1, 1);
  WalkProbe f;
  ASSERT_EQ(0, f.Init(&info));
  f.unitsPerPixel = 2;
  FormatCallParams params;
  f.SetupMacroblockWalk(&params, 1);
  EXPECT_TRUE(f.IsProgressiveWalk(&params));
  params.lastRowFlag = 1;  // 8 pad lines: the last row keeps its upper block row
  f.ApplyLastRow(&params);
  EXPECT_TRUE(f.IsProgressiveWalk(&params));
  params.fieldPerBlockRow = 1;
  EXPECT_FALSE(f.IsProgressiveWalk(&params));
}

}  // namespace
