// The SSE2 8-bit YCbCr reader's FormatAndTransformBlocks against FormatBlocks followed by
// the reference forward transform: the fused calls (the bytes uncentred into
// ForwardOffset128) and every call left to the unfused path give the same coefficients.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/records.h"
#include "formatters/input/yuv_input.h"
#include "support/test_support.h"
#include "transforms/fdct.h"
#include "yuv_input_fixture.h"

namespace {

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;
using yuvinputtest::FillPixels;
using yuvinputtest::FrameBytes;
using yuvinputtest::Geometry;
using yuvinputtest::RowSource;
using yuvinputtest::SweptGeometry;

// A forward transform of the depth, initialised as the core does it (eight blocks a
// macroblock, zigzag order).
std::unique_ptr<CForwardDCT> Transform(int depth, bool sse2) {
  std::unique_ptr<CForwardDCT> t;
  if (depth == 8) t.reset(sse2 ? static_cast<CForwardDCT*>(new COptFDCT_8Bit_FullRes_IEEE)
                               : new CBaseFDCT_8Bit_FullRes_IEEE);
  else t.reset(sse2 ? static_cast<CForwardDCT*>(new COptFDCT_10Bit_FullRes_IEEE) : new CBaseFDCT_10Bit_FullRes_IEEE);
  IDCTParams params;
  EXPECT_EQ(0, t->Init(&params));
  return t;
}

// Calls of 1 to 9 macroblocks: whole ones (the plain walk, fused where it centres by 128
// with no clamp) or a partial one at the right edge (the general walk); both orders and
// depths, wide limits, narrow and crossed ones, the keep flag, every field layout and
// eight-block layout, last rows with pad lines, row bytes, any host alignment, random
// bytes and the extremes 0 and 255. Each fused call runs with the SSE2 transform and with
// the reference one (whose ForwardOffset128 subtracts the offset first).
TEST(YuvInputFused, FusedCallMatchesFormatThenReferenceTransform) {
  TestRng rng(TestSeed() + 11);
  for (int iter = 0; iter < 224; ++iter) {
    const Geometry s = yuvinputtest::RandomWalkGeometry(rng, iter, iter % 5 == 4);
    const int pad = s.padLines;
    const uint16_t packed = uint16_t(s.width * 2);
    const size_t pitch = s.rowBytes ? s.rowBytes : packed;
    auto f = yuvinputtest::Configured(std::make_unique<COptDCTInputFormatter_YUV_UCHAR>(), s);
    const int limits = iter % 4 == 3 ? rng.Range(1, 3) : 0;
    yuvinputtest::SetWalkLimits(rng, f.get(), s.depth, limits);

    const size_t misalign = size_t(rng.Range(0, 15));
    std::vector<uint8_t> frame(misalign + FrameBytes(s, pitch, packed));
    FillPixels(rng, frame, misalign, false, iter % 8 < 4 ? iter % 8 : 0);
    const uint8_t* host = frame.data() + misalign + RowSource(s, pitch, 0);
    FormatCallParams params;
    params.lastRowFlag = uint32_t(rng.Range(0, 1));
    params.keepMidpoint = iter % 7 == 6 ? uint32_t(rng.Range(1, 2)) : 0;
    const uint32_t mbCount = uint32_t((s.width + 15) / 16);
    const size_t bytes = 1024 * size_t(mbCount);
    const std::string what = "iter " + std::to_string(iter) + " layout " + std::to_string(s.layout) + " blocks " +
                             std::to_string(s.blockLayout) + " order " + std::to_string(s.order) + " depth " +
                             std::to_string(s.depth) + " width " + std::to_string(s.width) + " pad " +
                             std::to_string(pad) + " limits " + std::to_string(limits) + " keep " +
                             std::to_string(params.keepMidpoint);

    const std::unique_ptr<CForwardDCT> reference = Transform(s.depth, false), sse2 = Transform(s.depth, true);
    GuardedBuffer want(bytes), viaSse2(bytes), viaReference(bytes);
    auto* w = reinterpret_cast<int16_t*>(want.data());
    ASSERT_EQ(0, f->FormatBlocks(host, w, 0, mbCount, &params)) << what;
    ASSERT_EQ(0, reference->Forward(w, w, uint16_t(mbCount), 0, 0)) << what;
    ASSERT_EQ(0, f->FormatAndTransformBlocks(host, reinterpret_cast<int16_t*>(viaSse2.data()), mbCount, &params, *sse2))
        << what;
    ASSERT_EQ(0, f->FormatAndTransformBlocks(host, reinterpret_cast<int16_t*>(viaReference.data()), mbCount, &params,
                                             *reference))
        << what;
    ASSERT_TRUE(want.GuardsIntact() && viaSse2.GuardsIntact() && viaReference.GuardsIntact()) << what;
    ASSERT_EQ(-1, FirstDifference(want.data(), viaSse2.data(), bytes)) << what << " SSE2 transform";
    ASSERT_EQ(-1, FirstDifference(want.data(), viaReference.data(), bytes)) << what << " reference transform";
  }
}

// The unfused path's failures are FormatBlocks' and leave the transform alone: -1 before
// Init, -2 for a null pointer.
TEST(YuvInputFused, FailuresAreTheFormattersAndTransformNothing) {
  Geometry s;
  const std::unique_ptr<CForwardDCT> t = Transform(8, true);
  std::vector<uint8_t> frame(FrameBytes(s, 32, 32), 0x80);
  FormatCallParams params;
  GuardedBuffer out(1024, 0x5A);
  auto* o = reinterpret_cast<int16_t*>(out.data());
  COptDCTInputFormatter_YUV_UCHAR idle;
  EXPECT_EQ(-1, idle.FormatAndTransformBlocks(frame.data(), o, 1, &params, *t));
  auto f = yuvinputtest::Configured(std::make_unique<COptDCTInputFormatter_YUV_UCHAR>(), s);
  EXPECT_EQ(-2, f->FormatAndTransformBlocks(nullptr, o, 1, &params, *t));
  EXPECT_EQ(-2, f->FormatAndTransformBlocks(frame.data(), o, 1, nullptr, *t));
  EXPECT_TRUE(out.GuardsIntact());
  for (size_t i = 0; i < 1024; ++i) ASSERT_EQ(0x5A, out.data()[i]) << i;
}

}  // namespace
