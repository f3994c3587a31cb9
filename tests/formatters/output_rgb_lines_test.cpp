// RGB output formatters, line writers: the stated values of the 10-bit and 8-bit line
// writers, row placement and results, the vertical-chroma rows, exact widths, the SSE2
// writers against a scalar model of their steps and against their reference twins.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rgb_line_writers.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

using namespace rgblinetest;

// One line of uniform samples through FormatLines; pixel x of the result.
template <class T>
rgbmodel::Pixel UniformPixel(const Make& make, const Writer& w, int y, int cb, int cr, uint32_t matrix = 0,
                             int x = 0) {
  // A fresh formatter serves each call, so no state carries over between samples. The line is one
  // 16-pixel group, hence x must lie in 0..15. The checks here are EXPECT rather than ASSERT
  // because a fatal gtest assertion needs a function returning void, and this one returns the
  // pixel.
  std::unique_ptr<CDCTOutputFormatter> f = make();
  FormatterInfo_t info = LineInfo(16);
  info.rgbMatrixSelect = matrix;
  f->Init(&info);
  // T must match the depth of the writer under test: uint16_t for the 10-bit inputs, uint8_t for
  // the 8-bit ones. FormatLines takes untyped sample pointers, so the compiler can't catch a
  // mismatch.
  Planes<T> p(16, 1, y, cb, cr);
  GuardedBuffer out(16 * PixelBytes(w), 0xEE);
  EXPECT_EQ(0, f->FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 1, nullptr)) << w.name;
  EXPECT_TRUE(out.GuardsIntact()) << w.name;
  return rgbmodel::ReadPixel(out.data() + x * PixelBytes(w), w.unitBytes, false);
}

// The fields are 32 bits wide so that a table can hold both unsigned words up to 65535 and
// negative 2.14 words such as -1197.
struct Rgb3 {
  int32_t r, g, b;
};
// Alpha has to be 0 in each pixel compared here. The colour values are compared as ReadPixel
// returns them, which for 16-bit units is unsigned, so a caller expecting a negative 2.14 word
// must first wrap it: -1197 becomes 64339.
void ExpectPixel(const rgbmodel::Pixel& p, Rgb3 want, const std::string& what) {
  EXPECT_EQ(0, p.a) << what;
  EXPECT_EQ(want.r, p.r) << what << " R";
  EXPECT_EQ(want.g, p.g) << what << " G";
  EXPECT_EQ(want.b, p.b) << what << " B";
}

// ---------------------------------------------------------------------------------
// Values.
// ---------------------------------------------------------------------------------
TEST(RgbLineValues, TenBitWriters) {
  struct Case {
    uint32_t pf;
    int y, cb, cr;
    uint32_t matrix;
    Rgb3 want;
  };
  // The same input shows how the formats differ. For Y 500, Cr 600 red is about 635.5 in 10-bit
  // codes: the full 16-bit format keeps six fraction bits (40671 / 64 = 635.48), the 10-bit one
  // stores 635 << 6 = 40640, and bytes round 635 / 4 to 159. In 2.14, code 64 maps to 0 and code
  // 940 to 16384, so code 0 gives -64 * 16384 / 876 = -1197.
  const Case cases[] = {
      {kPixel16BitFull, 500, 512, 600, 0, {40671, 29422, 32000}},  {kPixel16Bit10, 500, 512, 600, 0, {40640, 29376, 32000}},
      {kPixel16BitFull, 1023, 1023, 1023, 0, {65535, 44513, 65535}}, {kPixel16Bit10, 1023, 1023, 1023, 0, {65472, 44480, 65472}},
      {kPixel16BitFull, 0, 0, 0, 0, {0, 21000, 0}},                {kPixel16Bit10, 0, 0, 0, 0, {0, 20992, 0}},
      {kPixel16BitFull, 64, 512, 512, 0, {4096, 4096, 4096}},      {kPixel16Bit10, 940, 512, 512, 0, {60160, 60160, 60160}},
      {kPixel8Bit, 500, 512, 600, 0, {159, 115, 125}},             {kPixel8Bit, 500, 512, 600, 1, {155, 110, 125}},
      {kPixel8Bit, 1023, 1023, 1023, 0, {255, 174, 255}},          {kPixel8Bit, 0, 0, 0, 0, {0, 82, 0}},
      {kPixel8Bit, 64, 512, 512, 0, {16, 16, 16}},                 {kPixel8Bit, 512, 512, 512, 0, {128, 128, 128}},
      {kPixel8Bit, 940, 512, 512, 0, {235, 235, 235}},
      // 2.14: Y 512 with Cb = Cr = 0 gives R 0, G 840, B 0 before the mapping.
      {kPixel2_14, 512, 0, 0, 0, {uint16_t(-1197), uint16_t(rgbmodel::Word214(840)), uint16_t(-1197)}},
      {kPixel2_14, 1023, 1023, 1023, 0, {uint16_t(rgbmodel::Word214(1023)), uint16_t(rgbmodel::Word214(695)),
                                         uint16_t(rgbmodel::Word214(1023))}},
      {kPixel2_14, 64, 512, 512, 0, {0, 0, 0}},                   {kPixel2_14, 940, 512, 512, 0, {16384, 16384, 16384}},
  };
  for (const Case& c : cases) {
    const Writer& w = WriterFor(c.pf);
    // Pixel 0 takes a chroma sample directly, pixel 1 a mean of two, and pixel 15 is the last of
    // its 16-pixel group. With uniform chroma the three paths must give the same value.
    for (int x : {0, 1, 15})
      ExpectPixel(UniformPixel<uint16_t>(w.opt10, w, c.y, c.cb, c.cr, c.matrix, x), c.want,
                  std::string(w.name) + " Y " + std::to_string(c.y) + " pixel " + std::to_string(x));
  }
}

// The 2.14 writer's worked example: pixels 0 and 1 with Y 500, pairs (300, 800), (700, 200).
TEST(RgbLineValues, Fixed214WorkedExample) {
  const Writer& w = WriterFor(kPixel2_14);
  struct Case { uint32_t order, matrix; int32_t p0[4], p1[4]; };
  // Pixel 0 under matrix 0 has red code 943, and (943 - 64) * 16384 / 876 gives 16440. Pixel 1
  // uses the chroma means (300 + 700) / 2 = 500 and (800 + 200) / 2 = 500, which lead to red code
  // 481 and word 7799. The B G R A row holds the same words in reverse.
  const Case cases[] = {
      {kOrderArgb, 0, {0, 16440, 6415, 954}, {0, 7799, 8286, 7743}},
      {kOrderBgra, 0, {954, 6415, 16440, 0}, {7743, 8286, 7799, 0}},
      {kOrderArgb, 1, {0, 15524, 5723, 1272}, {0, 7837, 8379, 7762}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<CDCTOutputFormatter> f = w.opt10();
    FormatterInfo_t info = LineInfo(16, c.order);
    info.rgbMatrixSelect = c.matrix;
    f->Init(&info);
    Planes<uint16_t> p(16, 1, 500, 512, 512);
    // Only chroma samples 0 and 1 leave neutral. Sample 0 belongs to pixel 0, and pixel 1 lies
    // halfway between the two, so no other sample can influence the two pixels read.
    p.cb[0] = 300, p.cr[0] = 800, p.cb[1] = 700, p.cr[1] = 200;
    GuardedBuffer out(16 * 8, 0xEE);
    ASSERT_EQ(0, f->FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 1, nullptr));
    // The words are read in memory order instead of through ReadPixel, so that the position of
    // each component is tested along with its value. memcpy into int16_t keeps the sign and needs
    // no alignment.
    for (int k = 0; k < 4; ++k) {
      int16_t a, b;
      std::memcpy(&a, out.data() + 2 * k, 2);
      std::memcpy(&b, out.data() + 8 + 2 * k, 2);
      EXPECT_EQ(c.p0[k], a) << "order " << c.order << " matrix " << c.matrix << " word " << k;
      EXPECT_EQ(c.p1[k], b) << "order " << c.order << " matrix " << c.matrix << " word " << k;
    }
  }
}

TEST(RgbLineValues, EightBitWriters) {
  struct Case {
    uint32_t pf;
    int y, cb, cr;
    uint32_t matrix;
    Rgb3 block, run;  // a pixel of a 32-pixel block, and one of the scalar run after it
  };
  // Block and run can differ because they work at different depths. For Y 128, Cb 64, Cr 192 the
  // 10-bit-in-16 format stores red as 906 << 6 = 57984 in a block, but as the 8-bit code 227 << 8
  // = 58112 in the run. The full 16-bit writer has no scalar run, so its two columns are equal.
  const Case cases[] = {
      {kPixel8Bit, 16, 128, 128, 0, {16, 16, 16}, {16, 16, 16}},
      {kPixel16Bit10, 235, 128, 128, 0, {60160, 60160, 60160}, {60160, 60160, 60160}},
      {kPixel16Bit10, 255, 128, 128, 0, {65280, 65280, 65280}, {65280, 65280, 65280}},
      {kPixel8Bit, 0, 0, 0, 0, {0, 82, 0}, {0, 82, 0}},
      {kPixel16Bit10, 0, 0, 0, 0, {0, 20992, 0}, {0, 20992, 0}},
      {kPixel16BitFull, 0, 0, 0, 0, {0, 21000, 0}, {0, 21000, 0}},
      {kPixel8Bit, 255, 255, 255, 0, {255, 174, 255}, {255, 174, 255}},
      {kPixel8Bit, 255, 255, 255, 1, {255, 124, 255}, {255, 124, 255}},
      {kPixel16Bit10, 255, 255, 255, 0, {65472, 44416, 65472}, {65280, 44544, 65280}},
      {kPixel16BitFull, 255, 255, 255, 0, {65535, 44444, 65535}, {65535, 44444, 65535}},
      {kPixel8Bit, 128, 64, 192, 0, {227, 110, 12}, {227, 110, 12}},
      {kPixel16Bit10, 128, 64, 192, 0, {57984, 28224, 3008}, {58112, 28160, 3072}},
      {kPixel16BitFull, 128, 64, 192, 0, {57994, 28270, 3044}, {57994, 28270, 3044}},
      {kPixel8Bit, 128, 64, 192, 1, {216, 105, 17}, {216, 105, 17}},
      {kPixel16Bit10, 128, 64, 192, 1, {55168, 26816, 4352}, {55296, 26880, 4352}},
      {kPixel16BitFull, 128, 64, 192, 1, {55226, 26841, 4384}, {55226, 26841, 4384}},
      {kPixel8Bit, 0, 5, 56, 0, {0, 56, 0}, {0, 55, 0}},  // blocks truncate twice, the run rounds
      // 2.14: Y 100, Cb 128, Cr 200 (BT.709) is R 843, G 268, B 400 in a group, R 211, G 67, B 100 after it.
      {kPixel2_14, 100, 128, 200, 0, {rgbmodel::Word214(843), rgbmodel::Word214(268), rgbmodel::Word214(400)},
       {rgbconv::Fixed214Of8(211), rgbconv::Fixed214Of8(67), rgbconv::Fixed214Of8(100)}},
      {kPixel2_14, 16, 128, 128, 0, {0, 0, 0}, {0, 0, 0}},
      {kPixel2_14, 0, 128, 128, 0, {-1197, -1197, -1197}, {-1197, -1197, -1197}},
  };
  for (const Case& c : cases) {
    const Writer& w = WriterFor(c.pf);
    std::unique_ptr<CDCTOutputFormatter> f = w.opt8();
    // Width 40 is one 32-pixel block followed by 8 pixels of the scalar run, so a single line
    // exercises both paths.
    FormatterInfo_t info = LineInfo(40);
    info.rgbMatrixSelect = c.matrix;
    f->Init(&info);
    Planes<uint8_t> p(40, 1, c.y, c.cb, c.cr);
    GuardedBuffer out(40 * PixelBytes(w), 0xEE);
    ASSERT_EQ(0, f->FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 1, nullptr));
    ASSERT_TRUE(out.GuardsIntact());
    // ReadPixel returns 16-bit units unsigned while the table holds signed 2.14 words. This wraps
    // the expected value the same way and leaves the other formats alone.
    auto word = [&](int32_t v) { return w.pixelFormat == kPixel2_14 ? int32_t(uint16_t(v)) : v; };
    const std::string what = std::string(w.name) + " Y " + std::to_string(c.y) + " matrix " + std::to_string(c.matrix);
    // Pixel 5 lies inside the block (0..31) and pixel 36 inside the run (32..39). Both positions
    // depend on the width of 40 chosen above.
    ExpectPixel(rgbmodel::ReadPixel(out.data() + 5 * PixelBytes(w), w.unitBytes, false),
                {word(c.block.r), word(c.block.g), word(c.block.b)}, what + " block");
    ExpectPixel(rgbmodel::ReadPixel(out.data() + 36 * PixelBytes(w), w.unitBytes, false),
                {word(c.run.r), word(c.run.g), word(c.run.b)}, what + " run");
  }
}

// Pixels 0..4 of a 16-pixel line of Y 100, chroma sample 1 (Cb 200, Cr 60), the rest neutral.
TEST(RgbLineValues, OddPixelsInterpolateInsideTheGroup) {
  // Chroma sample 1 sits at pixel 2, and pixels 1 and 3 take half of its offset because the other
  // neighbour is neutral. In the 16-bit table blue rises by 33440 at pixel 2 and by 16720 at
  // pixels 1 and 3. Red falls by 13401 at the odd pixels, and twice that would go below zero, so
  // pixel 2 clamps to 0.
  const Rgb3 uchar[5] = {{100, 100, 100}, {48, 109, 165}, {0, 118, 231}, {48, 109, 165}, {100, 100, 100}};
  const Rgb3 shorts[5] = {{25600, 25600, 25600}, {12199, 27896, 42320}, {0, 30192, 59040},
                          {12199, 27896, 42320}, {25600, 25600, 25600}};
  for (uint32_t pf : {kPixel8Bit, kPixel16BitFull}) {
    const Writer& w = WriterFor(pf);
    // Sample 1 has both neighbours inside the first group of 16 pixels. Sample 7 is the last one
    // of that group, where pixel 15 must not look ahead to sample 8.
    for (int at : {1, 7}) {
      std::unique_ptr<CDCTOutputFormatter> f = w.opt8();
      FormatterInfo_t info = LineInfo(32);
      f->Init(&info);
      Planes<uint8_t> p(32, 1, 100, 128, 128);
      p.cb[at] = 200;
      p.cr[at] = 60;
      GuardedBuffer out(32 * PixelBytes(w), 0xEE);
      ASSERT_EQ(0, f->FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 1, nullptr));
      auto px = [&](int x) { return rgbmodel::ReadPixel(out.data() + x * PixelBytes(w), w.unitBytes, false); };
      if (at == 1) {
        for (int x = 0; x < 5; ++x) ExpectPixel(px(x), pf == kPixel8Bit ? uchar[x] : shorts[x], w.name + std::to_string(x));
      } else {  // sample 7: pixels 14 and 15 both take it, pixel 16 starts a new group
        const rgbmodel::Pixel a = px(14), b = px(15), c = px(16);
        EXPECT_TRUE(a.r == b.r && a.g == b.g && a.b == b.b) << w.name;
        // Pixel 16 takes the neutral sample 8. Its blue must therefore differ from that of pixel
        // 14, which shows that the equality above doesn't come from the chroma being ignored.
        EXPECT_NE(a.b, c.b) << w.name;
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// Results, rows and widths.
// ---------------------------------------------------------------------------------
TEST(RgbLineFrame, ResultsAndNothingWritten) {
  for (const Writer& w : Writers())
    for (int eight = 0; eight < 2; ++eight) {
      const std::string what = std::string(w.name) + (eight ? " 8-bit" : " 10-bit");
      std::unique_ptr<CDCTOutputFormatter> f = eight ? w.opt8() : w.opt10();
      // The same arrays serve both depths. An 8-bit writer reads them as bytes and needs less than
      // they hold; the sample values don't matter, since no call in this test may write output.
      std::vector<uint16_t> y(64, 500), c(32, 512);
      GuardedBuffer out(2 * 32 * PixelBytes(w), 0xEE);
      // With no Init yet and null pointers as well, the result must be the not-initialised code,
      // which fixes the order of the two checks.
      EXPECT_EQ(kKernelNotInitialised, f->FormatLines(nullptr, nullptr, nullptr, nullptr, 0, 1, nullptr)) << what;
      // Component order 1 is neither A R G B nor B G R A. The writers accept it with result 0 but
      // store nothing, which the scan at the end of the loop confirms.
      FormatterInfo_t info = LineInfo(32, 1);
      f->Init(&info);
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), c.data(), nullptr, out.data(), 0, 1, nullptr)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), c.data(), c.data(), nullptr, 0, 1, nullptr)) << what;
      EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr)) << what << ": order 1";
      info = LineInfo(32, kOrderArgb, 2);  // a chroma mode no writer converts
      f->Init(&info);
      const int32_t other = f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr);
      const bool vertical = w.pixelFormat == kPixel8Bit || w.pixelFormat == kPixel2_14;
      // The conditional nests to the right. Bytes and 2.14 return the null-pointer code for mode 2
      // at both depths, the only null in the call being its last argument. Of the rest, the
      // 8-bit-input full 16-bit writer returns 0 and the others return 12.
      const int32_t wantOther = vertical ? kKernelNullPointer : eight && w.pixelFormat == kPixel16BitFull ? 0 : 12;
      EXPECT_EQ(wantOther, other) << what << ": chroma mode 2";
      info = LineInfo(32, kOrderArgb, kChroma420);
      f->Init(&info);
      // Here too the planes and the output are valid and only the last argument is null, so that
      // is what the null-pointer result refers to. The 8-bit-input full 16-bit writer returns 12
      // instead.
      const int32_t want420 = eight && w.pixelFormat == kPixel16BitFull ? 12 : kKernelNullPointer;
      EXPECT_EQ(want420, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr)) << what;
      if (!eight) {
        // Layout 3 is refused only when a call has more than one line, hence the two lines here.
        // The row placement test passes the same layout with one line and expects success.
        info = LineInfo(32, kOrderArgb, kChroma422, 3);
        f->Init(&info);
        EXPECT_EQ(kKernelBadStructure, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr)) << what;
        info = LineInfo(32, kOrderArgb, kChroma422, kLayoutStackedUpperFirst);
        f->Init(&info);
        EXPECT_EQ(kKernelBadStructure, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 1, 2, nullptr))
            << what << ": odd first line in stacked fields";
      }
      // One scan after all the calls is enough, because the output buffer is never refilled: a
      // byte stored by any of them would still show.
      for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]) << what;
      EXPECT_TRUE(out.GuardsIntact()) << what;
    }
}

// Where the 10-bit writers put the lines of one call, and that a one-line call is a frame
// row whatever the layout holds.
TEST(RgbLineFrame, TenBitRowPlacement) {
  // The last field lists the byte offset at which each line of the call must start, in call order.
  struct Case { uint32_t layout, numLines, firstLine; std::vector<size_t> at; };
  const std::vector<Case> cases = {
      {kLayoutInterleaved, 3, 2, {2048, 3072, 4096}},
      {kLayoutStackedUpperFirst, 4, 2, {1024, 17440, 2048, 18464}},
      {kLayoutStackedLowerFirst, 4, 2, {17440, 1024, 18464, 2048}},
      {3, 1, 5, {5120}},
      {kLayoutStackedUpperFirst, 1, 3, {3072}},
  };
  for (const Writer& w : Writers())
    for (const Case& c : cases) {
      std::unique_ptr<CDCTOutputFormatter> f = w.opt10();
      FormatterInfo_t info = LineInfo(16, kOrderArgb, kChroma422, c.layout, 32);
      f->Init(&info);
      f->SetRowBytes(1024);
      f->SetFieldGap(32);
      std::vector<uint16_t> y(16 * c.numLines), cb(8 * c.numLines, 512);
      // Each line gets its own luma (100, 200, 300, ...), so a value read back identifies the
      // source line that landed on a row.
      for (size_t i = 0; i < y.size(); ++i) y[i] = uint16_t(100 + 100 * (i / 16));
      GuardedBuffer out(40 * 1024, 0xEE);
      ASSERT_EQ(0, f->FormatLines(y.data(), cb.data(), cb.data(), out.data(), c.firstLine, c.numLines, nullptr));
      ASSERT_TRUE(out.GuardsIntact());
      // The count finds bytes that landed anywhere outside the expected rows. It relies on no
      // stored byte being 0xEE itself, so keep that in mind when changing the luma values.
      size_t written = 0;
      for (size_t b = 0; b < out.size(); ++b) written += out.data()[b] != 0xEE;
      EXPECT_EQ(c.at.size() * 16 * PixelBytes(w), written) << w.name << " layout " << c.layout;
      for (size_t i = 0; i < c.at.size(); ++i) {
        const rgbmodel::Pixel p = rgbmodel::ReadPixel(out.data() + c.at[i], w.unitBytes, false);
        // The expected value comes from a separate one-line call of the same writer, so only the
        // placement is under test. Neutral chroma makes the pixels grey, and comparing green is
        // enough.
        const rgbmodel::Pixel want =
            UniformPixel<uint16_t>(w.opt10, w, int(100 + 100 * i), 512, 512);
        EXPECT_EQ(want.g, p.g) << w.name << " layout " << c.layout << " line " << i;
      }
    }
}

// The 8-bit writers put line k of a call at dst + k x (row bytes, or the packed row when
// they are 0): the first line number does not move the rows.
TEST(RgbLineFrame, EightBitRowPlacement) {
  for (const Writer& w : Writers())
    for (bool opt : {true, false}) {
      const Make& make = opt ? w.opt8 : w.ref8;
      // Some formats have no reference writer for 8-bit lines; their factory is empty and calling
      // it would throw.
      if (!make) continue;
      for (uint32_t rowBytes : {1024u, 0u}) {
        std::unique_ptr<CDCTOutputFormatter> f = make();
        FormatterInfo_t info = LineInfo(16);
        f->Init(&info);
        f->SetRowBytes(rowBytes);
        // With row bytes of 0 the rows follow each other without a gap, so the stride is the
        // line's own size, for example 64 bytes for 16 pixels of 4 bytes.
        const size_t stride = rowBytes != 0 ? rowBytes : 16 * PixelBytes(w);
        Planes<uint8_t> p(16, 3, 0, 128, 128);
        for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = uint8_t(100 + 50 * (i / 16));
        GuardedBuffer out(3 * 1024, 0xEE);
        ASSERT_EQ(0, f->FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 5, 3, nullptr));
        ASSERT_TRUE(out.GuardsIntact());
        const std::string what = std::string(w.name) + (opt ? " opt" : " ref") + " row bytes " + std::to_string(rowBytes);
        // This compares in both directions: bytes inside the three lines must have changed and the
        // padding between rows must not. As in the 10-bit test, no stored byte may equal 0xEE.
        for (size_t b = 0; b < out.size(); ++b)
          ASSERT_EQ(b / stride < 3 && b % stride < 16 * PixelBytes(w), out.data()[b] != 0xEE) << what << " byte " << b;
        for (int k = 0; k < 3; ++k)
          EXPECT_EQ(UniformPixel<uint8_t>(make, w, 100 + 50 * k, 128, 128).g,
                    rgbmodel::ReadPixel(out.data() + k * stride, w.unitBytes, false).g)
              << what << " line " << k;
      }
    }
}

// A line holds exactly its pixels: at widths that end inside a group nothing past the
// line is written, and (the sources sized exactly) nothing past it is read.
TEST(RgbLineFrame, ExactWidths) {
  testsupport::TestRng rng(testsupport::TestSeed());
  for (const Writer& w : Writers())
    for (uint16_t width : {1, 2, 15, 17, 20, 33, 40, 56, 63})
      for (int eight = 0; eight < 2; ++eight) {
        std::unique_ptr<CDCTOutputFormatter> f = eight ? w.opt8() : w.opt10();
        FormatterInfo_t info = LineInfo(width);
        f->Init(&info);
        // The 2.14 writer's multi-line input takes each line at the width rounded up to 16.
        const uint32_t lines = 3, pitch = !eight && w.pixelFormat == kPixel2_14 ? (width + 15) / 16 * 16 : width;
        // An odd width still needs a chroma sample for its last pixel: width 15 has 8. For the
        // 10-bit 2.14 writer the count follows the padded pitch, so width 17 gives a pitch of 32
        // and 16 samples per line.
        const uint32_t cw = (pitch + 1) / 2;
        std::vector<uint8_t> y8(size_t(pitch) * lines), c8(size_t(cw) * lines), r8(c8.size());
        std::vector<uint16_t> y10(y8.size()), c10(c8.size()), r10(c8.size());
        for (auto& v : y8) v = rng.Byte();
        for (size_t i = 0; i < c8.size(); ++i) c8[i] = rng.Byte(), r8[i] = rng.Byte();
        for (size_t i = 0; i < y8.size(); ++i) y10[i] = uint16_t(rng.Range(0, 1023));
        for (size_t i = 0; i < c8.size(); ++i) c10[i] = uint16_t(rng.Range(0, 1023)), r10[i] = uint16_t(rng.Range(0, 1023));
        // SetRowBytes is not called, so the output rows are packed at the true width even where
        // the source pitch is rounded up.
        const size_t row = size_t(width) * PixelBytes(w);
        GuardedBuffer out(row * lines, 0xEE);
        void* ys = eight ? static_cast<void*>(y8.data()) : y10.data();
        void* cbs = eight ? static_cast<void*>(c8.data()) : c10.data();
        void* crs = eight ? static_cast<void*>(r8.data()) : r10.data();
        ASSERT_EQ(0, f->FormatLines(ys, cbs, crs, out.data(), 0, lines, nullptr)) << w.name << " width " << width;
        ASSERT_TRUE(out.GuardsIntact()) << w.name << " width " << width;
        // The model gets its matrix explicitly, so it must stay the one that the LineInfo defaults
        // select in the formatter.
        const rgbconv::Q14Matrix& m = rgbconv::kBt709;
        for (uint32_t l = 0; l < lines; ++l) {
          const std::vector<rgbconv::Rgb> want =
              eight ? rgbmodel::SseLine(w.kind8, y8.data() + l * pitch, c8.data() + l * cw, r8.data() + l * cw, width, m)
                    : rgbmodel::SseLine(w.kind10, y10.data() + l * pitch, c10.data() + l * cw, r10.data() + l * cw,
                                        width, m);
          for (uint32_t x = 0; x < width; ++x) {
            const rgbmodel::Pixel p = rgbmodel::ReadPixel(out.data() + l * row + x * PixelBytes(w), w.unitBytes, false);
            // The run starts at the last multiple of 32: at width 40 pixels 32..39 are skipped,
            // and at width 20 the whole line is. The full 16-bit writer has no run and is compared
            // over its full width.
            const bool run = eight && w.pixelFormat != kPixel16BitFull && x >= width / 32 * 32;
            if (run) continue;  // the scalar run: RgbLinePair and RgbLineValues check it
            // The model yields component values before storage. The lines below apply each
            // format's own mapping: bytes, a shift by 6, or a 2.14 word. The full 16-bit values
            // are compared as they are.
            int32_t r = want[x].r, g = want[x].g, b = want[x].b;
            if (w.pixelFormat == kPixel8Bit) r = rgbmodel::Byte(r), g = rgbmodel::Byte(g), b = rgbmodel::Byte(b);
            if (w.pixelFormat == kPixel16Bit10) r <<= 6, g <<= 6, b <<= 6;
            if (w.pixelFormat == kPixel2_14)
              r = uint16_t(rgbmodel::Word214(r)), g = uint16_t(rgbmodel::Word214(g)), b = uint16_t(rgbmodel::Word214(b));
            ASSERT_TRUE(p.a == 0 && p.r == r && p.g == g && p.b == b)
                << w.name << (eight ? " 8-bit" : " 10-bit") << " width " << width << " line " << l << " pixel " << x;
          }
        }
      }
}

// ---------------------------------------------------------------------------------
// SSE2 line writers against their reference twins.
// ---------------------------------------------------------------------------------

// Reference minus SSE2, in 10-bit codes (bytes for RGB_UCHAR, 1/64 code for RGB_SHORT's
// precise words), on even and odd pixels: the reference rounds the matrix on sample
// means, the SSE2 writers truncate on chroma terms (RGB_SHORT: round at six fraction
// bits). The 8-bit 2.14 groups work at 10 bits where the reference works at 8: 4 x its
// code against theirs.
struct Bounds {
  // Both ends are inclusive. Odd pixels have their own limits because they use the mean of two
  // chroma samples, where the two implementations round differently.
  int32_t evenLo, evenHi, oddLo, oddHi;
};

struct LinePairCase {
  uint32_t pf;
  bool eight;
  uint16_t width;
  uint32_t numLines, order, matrix;
  bool neutralChroma;  // chroma 512 (128): the conversions agree exactly
  // The default lets the shorter initialisers leave the field out. LinePairName adds a suffix only
  // when it isn't 1.
  uint32_t divisor = 1;  // the line writers do not read the resolution divisor
};

std::vector<LinePairCase> LinePairCases() {
  std::vector<LinePairCase> v;
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixel16BitFull})
    for (bool eight : {false, true}) {
      if (eight && (pf == kPixel16Bit10 || pf == kPixel16BitFull)) continue;  // no reference 8-bit lines
      // The widths cover whole blocks (64), a block plus a 16-pixel group (48), a block plus 8
      // pixels (40), less than one block (20) and an odd width with a single pixel after the block
      // (33). Width 48 also carries three lines. With the three extra cases below, each writer and
      // depth gets 33 cases, 198 in all.
      for (uint16_t width : {64, 48, 40, 20, 33})
        for (uint32_t order : {uint32_t(kOrderArgb), uint32_t(kOrderBgra), 1u})
          for (bool neutral : {false, true}) v.push_back({pf, eight, width, width == 48 ? 3u : 1u, order, 0, neutral});
      v.push_back({pf, eight, 96, 2, kOrderArgb, 1, false});
      for (uint32_t d : {2u, 4u}) v.push_back({pf, eight, 64, 2, kOrderBgra, 0, false, d});
    }
  return v;
}

// gtest needs parameter names that are unique and made of letters, digits and underscores. Every
// field that varies has to appear here, otherwise two cases would collide when the suite is
// registered.
std::string LinePairName(const LinePairCase& c) {
  return std::string(WriterFor(c.pf).name) + (c.eight ? "_8bit" : "_10bit") + "_w" + std::to_string(c.width) + "_n" +
         std::to_string(c.numLines) + "_order" + std::to_string(c.order) + "_m" + std::to_string(c.matrix) +
         (c.neutralChroma ? "_neutral" : "") + (c.divisor != 1 ? "_d" + std::to_string(c.divisor) : "");
}

// The 8-bit code whose 2.14 word is w (-1000 for none).
int32_t Code8Of214(int16_t w) {
  // The inverse is found by trying all 256 codes. When none matches, the result of -1000 becomes
  // -4000 after the caller's factor of 4, far outside the allowed limits, so an invalid reference
  // word fails the test instead of passing unnoticed.
  for (int32_t v = 0; v < 256; ++v)
    if (rgbconv::Fixed214Of8(v) == w) return v;
  return -1000;
}

class RgbLinePair : public ::testing::TestWithParam<LinePairCase> {};

TEST_P(RgbLinePair, Sse2MatchesReference) {
  const LinePairCase& c = GetParam();
  const Writer& w = WriterFor(c.pf);
  const std::string what = LinePairName(c);
  testsupport::TestRng rng(testsupport::TestSeed());
  Bounds b{0, 1, -1, 1};  // 10-bit lines of RGB_UCHAR, RGB_USHORT_10_6 and RGB_USHORT_2_14
  if (c.pf == kPixel16BitFull) b = Bounds{-63, 32, -90, 65};
  // LinePairCases gives 8-bit input only to the byte and 2.14 formats, so the second choice is the
  // 2.14 one. Its limits are wider because the reference code is scaled by 4, which also scales
  // its rounding error.
  if (c.eight) b = c.pf == kPixel8Bit ? Bounds{-1, 0, -1, 1} : Bounds{-3, 2, -4, 6};
  FormatterInfo_t info = LineInfo(c.width, c.order);
  info.rgbMatrixSelect = c.matrix;
  info.resolution = c.divisor;
  std::unique_ptr<CDCTOutputFormatter> ref = c.eight ? w.ref8() : w.ref10(), opt = c.eight ? w.opt8() : w.opt10();
  ref->Init(&info);
  opt->Init(&info);
  const uint32_t cw = (c.width + 1) / 2, px = uint32_t(PixelBytes(w));
  const size_t bytes = size_t(c.width) * px * c.numLines;
  for (int iter = 0; iter < 20; ++iter) {
    std::vector<uint16_t> y(size_t(c.width) * c.numLines), cb(size_t(cw) * c.numLines), cr(cb.size());
    const int top = c.eight ? 255 : 1023, mid = c.eight ? 128 : 512;
    // Iterations 0 and 1 are extremes, with luma all 0 and then all at the top code; the other 18
    // are random.
    for (auto& v : y) v = uint16_t(iter == 0 ? 0 : iter == 1 ? top : rng.Range(0, top));
    for (size_t i = 0; i < cb.size(); ++i) {
      // In the extreme iterations the chroma swings over the full range between neighbouring
      // samples. In iteration 0 Cb and Cr rise and fall together (0, top, 0, ...); in iteration 1
      // Cb runs opposite to Cr. This stresses the interpolation and the clamping.
      cb[i] = uint16_t(c.neutralChroma ? mid : iter < 2 ? top * (iter ^ (i & 1)) : rng.Range(0, top));
      cr[i] = uint16_t(c.neutralChroma ? mid : iter < 2 ? top * (i & 1) : rng.Range(0, top));
    }
    // The 8-bit writers get the same samples narrowed to bytes, which loses nothing because top is
    // 255 for them. For 10-bit cases these copies are unused.
    std::vector<uint8_t> y8(y.begin(), y.end()), cb8(cb.begin(), cb.end()), cr8(cr.begin(), cr.end());
    GuardedBuffer a(bytes, 0xEE), o(bytes, 0xEE);
    for (auto* f : {ref.get(), opt.get()}) {
      uint8_t* out = f == ref.get() ? a.data() : o.data();
      const int32_t r = c.eight ? f->FormatLines(y8.data(), cb8.data(), cr8.data(), out, 0, c.numLines, nullptr)
                                : f->FormatLines(y.data(), cb.data(), cr.data(), out, 0, c.numLines, nullptr);
      ASSERT_EQ(0, r) << what;
    }
    ASSERT_TRUE(a.GuardsIntact() && o.GuardsIntact()) << what;
    if (!IsRgbOrder(c.order)) {  // the reference stores A R G B, the SSE2 writer nothing
      for (size_t i = 0; i < bytes; ++i) ASSERT_EQ(0xEE, o.data()[i]) << what;
      // The first byte is the reference's alpha; finding 0 instead of the fill value shows that it
      // did write. There is nothing to compare for this order, so the iteration ends here.
      ASSERT_EQ(0, a.data()[0]) << what;
      continue;
    }
    const bool bgra = c.order == kOrderBgra;
    for (size_t at = 0; at < bytes; at += px) {
      // Rows are packed, so the pixel index modulo the width gives the column. The group and block
      // rules below depend on the column, not on the position in the buffer.
      const uint32_t x = uint32_t(at / px) % c.width;
      const rgbmodel::Pixel p = rgbmodel::ReadPixel(a.data() + at, w.unitBytes, bgra);
      const rgbmodel::Pixel q = rgbmodel::ReadPixel(o.data() + at, w.unitBytes, bgra);
      ASSERT_TRUE(p.a == 0 && q.a == 0) << what << " pixel " << x;
      const int32_t pr[3] = {p.r, p.g, p.b}, qr[3] = {q.r, q.g, q.b};
      // The 8-bit writers' pixels after the last 32-pixel block share the reference's steps.
      const bool run = c.eight && x >= c.width / 32 * 32;
      for (int k = 0; k < 3; ++k) {
        int32_t d = pr[k] - qr[k];
        if (c.pf == kPixel16Bit10) d = (pr[k] >> 6) - (qr[k] >> 6);
        // Words are turned back into codes so that the limits count code steps. Pixels of the run
        // skip this, since both sides must then hold identical words.
        if (c.pf == kPixel2_14 && !run)
          d = (c.eight ? 4 * Code8Of214(int16_t(pr[k])) : rgbmodel::CodeOf214(int16_t(pr[k]))) -
              rgbmodel::CodeOf214(int16_t(qr[k]));
        if (run || c.neutralChroma) {
          // Equal, but for the reference's floor at 1 in bytes from 10-bit codes 0 and 1.
          const bool floor = c.pf == kPixel8Bit && !c.eight && pr[k] == 1 && qr[k] == 0;
          ASSERT_TRUE(d == 0 || floor) << what << " iter " << iter << " pixel " << x << " component " << k;
          continue;
        }
        // Only odd pixels that average two samples get the wider limits. Pixel 15 of a group and
        // the last pixel of a line copy the chroma of the pixel before, so they follow the even
        // limits: at width 20 these are pixels 15 and 19.
        const bool odd = x % 2 == 1 && x % 16 != 15 && x + 1 != c.width;
        ASSERT_TRUE(d >= (odd ? b.oddLo : b.evenLo) && d <= (odd ? b.oddHi : b.evenHi))
            << what << " iter " << iter << " pixel " << x << " component " << k << ": reference minus SSE2 " << d;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWriters, RgbLinePair, ::testing::ValuesIn(LinePairCases()),
                         [](const ::testing::TestParamInfo<LinePairCase>& i) { return LinePairName(i.param); });

// ---------------------------------------------------------------------------------
// Reference line writers.
// ---------------------------------------------------------------------------------
TEST(RgbLineReference, EightBitLines) {
  // Width 20: exactly 20 pixels; pixel 15 takes the chroma of pixel 14, pixel 19 that of 18.
  CBaseDCTOutputFormatter_RGB_UCHAR f;
  FormatterInfo_t info = LineInfo(20, kOrderBgra);
  f.Init(&info);
  f.SetRowBytes(256);
  Planes<uint8_t> p(20, 2, 128, 128, 128);
  for (int k = 0; k < 10; ++k) p.cb[k] = uint8_t(60 + 20 * k);
  GuardedBuffer out(256 + 80, 0xEE);
  ASSERT_EQ(0, f.FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 7, 2, nullptr));
  ASSERT_TRUE(out.GuardsIntact());
  auto b = [&](size_t at, int x) { return rgbmodel::ReadPixel(out.data() + at + 4 * x, 1, true).b; };
  EXPECT_EQ(b(0, 14), b(0, 15));
  EXPECT_EQ(b(0, 18), b(0, 19));
  // Pixel 12 takes chroma sample 6 (Cb 180) and pixel 13 the mean of 180 and 200, which is 190, so
  // their blue must differ.
  EXPECT_NE(b(0, 12), b(0, 13));
  EXPECT_EQ(0xEE, out.data()[80]) << "row 0 ends at pixel 19";
  EXPECT_EQ(0, out.data()[256 + 3]) << "the second line starts 256 bytes on (alpha last in B G R A)";

  // The 2.14 class: width 32, Y 128, Cb 160 for pair 1: pixel 1 has G 8155 and B 10549.
  BaseOutputFormatter_RGB_USHORT_2_14 g;
  info = LineInfo(32);
  g.Init(&info);
  Planes<uint8_t> q(32, 1, 128, 128, 128);
  // Pixel 1 lies between Cb 128 and 160 and so uses 144. That gives blue 157 and green 125 in
  // 8-bit codes, and (157 - 16) * 16384 / 219 rounds to 10549.
  q.cb[1] = 160;
  GuardedBuffer words(32 * 8, 0xEE);
  ASSERT_EQ(0, g.FormatLines(q.y.data(), q.cb.data(), q.cr.data(), words.data(), 0, 1, nullptr));
  const rgbmodel::Pixel px = rgbmodel::ReadPixel(words.data() + 8, 2, false);
  EXPECT_EQ(8155, px.g);
  EXPECT_EQ(10549, px.b);
  EXPECT_EQ(0, px.a);
}

TEST(RgbLineReference, TenBitLines) {
  // Formats 16 and 4: v << 6 for every code (0, 3, 4, 217), lines one after the other; odd
  // pixels take the truncated mean (Cb 512 and 513 give 512).
  for (const Writer& w : Writers()) {
    if (w.pixelFormat == kPixel8Bit) continue;
    std::unique_ptr<CDCTOutputFormatter> f = w.ref10();
    FormatterInfo_t info = LineInfo(20, kOrderArgb, kChroma420, 3);  // mode and layout are not read
    f->Init(&info);
    f->SetRowBytes(4096);
    Planes<uint16_t> p(20, 2, 0, 512, 512);
    const uint16_t codes[4] = {0, 3, 4, 217};
    // The codes go to even pixels 0, 2, 4 and 6. At 8 bytes a pixel they are read back 16 bytes
    // apart, and with neutral chroma green equals the luma code.
    for (int i = 0; i < 4; ++i) p.y[2 * i] = codes[i];
    p.cb[11] = 513;  // line 1: chroma samples 512, 513
    GuardedBuffer out(2 * 20 * 8, 0xEE);
    ASSERT_EQ(0, f->FormatLines(p.y.data(), p.cb.data(), p.cr.data(), out.data(), 0, 2, nullptr)) << w.name;
    ASSERT_TRUE(out.GuardsIntact()) << w.name;
    for (int i = 0; i < 4; ++i) {
      const int32_t want = w.pixelFormat == kPixel2_14 ? uint16_t(rgbconv::Fixed214Of10(codes[i])) : codes[i] << 6;
      EXPECT_EQ(want, rgbmodel::ReadPixel(out.data() + 16 * i, 2, false).g) << w.name << " code " << codes[i];
    }
    // The second line is expected straight after the first, 160 bytes on, although the row bytes
    // were set to 4096.
    const uint8_t* line1 = out.data() + 20 * 8;
    EXPECT_EQ(rgbmodel::ReadPixel(line1, 2, false).b, rgbmodel::ReadPixel(line1 + 8, 2, false).b) << w.name;
  }
  // The 8-bit class: one line is a frame row, and the configured layout stays; four lines
  // of a picture of 8 lines go to rows 0, 4, 1, 5 (field 1 on top) or 4, 0, 5, 1.
  for (uint32_t layout : {kLayoutStackedUpperFirst, kLayoutStackedLowerFirst}) {
    CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn f;
    FormatterInfo_t info = LineInfo(4, kOrderArgb, kChroma422, layout, 8);
    f.Init(&info);
    std::vector<uint16_t> y(16), c(8, 512);
    for (int i = 0; i < 16; ++i) y[i] = uint16_t(400 + 40 * (i / 4));
    GuardedBuffer out(8 * 16, 0xEE);
    ASSERT_EQ(0, f.FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
    // The one-line call is treated as a frame row, but that must not overwrite the stored layout:
    // the four-line call that follows still depends on it.
    EXPECT_EQ(int32_t(layout), f.fieldLayout);
    ASSERT_EQ(0, f.FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 4, nullptr));
    const int rows[4] = {layout == kLayoutStackedUpperFirst ? 0 : 4, layout == kLayoutStackedUpperFirst ? 4 : 0,
                         layout == kLayoutStackedUpperFirst ? 1 : 5, layout == kLayoutStackedUpperFirst ? 5 : 1};
    // Line i has luma 400 + 40 * i, reduced to a byte with rounding: 400 gives 100 and 440 gives
    // 110. Rows are 16 bytes long, and offset 1 is the red byte, after alpha.
    for (int i = 0; i < 4; ++i) EXPECT_EQ((400 + 40 * i + 2) >> 2, out.data()[16 * rows[i] + 1]) << "line " << i;
    // The member is set directly, without another Init, so the layout check has to happen in
    // FormatLines at the time of the call.
    f.fieldLayout = 3;
    EXPECT_EQ(kKernelBadStructure, f.FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr));
  }
}

}  // namespace
