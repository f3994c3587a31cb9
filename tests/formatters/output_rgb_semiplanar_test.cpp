// RGB output formatters, semi-planar writers: the stated values and layouts of the SSE2
// writers, the lines they write and read, the SSE2 writers against a scalar model of
// their steps and against the reference twins, and the reference writers' own rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formatters/output/rgb_output.h"
#include "output_info.h"
#include "rgb_test_model.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

struct Semi {
  const char* name;
  uint32_t pixelFormat;
  size_t unitBytes;
  bool sixteen;  // the 16-bit result (RGB_SHORT)
  std::function<std::unique_ptr<CDCTOutputFormatter>()> make;
};
const std::vector<Semi>& Semis() {
  static const std::vector<Semi> s = {
      {"uchar", kPixel8Bit, 1, false, [] { return std::make_unique<COptDCTOutputFormatter_RGB_UCHAR>(); }},
      {"ushort_10_6", kPixel16Bit10, 2, false, [] { return std::make_unique<COptDCTOutputFormatter_RGB_USHORT_10_6>(); }},
      {"ushort_2_14", kPixel2_14, 2, false, [] { return std::make_unique<OptOutputFormatter_RGB_USHORT_2_14>(); }},
      {"short", kPixel16BitFull, 2, true, [] { return std::make_unique<COptDCTOutputFormatter_RGB_SHORT>(); }},
  };
  return s;
}
const Semi& SemiFor(uint32_t pf) {
  for (const Semi& s : Semis())
    if (s.pixelFormat == pf) return s;
  return Semis()[0];
}

FormatterInfo_t SemiInfo(uint16_t width, uint32_t order = kOrderArgb, uint32_t chromaMode = kChroma422) {
  FormatterInfo_t info = outputtest::MakeInfo(width, 32, 1, 1, 1, order, kComponentRgb);
  info.chromaMode = chromaMode;
  return info;
}

// The stored unit of an 8-bit (or, for RGB_SHORT, 16-bit) result.
int32_t UnitOf(const Semi& s, int32_t v) {
  switch (s.pixelFormat) {
    case kPixel16Bit10: return v << 8;
    case kPixel2_14: return uint16_t(rgbconv::Fixed214Of8(v));
    default: return v;
  }
}

// One 4:2:2 line of `width` pixels through FormatSemiPlanar: luma and chroma given per
// pixel and per pair (the rest of the planes neutral).
std::vector<uint8_t> SemiLine(const Semi& s, uint16_t width, const std::vector<uint8_t>& luma,
                              const std::vector<uint8_t>& pairs, uint32_t order = kOrderArgb, uint32_t row = 0) {
  std::unique_ptr<CDCTOutputFormatter> f = s.make();
  FormatterInfo_t info = SemiInfo(width, order);
  info.semiPlanarMatrixIndex = static_cast<uint16_t>(row);
  f->Init(&info);
  const size_t u = width / 16 * 16;
  std::vector<uint8_t> y(2 * u, 128), c(2 * u + 16, 128);
  std::copy(luma.begin(), luma.end(), y.begin());
  std::copy(pairs.begin(), pairs.end(), c.begin());
  FormatCallParams p;
  p.semiPlanarLineStep = 1;
  GuardedBuffer out(u * 4 * s.unitBytes, 0xEE);
  EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 77, 1, &p)) << s.name;
  EXPECT_TRUE(out.GuardsIntact()) << s.name;
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

rgbmodel::Pixel At(const std::vector<uint8_t>& line, const Semi& s, uint32_t x, bool bgra = false) {
  return rgbmodel::ReadPixel(line.data() + x * 4 * s.unitBytes, s.unitBytes, bgra);
}

struct Rgb3 {
  int32_t r, g, b;
};

TEST(RgbSemiPlanarValues, StatedResults) {
  struct Case {
    uint8_t y, cb, cr;
    Rgb3 eight, sixteen;
  };
  const Case cases[] = {
      {16, 128, 128, {16, 16, 16}, {4096, 4096, 4096}},        {235, 128, 128, {235, 235, 235}, {60160, 60160, 60160}},
      {255, 128, 128, {255, 255, 255}, {65280, 65280, 65280}}, {0, 128, 128, {0, 0, 0}, {0, 0, 0}},
      {128, 255, 128, {128, 101, 255}, {32768, 25847, 65535}}, {0, 0, 0, {0, 95, 0}, {0, 24424, 0}},
      {255, 255, 255, {255, 160, 255}, {65535, 41047, 65535}}, {68, 183, 128, {68, 56, 184}, {17408, 14411, 47153}},
  };
  for (const Semi& s : Semis())
    for (const Case& c : cases) {
      std::vector<uint8_t> pairs;
      for (int k = 0; k < 16; ++k) pairs.insert(pairs.end(), {c.cb, c.cr});
      const std::vector<uint8_t> line = SemiLine(s, 32, std::vector<uint8_t>(32, c.y), pairs);
      const Rgb3 w = s.sixteen ? c.sixteen : c.eight;
      for (uint32_t x : {0u, 1u, 31u}) {
        const rgbmodel::Pixel p = At(line, s, x);
        const std::string what = std::string(s.name) + " Y " + std::to_string(c.y) + " Cb " + std::to_string(c.cb);
        EXPECT_EQ(0, p.a) << what;
        EXPECT_EQ(s.sixteen ? w.r : UnitOf(s, w.r), p.r) << what;
        EXPECT_EQ(s.sixteen ? w.g : UnitOf(s, w.g), p.g) << what;
        EXPECT_EQ(s.sixteen ? w.b : UnitOf(s, w.b), p.b) << what;
      }
    }
  // Order 4, 1 and 0 store A R G B, 8 B G R A.
  std::vector<uint8_t> pairs;
  for (int k = 0; k < 16; ++k) pairs.insert(pairs.end(), {255, 128});
  for (uint32_t order : {4u, 1u, 0u, 8u}) {
    const std::vector<uint8_t> line = SemiLine(SemiFor(kPixel8Bit), 32, std::vector<uint8_t>(32, 128), pairs, order);
    const std::vector<uint8_t> want = order == 8 ? std::vector<uint8_t>{255, 101, 128, 0} : std::vector<uint8_t>{0, 128, 101, 255};
    EXPECT_EQ(want, std::vector<uint8_t>(line.begin(), line.begin() + 4)) << "order " << order;
  }
}

// Every row of the semi-planar matrix table, through the 16-bit result (each coefficient
// step moves it by about two): Y 128, Cb 200, Cr 60 against the stated Q13 coefficients
// (Kr, Kgb, Kgr, Kb), with cb = 256 (Cb - 128), cr = 256 (Cr - 128) and
// clamp((2^21 Y + term + 4096) >> 13, 0, 65535). An index past the table reads row 0.
TEST(RgbSemiPlanarValues, EveryMatrixRow) {
  const int32_t rows[9][4] = {
      {14688, 1744, 4362, 17306}, {12613, 1500, 3749, 14862}, {13074, 3209, 6659, 16525},
      {13074, 3209, 6659, 16525}, {13056, 3094, 6638, 16599}, {13074, 3209, 6659, 16525},
      {13074, 3209, 6659, 16525}, {14697, 2113, 4444, 17028}, {11229, 2756, 5719, 14192},
  };
  const Semi& s = SemiFor(kPixel16BitFull);
  const int32_t cb = 256 * (200 - 128), cr = 256 * (60 - 128), y = 128 << 21;
  auto word = [](int64_t v) { return int32_t(std::min<int64_t>(65535, std::max<int64_t>(0, (v + 4096) >> 13))); };
  std::vector<uint8_t> pairs;
  for (int k = 0; k < 16; ++k) pairs.insert(pairs.end(), {200, 60});
  for (uint32_t row : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 65535u}) {
    const int32_t* k = rows[row <= 8 ? row : 0];
    const rgbmodel::Pixel p = At(SemiLine(s, 32, std::vector<uint8_t>(32, 128), pairs, kOrderArgb, row), s, 0);
    EXPECT_EQ(word(int64_t(y) + int64_t(cr) * k[0]), p.r) << "row " << row;
    EXPECT_EQ(word(int64_t(y) - int64_t(cb) * k[1] - int64_t(cr) * k[2]), p.g) << "row " << row;
    EXPECT_EQ(word(int64_t(y) + int64_t(cb) * k[3]), p.b) << "row " << row;
  }
}

// Pixels of Y 100 with the pairs (128, 128), (200, 60): the odd pixel after a pair averages
// its terms with the next pair's, across a group too; the line's last pixel keeps its own.
TEST(RgbSemiPlanarValues, OddPixelsAcrossGroups) {
  const Rgb3 eight[4] = {{100, 100, 100}, {39, 110, 176}, {0, 121, 252}, {0, 121, 252}};
  const Rgb3 sixteen[4] = {{25600, 25600, 25600}, {9994, 28273, 45069}, {0, 30945, 64539}, {0, 30945, 64539}};
  for (const Semi& s : Semis()) {
    std::vector<uint8_t> pairs(32, 128);
    pairs[30] = 200, pairs[31] = 60;  // pair 15, the line's last: pixels 30, 31 of 32
    const std::vector<uint8_t> line = SemiLine(s, 32, std::vector<uint8_t>(32, 100), pairs);
    for (int i = 0; i < 4; ++i) {
      const rgbmodel::Pixel p = At(line, s, 28 + i);
      const Rgb3 w = s.sixteen ? sixteen[i] : eight[i];
      const Rgb3 want = s.sixteen ? w : Rgb3{UnitOf(s, w.r), UnitOf(s, w.g), UnitOf(s, w.b)};
      EXPECT_TRUE(p.r == want.r && p.g == want.g && p.b == want.b) << s.name << " pixel " << 28 + i;
    }
    // Pair 8 is the second group's first: pixel 15 averages pair 7 with it.
    std::vector<uint8_t> across(32, 128);
    across[16] = 200, across[17] = 60;
    const std::vector<uint8_t> l2 = SemiLine(s, 32, std::vector<uint8_t>(32, 100), across);
    EXPECT_EQ(At(line, s, 29).b, At(l2, s, 15).b) << s.name;
  }
  // The 2.14 writer's worked example (row 0), and row 2 (BT.601).
  const Semi& f = SemiFor(kPixel2_14);
  const std::vector<uint8_t> luma = {100, 200}, pairs = {90, 200, 160, 60};
  const int32_t want0[2][3] = {{229, 70, 20}, {204, 200, 194}}, want2[2][3] = {{215, 56, 23}, {203, 200, 194}};
  for (uint32_t row : {0u, 2u}) {
    std::vector<uint8_t> y(32, 128), c(32, 128);
    std::copy(luma.begin(), luma.end(), y.begin());
    std::copy(pairs.begin(), pairs.end(), c.begin());
    const std::vector<uint8_t> line = SemiLine(f, 32, y, c, kOrderArgb, row);
    for (int x = 0; x < 2; ++x) {
      const rgbmodel::Pixel p = At(line, f, x);
      const int32_t(&w)[3] = row == 0 ? want0[x] : want2[x];
      EXPECT_EQ(UnitOf(f, w[0]), p.r) << "row " << row << " pixel " << x;
      EXPECT_EQ(UnitOf(f, w[1]), p.g) << "row " << row << " pixel " << x;
      EXPECT_EQ(UnitOf(f, w[2]), p.b) << "row " << row << " pixel " << x;
    }
  }
}

// Whole groups of `width` rounded down to 16 pixels, lines lineStep x row bytes (to whole
// 16 bytes; 0: the packed row) apart; a null pointer or record writes nothing; a formatter
// never initialised but given its fields converts as usual; only RGB_SHORT refuses a chroma
// mode other than 1 and 256 (12).
TEST(RgbSemiPlanarFrame, LinesWrittenAndResults) {
  struct Case { uint16_t width; uint32_t rowBytes; uint8_t lineStep; size_t pixels, stride; };
  for (const Semi& s : Semis()) {
    const size_t px = 4 * s.unitBytes;
    const std::vector<Case> cases = {{40, 0, 1, 32, 32 * px},        {20, 0, 1, 16, 16 * px},
                                     {8, 0, 1, 0, 0},                {40, 328 * uint32_t(px) / 8, 2, 32, 2 * (328 * px / 8 / 16 * 16)},
                                     {1930, 0, 1, 1920, 1920 * px}};
    for (const Case& c : cases) {
      std::unique_ptr<CDCTOutputFormatter> f = s.make();
      FormatterInfo_t info = SemiInfo(c.width);
      f->Formatter::SetInfo(&info);  // fields set, never initialised
      f->SetRowBytes(c.rowBytes);
      const uint32_t lines = 3;
      std::vector<uint8_t> y(size_t(2) * c.width * lines, 60), cbcr(y.size(), 140);
      FormatCallParams p;
      p.semiPlanarLineStep = c.lineStep;
      const size_t span = c.stride != 0 ? c.stride * (lines - 1) + c.pixels * px : 0;
      GuardedBuffer out(span + 64, 0xEE);
      ASSERT_EQ(0, f->FormatSemiPlanar(y.data(), cbcr.data(), out.data(), 0, lines, &p)) << s.name;
      ASSERT_TRUE(out.GuardsIntact()) << s.name;
      for (size_t b = 0; b < out.size(); ++b) {
        const size_t line = c.stride ? b / c.stride : 0, inLine = c.stride ? b % c.stride : b;
        const bool written = c.pixels != 0 && line < lines && inLine < c.pixels * px;
        ASSERT_EQ(written, out.data()[b] != 0xEE)
            << s.name << " width " << c.width << " byte " << b;
      }
      EXPECT_EQ(0, f->FormatSemiPlanar(nullptr, cbcr.data(), out.data(), 0, lines, &p));
      EXPECT_EQ(0, f->FormatSemiPlanar(y.data(), cbcr.data(), out.data(), 0, lines, nullptr));
    }
    std::unique_ptr<CDCTOutputFormatter> f = s.make();
    FormatterInfo_t info = SemiInfo(32, kOrderArgb, kChromaHalfHeight);
    f->Init(&info);
    std::vector<uint8_t> y(256, 60), c(256, 140);
    FormatCallParams p;
    p.semiPlanarLineStep = 1;
    GuardedBuffer out(32 * px * 2, 0xEE);
    EXPECT_EQ(s.sixteen ? 12 : 0, f->FormatSemiPlanar(y.data(), c.data(), out.data(), 0, 2, &p)) << s.name;
    EXPECT_EQ(s.sixteen, out.data()[0] == 0xEE) << s.name;
  }
}

// ---------------------------------------------------------------------------------
// Layouts, the model of the steps, and the reference twins.
// ---------------------------------------------------------------------------------

// Random planes for `rows` output lines of a band: luma lines 2U apart, chroma lines from
// line -2 on (the rows before the band that a layout may read) to a few past it.
struct SemiPlanes {
  uint32_t u;
  std::vector<uint8_t> y, c;
  const uint8_t* Chroma() const { return c.data() + 4 * u; }  // chroma line 0 (two 2U lines before)
  SemiPlanes(uint32_t width, uint32_t rows, testsupport::TestRng& rng) : u(width / 16 * 16) {
    y.resize(size_t(2) * u * rows);
    c.resize(size_t(2) * u * (rows + 4));
    for (auto& v : y) v = rng.Byte();
    for (auto& v : c) v = rng.Byte();
  }
};

// Every SSE2 writer, every layout: each written line is the model's line of its luma line
// and of the chroma line(s) the layout names, and nothing else is written.
TEST(RgbSemiPlanarSse2, MatchesTheModelInEveryLayout) {
  testsupport::TestRng rng(testsupport::TestSeed());
  struct Layout { uint32_t mode, full, phase, firstEdge, lastEdge; };
  const Layout layouts[] = {{kChroma422, 0, 1, 1, 1}, {kChroma420, 1, 0, 0, 0}, {kChroma420, 1, 1, 0, 0},
                            {kChroma420, 1, 1, 0, 1}, {kChroma420, 0, 0, 0, 0}, {kChroma420, 0, 0, 0, 1},
                            {kChroma420, 0, 1, 0, 0}, {kChroma420, 0, 1, 1, 0}};
  for (const Semi& s : Semis())
    for (uint16_t width : {32, 48, 64})
      for (const Layout& l : layouts)
        for (uint32_t rows : {1u, 4u, 5u}) {
          const SemiPlanes planes(width, rows, rng);
          const uint32_t u = planes.u;
          std::unique_ptr<CDCTOutputFormatter> f = s.make();
          FormatterInfo_t info = SemiInfo(width, kOrderBgra, l.mode);
          info.semiPlanarMatrixIndex = uint16_t(rng.Range(0, 8));
          f->Init(&info);
          FormatCallParams p;
          p.semiPlanarLineStep = 1;
          p.interlacedChroma = l.full, p.chromaSiting = l.phase, p.firstRowsWord = l.firstEdge, p.lastRowsWord = l.lastEdge;
          const size_t px = 4 * s.unitBytes, line = size_t(u) * px;
          GuardedBuffer out(line * rows, 0xEE);
          ASSERT_EQ(0, f->FormatSemiPlanar(planes.y.data(), planes.Chroma(), out.data(), 0, rows, &p));
          ASSERT_TRUE(out.GuardsIntact());
          // The chroma of output line i (a, b: chroma lines, mean when they differ).
          const bool paired = l.mode != kChroma422 && l.full != 1;
          for (uint32_t i = 0; i < rows; ++i) {
            int64_t a = i, b = i;
            bool written = true;
            const int64_t pitch = l.mode == kChroma422 || paired ? 2 * u : u;
            if (l.mode != kChroma422 && l.full == 1 && l.phase != 0) {
              a = int64_t(i) - 1;
              if (l.lastEdge && i + 1 == rows) a = b = int64_t(rows) - 2;
            } else if (paired) {
              written = i < rows / 2 * 2;
              const int64_t k = i / 2;
              if (l.phase == 0) {
                a = b = k;
                if (i % 2 == 1) b = l.lastEdge && i + 1 == rows / 2 * 2 ? k : k + 1;
              } else {
                a = b = k;
                if (i % 2 == 0) a = l.firstEdge && i == 0 ? 0 : k - 1;
              }
            }
            const std::string what = std::string(s.name) + " width " + std::to_string(width) + " layout " +
                                     std::to_string(l.mode) + std::to_string(l.full) + std::to_string(l.phase) +
                                     std::to_string(l.firstEdge) + std::to_string(l.lastEdge) + " rows " +
                                     std::to_string(rows) + " line " + std::to_string(i);
            if (!written) {
              for (size_t x = 0; x < line; ++x) ASSERT_EQ(0xEE, out.data()[i * line + x]) << what;
              continue;
            }
            std::vector<uint8_t> chroma(u);
            for (uint32_t x = 0; x < u; ++x) {
              const uint8_t ca = planes.Chroma()[a * pitch + x], cb = planes.Chroma()[b * pitch + x];
              chroma[x] = uint8_t((ca + cb + 1) >> 1);
            }
            const std::vector<rgbconv::Rgb> want =
                rgbmodel::SemiPlanarLine(planes.y.data() + i * 2 * u, chroma.data(), u,
                                         rgbconv::SemiPlanarRowOf(info.semiPlanarMatrixIndex), !s.sixteen);
            for (uint32_t x = 0; x < u; ++x) {
              const rgbmodel::Pixel q = rgbmodel::ReadPixel(out.data() + i * line + x * px, s.unitBytes, true);
              const int32_t r = s.sixteen ? want[x].r : UnitOf(s, want[x].r);
              const int32_t g = s.sixteen ? want[x].g : UnitOf(s, want[x].g);
              const int32_t bl = s.sixteen ? want[x].b : UnitOf(s, want[x].b);
              ASSERT_TRUE(q.a == 0 && q.r == r && q.g == g && q.b == bl) << what << " pixel " << x;
            }
          }
        }
}

// The SSE2 writers of formats 1 and 8 against the reference twins where their rules meet
// (4:2:2 and the 4:2:0 layouts the reference has with both edges set, row bytes of the
// packed row, chroma rows whose means need no rounding): the 8-bit results differ by at
// most 1 (Q13 against Q16 coefficients). Neither reads the resolution divisor.
TEST(RgbSemiPlanarPair, Sse2MatchesReference) {
  testsupport::TestRng rng(testsupport::TestSeed());
  struct Layout { uint32_t mode, full, phase; };
  const Layout layouts[] = {{kChroma422, 0, 0}, {kChroma420, 1, 0}, {kChroma420, 0, 0}, {kChroma420, 0, 1}};
  for (uint32_t pf : {kPixel8Bit, kPixel2_14})
    for (const Layout& l : layouts)
      for (uint32_t order : {kOrderArgb, kOrderBgra})
        for (uint16_t width : {32, 64})
          for (uint32_t divisor : {1u, 2u, 4u}) {
            const Semi& s = SemiFor(pf);
            std::unique_ptr<CDCTOutputFormatter> ref, opt = s.make();
            if (pf == kPixel8Bit) ref = std::make_unique<CBaseDCTOutputFormatter_RGB_UCHAR>();
            else ref = std::make_unique<BaseOutputFormatter_RGB_USHORT_2_14>();
            FormatterInfo_t info = SemiInfo(width, order, l.mode);
            info.resolution = divisor;
            info.semiPlanarMatrixIndex = uint16_t(rng.Range(0, 8));
            const size_t px = 4 * s.unitBytes, line = width * px;
            for (CDCTOutputFormatter* f : {ref.get(), opt.get()}) {
              f->Init(&info);
              f->SetRowBytes(uint32_t(line));
            }
            const uint32_t rows = 6;
            SemiPlanes planes(width, rows, rng);
            for (auto& v : planes.c) v &= 0xFE;  // even samples: means need no rounding
            FormatCallParams p;
            p.semiPlanarLineStep = 1;
            p.interlacedChroma = l.full, p.chromaSiting = l.phase, p.firstRowsWord = 1, p.lastRowsWord = 1;
            GuardedBuffer a(line * rows, 0xEE), o(line * rows, 0xEE);
            ASSERT_EQ(0, ref->FormatSemiPlanar(planes.y.data(), planes.Chroma(), a.data(), 0, rows, &p));
            ASSERT_EQ(0, opt->FormatSemiPlanar(planes.y.data(), planes.Chroma(), o.data(), 0, rows, &p));
            ASSERT_TRUE(a.GuardsIntact() && o.GuardsIntact());
            const std::string what = std::string(s.name) + " layout " + std::to_string(l.mode) + std::to_string(l.full) +
                                     std::to_string(l.phase) + " order " + std::to_string(order) + " divisor " +
                                     std::to_string(divisor);
            for (size_t at = 0; at < line * rows; at += px) {
              const rgbmodel::Pixel x = rgbmodel::ReadPixel(a.data() + at, s.unitBytes, order == kOrderBgra);
              const rgbmodel::Pixel z = rgbmodel::ReadPixel(o.data() + at, s.unitBytes, order == kOrderBgra);
              ASSERT_TRUE(x.a == 0 && z.a == 0) << what;
              const int32_t xs[3] = {x.r, x.g, x.b}, zs[3] = {z.r, z.g, z.b};
              for (int k = 0; k < 3; ++k) {
                int32_t d = xs[k] - zs[k];
                if (pf == kPixel2_14) {
                  int32_t cx = -1000, cz = 1000;
                  for (int32_t v = 0; v < 256; ++v) {
                    if (uint16_t(rgbconv::Fixed214Of8(v)) == xs[k]) cx = v;
                    if (uint16_t(rgbconv::Fixed214Of8(v)) == zs[k]) cz = v;
                  }
                  d = cx - cz;
                }
                ASSERT_LE(std::abs(d), 1) << what << " byte " << at << " component " << k;
              }
            }
          }
}

// The reference writers: matrix row 1, Y 128, the first pair's Cr 228 (else neutral);
// pixel 1 averages with the next pair. The 2.14 writer with twice the row bytes writes
// the 2.14 words of the 8-bit writer's bytes.
TEST(RgbSemiPlanarReference, StatedValues) {
  CBaseDCTOutputFormatter_RGB_UCHAR u;
  BaseOutputFormatter_RGB_USHORT_2_14 w;
  FormatterInfo_t info = SemiInfo(16);
  info.semiPlanarMatrixIndex = 1;
  u.Init(&info);
  w.Init(&info);
  u.SetRowBytes(64);
  w.SetRowBytes(128);
  std::vector<uint8_t> y(32 * 2, 128), c(32 * 2, 128);
  c[1] = 228;
  FormatCallParams p;
  p.semiPlanarLineStep = 1;
  GuardedBuffer a(64 * 2, 0xEE), b(128 * 2, 0xEE);
  ASSERT_EQ(0, u.FormatSemiPlanar(y.data(), c.data(), a.data(), 0, 2, &p));
  ASSERT_EQ(0, w.FormatSemiPlanar(y.data(), c.data(), b.data(), 0, 2, &p));
  const rgbmodel::Pixel p0 = rgbmodel::ReadPixel(a.data(), 1, false), p1 = rgbmodel::ReadPixel(a.data() + 4, 1, false);
  EXPECT_TRUE(p0.r == 255 && p0.g == 82 && p0.b == 128) << p0.r << " " << p0.g << " " << p0.b;
  EXPECT_TRUE(p1.r == 205 && p1.g == 105 && p1.b == 128) << p1.r << " " << p1.g << " " << p1.b;
  for (int x = 0; x < 32; ++x)
    for (int k = 0; k < 4; ++k) {
      int16_t word;
      std::memcpy(&word, b.data() + 8 * x + 2 * k, 2);
      EXPECT_EQ(k == 0 ? 0 : rgbconv::Fixed214Of8(a.data()[4 * x + k]), word) << "pixel " << x;
    }
  EXPECT_TRUE(a.GuardsIntact() && b.GuardsIntact());
}

}  // namespace
