// v210 semi-planar writers (an 8-bit luma plane and an interleaved Cb Cr plane into v210):
// the SSE2 writer's line lengths, clearing (the v210 row, not the host's padding), rows, 4:2:0 chroma and re-matrixing, the
// reference writer's even-line rows, and the two against each other.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/v210_output.h"
#include "output_info.h"
#include "support/test_support.h"
#include "support/v210_rows.h"

using testsupport::GuardedBuffer;

namespace {

using testsupport::V210Component;

using outputtest::MakeInfo;

template <class F>
std::unique_ptr<F> Ready(uint16_t width, uint32_t rowBytes = 0, uint32_t componentCode = kComponentYcbcr709,
                         uint32_t chromaMode = 1, uint32_t order = 1) {
  FormatterInfo_t info = MakeInfo(width, 32, 1, 1, 1, order, componentCode);
  info.chromaMode = chromaMode;
  auto f = std::make_unique<F>();
  f->Init(&info);
  f->SetRowBytes(rowBytes);
  return f;
}

// Planes of `lines` lines of `pitch` bytes: luma and Cb Cr pairs.
struct Planes {
  std::vector<uint8_t> y, c;
  Planes(size_t pitch, size_t lines, testsupport::TestRng& rng) : y(pitch * lines), c(pitch * lines) {
    for (auto& v : y) v = rng.Byte();
    for (auto& v : c) v = rng.Byte();
  }
};

// Row holds `pixels` pixels of luma line `y` and Cb Cr line `c` (8-bit values x 4), then
// zeros up to `end`, then (the host's row padding) 0xFF up to `padEnd`.
void ExpectPacked(const uint8_t* row, const uint8_t* y, const uint8_t* c, uint32_t pixels, size_t end,
                  const std::string& what, size_t padEnd = 0) {
  for (uint32_t j = 0; j < pixels / 2; ++j) {
    ASSERT_EQ(4u * c[2 * j], V210Component(row, 4 * j)) << what << " Cb " << j;
    ASSERT_EQ(4u * y[2 * j], V210Component(row, 4 * j + 1)) << what << " Y " << 2 * j;
    ASSERT_EQ(4u * c[2 * j + 1], V210Component(row, 4 * j + 2)) << what << " Cr " << j;
    ASSERT_EQ(4u * y[2 * j + 1], V210Component(row, 4 * j + 3)) << what << " Y " << 2 * j + 1;
  }
  const size_t words = (size_t(pixels) * 2 + 2) / 3;
  for (size_t i = 2 * size_t(pixels); i < 3 * words; ++i) ASSERT_EQ(0u, V210Component(row, i)) << what;
  for (size_t b = 4 * words; b < end; ++b) ASSERT_EQ(0, row[b]) << what << " byte " << b;
  for (size_t b = end; b < padEnd; ++b) ASSERT_EQ(0xFF, row[b]) << what << " padding byte " << b;
}

using Sse2 = COptDCTOutputFormatterYUV_V210;
using Ref = CBaseDCTOutputFormatterYUV_V210;

TEST(OutputV210SemiPlanar, LineLengthsAndClearing) {
  testsupport::TestRng rng(testsupport::TestSeed());
  struct Case { uint16_t width; uint32_t rowBytes, stride, pixels; };
  const Case cases[] = {{1920, 0, 5120, 1920}, {1904, 0, 5120, 1904}, {1920, 5376, 5376, 1920},
                        {16, 0, 128, 16},      {37, 0, 128, 32},      {8, 0, 128, 0},
                        {12272, 0, 32768, 12272}, {12288, 0, 32768, 12288}};
  for (const Case& c : cases)
    for (uint32_t order : {1u, 2u}) {
      auto f = Ready<Sse2>(c.width, c.rowBytes, kComponentYcbcr709, 1, order);
      const uint32_t W = c.width / 16 * 16;
      Planes p(2 * size_t(W) + 64, 2, rng);
      GuardedBuffer out(size_t(c.stride) * 2, 0xFF);
      FormatCallParams params;
      params.semiPlanarLineStep = 1;
      ASSERT_EQ(0, f->FormatSemiPlanar(p.y.data(), p.c.data(), out.data(), 0, 2, &params));
      ASSERT_TRUE(out.GuardsIntact());
      const std::string what = "width " + std::to_string(c.width) + " order " + std::to_string(order);
      for (size_t k = 0; k < 2; ++k)
        ExpectPacked(out.data() + k * c.stride, p.y.data() + 2 * W * k, p.c.data() + 2 * W * k, c.pixels,
                     PackedRowBytes(kPixelV210, 8, c.width, 1), what + " line " + std::to_string(k), c.stride);
    }
}

TEST(OutputV210SemiPlanar, RowsRematrixingAndRefusals) {
  testsupport::TestRng rng(testsupport::TestSeed());
  // Line step 2 with two lines writes rows 0 and 2 only.
  auto f = Ready<Sse2>(1920);
  Planes p(3840 * 2, 1, rng);
  GuardedBuffer out(5120 * 4, 0xEE);
  FormatCallParams params;
  params.semiPlanarLineStep = 2;
  ASSERT_EQ(0, f->FormatSemiPlanar(p.y.data(), p.c.data(), out.data(), 0, 2, &params));
  EXPECT_EQ(0xEE, out.data()[5120]);
  EXPECT_EQ(0xEE, out.data()[3 * 5120]);
  ExpectPacked(out.data() + 2 * 5120, p.y.data() + 3840, p.c.data() + 3840, 1920, 5120, "row 2");
  // Component code 4: Y 100, Cb 228, Cr 128 become 110, 227, 121 and pack as 440, 908, 484.
  auto g = Ready<Sse2>(16, 0, kComponentYcbcr601);
  std::vector<uint8_t> y(32, 100), c(32);
  for (size_t i = 0; i < c.size(); ++i) c[i] = i % 2 ? 128 : 228;
  GuardedBuffer one(128, 0xEE);
  params.semiPlanarLineStep = 1;
  ASSERT_EQ(0, g->FormatSemiPlanar(y.data(), c.data(), one.data(), 0, 1, &params));
  EXPECT_EQ(908u, V210Component(one.data(), 0));
  EXPECT_EQ(440u, V210Component(one.data(), 1));
  EXPECT_EQ(484u, V210Component(one.data(), 2));
  // Nothing is written by an uninitialised formatter, for a null pointer or record, or for
  // another chroma mode.
  Sse2 fresh;
  auto other = Ready<Sse2>(16, 0, kComponentYcbcr709, 8);
  GuardedBuffer none(128, 0xEE);
  EXPECT_EQ(0, fresh.FormatSemiPlanar(y.data(), c.data(), none.data(), 0, 1, &params));
  EXPECT_EQ(0, g->FormatSemiPlanar(nullptr, c.data(), none.data(), 0, 1, &params));
  EXPECT_EQ(0, g->FormatSemiPlanar(y.data(), c.data(), none.data(), 0, 1, nullptr));
  EXPECT_EQ(0, other->FormatSemiPlanar(y.data(), c.data(), none.data(), 0, 1, &params));
  for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xEE, none.data()[b]);
}

// 4:2:0: the chroma row (or mean of two) of each output line, rows clamped to the band.
struct Case420 {
  uint32_t perLine, onOdd, topEdge, bottomEdge, lines;
  std::vector<std::vector<int>> chroma;  // per output line: chroma rows (one, or two to average)
};

TEST(OutputV210SemiPlanar, FourTwoZeroChroma) {
  const uint16_t width = 16;
  const Case420 cases[] = {
      {1, 0, 0, 0, 3, {{0}, {1}, {2}}},
      {1, 1, 0, 0, 4, {{0}, {0, 1}, {1, 2}, {2, 3}}},  // line 0: rows -1 and 0, row 0 stands in for -1
      {1, 1, 0, 1, 4, {{0}, {0, 1}, {1, 2}, {2}}},
      {0, 0, 0, 0, 4, {{0}, {0, 1}, {1}, {1}}},        // line 3: rows 1 and 2, row 1 stands in for 2
      {0, 0, 0, 1, 5, {{0}, {0, 1}, {1}, {1}}},
      {0, 1, 1, 0, 4, {{0}, {0}, {0, 1}, {1}}},
      {0, 1, 0, 0, 4, {{0}, {0}, {0, 1}, {1}}},
  };
  for (const Case420& c : cases) {
    auto f = Ready<Sse2>(width, 0, kComponentYcbcr709, 256);
    FormatCallParams params;
    params.interlacedChroma = c.perLine;
    params.chromaSiting = c.onOdd;
    params.firstRowsWord = c.topEdge;
    params.lastRowsWord = c.bottomEdge;
    params.semiPlanarLineStep = 1;
    // Chroma rows lie W (per line) or 2 W bytes apart; row k holds 100 + 10 k, row 1 101, so
    // that the mean of rows 0 and 1 rounds up to 101.
    const size_t pitch = c.perLine == 1 ? width : 2 * width;
    std::vector<uint8_t> y(2 * width * 8, 50), chroma(pitch * 8);
    for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = uint8_t(i / pitch == 1 ? 101 : 100 + 10 * (i / pitch));
    GuardedBuffer out(128 * 8, 0xEE);
    ASSERT_EQ(0, f->FormatSemiPlanar(y.data(), chroma.data(), out.data(), 0, c.lines, &params));
    const std::string what = "per line " + std::to_string(c.perLine) + " odd " + std::to_string(c.onOdd);
    for (size_t k = 0; k < c.chroma.size(); ++k) {
      const uint32_t a = chroma[pitch * c.chroma[k][0]];
      const uint32_t want = c.chroma[k].size() == 1 ? a : (a + chroma[pitch * c.chroma[k][1]] + 1) / 2;
      EXPECT_EQ(4 * want, V210Component(out.data() + 128 * k, 0)) << what << " line " << k;
    }
    EXPECT_EQ(0xEE, out.data()[128 * c.chroma.size()]) << what << ": no more lines";
  }
}

TEST(OutputV210SemiPlanar, ReferenceReadsEvenLines) {
  testsupport::TestRng rng(testsupport::TestSeed());
  // Width 14: each row is 40 bytes of pixels and 88 zero bytes; output row r takes line 2r
  // of both planes (pitch 14); half resolution writes nothing.
  auto f = Ready<Ref>(14);
  Planes p(14, 6, rng);
  GuardedBuffer out(128 * 3, 0xEE);
  FormatCallParams params;
  params.semiPlanarLineStep = 1;
  ASSERT_EQ(0, f->FormatSemiPlanar(p.y.data(), p.c.data(), out.data(), 0, 3, &params));
  for (size_t r = 0; r < 3; ++r)
    ExpectPacked(out.data() + 128 * r, p.y.data() + 28 * r, p.c.data() + 28 * r, 14, 128, "row " + std::to_string(r));
  FormatterInfo_t info = MakeInfo(14, 32, 1, 16, 2);
  Ref half;
  half.Init(&info);
  GuardedBuffer none(128, 0xEE);
  ASSERT_EQ(0, half.FormatSemiPlanar(p.y.data(), p.c.data(), none.data(), 0, 1, &params));
  for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xEE, none.data()[b]);
}

// With chroma mode 1, a width that is a multiple of 16, line step 1 or 2 and the v210 row
// length, both writers give the same rows.
TEST(OutputV210SemiPlanar, Sse2MatchesReferenceOnFourTwoTwoRows) {
  testsupport::TestRng rng(testsupport::TestSeed());
  for (uint16_t width : {uint16_t(1920), uint16_t(1440), uint16_t(1280), uint16_t(96)})
    for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601})
      for (uint8_t step : {uint8_t(1), uint8_t(2)}) {
        const uint32_t R = uint32_t(PackedRowBytes(kPixelV210, 8, width, 1));
        auto ref = Ready<Ref>(width, 0, cc);
        auto opt = Ready<Sse2>(width, R, cc);
        Planes p(width, 8, rng);
        FormatCallParams params;
        params.semiPlanarLineStep = step;
        const size_t bytes = size_t(R) * 8;
        GuardedBuffer want(bytes, 0xEE), got(bytes, 0xEE);
        ASSERT_EQ(0, ref->FormatSemiPlanar(p.y.data(), p.c.data(), want.data(), 0, 4, &params));
        ASSERT_EQ(0, opt->FormatSemiPlanar(p.y.data(), p.c.data(), got.data(), 0, 4, &params));
        ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact());
        ASSERT_EQ(-1, testsupport::FirstDifference(want.data(), got.data(), bytes))
            << "width " << width << " cc " << cc << " step " << int(step) << " seed " << testsupport::TestSeed();
      }
}

}  // namespace
