// RGB output formatters, block writers: the conversion and packing values the writers
// are specified with, component orders and alpha, the chroma rules at macroblock edges,
// the block frame (errors, partial last rows, resolutions, placements), the SSE2 writers
// against a scalar model of their steps and against their reference twins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/rgb_output.h"
#include "output_info.h"
#include "rgb_test_model.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

// One output format with its two writers. The factories hand out a fresh formatter on each call,
// so tests can compare the pair without sharing state. unitBytes is the size of one stored
// component, and prePass tells ChromaPrePassFormats which records may be rewritten in place.
struct Twin {
  const char* name;
  uint32_t pixelFormat;
  size_t unitBytes;
  bool prePass;  // the chroma pre-pass runs for modes 32 and 8
  std::function<std::unique_ptr<CDCTOutputFormatter>()> makeRef, makeOpt;
};

// The table is built on the first call and lives until the program ends, so loops and TwinFor can
// keep references to its entries. A format added here is picked up by the tests that loop over the
// table, but CodeOf, ModelRow and the packing lines in Sse2ConversionAndPackings also need a rule
// for it.
const std::vector<Twin>& Twins() {
  static const std::vector<Twin> twins = {
      {"uchar", kPixel8Bit, 1, true, [] { return std::make_unique<CBaseDCTOutputFormatter_RGB_UCHAR>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_RGB_UCHAR>(); }},
      {"ushort_10_6", kPixel16Bit10, 2, false, [] { return std::make_unique<CBaseDCTOutputFormatter_RGB_USHORT_10_6>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_RGB_USHORT_10_6>(); }},
      {"ushort_2_14", kPixel2_14, 2, true, [] { return std::make_unique<BaseOutputFormatter_RGB_USHORT_2_14>(); },
       [] { return std::make_unique<OptOutputFormatter_RGB_USHORT_2_14>(); }},
      {"short", kPixel16BitFull, 2, true, [] { return std::make_unique<CBaseDCTOutputFormatter_RGB_SHORT>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_RGB_SHORT>(); }},
  };
  return twins;
}

// An unknown format falls back to the first entry, the 8-bit pair, instead of failing, so callers
// must pass a format that is in the table.
const Twin& TwinFor(uint32_t pixelFormat) {
  for (const Twin& t : Twins())
    if (t.pixelFormat == pixelFormat) return t;
  return Twins()[0];
}

FormatterInfo_t RgbInfo(uint16_t width, uint16_t height, uint32_t frameCoded, uint32_t layout, uint32_t divisor,
                        uint32_t order) {
  return outputtest::MakeInfo(width, height, frameCoded, layout, divisor, order, kComponentRgb);
}

// A pixel is four components including alpha: 4 bytes for the 8-bit format and 8 bytes for the
// 16-bit ones.
size_t PixelBytes(const Twin& t) { return 4 * t.unitBytes; }

// One macroblock (width 16, layout 1, frame) whose luma is `y` everywhere and whose chroma
// samples are cb[j], cr[j] in column j of every row (10-bit values). Returns line 0.
std::vector<uint8_t> MacroblockLine(CDCTOutputFormatter& f, const Twin& t, uint16_t y, const uint16_t cb[8],
                                    const uint16_t cr[8], uint32_t order = kOrderArgb, uint32_t matrix = 0) {
  FormatterInfo_t info = RgbInfo(16, 16, 1, 1, 1, order);
  info.rgbMatrixSelect = matrix;
  // Init runs on each call, so one formatter can be reused for a series of lines with different
  // orders or matrices.
  f.Init(&info);
  MBBlockRecord rec;
  // Blocks 0 to 3 hold luma, 4 and 5 Cb, 6 and 7 Cr. The factor 16 lifts a 10-bit value to the
  // 14-bit scale the writers read: 1023 becomes 16368, which still fits int16_t. Index i % 8 is
  // the column, so the eight rows of a block are alike.
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 64; ++i)
      rec.block[b][i] = static_cast<int16_t>(16 * (b < 4 ? y : b < 6 ? cb[i % 8] : cr[i % 8]));
  // The 0xEE fill marks bytes that were not stored. ComponentOrdersAndAlpha depends on it when it
  // expects a line to come back untouched.
  GuardedBuffer out(16 * 16 * PixelBytes(t), 0xEE);
  FormatCallParams params;
  EXPECT_EQ(0, f.FormatBlocks(reinterpret_cast<uint16_t*>(&rec), out.data(), 0, 1, &params));
  EXPECT_TRUE(out.GuardsIntact());
  return std::vector<uint8_t>(out.data(), out.data() + 16 * PixelBytes(t));
}

// With equal chroma in all eight columns the averaging on odd pixels has no effect, so a test may
// look at any pixel of the line and isolate the conversion itself.
std::vector<uint8_t> UniformLine(CDCTOutputFormatter& f, const Twin& t, uint16_t y, uint16_t cb, uint16_t cr,
                                 uint32_t order = kOrderArgb, uint32_t matrix = 0) {
  const uint16_t cbs[8] = {cb, cb, cb, cb, cb, cb, cb, cb}, crs[8] = {cr, cr, cr, cr, cr, cr, cr, cr};
  return MacroblockLine(f, t, y, cbs, crs, order, matrix);
}

// Pass bgra to match the order the line was written with, otherwise red and blue trade places and
// alpha is read from the wrong end. x must lie inside the line, as nothing checks it.
rgbmodel::Pixel PixelAt(const std::vector<uint8_t>& line, const Twin& t, int x, bool bgra = false) {
  return rgbmodel::ReadPixel(line.data() + x * PixelBytes(t), t.unitBytes, bgra);
}

// The 10-bit code behind a written component of an SSE2 writer's format.
int32_t CodeOf(const Twin& t, int32_t unit) {
  switch (t.pixelFormat) {
    case kPixel8Bit: return unit;  // bytes are compared as bytes
    case kPixel2_14: return rgbmodel::CodeOf214(static_cast<int16_t>(unit));
    default: return unit >> 6;
  }
}

// ---------------------------------------------------------------------------------
// Values.
// ---------------------------------------------------------------------------------
struct Sse2Value {
  uint16_t y, cb, cr;
  uint32_t matrix;
  int32_t r, g, b;  // 10-bit codes
};

TEST(RgbBlockValues, Sse2ConversionAndPackings) {
  // Neutral chroma is 512, where R, G and B equal Y. Cr 600 lies 88 above it, and red rises by 135
  // to 635 with matrix 0 but by 120 to 620 with matrix 1. The rows with all inputs at 0 or 1023
  // check clamping: red and blue hit the limits while green stays inside, at 328 and 695.
  const Sse2Value cases[] = {
      {64, 512, 512, 0, 64, 64, 64},       {940, 512, 512, 0, 940, 940, 940},
      {500, 512, 600, 0, 635, 459, 500},   {500, 512, 600, 1, 620, 438, 500},
      {0, 0, 0, 0, 0, 328, 0},             {1023, 1023, 1023, 0, 1023, 695, 1023},
      {0, 512, 512, 0, 0, 0, 0},           {1, 512, 512, 0, 1, 1, 1},
      {1021, 512, 512, 0, 1021, 1021, 1021}, {1022, 512, 512, 0, 1022, 1022, 1022},
  };
  for (const Sse2Value& c : cases) {
    for (const Twin& t : Twins()) {
      std::unique_ptr<CDCTOutputFormatter> f = t.makeOpt();
      const std::vector<uint8_t> line = UniformLine(*f, t, c.y, c.cb, c.cr, kOrderArgb, c.matrix);
      const std::string what = std::string(t.name) + " Y " + std::to_string(c.y) + " Cb " + std::to_string(c.cb) +
                               " Cr " + std::to_string(c.cr) + " matrix " + std::to_string(c.matrix);
      const int32_t want[3] = {c.r, c.g, c.b};
      for (int x : {0, 1, 15}) {  // uniform chroma: every pixel alike
        const rgbmodel::Pixel p = PixelAt(line, t, x);
        const int32_t got[3] = {p.r, p.g, p.b};
        EXPECT_EQ(0, p.a) << what;
        for (int k = 0; k < 3; ++k) {
          // Turns the expected code into the unit the format stores. Code 635 becomes 635 << 6 =
          // 40640 in both the 10.6 and the full 16-bit format. The 2.14 word is cast to uint16_t
          // because the component read back is unsigned.
          int32_t expect = want[k];
          if (t.pixelFormat == kPixel8Bit) expect = rgbmodel::Byte(want[k]);
          if (t.pixelFormat == kPixel2_14) expect = static_cast<uint16_t>(rgbmodel::Word214(want[k]));
          if (t.pixelFormat == kPixel16Bit10 || t.pixelFormat == kPixel16BitFull) expect = want[k] << 6;
          EXPECT_EQ(expect, got[k]) << what << " component " << k << " pixel " << x;
        }
      }
    }
  }
  // The packings at the edges of the range, as stated.
  EXPECT_EQ(0, rgbmodel::Byte(0));
  EXPECT_EQ(0, rgbmodel::Byte(1));
  EXPECT_EQ(16, rgbmodel::Byte(64));
  EXPECT_EQ(235, rgbmodel::Byte(940));
  EXPECT_EQ(255, rgbmodel::Byte(1021));
  EXPECT_EQ(255, rgbmodel::Byte(1023));
  // In 2.14 the value 16384 is 1.0, so codes 64 to 940 span 0 to 1 and codes outside them are
  // kept, not clipped: code 0 gives -64 * 16384 / 876, about -1197, and code 1023 gives 959 *
  // 16384 / 876, about 17936.
  EXPECT_EQ(0, rgbmodel::Word214(64));
  EXPECT_EQ(16384, rgbmodel::Word214(940));
  EXPECT_EQ(-1197, rgbmodel::Word214(0));
  EXPECT_EQ(17936, rgbmodel::Word214(1023));
}

// The reference writers round where the SSE2 steps truncate, so their values are stated separately
// here and not taken from the table of the previous test.
TEST(RgbBlockValues, ReferenceConversionAndEncodings) {
  CBaseDCTOutputFormatter_RGB_UCHAR f;
  const Twin& u = TwinFor(kPixel8Bit);
  struct Grey { uint16_t y; int32_t byte; };
  // A byte is (code + 2) >> 2, held to at least 1. Code 5 gives 7 >> 2 = 1 and code 6 gives 8 >> 2
  // = 2, while codes 0 and 1 would round to 0 and are lifted to 1.
  for (const Grey g : {Grey{64, 16}, Grey{940, 235}, Grey{0, 1}, Grey{1, 1}, Grey{2, 1}, Grey{5, 1}, Grey{6, 2}}) {
    const rgbmodel::Pixel p = PixelAt(UniformLine(f, u, g.y, 512, 512), u, 0);
    EXPECT_EQ(0, p.a);
    EXPECT_EQ(g.byte, p.r) << g.y;
    EXPECT_EQ(g.byte, p.g) << g.y;
    EXPECT_EQ(g.byte, p.b) << g.y;
  }
  // Cr at its maximum drives red past the top, so it saturates at 255. Cb is neutral, so blue is
  // just luma: (502 + 2) >> 2 = 126.
  rgbmodel::Pixel p = PixelAt(UniformLine(f, u, 502, 512, 1023), u, 0);
  EXPECT_EQ(255, p.r);
  EXPECT_EQ(67, p.g);
  EXPECT_EQ(126, p.b);
  // Cr 0 pushes red below zero, and the floor gives 1, not 0.
  p = PixelAt(UniformLine(f, u, 502, 512, 0), u, 0);
  EXPECT_EQ(1, p.r);
  EXPECT_EQ(184, p.g);
  EXPECT_EQ(126, p.b);
  // With both chroma samples off neutral, green shows which matrix was used: 98 for select 0 and
  // 87 for select 1. Select 2 gives the same green as 1.
  EXPECT_EQ(98, PixelAt(UniformLine(f, u, 512, 200, 900, kOrderArgb, 0), u, 0).g);
  EXPECT_EQ(87, PixelAt(UniformLine(f, u, 512, 200, 900, kOrderArgb, 1), u, 0).g);
  EXPECT_EQ(87, PixelAt(UniformLine(f, u, 512, 200, 900, kOrderArgb, 2), u, 0).g);
  // The rounded evaluation gives G 460 where the SSE2 steps give 459.
  EXPECT_EQ((460 + 2) >> 2, PixelAt(UniformLine(f, u, 500, 512, 600), u, 0).g);
  // Odd pixels take the rounded-up mean of the two chroma samples.
  const uint16_t cb[8] = {512, 600, 512, 512, 512, 512, 512, 512}, cr[8] = {512, 512, 512, 512, 512, 512, 512, 512};
  // Pixel 1 lies between samples 0 and 1, so its Cb is (512 + 600) / 2 = 556. Blue becomes code
  // 582, and (582 + 2) >> 2 = 146.
  p = PixelAt(MacroblockLine(f, u, 502, cb, cr), u, 1);
  EXPECT_EQ(124, p.g);
  EXPECT_EQ(146, p.b);
  // The mean rounds up: Cb 512 and 601 give 557, so B is 584.
  CBaseDCTOutputFormatter_RGB_USHORT_10_6 words;
  const Twin& w = TwinFor(kPixel16Bit10);
  // The 10.6 writer is used here because bytes are too coarse for this check: byte 146 covers
  // codes 582 to 585, so means of 556 and 557 would look the same.
  const uint16_t cbOdd[8] = {512, 601, 512, 512, 512, 512, 512, 512};
  EXPECT_EQ(584 << 6, PixelAt(MacroblockLine(words, w, 502, cbOdd, cr), w, 1).b);

  // The floor at 1 belongs to the 8-bit reference writer. These two store code 0 as 0 and code
  // 1023 as 1023 << 6 = 65472.
  for (uint32_t pf : {kPixel16Bit10, kPixel16BitFull}) {
    const Twin& t = TwinFor(pf);
    std::unique_ptr<CDCTOutputFormatter> w = t.makeRef();
    EXPECT_EQ(0, PixelAt(UniformLine(*w, t, 0, 512, 512), t, 0).r) << t.name << ": no floor";
    EXPECT_EQ(65472, PixelAt(UniformLine(*w, t, 1023, 512, 512), t, 0).g) << t.name;
  }
  BaseOutputFormatter_RGB_USHORT_2_14 s;
  const Twin& t214 = TwinFor(kPixel2_14);
  EXPECT_EQ(0, PixelAt(UniformLine(s, t214, 64, 512, 512), t214, 0).r);
  EXPECT_EQ(16384, PixelAt(UniformLine(s, t214, 940, 512, 512), t214, 0).g);
  // The negative word is compared in its unsigned form, 64339, because that is how the component
  // is read back.
  EXPECT_EQ(uint16_t(-1197), PixelAt(UniformLine(s, t214, 0, 512, 512), t214, 0).b);
}

// Takes the A R G B line as the yardstick and reads the same colour back under the other orders.
// The SSE2 writers store pixels only for orders 4 and 8, while the reference writers treat the
// remaining orders like 8.
TEST(RgbBlockValues, ComponentOrdersAndAlpha) {
  for (const Twin& t : Twins()) {
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
      const std::vector<uint8_t> argb = UniformLine(*f, t, 600, 300, 700, kOrderArgb);
      const rgbmodel::Pixel a = PixelAt(argb, t, 0);
      ASSERT_EQ(0, a.a);
      // The colour must have distinct neighbouring components, or a writer that swapped them would
      // still compare equal.
      ASSERT_TRUE(a.r != a.g && a.g != a.b) << t.name;
      for (uint32_t order : {8u, 0u, 1u, 2u, 3u, 16u}) {
        const std::vector<uint8_t> got = UniformLine(*f, t, 600, 300, 700, order);
        const std::string what = std::string(t.name) + (opt ? " opt" : " ref") + " order " + std::to_string(order);
        // The line still holds its fill here, so there are no components to compare and the loop
        // goes on to the next order.
        if (opt && order != kOrderBgra) {
          EXPECT_EQ(std::vector<uint8_t>(got.size(), 0xEE), got) << what << ": stores nothing";
          continue;
        }
        const rgbmodel::Pixel b = PixelAt(got, t, 0, true);  // B G R A
        EXPECT_EQ(0, b.a) << what;
        EXPECT_EQ(a.r, b.r) << what;
        EXPECT_EQ(a.g, b.g) << what;
        EXPECT_EQ(a.b, b.b) << what;
      }
    }
  }
}

// Pixel 15 of a macroblock keeps the chroma of sample 7 even when the next macroblock's
// differs, and a chroma change in column 0 of a macroblock reaches only its pixels 0, 1.
TEST(RgbBlockValues, ChromaStaysInsideTheMacroblock) {
  for (const Twin& t : Twins()) {
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
      FormatterInfo_t info = RgbInfo(32, 16, 1, 1, 1, kOrderArgb);
      f->Init(&info);
      std::vector<MBBlockRecord> run(2);
      for (int m = 0; m < 2; ++m)
        for (int b = 0; b < 8; ++b)
          for (int i = 0; i < 64; ++i) run[m].block[b][i] = static_cast<int16_t>(16 * (b < 4 ? 500 : 512));
      for (int r = 0; r < 8; ++r) run[1].block[4][8 * r] = 16 * 900;  // Cb0 column 0 of macroblock 1
      GuardedBuffer out(32 * 16 * PixelBytes(t), 0xEE);
      FormatCallParams params;
      ASSERT_EQ(0, f->FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), out.data(), 0, 2, &params));
      const std::vector<uint8_t> line(out.data(), out.data() + 32 * PixelBytes(t));
      const rgbmodel::Pixel grey = PixelAt(line, t, 0);
      const std::string what = std::string(t.name) + (opt ? " opt" : " ref");
      // Pixel 15 is odd and would normally average with the next sample. At the edge it has to
      // keep sample 7 of its own macroblock, since averaging across would mix 512 with 900 and
      // tint it.
      EXPECT_EQ(grey.b, PixelAt(line, t, 15).b) << what << ": pixel 15 crossed the edge";
      EXPECT_NE(grey.b, PixelAt(line, t, 16).b) << what;
      // Pixel 16 takes the 900 directly and pixel 17 sits between 900 and 512, so both leave grey.
      // Pixel 18 takes sample 1, which is neutral again.
      EXPECT_NE(grey.b, PixelAt(line, t, 17).b) << what << ": pixel 1 averages samples 0 and 1";
      EXPECT_EQ(grey.b, PixelAt(line, t, 18).b) << what;
    }
  }
}

// ---------------------------------------------------------------------------------
// The block frame.
// ---------------------------------------------------------------------------------
TEST(RgbBlockFrame, ErrorsAndCallsThatWriteNothing) {
  for (const Twin& t : Twins()) {
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
      const std::string what = std::string(t.name) + (opt ? " opt" : " ref");
      MBBlockRecord rec{};
      uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
      GuardedBuffer out(16 * 16 * PixelBytes(t), 0xEE);
      FormatCallParams params;
      // The formatter has not been initialised and both pointers are null, so this also fixes the
      // order of the checks: the missing Init is reported before the null pointers.
      EXPECT_EQ(kKernelNotInitialised, f->FormatBlocks(nullptr, nullptr, 0, 1, &params)) << what;
      FormatterInfo_t info = RgbInfo(16, 16, 1, 1, 1, kOrderArgb);
      f->Init(&info);
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, out.data(), 0, 1, &params)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(s, nullptr, 0, 1, &params)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(s, out.data(), 0, 1, nullptr)) << what;
      // A call for zero macroblocks succeeds and writes no pixels, yet it still sets state: the
      // flag raised here is cleared in the caller's record and unitsPerPixel becomes 4.
      params.twoPlaneFlag = 1;
      EXPECT_EQ(0, f->FormatBlocks(s, out.data(), 0, 0, &params)) << what;
      EXPECT_EQ(0, params.twoPlaneFlag) << what;
      EXPECT_EQ(4, f->unitsPerPixel) << what;
      // Side-by-side block rows, and block rows of two fields in a one-field layout.
      FormatCallParams wide;
      wide.blockRowPlacement = 1;
      EXPECT_EQ(kKernelBadStructure, f->FormatBlocks(s, out.data(), 0, 1, &wide)) << what;
      // Init is called again because the layout is changed in info after the first one. Block rows
      // split by field need room for two fields, which a first-field-only layout does not offer.
      info.fieldLayout = kLayoutFirstFieldOnly;
      f->Init(&info);
      FormatCallParams split;
      split.fieldPerBlockRow = 1;
      EXPECT_EQ(kKernelBadStructure, f->FormatBlocks(s, out.data(), 0, 1, &split)) << what;
      // One buffer serves the whole sequence, so this single pass shows that neither the refused
      // calls nor the empty call stored a byte.
      for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]) << what;
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

// Rows written by a last macroblock row with `pad` pad lines (layout 1, frame-coded).
std::vector<bool> RowsWritten(CDCTOutputFormatter& f, const Twin& t, uint16_t pad, uint32_t lastRowFlag) {
  // B G R A puts alpha last in the pixel, which is where the test below looks for it. Written
  // alpha is 0 and the fill is 0xEE, so one byte of pixel 0 tells whether a row was stored,
  // whatever its colour.
  FormatterInfo_t info = RgbInfo(16, 16, 1, 1, 1, kOrderBgra);
  info.padLines = pad;
  f.Init(&info);
  MBBlockRecord rec{};
  for (auto& blk : rec.block)
    for (auto& v : blk) v = 16 * 512;
  const size_t row = 16 * PixelBytes(t);
  GuardedBuffer out(16 * row, 0xEE);
  FormatCallParams params;
  params.lastRowFlag = lastRowFlag;
  EXPECT_EQ(0, f.FormatBlocks(reinterpret_cast<uint16_t*>(&rec), out.data(), 0, 1, &params));
  EXPECT_TRUE(out.GuardsIntact());
  std::vector<bool> written(16);
  for (int r = 0; r < 16; ++r) written[r] = out.data()[r * row + PixelBytes(t) - 1] == 0;  // alpha of pixel 0
  return written;
}

// With flag 1 the row keeps 16 - pad lines, counted from the top: 4 pad lines leave 12, and 15
// leave 1. Pads of 16 and 40 must end at zero and not wrap around. Flag 2 does not mark a last row
// for this purpose, so pad 12 still gives 16 lines.
TEST(RgbBlockFrame, PartialLastRow) {
  struct Case { uint16_t pad; uint32_t flag; int lines; };
  // Pad lines of 16 or more write no line of the row.
  const Case cases[] = {{0, 1, 16}, {4, 1, 12}, {8, 1, 8}, {12, 1, 4}, {15, 1, 1},
                        {16, 1, 0}, {40, 1, 0}, {12, 2, 16}};
  for (const Twin& t : Twins())
    for (bool opt : {false, true})
      for (const Case& c : cases) {
        std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
        const std::vector<bool> w = RowsWritten(*f, t, c.pad, c.flag);
        for (int r = 0; r < 16; ++r)
          EXPECT_EQ(r < c.lines, w[r]) << t.name << (opt ? " opt" : " ref") << " pad " << c.pad << " row " << r;
      }
}

// Reduced resolution is not an error for the SSE2 writers: they return 0 and leave the buffer
// alone. A caller that needs those sizes cannot tell from the result that nothing was stored.
TEST(RgbBlockFrame, Sse2WritesNothingAtReducedResolution) {
  for (const Twin& t : Twins())
    for (uint32_t d : {2u, 4u}) {
      std::unique_ptr<CDCTOutputFormatter> f = t.makeOpt();
      FormatterInfo_t info = RgbInfo(32, 32, 1, kLayoutFirstFieldOnly, d, kOrderArgb);
      f->Init(&info);
      std::vector<MBBlockRecord> run(2);
      GuardedBuffer out(32 * 32 * PixelBytes(t), 0xEE);
      FormatCallParams params;
      ASSERT_EQ(0, f->FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), out.data(), 0, 2, &params));
      for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]) << t.name << " divisor " << d;
    }
}

// Frame-coded layout 4 with a 64-byte field gap: walk line 1 lands in the second field's
// area, (H >> 1) rows and the gap below dst.
TEST(RgbBlockFrame, StackedFieldsWithGap) {
  const Twin& t = TwinFor(kPixel16Bit10);
  COptDCTOutputFormatter_RGB_USHORT_10_6 f;
  const uint16_t H = 32;
  FormatterInfo_t info = RgbInfo(16, H, 1, kLayoutStackedUpperFirst, 1, kOrderArgb);
  f.Init(&info);
  f.SetFieldGap(64);
  MBBlockRecord rec{};
  for (auto& blk : rec.block)
    for (auto& v : blk) v = 16 * 512;
  for (int i = 0; i < 8; ++i) rec.block[0][8 + i] = 16 * 700;  // luma line 1, left block
  const size_t row = 16 * PixelBytes(t);
  GuardedBuffer out(H * row + 64, 0xEE);
  FormatCallParams params;
  ASSERT_EQ(0, f.FormatBlocks(reinterpret_cast<uint16_t*>(&rec), out.data(), 0, 1, &params));
  ASSERT_TRUE(out.GuardsIntact());
  const size_t second = (H >> 1) * row + 64;
  EXPECT_EQ(700u << 6, rgbmodel::ReadPixel(out.data() + second, 2, false).r);
  EXPECT_EQ(512u << 6, rgbmodel::ReadPixel(out.data() + row, 2, false).r) << "line 2 in the first area";
}

// Chroma modes 32 and 8: the pre-pass rewrites the records of the formats that have it
// (with block layout 3); with the identity layout nothing is written.
TEST(RgbBlockFrame, ChromaPrePassFormats) {
  for (const Twin& t : Twins())
    for (bool opt : {false, true})
      for (uint32_t blockLayout : {3u, 7u}) {
        std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
        FormatterInfo_t info = RgbInfo(16, 16, 1, 1, 1, kOrderArgb);
        info.chromaMode = kChromaHalfWidth;
        info.blockLayout = blockLayout;
        f->Init(&info);
        MBBlockRecord rec{};
        uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
        // The multiplier is odd, so the 512 samples are all different, which makes a rewrite of
        // the chroma blocks visible in the comparison with the saved copy.
        for (int i = 0; i < 512; ++i) s[i] = static_cast<uint16_t>((i * 37 % 1024) << 4);
        // FormatBlocks may change its input, because the pre-pass works inside the records. The
        // copy must be taken before the call, and code that needs the samples afterwards has to
        // keep its own.
        const MBBlockRecord before = rec;
        GuardedBuffer out(16 * 16 * PixelBytes(t), 0xEE);
        FormatCallParams params;
        ASSERT_EQ(0, f->FormatBlocks(s, out.data(), 0, 1, &params));
        const bool changed = std::memcmp(&before, &rec, sizeof rec) != 0;
        // Alpha comes first in this order and is stored as 0, so byte 0 of pixel 0 already differs
        // from the fill once anything is written there.
        const bool wrote = out.data()[PixelBytes(t) - 1] != 0xEE || out.data()[0] != 0xEE;
        const std::string what = std::string(t.name) + (opt ? " opt" : " ref") + " layout " + std::to_string(blockLayout);
        // A format with the pre-pass rewrites and writes under layout 3 and does neither under
        // layout 7. The 10.6 writers have no pre-pass, so they leave the records alone and write
        // in both cases.
        EXPECT_EQ(t.prePass && blockLayout == 3, changed) << what;
        EXPECT_EQ(!t.prePass || blockLayout == 3, wrote) << what;
      }
}

// ---------------------------------------------------------------------------------
// SSE2 writers against the model of their steps.
// ---------------------------------------------------------------------------------

// 14-bit-scale samples: 10-bit or 8-bit values shifted up (as the inverse DCT delivers
// them), extremes first; `wide` runs use any 16-bit word.
uint16_t Sample(int iter, int i, testsupport::TestRng& rng, bool wide) {
  switch (iter) {
    case 0: return 0;
    case 1: return 1023 << 4;
    case 2: return (i % 2) ? 1023 << 4 : 0;
    case 3: return (i % 3) ? 255 << 6 : 0;
    default:
      if (wide) return static_cast<uint16_t>(rng.Range(0, 65535));
      return static_cast<uint16_t>(iter % 2 ? rng.Range(0, 1023) << 4 : rng.Range(0, 255) << 6);
  }
}

// The index restarts in each block, so the fixed patterns give luma and chroma blocks the same
// contents, while random samples differ from block to block.
void FillRun(std::vector<MBBlockRecord>& run, int iter, testsupport::TestRng& rng, bool wide = false) {
  for (auto& rec : run)
    for (auto& blk : rec.block)
      for (int i = 0; i < 64; ++i) blk[i] = static_cast<int16_t>(Sample(iter, i, rng, wide));
}

// The expected bytes of one macroblock row (layout 1, frame-coded) from the model.
std::vector<uint8_t> ModelRow(const Twin& t, const std::vector<MBBlockRecord>& run, uint16_t width, bool bgra,
                              uint32_t matrix) {
  const size_t px = PixelBytes(t);
  std::vector<uint8_t> out(size_t(width) * 16 * px, 0xEE);
  for (size_t m = 0; m < run.size(); ++m) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(&run[m]);
    for (int l = 0; l < 16; ++l) {
      const int blockRow = l / 8, r = l % 8;
      uint16_t y[16], cb[8], cr[8];
      for (int x = 0; x < 8; ++x) {
        y[x] = s[64 * (2 * blockRow) + 8 * r + x];
        y[8 + x] = s[64 * (2 * blockRow + 1) + 8 * r + x];
        cb[x] = s[64 * (4 + blockRow) + 8 * r + x];
        cr[x] = s[64 * (6 + blockRow) + 8 * r + x];
      }
      rgbconv::Rgb c[16];
      rgbmodel::Group(y, cb, cr, rgbconv::MatrixOf(matrix), c);
      // The last macroblock may stick out of the picture. At width 56 the one at m = 3 starts at
      // pixel 48 and contributes only pixels 0 to 7, and writing more would spill into the next
      // row.
      for (int x = 0; x < 16 && 16 * m + x < width; ++x) {
        int32_t u[4] = {0, c[x].r, c[x].g, c[x].b};
        for (int k = 1; k < 4; ++k)
          u[k] = t.pixelFormat == kPixel8Bit ? rgbmodel::Byte(u[k])
                 : t.pixelFormat == kPixel2_14 ? static_cast<uint16_t>(rgbmodel::Word214(u[k]))
                                               : rgbmodel::Word10(u[k]);
        uint8_t* p = out.data() + (size_t(l) * width + 16 * m + x) * px;
        for (int k = 0; k < 4; ++k) {
          // Components are held as A R G B, so B G R A is the exact mirror: alpha moves from slot
          // 0 to slot 3 and blue from slot 3 to slot 0.
          const int slot = bgra ? 3 - k : k;
          if (t.unitBytes == 1) {
            p[slot] = static_cast<uint8_t>(u[k]);
          } else {
            const uint16_t w = static_cast<uint16_t>(u[k]);
            std::memcpy(p + 2 * slot, &w, 2);
          }
        }
      }
    }
  }
  return out;
}

// The bytes must match the model exactly, with no tolerance, unlike the comparison with the
// reference writers further down. Widths 56 and 8 end in half a macroblock and so test the
// clipping on the right.
TEST(RgbBlockSse2, MatchesTheModelOfItsSteps) {
  testsupport::TestRng rng(testsupport::TestSeed());
  for (const Twin& t : Twins())
    for (uint16_t width : {64, 56, 8})
      for (uint32_t order : {kOrderArgb, kOrderBgra})
        for (uint32_t matrix : {0u, 1u})
          for (int iter = 0; iter < 12; ++iter) {
            std::unique_ptr<CDCTOutputFormatter> f = t.makeOpt();
            FormatterInfo_t info = RgbInfo(width, 16, 1, 1, 1, order);
            info.rgbMatrixSelect = matrix;
            f->Init(&info);
            std::vector<MBBlockRecord> run(info.mbColumns);
            // Iterations 10 and 11 use arbitrary 16-bit words, beyond what 10-bit samples can
            // reach, so the model must agree with the SSE2 steps on out-of-range input as well.
            FillRun(run, iter, rng, iter >= 10);
            const std::vector<uint8_t> want = ModelRow(t, run, width, order == kOrderBgra, matrix);
            GuardedBuffer got(want.size(), 0xEE);
            FormatCallParams params;
            ASSERT_EQ(0, f->FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), got.data(), 0, info.mbColumns,
                                         &params));
            ASSERT_TRUE(got.GuardsIntact()) << t.name << " width " << width;
            ASSERT_EQ(-1, testsupport::FirstDifference(want.data(), got.data(), want.size()))
                << t.name << " width " << width << " order " << order << " matrix " << matrix << " iter " << iter;
          }
}

// ---------------------------------------------------------------------------------
// SSE2 writers against their reference twins.
// ---------------------------------------------------------------------------------
struct PairCase {
  uint32_t layout, frameCoded, divisor, order;
  uint16_t width;
  uint32_t extraRowBytes;
  bool lastRow;
  uint32_t matrix = 0;
  bool split = false;
};

std::vector<PairCase> PairCases() {
  std::vector<PairCase> v;
  for (uint32_t layout : {1u, 4u, 8u, 16u, 32u})
    for (uint32_t fc : {1u, 0u})
      for (uint32_t d : {1u, 2u, 4u})
        for (uint32_t order : {kOrderArgb, kOrderBgra})
          for (bool last : {false, true}) {
            // The loops yield 240 cases, half of them packed at width 64 and half at width 56 with
            // 32 padding bytes per row, which would expose a writer that ignores the row bytes or
            // runs past the picture width.
            v.push_back({layout, fc, d, order, 64, 0, last});
            v.push_back({layout, fc, d, order, 56, 32, last});
          }
  // The remaining layouts, the orders the SSE2 writers do not store, the second matrix and the
  // split block rows are each tried in a few cases only, which keeps the suite from multiplying
  // further.
  for (uint32_t layout : {2u, 64u, 128u, 256u, 512u, 1024u}) v.push_back({layout, 1, 1, kOrderBgra, 64, 0, true});
  for (uint32_t order : {0u, 1u, 2u, 16u}) v.push_back({1, 1, 1, order, 64, 0, false});
  v.push_back({1, 0, 1, kOrderArgb, 48, 16, true, 1});
  for (uint32_t layout : {1u, 4u, 8u}) v.push_back({layout, 0, 1, kOrderArgb, 48, 0, true, 0, true});
  return v;
}

// Googletest requires unique test names made of letters, digits and underscores. The name spells
// out all fields of the case for that reason, so a new field in PairCase has to be added here too.
std::string PairName(const PairCase& c) {
  return "layout" + std::to_string(c.layout) + (c.frameCoded ? "_frame" : "_field") + "_d" +
         std::to_string(c.divisor) + "_order" + std::to_string(c.order) + "_w" + std::to_string(c.width) + "_rb" +
         std::to_string(c.extraRowBytes) + (c.lastRow ? "_last" : "") + "_m" + std::to_string(c.matrix) +
         (c.split ? "_split" : "");
}

class RgbBlockPair : public ::testing::TestWithParam<PairCase> {};

// Bytes a writer wrote: written bytes agree between a run into zeros and a run into ones.
std::vector<bool> WrittenMask(const GuardedBuffer& zeros, const GuardedBuffer& ones) {
  std::vector<bool> w(zeros.size());
  for (size_t i = 0; i < w.size(); ++i) w[i] = zeros.data()[i] == ones.data()[i];
  return w;
}

// The reference rounds where the SSE2 steps truncate, and averages samples where they
// average terms: on even pixels each R, G, B of the reference is the SSE2 value or one
// code above; on odd pixels it lies one below to two above (bytes of RGB_UCHAR: one
// below to one above, the reference's floor at 1 included). Which bytes are written,
// alpha and the order are the same. At half and quarter resolution the SSE2 writer writes
// nothing; for orders other than 4 and 8 it stores nothing, the reference B G R A.
TEST_P(RgbBlockPair, Sse2MatchesReference) {
  const PairCase& c = GetParam();
  const uint16_t height = 32;
  testsupport::TestRng rng(testsupport::TestSeed());
  for (const Twin& t : Twins()) {
    FormatterInfo_t info = RgbInfo(c.width, height, c.frameCoded, c.layout, c.divisor, c.order);
    info.padLines = c.lastRow ? 8 : info.padLines;
    info.rgbMatrixSelect = c.matrix;
    std::unique_ptr<CDCTOutputFormatter> ref = t.makeRef(), opt = t.makeOpt();
    ref->Init(&info);
    opt->Init(&info);
    const uint64_t packed = PackedRowBytes(t.pixelFormat, kComponentRgb, c.width, c.divisor);
    // Zero asks the writers to use the packed row on their own, so the packed cases test that
    // default as well as the explicit row bytes.
    const uint32_t rowBytes = c.extraRowBytes ? uint32_t(packed + c.extraRowBytes) : 0;
    for (CDCTOutputFormatter* f : {ref.get(), opt.get()}) {
      f->SetRowBytes(rowBytes);
      // The gap of 32 bytes is a whole number of pixels, 8 or 4 depending on the format, so the
      // pixel-by-pixel scan below stays aligned in the second area too.
      f->SetFieldGap(32);
    }
    const size_t stride = size_t(rowBytes ? rowBytes : packed);
    // Forty rows are more than the 32 of the picture, which leaves space for the field gap and
    // lets stray writes below the picture show up in the masks.
    const size_t bytes = stride * 40;
    // Rows of the second field's area start (H >> 1) rows and the field gap below dst.
    const bool twoAreas = IsStackedFieldLayout(c.layout) && (c.frameCoded == 1 || c.split);
    // With a single area the value is the buffer size, which no offset reaches. For the 8-bit
    // format at width 64 with two areas it is 16 * 256 + 32 = 4128.
    const size_t secondArea = twoAreas ? (height >> 1) * stride + 32 : bytes;
    const bool sse2Writes = c.divisor == 1 && IsRgbOrder(c.order);
    const size_t px = PixelBytes(t);
    const std::string what = std::string(t.name) + " " + PairName(c);
    for (int iter = 0; iter < 10; ++iter) {
      std::vector<MBBlockRecord> run(info.mbColumns);
      FillRun(run, iter, rng);
      GuardedBuffer r0(bytes, 0x00), r1(bytes, 0xFF), o0(bytes, 0x00), o1(bytes, 0xFF);
      for (auto* out : {&r0, &r1, &o0, &o1}) {
        CDCTOutputFormatter* f = (out == &r0 || out == &r1) ? ref.get() : opt.get();
        // Each of the four runs gets its own copy, because FormatBlocks is allowed to rewrite the
        // records and a changed input would spoil the masks and the comparison.
        std::vector<MBBlockRecord> copy = run;
        FormatCallParams p;
        p.lastRowFlag = c.lastRow ? 1 : 0;
        p.fieldPerBlockRow = c.split ? 1 : 0;
        ASSERT_EQ(0, f->FormatBlocks(reinterpret_cast<uint16_t*>(copy.data()), out->data(), 0, info.mbColumns, &p))
            << what;
        ASSERT_TRUE(out->GuardsIntact()) << what;
      }
      const std::vector<bool> refMask = WrittenMask(r0, r1), optMask = WrittenMask(o0, o1);
      // For these cases the only requirement is that the SSE2 writer stored nothing. The output of
      // the reference is not compared with anything.
      if (!sse2Writes) {
        for (size_t i = 0; i < bytes; ++i) ASSERT_FALSE(optMask[i]) << what << ": SSE2 wrote byte " << i;
        continue;
      }
      ASSERT_TRUE(refMask == optMask) << what << " iter " << iter << ": different bytes written";
      const bool bgra = c.order == kOrderBgra;
      for (size_t at = 0; at + px <= bytes; at += px) {
        // Checking the first byte is enough to skip a pixel, since the two masks have just been
        // found equal and pixels are stored whole.
        if (!refMask[at]) continue;
        const rgbmodel::Pixel a = rgbmodel::ReadPixel(r0.data() + at, t.unitBytes, bgra);
        const rgbmodel::Pixel b = rgbmodel::ReadPixel(o0.data() + at, t.unitBytes, bgra);
        ASSERT_EQ(0, a.a) << what;
        ASSERT_EQ(0, b.a) << what;
        // Whether a pixel is odd depends on its column, so the offset is first taken from the
        // start of its own area and then reduced to a position within the row.
        const bool odd = (((at >= secondArea ? at - secondArea : at) % stride) / px) % 2 == 1;
        const int32_t ra[3] = {a.r, a.g, a.b}, rb[3] = {b.r, b.g, b.b};
        for (int k = 0; k < 3; ++k) {
          const int32_t diff = CodeOf(t, ra[k]) - CodeOf(t, rb[k]);
          const int32_t lo = odd ? -1 : 0, hi = odd && t.pixelFormat != kPixel8Bit ? 2 : 1;
          ASSERT_TRUE(diff >= lo && diff <= hi) << what << " iter " << iter << " byte " << at << " component " << k
                                                << (odd ? " odd" : " even") << " pixel: reference minus SSE2 " << diff;
          // CodeOf shifts the low six bits away, so stray bits there would pass the difference
          // check. This looks at them directly in the SSE2 result.
          if (t.pixelFormat != kPixel2_14 && t.unitBytes == 2) {
            ASSERT_EQ(0, rb[k] & 63) << what;
          }
        }
      }
    }
  }
}

// The second argument of the loop, PairName, replaces the default running numbers, so a failing
// combination can be read from the test name and selected with a filter.
INSTANTIATE_TEST_SUITE_P(AllWriters, RgbBlockPair, ::testing::ValuesIn(PairCases()),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return PairName(i.param); });

}  // namespace
