// FormatBlocks of the YCbCr input formatters in the chroma modes no compression ID selects:
// the six-block records of modes 8 (chroma at half height) and 32 (at half width) against
// a model of where every line and column goes, both twins alike; block layouts that do not
// hold six blocks; and the other modes, which format nothing but a padded row's fill.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/records.h"
#include "factory/kernel_factory.h"
#include "support/test_support.h"
#include "yuv_input_fixture.h"

namespace {

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;
using yuvinputtest::Geometry;

std::unique_ptr<CDCTInputFormatter> Make(uint32_t pf, bool reference, const Geometry& s) {
  CKernelFactory f;
  f.SetUseReferenceKernels(reference ? 1 : 0);
  return yuvinputtest::Configured(std::unique_ptr<CDCTInputFormatter>(f.CreateInputFormatter(pf, 8)), s);
}

// Host frames whose samples name their place: luma = column (0..63), Cb = 20 + pixel pair,
// Cr = 100 + line, in packed 8-bit or (x << 6) 16-bit words.
struct Labelled {
  uint32_t pf;
  std::vector<uint8_t> frame;
  size_t pitch;
};
Labelled LabelFrame(uint32_t pf, uint32_t width, uint32_t lines) {
  const size_t unit = pf == kPixel8Bit ? 1 : 2;
  Labelled l{pf, std::vector<uint8_t>(size_t(width) * 2 * unit * lines), size_t(width) * 2 * unit};
  for (uint32_t line = 0; line < lines; ++line)
    for (uint32_t p = 0; p < width / 2; ++p) {
      const uint16_t c[4] = {uint16_t(2 * p), uint16_t(20 + p), uint16_t(2 * p + 1), uint16_t(100 + line)};
      for (int k = 0; k < 4; ++k) {
        uint8_t* at = l.frame.data() + line * l.pitch + (4 * p + k) * unit;
        if (unit == 1) *at = uint8_t(c[k]);
        else at[0] = uint8_t(c[k] << 6), at[1] = uint8_t((c[k] << 6) >> 8);
      }
    }
  return l;
}

// The stored value of a label: packed 8-bit keeps it (keep-midpoint set), 10-bit words at
// depth 10 are centred (that class never keeps the midpoint).
int Stored(uint32_t pf, int label) { return pf == kPixel8Bit ? label : label - 512; }

struct Placement {
  uint32_t pf, blockLayout;
  size_t y[4], cb, cr;  // block starts in the 384-sample record
};
// Layout 3 puts Cb at entry 4 minus 8 (samples 320) and Cr at 256; layout 5 Cb at entry 4
// (256) and Cr at 320 for the 10-in-16 class.
const Placement kPlacements[] = {{kPixel8Bit, 3, {0, 64, 128, 192}, 320, 256},
                                 {kPixel16Bit10, 5, {0, 64, 128, 192}, 256, 320}};

TEST(YuvInputChromaModes, HalfHeightChromaRecords) {
  for (const Placement& pl : kPlacements)
    for (bool reference : {false, true}) {
      Geometry s;
      s.width = 32, s.height = 16, s.chromaMode = kChromaHalfHeight, s.blockLayout = pl.blockLayout;
      s.depth = pl.pf == kPixel8Bit ? 8 : 10;
      auto f = Make(pl.pf, reference, s);
      const Labelled l = LabelFrame(pl.pf, 32, 16);
      GuardedBuffer out(2 * 768, 0x77);  // two six-block records, nothing more
      FormatCallParams params;
      params.keepMidpoint = 1;
      ASSERT_EQ(0, f->FormatBlocks(l.frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 2, &params));
      ASSERT_TRUE(out.GuardsIntact());
      const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
      for (int m = 0; m < 2; ++m)
        for (int line = 0; line < 16; ++line) {
          const int16_t* rec = d + 384 * m;
          const size_t yRow = pl.y[line < 8 ? 0 : 2] + 8 * (line % 8);
          ASSERT_EQ(Stored(pl.pf, 16 * m), rec[yRow]) << line;
          ASSERT_EQ(Stored(pl.pf, 16 * m + 15), rec[pl.y[line < 8 ? 1 : 3] + 8 * (line % 8) + 7]) << line;
          // Pairs 0 and 2 of each half (lines 0-1, 4-5, 8-9, 12-13) give the Cr rows,
          // pairs 1 and 3 the Cb rows, each block row after row.
          const int chromaRow = (line / 4) * 2 + line % 2;
          if (((line % 8) / 2) % 2 == 0) {
            ASSERT_EQ(Stored(pl.pf, 100 + line), rec[pl.cr + 8 * chromaRow]) << "Cr, line " << line;
          } else {
            ASSERT_EQ(Stored(pl.pf, 20 + 8 * m + 3), rec[pl.cb + 8 * chromaRow + 3]) << "Cb, line " << line;
          }
        }
    }
}

TEST(YuvInputChromaModes, HalfWidthChromaRecords) {
  for (const Placement& pl : kPlacements)
    for (bool reference : {false, true})
      for (uint8_t below : {0, 1}) {
        Geometry s;
        s.width = 64, s.height = 16, s.chromaMode = kChromaHalfWidth, s.blockLayout = pl.blockLayout;
        s.depth = pl.pf == kPixel8Bit ? 8 : 10;
        auto f = Make(pl.pf, reference, s);
        const Labelled l = LabelFrame(pl.pf, 64, 16);
        const uint32_t mbCount = below ? 4 : 2;  // 16- or 32-pixel-wide macroblocks
        GuardedBuffer out(768 * mbCount, 0x77);
        FormatCallParams params;
        params.keepMidpoint = 1;
        params.blockRowPlacement = below;
        ASSERT_EQ(0, f->FormatBlocks(l.frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, mbCount, &params));
        ASSERT_TRUE(out.GuardsIntact());
        const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
        const std::string what = std::string(reference ? "reference" : "sse2") + " below " + std::to_string(below);
        for (uint32_t m = 0; m < mbCount; ++m)
          for (int line = 0; line < 8; ++line) {
            const int16_t* rec = d + 384 * m;
            // The left 16 pixels, then the right 16 (or the same 16 on line + 8).
            const int x0 = int(below ? 16 * m : 32 * m), x1 = below ? x0 : x0 + 16, line1 = below ? line + 8 : line;
            for (int i = 0; i < 8; ++i) {
              ASSERT_EQ(Stored(pl.pf, x0 + i), rec[pl.y[0] + 8 * line + i]) << what;
              ASSERT_EQ(Stored(pl.pf, x0 + 8 + i), rec[pl.y[1] + 8 * line + i]) << what;
              ASSERT_EQ(Stored(pl.pf, x1 + i), rec[pl.y[2] + 8 * line + i]) << what;
              ASSERT_EQ(Stored(pl.pf, x1 + 8 + i), rec[pl.y[3] + 8 * line + i]) << what;
            }
            for (int i = 0; i < 4; ++i) {  // every other pair: 4 from each half
              ASSERT_EQ(Stored(pl.pf, 20 + x0 / 2 + 2 * i), rec[pl.cb + 8 * line + i]) << what << " Cb " << i;
              ASSERT_EQ(Stored(pl.pf, 20 + x1 / 2 + 2 * i), rec[pl.cb + 8 * line + 4 + i]) << what << " Cb " << i;
              ASSERT_EQ(Stored(pl.pf, 100 + line), rec[pl.cr + 8 * line + i]) << what << " Cr " << i;
              ASSERT_EQ(Stored(pl.pf, 100 + line1), rec[pl.cr + 8 * line + 4 + i]) << what << " Cr " << i;
            }
          }
      }
}

// Random frames in both six-block modes: every SSE2 twin gives its reference's records,
// over partial last rows, widths that end inside a macroblock and every addressed layout.
TEST(YuvInputChromaModes, Sse2MatchesReference) {
  TestRng rng(TestSeed());
  const uint32_t layouts[] = {1, 4, 8};
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14})
    for (int iter = 0; iter < 48; ++iter) {
      Geometry s;
      s.chromaMode = iter % 2 ? kChromaHalfWidth : kChromaHalfHeight;
      s.blockLayout = pf == kPixel16Bit10 ? 5 : 3;
      s.layout = layouts[(iter / 2) % 3];
      s.frameCoded = (iter / 6) % 2;
      s.depth = (iter / 12) % 2 ? 10 : 8;
      s.order = (iter / 24) % 2 ? 2 : 1;
      s.width = uint16_t(16 * rng.Range(1, 4) + 2 * rng.Range(0, 7));
      s.padLines = uint16_t(rng.Range(0, 1) ? 0 : 2 * rng.Range(1, 6));
      s.height = uint16_t(s.frameCoded ? 16 - s.padLines : 2 * (16 - s.padLines));
      const size_t unit = pf == kPixel8Bit ? 1 : 2;
      std::vector<uint8_t> frame(size_t(s.width) * 2 * unit * s.height);  // exactly the picture
      for (uint8_t& b : frame) b = rng.Byte();
      auto a = Make(pf, true, s), b = Make(pf, false, s);
      const uint32_t mbCount = (s.width + 15) / 16;
      FormatCallParams params;
      params.lastRowFlag = 1;
      params.keepMidpoint = uint32_t(rng.Range(0, 1));
      params.blockRowPlacement = uint8_t(rng.Range(0, 1));
      GuardedBuffer want(768 * mbCount), got(768 * mbCount);
      ASSERT_EQ(0, a->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(want.data()), 0, mbCount, &params));
      ASSERT_EQ(0, b->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(got.data()), 0, mbCount, &params));
      ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact());
      ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << "pf " << pf << " iter " << iter;
    }
}

TEST(YuvInputChromaModes, OtherModesFormatNothingButAPaddedRowsFill) {
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixelFloat})
    for (bool reference : {false, true})
      for (uint32_t mode : {2u, 8u, 32u, 256u}) {
        Geometry s;
        s.chromaMode = mode, s.depth = 10, s.padLines = 4, s.height = 12;
        s.blockLayout = pf == kPixel16Bit10 ? 5 : 3;
        const bool sixBlock = (mode == 8 || mode == 32) && pf != kPixelFloat;
        if (sixBlock) continue;  // built: the tests above
        auto f = Make(pf, reference, s);
        std::vector<uint8_t> frame(16 * 16 * 16, 0x40);
        GuardedBuffer out(2 * 1024, 0x77);
        FormatCallParams params;
        ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 2, &params));
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0x77, out.data()[i]) << "not the last row";
        params.lastRowFlag = 1;
        ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 2, &params));
        const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
        for (int i = 0; i < 1024; ++i) ASSERT_EQ(511, d[i]) << "pf " << pf << " mode " << mode << " at " << i;
        EXPECT_TRUE(out.GuardsIntact());
      }
}

TEST(YuvInputChromaModes, BlockLayoutsWithoutRoomWriteNothing) {
  // Layout 7 puts the packed 8-bit Cb block onto Y3 and the 10-in-16 blocks past 384
  // samples; layout 2 puts Cr0 onto Y2.
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14})
    for (uint32_t layout : {7u, 2u})
      for (uint32_t mode : {8u, 32u}) {
        Geometry s;
        s.chromaMode = mode, s.blockLayout = layout, s.padLines = 4, s.height = 12;
        auto f = Make(pf, false, s);
        std::vector<uint8_t> frame(16 * 16 * 16, 0x40);
        GuardedBuffer out(1024, 0x77);
        FormatCallParams params;
        params.lastRowFlag = 1;
        ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0x77, out.data()[i]) << pf << " layout " << layout;
      }
}

}  // namespace
