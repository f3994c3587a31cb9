// FormatSemiPlanar of the SSE2 YCbCr classes of pixel formats 1, 4, 8 and 32: against the
// reference twins where their geometries meet (row bytes the packed output row), with
// exactly the stated differences (component orders other than 1 and 2, re-matrixing, the
// reference's means keeping the half step), and the stated values, rows and limits.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formatters/output/yuv_output.h"
#include "line_support.h"
#include "output_info.h"
#include "support/test_support.h"
#include "transforms/color_conversion.h"

namespace {

using namespace linetest;
using outputtest::MakeInfo;
using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

struct SemiTwin {
  const char* name;
  uint32_t pf;
  std::function<std::unique_ptr<CDCTOutputFormatter>()> makeRef, makeOpt;
};
const std::vector<SemiTwin>& SemiTwins() {
  static const std::vector<SemiTwin> twins = {
      {"uchar", kPixel8Bit, [] { return std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_UCHAR>(); }},
      {"ushort_10_6", kPixel16Bit10, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_10_6>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_10_6>(); }},
      {"ushort_2_14", kPixel2_14, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_2_14>(); }},
      {"float", kPixelFloat, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_FLOAT>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_FLOAT>(); }},
  };
  return twins;
}
const SemiTwin& SemiTwinOf(uint32_t pf) {
  for (const SemiTwin& t : SemiTwins())
    if (t.pf == pf) return t;
  return SemiTwins()[0];
}

// A luma plane and a CbCr plane of `rows` lines of 2W bytes each (the source pitch of the
// SSE2 writers), random bytes; `evenSums`: the bytes of one column share their parity, so
// that any two rows' means are exact.
struct SemiSource {
  std::vector<uint8_t> y, c;
};
SemiSource MakeSource(uint32_t W, uint32_t rows, TestRng& rng, int iter, bool evenSums) {
  SemiSource s{std::vector<uint8_t>(2 * size_t(W) * rows), std::vector<uint8_t>(2 * size_t(W) * rows)};
  for (size_t i = 0; i < s.y.size(); ++i) {
    const uint8_t v = iter == 0 ? 0 : iter == 1 ? 255 : iter == 2 ? uint8_t(i % 2 ? 255 : 0) : rng.Byte();
    s.y[i] = v;
    s.c[i] = evenSums ? uint8_t((rng.Byte() & 0xFE) | (i % 2)) : rng.Byte();
  }
  if (iter < 3) s.c = s.y;
  return s;
}

// The planes re-matrixed with the reference conversion, for a reference writer that does
// not re-matrix: luma line k (2W x k bytes in) with the chroma row k that its output line
// takes (`chromaPitch` x k bytes in), where every line takes its own row.
SemiSource Converted(const SemiSource& s, uint32_t W, uint32_t cc, size_t chromaPitch) {
  if (cc != kComponentYcbcr601) return s;
  SemiSource out = s;
  FormatterInfo_t info = MakeInfo(static_cast<uint16_t>(W), 16, 1, 1, 1, 1, cc);
  BaseColorConversion conv;
  conv.SetInfo(&info);
  std::vector<uint8_t> cb(W / 2), cr(W / 2);
  for (size_t k = 0; 2 * W * (k + 1) <= s.y.size() && chromaPitch * k + W <= s.c.size(); ++k) {
    const size_t luma = 2 * W * k, chroma = chromaPitch * k;
    for (uint32_t i = 0; i < W / 2; ++i) cb[i] = s.c[chroma + 2 * i], cr[i] = s.c[chroma + 2 * i + 1];
    std::vector<uint8_t> yy(s.y.begin() + luma, s.y.begin() + luma + W);
    conv.ConvertLines8(yy.data(), cb.data(), cr.data(), yy.data(), cb.data(), cr.data());
    std::memcpy(out.y.data() + luma, yy.data(), W);
    for (uint32_t i = 0; i < W / 2; ++i) out.c[chroma + 2 * i] = cb[i], out.c[chroma + 2 * i + 1] = cr[i];
  }
  return out;
}

struct SemiCase {
  uint32_t pf, divisor;
  uint16_t width;
  uint32_t lines, mode, perLine, siting, step, order, cc;
};

std::string SemiName(const ::testing::TestParamInfo<SemiCase>& i) {
  const SemiCase& c = i.param;
  return "pf" + std::to_string(c.pf) + "_d" + std::to_string(c.divisor) + "_w" + std::to_string(c.width) + "_n" +
         std::to_string(c.lines) + "_mode" + std::to_string(c.mode) + (c.perLine ? "_perline" : "_paired") +
         "_odd" + std::to_string(c.siting) + "_m" + std::to_string(c.step) + "_order" + std::to_string(c.order) +
         "_cc" + std::to_string(c.cc);
}

class SemiPlanarPair : public ::testing::TestWithParam<SemiCase> {};

TEST_P(SemiPlanarPair, Sse2MatchesReference) {
  const SemiCase& c = GetParam();
  const SemiTwin& t = SemiTwinOf(c.pf);
  TestRng rng(TestSeed());
  const uint32_t W = c.width / 16u * 16u, outW = c.divisor > 1 ? W / c.divisor : W;
  const uint32_t B = outW * PixelBytes(c.pf);  // the packed output row: where both geometries meet
  FormatterInfo_t info = MakeInfo(c.width, 16, 1, 1, c.divisor, c.order, c.cc);
  info.chromaMode = c.mode;
  auto opt = t.makeOpt(), ref = t.makeRef();
  opt->Init(&info);
  // The reference stores Cb first for order 2 only, the SSE2 writer for every order but 1.
  info.componentOrder = c.order == 1 ? 1 : 2;
  ref->Init(&info);
  for (auto* f : {opt.get(), ref.get()}) f->SetRowBytes(B);
  FormatCallParams p;
  p.semiPlanarLineStep = uint8_t(c.step), p.interlacedChroma = c.perLine, p.chromaSiting = c.siting;
  p.lastRowsWord = c.perLine && c.siting;  // the reference's last line of that arrangement
  const size_t bytes = size_t(B) * c.step * (c.lines + 1);
  for (int iter = 0; iter < 6; ++iter) {
    const SemiSource src = MakeSource(W, 2 * c.lines + 2, rng, iter, c.pf != kPixel8Bit);
    const SemiSource conv = Converted(src, W, c.cc, c.mode == kChroma420 ? W : 2 * size_t(W));
    GuardedBuffer want(bytes, kFill), got(bytes, kFill);
    ASSERT_EQ(0, ref->FormatSemiPlanar(conv.y.data(), conv.c.data(), want.data(), 0, c.lines, &p));
    ASSERT_EQ(0, opt->FormatSemiPlanar(src.y.data(), src.c.data(), got.data(), 0, c.lines, &p));
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact());
    ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), bytes)) << SemiName({c, 0}) << " iter " << iter;
  }
}

std::vector<SemiCase> SemiCases() {
  std::vector<SemiCase> v;
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixelFloat}) {
    for (uint32_t order : {1u, 2u, 4u})
      for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601}) v.push_back({pf, 1, 1928, 3, 1, 0, 0, 1, order, cc});
    for (uint32_t perLine : {1u, 0u})
      for (uint32_t siting : {0u, 1u})
        for (uint32_t n : {4u, 6u}) v.push_back({pf, 1, 64, n, kChroma420, perLine, siting, 2, 1, kComponentYcbcr709});
    v.push_back({pf, 1, 48, 5, kChroma420, 1, 1, 1, 2, kComponentYcbcr709});
    v.push_back({pf, 1, 64, 4, kChroma420, 1, 0, 1, 1, kComponentYcbcr601});
    // Wider than a stage (and than the 1920-byte buffers of the packed 8-bit design).
    v.push_back({pf, 1, 4000, 2, 1, 0, 0, 1, 2, kComponentYcbcr601});
  }
  for (uint32_t d : {2u, 4u}) v.push_back({kPixel8Bit, d, 4000, 4, 1, 0, 0, 1, 1, kComponentYcbcr601});
  // Re-matrixed 4:2:0 rows are compared where each line takes its own chroma row (one
  // row per line, unshifted); a row two lines share cannot be converted beforehand.
  for (uint32_t d : {2u, 4u})
    for (uint16_t w : {64, 48}) {
      v.push_back({kPixel8Bit, d, w, 4, 1, 0, 0, 1, 2, kComponentYcbcr709});
      v.push_back({kPixel8Bit, d, w, 5, 1, 0, 0, 2, 1, kComponentYcbcr601});
      v.push_back({kPixel8Bit, d, w, 6, kChroma420, 1, 0, 1, 1, kComponentYcbcr601});
      for (uint32_t perLine : {1u, 0u})
        for (uint32_t siting : {0u, 1u}) {
          if (d == 4 && siting) continue;  // the reference writes no shifted quarter-resolution rows
          v.push_back({kPixel8Bit, d, w, 6, kChroma420, perLine, siting, 1, 1, kComponentYcbcr709});
        }
    }
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, SemiPlanarPair, ::testing::ValuesIn(SemiCases()), SemiName);

// ---------------------------------------------------------------------------------
// Stated values.
// ---------------------------------------------------------------------------------

// One 16-pixel line of pairs (y0, y1, cb, cr) through a writer; the first pair's units.
// `cc`: the component code of a re-matrixing call (rematrixFlag set), 0 for none.
template <class T>
std::vector<T> FirstPair(uint32_t pf, uint8_t y0, uint8_t y1, uint8_t cb, uint8_t cr, uint32_t cc, uint32_t order = 1) {
  FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1, order, cc);
  info.rematrixFlag = cc != 0 ? 1 : 0;
  auto f = SemiTwinOf(pf).makeOpt();
  f->Init(&info);
  std::vector<uint8_t> y(32), c(32);
  for (int i = 0; i < 32; i += 2) y[i] = y0, y[i + 1] = y1, c[i] = cb, c[i + 1] = cr;
  GuardedBuffer out(16 * PixelBytes(pf), kFill);
  FormatCallParams p;
  p.semiPlanarLineStep = 1;
  EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 1, &p));
  EXPECT_TRUE(out.GuardsIntact());
  std::vector<T> units(4);
  std::memcpy(units.data(), out.data(), 4 * sizeof(T));
  return units;
}

TEST(SemiPlanar, StatedValues) {
  // Re-matrixing with component code 4 and 8 (shifts floor), and no change for code 2.
  EXPECT_EQ((std::vector<uint8_t>{110, 227, 110, 121}), FirstPair<uint8_t>(kPixel8Bit, 100, 100, 228, 128, 4));
  EXPECT_EQ((std::vector<uint8_t>{90, 29, 90, 135}), FirstPair<uint8_t>(kPixel8Bit, 100, 100, 28, 128, 4));
  EXPECT_EQ((std::vector<uint8_t>{88, 230, 88, 136}), FirstPair<uint8_t>(kPixel8Bit, 100, 100, 228, 128, 8));
  EXPECT_EQ((std::vector<uint8_t>{0, 255, 0, 251}), FirstPair<uint8_t>(kPixel8Bit, 16, 16, 240, 240, 8));
  EXPECT_EQ((std::vector<uint8_t>{100, 228, 100, 128}), FirstPair<uint8_t>(kPixel8Bit, 100, 100, 228, 128, 2));
  // Orders: 1 Y first, every other code Cb first.
  for (uint32_t order : {2u, 0u, 4u, 3u})
    EXPECT_EQ((std::vector<uint8_t>{228, 100, 128, 101}), FirstPair<uint8_t>(kPixel8Bit, 100, 101, 228, 128,
                                                                             0, order))
        << order;
  // 10 bits in 16: v x 256; re-matrixed 110 110 227 121.
  EXPECT_EQ((std::vector<uint16_t>{60160, 32768, 0, 32768}),
            FirstPair<uint16_t>(kPixel16Bit10, 235, 0, 128, 128, 0));
  EXPECT_EQ((std::vector<uint16_t>{28160, 58112, 28160, 30976}), FirstPair<uint16_t>(kPixel16Bit10, 100, 100, 228, 128, 4));
  // 2.14.
  EXPECT_EQ((std::vector<int16_t>{7032, 7241, 7032, -512}), FirstPair<int16_t>(kPixel2_14, 100, 100, 228, 128, 4));
  struct Row {
    uint8_t s;
    int16_t luma, chroma;
    float fl, fc;
  };
  const Row rows[] = {{0, -1197, -9362, -0.0730594f, -0.5714286f}, {16, 0, -8192, 0.0f, -0.5f},
                      {128, 8379, 0, 0.5114155f, 0.0f},            {235, 16384, 7826, 1.0f, 0.4776786f},
                      {240, 16758, 8192, 1.0228311f, 0.5f},        {255, 17880, 9289, 1.0913242f, 0.5669643f}};
  for (const Row& r : rows) {
    const std::vector<int16_t> w = FirstPair<int16_t>(kPixel2_14, r.s, r.s, r.s, r.s, 0);
    EXPECT_EQ(r.luma, w[0]) << int(r.s);
    EXPECT_EQ(r.chroma, w[1]) << int(r.s);
    const std::vector<float> f = FirstPair<float>(kPixelFloat, r.s, r.s, r.s, r.s, 0);
    EXPECT_NEAR(r.fl, f[0], 1.5 / 4096 * (r.fl < 0 ? -r.fl : r.fl) + 1e-7) << int(r.s);
    EXPECT_NEAR(r.fc, f[1], 1.5 / 4096 * (r.fc < 0 ? -r.fc : r.fc) + 1e-7) << int(r.s);
  }
  EXPECT_EQ(0.0f, FirstPair<float>(kPixelFloat, 16, 16, 128, 128, 0)[0]);
  EXPECT_EQ(0.0f, FirstPair<float>(kPixelFloat, 16, 16, 128, 128, 0)[1]);
}

TEST(SemiPlanar, MeansRoundWhereTheReferenceKeepsTheHalfStep) {
  // Rows holding Cb 100 and 101: the SSE2 mean is 101; the 10-in-16 reference stores the
  // exact half step 128 x (100 + 101).
  FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1);
  info.chromaMode = kChroma420;
  for (bool opt : {true, false}) {
    auto f = opt ? SemiTwinOf(kPixel16Bit10).makeOpt() : SemiTwinOf(kPixel16Bit10).makeRef();
    f->Init(&info);
    f->SetRowBytes(64);
    std::vector<uint8_t> y(4 * 32, 50), c(64);  // luma lines 2W = 32 bytes apart
    for (int i = 0; i < 64; ++i) c[i] = i < 32 ? 100 : 101;  // paired rows 0 and 1, 2W apart
    GuardedBuffer out(4 * 64, kFill);
    FormatCallParams p;
    p.semiPlanarLineStep = 1;
    ASSERT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 4, &p));
    uint16_t cb;
    std::memcpy(&cb, out.data() + 64 + 2, 2);  // line 1: the mean of rows 0 and 1
    EXPECT_EQ(opt ? 101 * 256 : 128 * 201, cb) << (opt ? "sse2" : "reference");
  }
}

TEST(SemiPlanar, RowsWidthsAndLimits) {
  std::vector<uint8_t> y(4 * 1920 * 8, 60), c(4 * 1920 * 8, 120);
  FormatCallParams p;
  p.semiPlanarLineStep = 1;
  // Width 37 writes 32 pixels; row bytes 312 put the lines 304 bytes apart.
  for (uint32_t pf : {kPixel2_14, kPixelFloat}) {
    FormatterInfo_t info = MakeInfo(37, 16, 1, 1, 2);  // the divisor is not read
    auto f = SemiTwinOf(pf).makeOpt();
    f->Init(&info);
    f->SetRowBytes(312);
    // What a pass over two fills changes is what it writes.
    GuardedBuffer a(304 * 2 + 312, 0x00), b(304 * 2 + 312, 0xFF);
    ASSERT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), a.data(), 0, 2, &p));
    ASSERT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), b.data(), 0, 2, &p));
    const size_t line = 32 * PixelBytes(pf);
    for (size_t i = 0; i < a.size(); ++i) {
      const bool written = i < line || (i >= 304 && i < 304 + line);
      ASSERT_EQ(written, a.data()[i] == b.data()[i]) << pf << " at " << i;
    }
    ASSERT_TRUE(a.GuardsIntact() && b.GuardsIntact());
  }
  // Quarter resolution: w 720, R 360 (not a multiple of 16), 4 lines: two lines of 180
  // pixels at 0 and 360, nothing past 720.
  {
    FormatterInfo_t info = MakeInfo(720, 16, 1, 1, 4);
    COptDCTOutputFormatter_YUV_UCHAR f;
    f.Init(&info);
    f.SetRowBytes(360);
    GuardedBuffer out(720, kFill);
    ASSERT_EQ(0, f.FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 4, &p));
    ASSERT_TRUE(out.GuardsIntact());
    for (size_t i = 0; i < 720; ++i) ASSERT_NE(kFill, out.data()[i]) << i;
  }
  // Row bytes 0: lines at the packed row (width 1928 writes 1920 pixels, 3840 bytes).
  {
    FormatterInfo_t info = MakeInfo(1928, 16, 1, 1, 1);
    COptDCTOutputFormatter_YUV_UCHAR f;
    f.Init(&info);
    GuardedBuffer out(3840 * 2, kFill);
    ASSERT_EQ(0, f.FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 2, &p));
    ASSERT_TRUE(out.GuardsIntact());
    EXPECT_NE(kFill, out.data()[3840 * 2 - 1]);
  }
}

TEST(SemiPlanar, NothingWrittenWithoutWhatItNeeds) {
  std::vector<uint8_t> y(4096, 60), c(4096, 120);
  FormatCallParams p;
  p.semiPlanarLineStep = 1;
  for (const SemiTwin& t : SemiTwins()) {
    GuardedBuffer out(1024, kFill);
    auto fresh = t.makeOpt();
    EXPECT_EQ(0, fresh->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 2, &p)) << "uninitialised";
    FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1);
    auto f = t.makeOpt();
    f->Init(&info);
    EXPECT_EQ(0, f->FormatSemiPlanar(nullptr, c.data(), out.data(), 0, 2, &p));
    EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), nullptr, out.data(), 0, 2, &p));
    EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 2, nullptr));
    for (uint32_t mode : {kChromaHalfHeight, kChromaHalfWidth}) {
      f->chromaMode = mode;
      EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 2, &p));
    }
    f->chromaMode = kChroma420;  // one line of a paired arrangement
    EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 1, &p));
    f->chromaMode = kChroma422;
    f->resolutionDivisor = 3;  // read by the packed 8-bit writer only
    EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 1, &p));
    if (t.pf == kPixel8Bit) {
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(kFill, out.data()[i]) << t.name << " at " << i;
    } else {
      EXPECT_NE(kFill, out.data()[0]) << t.name << ": the divisor is not read";
    }
  }
}

TEST(SemiPlanar, ChromaRowsStayInsideThePlane) {
  // A row of 250s just before the CbCr plane and after its last row: the first and last
  // lines of the shifted arrangements take the row inside.
  const uint32_t W = 16;
  for (uint32_t perLine : {1u, 0u}) {
    std::vector<uint8_t> y(2 * W * 8, 60), c(2 * W * 12, 250);
    uint8_t* plane = c.data() + 2 * W;
    const uint32_t rows = perLine ? 4 : 2;
    const size_t pitch = perLine ? W : 2 * W;
    for (size_t i = 0; i < rows * pitch; ++i) plane[i] = 100;
    FormatterInfo_t info = MakeInfo(W, 16, 1, 1, 1);
    info.chromaMode = kChroma420;
    COptDCTOutputFormatter_YUV_UCHAR f;
    f.Init(&info);
    FormatCallParams p;
    p.semiPlanarLineStep = 1, p.interlacedChroma = perLine;
    for (uint32_t siting : {0u, 1u}) {
      p.chromaSiting = siting;
      GuardedBuffer out(4 * 2 * W, kFill);
      ASSERT_EQ(0, f.FormatSemiPlanar(y.data(), plane, out.data(), 0, 4, &p));
      for (uint32_t line = 0; line < 4; ++line)
        EXPECT_EQ(100, out.data()[2 * W * line + 1]) << "perLine " << perLine << " siting " << siting << " line " << line;
    }
  }
}

}  // namespace

namespace {

// Re-matrixing at reduced resolution: each source luma sample with its own pair's chroma,
// but in the interpolating 4:2:0 arrangements at quarter resolution (chroma on odd lines)
// the picked pair's samples together.
TEST(SemiPlanar, ReducedResolutionReMatrixesTheSourcePairs) {
  const uint32_t W = 32;
  std::vector<uint8_t> y(2 * W * 8, 100), c(2 * W * 8);
  for (size_t i = 0; i < c.size(); i += 2) {
    const size_t pair = (i % (2 * W)) / 2;
    c[i] = pair % 4 == 0 ? 228 : 128, c[i + 1] = 128;  // Cb 228 on every fourth pair
  }
  struct Case {
    uint32_t divisor, mode, siting;
    uint8_t want[4];  // the first output pair, order 1
  };
  const Case cases[] = {
      {4, kChroma422, 0, {110, 227, 100, 121}},  // Y1 is source pair 2's, corrected with its neutral chroma
      {2, kChroma422, 0, {110, 227, 100, 121}},
      {4, kChroma420, 1, {110, 227, 110, 121}},  // both luma samples with the output pair's chroma
  };
  for (const Case& k : cases) {
    FormatterInfo_t info = MakeInfo(W, 16, 1, 1, k.divisor, 1, kComponentYcbcr601);
    info.chromaMode = k.mode;
    COptDCTOutputFormatter_YUV_UCHAR f;
    f.Init(&info);
    FormatCallParams p;
    p.semiPlanarLineStep = 1, p.interlacedChroma = 1, p.chromaSiting = k.siting;
    GuardedBuffer out(4 * W, kFill);
    ASSERT_EQ(0, f.FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 4, &p));
    EXPECT_EQ(0, std::memcmp(k.want, out.data(), 4)) << "divisor " << k.divisor << " mode " << k.mode;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

}  // namespace
