// Draft resampler: the stated values of the 4:3 filter, the lines and rows it hands the
// sink, its row strides, and the three-tap line interpolator against a plain model.
#include <gtest/gtest.h>

#include <vector>

#include "resampler_support.h"

using namespace resamplertest;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

namespace {

// Resample of one class over one macroblock row of planes: its result and sink calls.
struct DraftRun {
  int32_t result;
  std::vector<SinkCall> calls;
};

// Planes of one macroblock row (Y of `width`, Cb and Cr of half), sample (plane, line, x).
template <class Fill>
std::vector<uint8_t> Planes(int32_t width, int32_t lines, Fill fill) {
  std::vector<uint8_t> p(size_t(width) * lines * 2);
  size_t at = 0;
  for (int plane = 0; plane < 3; ++plane) {
    const int32_t w = plane == 0 ? width : width / 2;
    for (int32_t l = 0; l < lines; ++l)
      for (int32_t x = 0; x < w; ++x) p[at++] = fill(plane, l, x);
  }
  return p;
}

template <class T>
DraftRun Run(const ResamplerParams& params, const std::vector<uint8_t>& planes, LineRange range,
             int32_t sinkResult = 0) {
  auto r = Configured<T>(params);
  const int32_t outputs = params.sourceWidth * 4 / 3;
  RecordingSink sink(outputs, false, sinkResult);
  DraftRun run{r->Resample(planes.data(), nullptr, &sink, &range), {}};
  run.calls = std::move(sink.calls);
  EXPECT_EQ(range.destination, r->destination);
  return run;
}

template <class T>
class DraftDriver : public ::testing::Test {};
using DraftClasses = ::testing::Types<CBaseDraftPolyLine, COptiDraftPolyLine>;
TYPED_TEST_SUITE(DraftDriver, DraftClasses);

TYPED_TEST(DraftDriver, FlatLinesStayFlat) {
  for (int v : {0, 1, 17, 128, 254, 255}) {
    const auto planes = Planes(720, 16, [&](int, int, int) { return uint8_t(v); });
    const DraftRun run = Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(0, 16));
    ASSERT_EQ(16u, run.calls.size());
    for (const SinkCall& c : run.calls) {
      for (int32_t s : c.y) ASSERT_EQ(v, s);
      for (int32_t s : c.cb) ASSERT_EQ(v, s);
      for (int32_t s : c.cr) ASSERT_EQ(v, s);
    }
  }
}

TYPED_TEST(DraftDriver, StatedOutputsAtTheEdges) {
  // x0 = 100, x1 = 200, the rest 0: 130 = (1700 x 100 + 478 x 200 + 1024) >> 11, ...
  auto left = Planes(720, 16, [](int plane, int, int x) { return uint8_t(plane == 0 && x < 2 ? 100 * (x + 1) : 0); });
  const DraftRun a = Run<TypeParam>(CodecParams(true, 2), left, FrameRange(0, 1));
  ASSERT_EQ(1u, a.calls.size());
  EXPECT_EQ((std::vector<int32_t>{130, 180, 85, 0, 0, 3}), std::vector<int32_t>(a.calls[0].y.begin(), a.calls[0].y.begin() + 6));
  // The last sample 255, the rest 0: the line ends in 158, 255.
  auto right = Planes(720, 16, [](int plane, int, int x) { return uint8_t(plane == 0 && x == 719 ? 255 : 0); });
  const DraftRun b = Run<TypeParam>(CodecParams(true, 2), right, FrameRange(0, 1));
  const std::vector<int32_t>& y = b.calls[0].y;
  ASSERT_EQ(960u, y.size());
  EXPECT_EQ(158, y[958]);
  EXPECT_EQ(255, y[959]);
  // Runs of two 0s and two 255s drive sums past both ends; the outputs saturate.
  auto alt = Planes(720, 16, [](int, int, int x) { return uint8_t((x / 2) % 2 ? 255 : 0); });
  const DraftRun c = Run<TypeParam>(CodecParams(true, 2), alt, FrameRange(0, 1));
  bool low = false, high = false;
  for (int32_t s : c.calls[0].y) low |= s == 0, high |= s == 255;
  EXPECT_TRUE(low && high);
}

TYPED_TEST(DraftDriver, LinesRowsAndStrides) {
  // Half resolution: 16 lines, indexes 0..15, rows 1920 bytes apart, 960 and 480 samples.
  const auto planes = Planes(720, 16, [](int plane, int l, int) { return uint8_t(10 * l + plane); });
  const DraftRun half = Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(0, 16));
  ASSERT_EQ(0, half.result);
  ASSERT_EQ(16u, half.calls.size());
  for (uint32_t k = 0; k < 16; ++k) {
    const SinkCall& c = half.calls[k];
    EXPECT_EQ(kFrame + 1920 * k, c.row);
    EXPECT_EQ(k, c.firstLine);
    EXPECT_EQ(1u, c.lineCount);
    EXPECT_FALSE(c.hasRecord);
    EXPECT_EQ(int32_t(10 * k), c.y[5]);  // line k of the planes
    EXPECT_EQ(int32_t(10 * k + 1), c.cb[5]);
    EXPECT_EQ(int32_t(10 * k + 2), c.cr[479]);
  }
  // Quarter resolution: 8 lines of 480 and 240 samples, 960 bytes apart.
  const auto quarter = Planes(360, 8, [](int, int, int) { return uint8_t(9); });
  const DraftRun q = Run<TypeParam>(CodecParams(true, 4), quarter, FrameRange(0, 8));
  ASSERT_EQ(8u, q.calls.size());
  EXPECT_EQ(kFrame + 960 * 7, q.calls[7].row);
  // firstLine 3, five lines: source lines 3..7 at rows 3..7.
  const DraftRun part = Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(3, 5));
  ASSERT_EQ(5u, part.calls.size());
  for (uint32_t k = 0; k < 5; ++k) {
    EXPECT_EQ(3 + k, part.calls[k].firstLine);
    EXPECT_EQ(kFrame + 1920 * (3 + k), part.calls[k].row);
    EXPECT_EQ(int32_t(10 * (3 + k)), part.calls[k].y[100]);
  }
  // Lines past the planes are not read: a range of 16 from line 10 gives lines 10..15.
  EXPECT_EQ(6u, Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(10, 16)).calls.size());
  EXPECT_EQ(0u, Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(0, 0)).calls.size());
  EXPECT_EQ(0u, Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(0, uint32_t(-3))).calls.size());
  // A failing sink still gets every line, and Resample succeeds.
  const DraftRun failing = Run<TypeParam>(CodecParams(true, 2), planes, FrameRange(0, 16), -2);
  EXPECT_EQ(0, failing.result);
  EXPECT_EQ(16u, failing.calls.size());
  // Row bytes above 0 replace the packed row; 0 and negative values keep it.
  struct Stride { uint32_t rowBytes; int64_t stride; } strides[] = {
      {4096, 4096}, {0, 1920}, {uint32_t(-16), 1920}, {40000, 40000}};
  for (const Stride& s : strides) {
    ResamplerParams p = CodecParams(true, 2);
    p.rowBytes = s.rowBytes;
    EXPECT_EQ(kFrame + 2 * s.stride, Run<TypeParam>(p, planes, FrameRange(0, 3)).calls[2].row) << s.rowBytes;
  }
  // Mode 3 widens as mode 1.
  ResamplerParams m3 = CodecParams(true, 2);
  m3.filterMode = 3;
  EXPECT_EQ(half.calls[4].y, Run<TypeParam>(m3, planes, FrameRange(0, 16)).calls[4].y);
}

// ---------------------------------------------------------------------------------
// Three-tap interpolator (the SSE2 draft class's own line operation).
// ---------------------------------------------------------------------------------
std::vector<uint8_t> Model3Tap(const std::vector<uint8_t>& src, uint32_t layout) {
  const size_t n = layout == 1 ? 960 : 480;
  auto s = [&](size_t i) { return int32_t(src[layout == 1 ? i : 2 * i]); };
  std::vector<uint8_t> out(n);
  for (size_t k = 0; k < n / 2; ++k) {
    out[2 * k] = uint8_t((498 * s(3 * k) + 1499 * s(3 * k + 1) + 51 * s(3 * k + 2) + 1024) >> 11);
    out[2 * k + 1] = uint8_t((51 * s(3 * k + 1) + 1499 * s(3 * k + 2) + 498 * s(3 * k + 3) + 1024) >> 11);
  }
  return out;
}

std::vector<uint8_t> Run3Tap(CResampler& r, const std::vector<uint8_t>& src, uint32_t layout) {
  GuardedBuffer dst(960, 0xEE);
  EXPECT_EQ(0u, uint32_t(r.InterpolateLine3Tap(src.data(), dst.data(), layout, 7, 9)));
  EXPECT_TRUE(dst.GuardsIntact());
  const size_t n = layout == 1 ? 960 : 480;
  for (size_t i = n; i < 960; ++i) EXPECT_EQ(0xEE, dst.data()[i]);
  return std::vector<uint8_t>(dst.data(), dst.data() + n);
}

TEST(InterpolateLine3Tap, StatedValuesAndModel) {
  COptiDraftPolyLine r;  // uses nothing of the object: not configured
  auto single = [](size_t at) {
    std::vector<uint8_t> s(1441, 0);  // exactly the bytes it may read
    s[at] = 255;
    return s;
  };
  std::vector<uint8_t> out = Run3Tap(r, single(0), 1);
  EXPECT_EQ(62, out[0]);
  for (size_t i = 1; i < 960; ++i) ASSERT_EQ(0, out[i]) << i;
  out = Run3Tap(r, single(1), 1);
  EXPECT_EQ(187, out[0]);
  EXPECT_EQ(6, out[1]);
  out = Run3Tap(r, single(3), 1);
  EXPECT_EQ(62, out[1]);
  EXPECT_EQ(62, out[2]);
  out = Run3Tap(r, single(1440), 1);
  EXPECT_EQ(62, out[959]);
  out = Run3Tap(r, single(2), 0);
  EXPECT_EQ(187, out[0]);
  EXPECT_EQ(6, out[1]);
  for (uint8_t v : Run3Tap(r, single(5), 0)) ASSERT_EQ(0, v) << "odd bytes are not read in layout 0";
  TestRng rng(TestSeed() + 3);
  for (int iter = 0; iter < 20; ++iter) {
    std::vector<uint8_t> src(1441);
    for (uint8_t& b : src) b = iter == 0 ? 255 : iter == 1 ? 77 : rng.Byte();
    EXPECT_EQ(Model3Tap(src, 1), Run3Tap(r, src, 1)) << iter;
    for (uint32_t layout : {0u, 2u, 7u}) EXPECT_EQ(Model3Tap(src, 0), Run3Tap(r, src, layout)) << iter;
  }
  // Every other class carries an empty body.
  CBaseDraftPolyLine base;
  CBaseQualityPolyLine qb;
  COptQualityPolyLine qo;
  for (CResampler* other : std::vector<CResampler*>{&base, &qb, &qo}) {
    for (uint8_t v : Run3Tap(*other, single(7), 1)) ASSERT_EQ(0xEE, v);
  }
}

}  // namespace
