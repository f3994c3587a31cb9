// RGB output formatters, line writers with 4:2:0 chroma: which chroma lines feed each row
// of a band (vertical paths of the 10-bit and 8-bit writers, the 2.14 writer's 4:2:0
// layouts), and the SSE2 8-bit writer's vertical path against the reference's 4:2:0 lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "rgb_line_writers.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

using namespace rgblinetest;

// ---------------------------------------------------------------------------------
// Bands of vertically interpolated chroma.
// ---------------------------------------------------------------------------------

// The chroma of each written row of a band: chroma line c (c = -1 before the band) holds
// Cb = Value(c) throughout, luma and Cr are neutral; a row's Cb is read back from its B.
struct Band {
  uint32_t chromaMode = kChroma420;
  uint32_t phase = 0, fullHeight = 0, firstEdge = 0, lastEdge = 0;
  uint8_t lineStep = 1;
  uint32_t numLines = 6;
};

int32_t Value(int64_t c, bool eight) { return eight ? int32_t(100 + 8 * (c + 1)) : int32_t(300 + 24 * (c + 1)); }

// Row r -> the Cb its pixel 0 shows (as Value(c), or a mean of two), -2 for a row not written.
std::vector<int32_t> BandRows(const Writer& w, bool eight, const Band& b, uint64_t chromaPitch) {
  const uint16_t width = 32;
  std::unique_ptr<CDCTOutputFormatter> f = eight ? w.opt8() : w.opt10();
  FormatterInfo_t info = LineInfo(width, kOrderArgb, b.chromaMode);
  f->Init(&info);
  FormatCallParams p;
  p.chromaSiting = b.phase;
  p.interlacedChroma = b.fullHeight;
  p.firstRowsWord = b.firstEdge;
  p.lastRowsWord = b.lastEdge;
  p.semiPlanarLineStep = b.lineStep;
  const int64_t chromaLines = b.numLines + 3;  // lines -1 .. numLines + 1
  const int yv = eight ? 128 : 512, mid = eight ? 128 : 512;
  std::vector<uint16_t> y16(size_t(width) * 2 * (b.numLines + 2), uint16_t(yv)), cb16(chromaPitch * chromaLines),
      cr16(cb16.size(), uint16_t(mid));
  std::vector<uint8_t> y8(y16.begin(), y16.end()), cb8(cb16.size()), cr8(cb16.size(), uint8_t(mid));
  for (int64_t c = -1; c < chromaLines - 1; ++c)
    for (uint64_t i = 0; i < chromaPitch; ++i) {
      cb16[(c + 1) * chromaPitch + i] = uint16_t(Value(c, eight));
      cb8[(c + 1) * chromaPitch + i] = uint8_t(Value(c, eight));
    }
  const size_t row = size_t(width) * PixelBytes(w), rows = 2 * b.numLines + 2;
  GuardedBuffer out(row * rows * b.lineStep, 0xEE);
  void* ys = eight ? static_cast<void*>(y8.data()) : y16.data();
  void* cbs = eight ? static_cast<void*>(cb8.data() + chromaPitch) : cb16.data() + chromaPitch;
  void* crs = eight ? static_cast<void*>(cr8.data() + chromaPitch) : cr16.data() + chromaPitch;
  EXPECT_EQ(0, f->FormatLines(ys, cbs, crs, out.data(), 0, b.numLines, &p)) << w.name;
  EXPECT_TRUE(out.GuardsIntact()) << w.name;
  // The B of every candidate Cb, from a uniform line through the model of the path.
  const rgbmodel::LineKind kind = eight ? w.kind8 : w.pixelFormat == kPixel8Bit ? rgbmodel::LineKind::kTrunc10As8 : w.kind10;
  std::vector<int32_t> result;
  for (size_t r = 0; r < rows; ++r) {
    const uint8_t* at = out.data() + r * b.lineStep * row;
    if (at[0] == 0xEE && at[1] == 0xEE) {
      result.push_back(-2);
      continue;
    }
    const rgbmodel::Pixel px = rgbmodel::ReadPixel(at, w.unitBytes, false);
    // Candidates: the lines' values and the means of neighbouring lines.
    std::vector<int32_t> candidates;
    for (int64_t c = -1; c < chromaLines - 1; ++c) {
      candidates.push_back(Value(c, eight));
      candidates.push_back((Value(c, eight) + Value(c + 1, eight) + 1) >> 1);
    }
    int32_t found = -1;
    for (int32_t cb : candidates) {
      if (found >= 0) break;
      const uint16_t ya[1] = {uint16_t(yv)}, ca[1] = {uint16_t(cb)}, ra[1] = {uint16_t(mid)};
      int32_t v = rgbmodel::SseLine(kind, ya, ca, ra, 1, rgbconv::kBt709)[0].b;
      if (w.pixelFormat == kPixel8Bit && kind != rgbmodel::LineKind::kPrecise8) v = rgbmodel::Byte(v);
      if (w.pixelFormat == kPixel16Bit10) v <<= 6;
      if (w.pixelFormat == kPixel2_14) v = uint16_t(rgbmodel::Word214(v));
      if (v == px.b) found = cb;
    }
    result.push_back(found);
  }
  return result;
}

int32_t Mean(int64_t a, int64_t b, bool eight) { return (Value(a, eight) + Value(b, eight) + 1) >> 1; }

TEST(RgbLineBands, TenBitVerticalRows) {
  for (const Writer& w : Writers()) {
    const bool fixed = w.pixelFormat == kPixel2_14;
    auto V = [](int64_t c) { return Value(c, false); };
    auto M = [](int64_t a, int64_t b) { return Mean(a, b, false); };
    struct Case { Band band; std::vector<int32_t> want; };
    const std::vector<Case> cases = {
        {{kChroma420, 0, 0, 0, 1, 1, 6}, {V(0), M(0, 1), V(1), M(1, 2), V(2), V(2), -2, -2}},
        {{kChroma420, 0, 0, 0, 0, 1, 6}, {V(0), M(0, 1), V(1), M(1, 2), V(2), M(2, 3), -2, -2}},
        {{kChroma420, 1, 0, 0, 0, 1, 6}, {M(-1, 0), V(0), M(0, 1), V(1), M(1, 2), V(2), -2, -2}},
        {{kChroma420, 1, 0, 1, 0, 1, 6}, {V(0), V(0), M(0, 1), V(1), M(1, 2), V(2), -2, -2}},
        {{kChroma420, 0, 0, 0, 1, 2, 4}, {V(0), M(0, 1), V(1), V(1), -2, -2, -2, -2, -2, -2}},
        {{kChroma420, 0, 0, 0, 0, 1, 5}, {V(0), M(0, 1), V(1), M(1, 2), -2, -2, -2}},
        // One line with the top edge: the 2.14 writer writes nothing, the others row 0.
        {{kChroma420, 1, 0, 1, 0, 1, 1}, {fixed ? -2 : V(0), -2, -2, -2}},
    };
    for (const Case& c : cases) {
      std::vector<int32_t> got = BandRows(w, false, c.band, 32);
      got.resize(c.want.size(), -2);
      EXPECT_EQ(c.want, got) << w.name << " phase " << c.band.phase << " edges " << c.band.firstEdge
                             << c.band.lastEdge << " lines " << c.band.numLines << " step " << int(c.band.lineStep);
    }
  }
}

TEST(RgbLineBands, EightBitVerticalRowsAndFixedLayouts) {
  auto V = [](int64_t c) { return Value(c, true); };
  auto M = [](int64_t a, int64_t b) { return Mean(a, b, true); };
  struct Case { uint32_t pf; Band band; uint64_t pitch; std::vector<int32_t> want; };
  const std::vector<Case> cases = {
      // Half height: chroma lines 32 bytes apart (twice a line's 16).
      {kPixel8Bit, {kChroma420, 0, 0, 0, 1, 1, 6}, 32, {V(0), M(0, 1), V(1), M(1, 2), V(2), V(2)}},
      {kPixel8Bit, {kChromaHalfHeight, 1, 0, 0, 0, 1, 6}, 32, {M(-1, 0), V(0), M(0, 1), V(1), M(1, 2), V(2)}},
      {kPixel16Bit10, {kChroma420, 1, 0, 1, 0, 1, 6}, 32, {V(0), V(0), M(0, 1), V(1), M(1, 2), V(2)}},
      {kPixel8Bit, {kChroma420, 1, 0, 1, 0, 1, 1}, 32, {V(0), -2}},
      {kPixel16Bit10, {kChroma420, 0, 0, 0, 0, 1, 5}, 32, {V(0), M(0, 1), V(1), M(1, 2), -2}},
      // Full height: chroma lines 16 bytes apart; the last row with the bottom edge.
      {kPixel8Bit, {kChroma420, 1, 1, 0, 1, 1, 6}, 16, {M(-1, 0), M(0, 1), M(1, 2), M(2, 3), M(3, 4), V(4)}},
      {kPixel16Bit10, {kChroma420, 1, 1, 0, 1, 1, 6}, 16, {M(-1, 0), M(0, 1), M(1, 2), M(2, 3), M(3, 4), V(5)}},
      {kPixel8Bit, {kChroma420, 1, 1, 0, 0, 1, 6}, 16, {M(-1, 0), M(0, 1), M(1, 2), M(2, 3), M(3, 4), M(4, 5)}},
      {kPixel8Bit, {kChroma420, 0, 1, 0, 0, 1, 3}, 16, {V(0), V(1), V(2), -2}},
      // 2.14 layouts: one chroma line per line (16 apart), or one per two lines (32 apart).
      {kPixel2_14, {kChroma420, 0, 1, 0, 0, 1, 3}, 16, {V(0), V(1), V(2), -2}},
      {kPixel2_14, {kChromaHalfWidth, 1, 1, 0, 1, 1, 3}, 16, {M(-1, 0), M(0, 1), V(1)}},
      {kPixel2_14, {kChroma420, 1, 1, 0, 1, 1, 1}, 16, {V(-1), -2}},
      {kPixel2_14, {kChroma420, 0, 0, 0, 1, 1, 4}, 32, {V(0), M(0, 1), V(1), V(1)}},
      {kPixel2_14, {kChroma420, 0, 0, 0, 0, 1, 4}, 32, {V(0), M(0, 1), V(1), M(1, 2)}},
      {kPixel2_14, {kChroma420, 0, 0, 0, 0, 1, 3}, 32, {V(0), M(0, 1), -2}},
      {kPixel2_14, {kChroma420, 0, 0, 0, 1, 1, 1}, 32, {-2, -2}},
      {kPixel2_14, {kChroma420, 1, 0, 1, 0, 1, 4}, 32, {V(0), V(0), M(0, 1), V(1)}},
      {kPixel2_14, {kChroma420, 1, 0, 0, 0, 1, 4}, 32, {M(-1, 0), V(0), M(0, 1), V(1)}},
  };
  for (const Case& c : cases) {
    const Writer& w = WriterFor(c.pf);
    std::vector<int32_t> got = BandRows(w, true, c.band, c.pitch);
    got.resize(c.want.size(), -2);
    EXPECT_EQ(c.want, got) << w.name << " mode " << c.band.chromaMode << " phase " << c.band.phase << " full "
                           << c.band.fullHeight << " edges " << c.band.firstEdge << c.band.lastEdge << " lines "
                           << c.band.numLines;
  }
}

// Row r of a band takes luma line 2r of a plane of width-long lines (the luma pitch is
// twice the line): with neutral chroma each row shows what the 4:2:2 path makes of that
// luma line alone.
TEST(RgbLineBands, RowsTakeEveryOtherLumaLine) {
  const uint16_t width = 32;
  const uint32_t numLines = 4;
  for (const Writer& w : Writers())
    for (bool eight : {false, true}) {
      if (eight && w.pixelFormat == kPixel16BitFull) continue;  // no 4:2:0 path
      const Make& make = eight ? w.opt8 : w.opt10;
      const int mid = eight ? 128 : 512;
      auto luma = [&](uint32_t j) { return eight ? int(40 + 10 * j) : int(100 + 40 * j); };
      // One 4:2:2 line of uniform luma v: pixel 0's G.
      auto alone = [&](int v) {
        std::unique_ptr<CDCTOutputFormatter> f = make();
        FormatterInfo_t info = LineInfo(width);
        f->Init(&info);
        std::vector<uint16_t> y(width, uint16_t(v)), c(width / 2, uint16_t(mid));
        std::vector<uint8_t> y8(y.begin(), y.end()), c8(c.begin(), c.end());
        GuardedBuffer out(size_t(width) * PixelBytes(w), 0xEE);
        EXPECT_EQ(0, eight ? f->FormatLines(y8.data(), c8.data(), c8.data(), out.data(), 0, 1, nullptr)
                           : f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
        return rgbmodel::ReadPixel(out.data(), w.unitBytes, false).g;
      };
      std::unique_ptr<CDCTOutputFormatter> f = make();
      FormatterInfo_t info = LineInfo(width, kOrderArgb, kChroma420);
      f->Init(&info);
      FormatCallParams p;
      p.lastRowsWord = 1;
      p.semiPlanarLineStep = 1;
      std::vector<uint16_t> y(size_t(width) * 2 * numLines), c(size_t(width) * 2 * numLines, uint16_t(mid));
      for (size_t i = 0; i < y.size(); ++i) y[i] = uint16_t(luma(uint32_t(i / width)));
      std::vector<uint8_t> y8(y.begin(), y.end()), c8(c.begin(), c.end());
      const size_t row = size_t(width) * PixelBytes(w);
      GuardedBuffer out(row * numLines, 0xEE);
      ASSERT_EQ(0, eight ? f->FormatLines(y8.data(), c8.data(), c8.data(), out.data(), 0, numLines, &p)
                         : f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, numLines, &p));
      ASSERT_TRUE(out.GuardsIntact());
      for (uint32_t r = 0; r < numLines; ++r)
        EXPECT_EQ(alone(luma(2 * r)), rgbmodel::ReadPixel(out.data() + r * row, w.unitBytes, false).g)
            << w.name << (eight ? " 8-bit" : " 10-bit") << " row " << r;
    }
}

// Rows of a band lie lineStep x the row bytes apart: the 10-bit writers of formats 1, 4
// and 16 take the row bytes as they are, the 2.14 writers and the 8-bit vertical paths
// with their low four bits cleared (1000 gives 992).
TEST(RgbLineBands, RowsLieLineStepRowsApart) {
  const uint16_t width = 32;
  const uint32_t rowBytes = 1000, numLines = 4;
  for (const Writer& w : Writers())
    for (bool eight : {false, true}) {
      if (eight && w.pixelFormat == kPixel16BitFull) continue;  // no 4:2:0 path
      std::unique_ptr<CDCTOutputFormatter> f = eight ? w.opt8() : w.opt10();
      FormatterInfo_t info = LineInfo(width, kOrderArgb, kChroma420);
      f->Init(&info);
      f->SetRowBytes(rowBytes);
      FormatCallParams p;
      p.lastRowsWord = 1;
      p.semiPlanarLineStep = 2;
      std::vector<uint16_t> y(size_t(width) * 2 * numLines, 300), c(y.size(), 512);
      std::vector<uint8_t> y8(y.size(), 80), c8(y.size(), 128);
      const bool rounded = eight || w.pixelFormat == kPixel2_14;
      const size_t step = 2 * size_t(rounded ? rowBytes / 16 * 16 : rowBytes), line = width * PixelBytes(w);
      GuardedBuffer out(step * numLines, 0xEE);
      ASSERT_EQ(0, eight ? f->FormatLines(y8.data(), c8.data(), c8.data(), out.data(), 0, numLines, &p)
                         : f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, numLines, &p));
      ASSERT_TRUE(out.GuardsIntact());
      for (size_t b = 0; b < out.size(); ++b)
        ASSERT_EQ(b % step < line, out.data()[b] != 0xEE) << w.name << (eight ? " 8-bit" : " 10-bit") << " byte " << b;
    }
}

// The SSE2 8-bit writer's vertical path on 10-bit lines and the reference's 4:2:0 lines
// reduce samples to bytes and convert on the same chroma terms: with luma above the
// reference's floor and chroma constant along each line they write the same bytes, but
// for the stated differences: with the shifted siting and the top edge the reference's
// row 1 takes chroma row 1 (the SSE2 writer chroma line 0), the reference writes no lone
// row of a one-line call, and its bytes (and reduced samples) are at least 1.
TEST(RgbLinePairBands, UcharVerticalMatchesReference420) {
  testsupport::TestRng rng(testsupport::TestSeed());
  const uint16_t width = 48;
  for (uint32_t phase : {0u, 1u})
    for (uint32_t firstEdge : {0u, 1u})
      for (uint32_t lastEdge : {0u, 1u})
        for (uint32_t numLines : {1u, 4u, 6u}) {
          FormatterInfo_t info = LineInfo(width, kOrderBgra, kChroma420);
          CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn ref;
          COptDCTOutputFormatter_RGB_UCHAR_10BitIn opt;
          ref.Init(&info);
          opt.Init(&info);
          ref.SetRowBytes(width * 4);
          opt.SetRowBytes(width * 4);
          FormatCallParams p;
          p.chromaSiting = phase;
          p.firstRowsWord = firstEdge;
          p.lastRowsWord = lastEdge;
          p.semiPlanarLineStep = 1;
          // Chroma rows of width / 2 samples, constant along each, from row -2 on.
          const size_t cw = width / 2, rows = 2 * numLines + 4;
          std::vector<uint16_t> y(size_t(width) * 2 * numLines), cb(cw * rows), cr(cw * rows);
          for (auto& v : y) v = uint16_t(rng.Range(8, 1023));
          for (size_t r = 0; r < rows; ++r) {
            const uint16_t b = uint16_t(rng.Range(0, 1023)), q = uint16_t(rng.Range(0, 1023));
            for (size_t i = 0; i < cw; ++i) cb[r * cw + i] = b, cr[r * cw + i] = q;
          }
          GuardedBuffer a(size_t(width) * 4 * numLines, 0xEE), o(a.size(), 0xEE);
          ASSERT_EQ(0, ref.FormatLines(y.data(), cb.data() + 2 * cw, cr.data() + 2 * cw, a.data(), 0, numLines, &p));
          ASSERT_EQ(0, opt.FormatLines(y.data(), cb.data() + 2 * cw, cr.data() + 2 * cw, o.data(), 0, numLines, &p));
          ASSERT_TRUE(a.GuardsIntact() && o.GuardsIntact());
          const std::string what = "phase " + std::to_string(phase) + " edges " + std::to_string(firstEdge) +
                                   std::to_string(lastEdge) + " lines " + std::to_string(numLines);
          for (uint32_t r = 0; r < numLines; ++r) {
            // The first byte that differs, but for the reference's floor at 1 (SSE2: 0).
            long d = -1;
            for (uint32_t i = 0; i < width * 4u && d < 0; ++i) {
              const uint8_t x = a.data()[r * width * 4 + i], z = o.data()[r * width * 4 + i];
              if (x != z && !(x == 1 && z == 0)) d = long(i);
            }
            const bool rowOne = phase != 0 && firstEdge != 0 && r == 1;
            const bool lone = numLines == 1 && phase != 0 && firstEdge != 0;
            if (lone) {
              EXPECT_EQ(0xEE, a.data()[0]) << what;
              EXPECT_NE(0xEE, o.data()[0]) << what;
            } else if (rowOne) {
              EXPECT_NE(-1, d) << what << ": row 1";
            } else {
              EXPECT_EQ(-1, d) << what << " row " << r;
            }
          }
        }
}

}  // namespace
