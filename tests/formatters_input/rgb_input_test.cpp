// RGB input formatters (pixel formats 1, 4, 8, 16 with component code 2): stated sample
// values of each class's arithmetic, the chroma filter's run, the argument checks, the
// partial last row, the six-block arrangements against the 4:2:2 record of the same
// lines, line addressing against a model of the field layouts, and the planar lines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/status.h"
#include "support/test_support.h"
#include "formatters_input/rgb_input_fixture.h"

namespace {

using namespace rgbtest;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

constexpr int kAny = -9999;  // a sample the case does not state

// One macroblock of 16 x 16 pixels of one colour (host units), its record.
std::vector<int16_t> FlatRecord(int c, const Geometry& s, uint32_t r, uint32_t g, uint32_t b, uint32_t keep = 0) {
  auto f = Ready(c, s);
  std::vector<uint8_t> frame(PixelBytes(c) * 16 * 16);
  for (size_t i = 0; i < 256; ++i) PutPixel(frame, PixelBytes(c) * i, kClasses[c].source, s.order, r, g, b);
  GuardedBuffer out(1024);
  FormatCallParams params;
  params.keepMidpoint = keep;
  EXPECT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
  EXPECT_TRUE(out.GuardsIntact());
  const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
  return std::vector<int16_t>(d, d + 512);
}

// ---------------------------------------------------------------------------------
// Stated values: luma, Cb and Cr as stored (centred), every sample of their blocks alike.
// ---------------------------------------------------------------------------------
struct StatedCase {
  int cls;
  uint8_t depth;
  uint32_t matrix, filter;
  uint32_t r, g, b;  // host units
  int y, cb, cr;
  uint16_t lumaMax = 0, chromaMax = 0;  // 0: 2^depth - 1
};
const StatedCase kStatedCases[] = {
    // Reference: components rounded to the depth, 8192, chroma offset inside the sum.
    {1, 10, 0, 0, 0xFFC0, 0, 0, 217 - 512, 392 - 512, 511},  // Cr 1035 clamped to 1023
    {1, 10, 1, 0, 0xFFC0, 0, 0, 306 - 512, 335 - 512, 511},
    {1, 10, 0, 0, 0xFFC0, 0, 0, 217 - 512, 392 - 512, 1035 - 512, 0, 1100},  // Cr 1035 below a higher maximum
    {1, 10, 1, 0, 0xFFC0, 0, 0, 306 - 512, 335 - 512, 1035 - 512, 0, 1100},
    {1, 10, 0, 0, 0xFFC0, 0xFFC0, 0, 949 - 512, -512, 560 - 512},  // Cb -11 to the minimum
    {0, 8, 0, 0, 100, 100, 100, 100 - 128, 0, 0},
    {0, 10, 1, 0, 100, 100, 100, 400 - 512, 0, 0},
    {0, 10, 0, 0, 255, 255, 255, 508, 0, 0},  // bytes 255 give 1020
    {3, 10, 0, 0, 65535, 65535, 65535, 511, 0, 0},  // 65535 gives 1024, clamped
    {3, 8, 0, 0, 65535, 65535, 65535, 127, 0, 0},
    {1, 8, 0, 0, 0xFFC0, 0xFFC0, 0xFFC0, 127, 0, 0},  // (0xFFC0 + 128) >> 8 = 256
    {1, 8, 0, 0, 0xFF80, 0xFF80, 0xFF80, 127, 0, 0},
    {1, 8, 0, 0, 0xFF80, 0xFF80, 0xFF80, 128, 0, 0, 300},  // 256 stays below a higher maximum
    // 2.14 levels: 0.0 is video black, 1.0 video white; outside 0 .. 1023 clamped.
    {2, 10, 0, 0, 0x4000, 0x4000, 0x4000, 940 - 512, 0, 0},
    {2, 10, 0, 0, 0, 0, 0, 64 - 512, 0, 0},
    {2, 10, 0, 0, 0x7FFF, 0x7FFF, 0x7FFF, 511, 0, 0},
    {2, 10, 0, 0, 0x8000, 0x8000, 0x8000, -512, 0, 0},
    {2, 8, 0, 0, 0x4000, 0x4000, 0x4000, 235 - 128, 0, 0},
    // SSE2: 10-bit scale, 8193, chroma filtered before the clamp, (v + 2) >> 2 at depth 8.
    {4, 10, 0, 0, 235, 235, 235, 428, 0, 0},
    {4, 10, 0, 0, 16, 16, 16, -448, 0, 0},
    {4, 10, 0, 0, 255, 255, 255, 508, 0, 0},
    {4, 8, 0, 0, 255, 255, 255, 127, 0, 0},
    {4, 10, 0, 0, 255, 0, 0, 217 - 512, 392 - 512, 511},   // Cr 1034 clamped
    {4, 10, 0, 0, 255, 0, 0, 217 - 512, 392 - 512, 1034 - 512, 0, 1100},
    {4, 10, 0, 1, 255, 255, 0, kAny, -512, kAny},          // Cb -10, filtered, then raised
    {4, 8, 0, 1, 255, 255, 0, kAny, -128, kAny},
    {4, 8, 0, 0, 255, 0, 0, kAny, kAny, 259 - 128, 0, 300},  // 1034 -> 259 below a higher maximum
    {7, 10, 0, 0, 65535, 65535, 65535, 511, 0, 0},
    {7, 10, 0, 0, 0, 115 << 6, 407 << 6, kAny, kAny, -72},  // 8192 would give -73
    {7, 10, 0, 1, 65535, 65535, 0, kAny, -512, kAny},       // Cb -523 + 512 = -11
    {7, 8, 0, 1, 65535, 65535, 0, kAny, -128, kAny},
    {7, 8, 0, 0, 65535, 65535, 65535, 128, 0, 0, 300},      // (1023 + 2) >> 2 = 256
    {5, 10, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 511, 0, 0},       // the low six bits dropped
    {5, 10, 0, 0, 0xFFC0, 0xFFC0, 0, kAny, -512, kAny},
    {5, 8, 0, 0, 1021 << 6, 1021 << 6, 1021 << 6, 127, 0, 0},
    {5, 8, 0, 0, 1 << 6, 1 << 6, 1 << 6, -128, 0, 0},
    {6, 10, 0, 0, 0x4000, 0x4000, 0x4000, 940 - 512, 0, 0},
    {6, 10, 0, 0, 0x2000, 0x2000, 0x2000, 502 - 512, 0, 0},
    {6, 10, 0, 0, 0xFFFF, 0xFFFF, 0xFFFF, 64 - 512, 0, 0},  // -1 / 16384 rounds to black
    {6, 10, 0, 0, 0x8000, 0x8000, 0x8000, -512, 0, 0},
    {6, 10, 0, 0, 0x7FFF, 0x7FFF, 0x7FFF, 511, 0, 0},
};

TEST(RgbInput, StatedSamplesOfEachClass) {
  for (const StatedCase& t : kStatedCases) {
    Geometry s;
    s.depth = t.depth, s.matrix = t.matrix, s.filter = t.filter;
    const std::vector<int16_t> rec = [&] {
      FormatterInfo_t info = Info(s);
      if (t.lumaMax) info.lumaMax = t.lumaMax;
      if (t.chromaMax) info.chromaMax = t.chromaMax;
      auto g = Make(t.cls);
      EXPECT_EQ(0, g->Init(&info));
      std::vector<uint8_t> frame(PixelBytes(t.cls) * 256);
      for (size_t i = 0; i < 256; ++i) PutPixel(frame, PixelBytes(t.cls) * i, kClasses[t.cls].source, 8, t.r, t.g, t.b);
      std::vector<int16_t> out(512);
      FormatCallParams params;
      EXPECT_EQ(0, g->FormatBlocks(frame.data(), out.data(), 0, 1, &params));
      return out;
    }();
    const std::string what = std::string(kClasses[t.cls].name) + " depth " + std::to_string(t.depth) + " rgb " +
                             std::to_string(t.r) + " " + std::to_string(t.g) + " " + std::to_string(t.b);
    const int want[3] = {t.y, t.cb, t.cr};
    const int first[3] = {0, 4 * 64, 6 * 64}, count[3] = {256, 128, 128};
    for (int k = 0; k < 3; ++k) {
      if (want[k] == kAny) continue;
      for (int i = 0; i < count[k]; ++i) ASSERT_EQ(want[k], rec[first[k] + i]) << what << " component " << k;
    }
  }
}

// A luma sum of 16384 q + 8191 (R 53, G 252, B 0 under BT.709): 8192 rounds it down to q,
// the SSE2 constant 8193 up to q + 1.
TEST(RgbInput, RoundingConstantOfEachArithmetic) {
  Geometry s;
  const std::vector<int16_t> base = FlatRecord(1, s, 53 << 6, 252 << 6, 0);
  const std::vector<int16_t> opt = FlatRecord(5, s, 53 << 6, 252 << 6, 0);
  EXPECT_EQ(191 - 512, base[0]);
  EXPECT_EQ(192 - 512, opt[0]);
}

TEST(RgbInput, ComponentOrderFourIsArgbEveryOtherBgra) {
  for (int c = 0; c < 8; ++c) {
    const Source src = kClasses[c].source;
    const uint32_t r = HostUnits(src, 700), g = HostUnits(src, 300), b = HostUnits(src, 150);
    Geometry s;
    s.order = 4;
    const std::vector<int16_t> argb = FlatRecord(c, s, r, g, b);
    for (uint32_t order : {1u, 2u, 8u, 0u}) {
      s.order = order;
      EXPECT_EQ(argb, FlatRecord(c, s, r, g, b)) << kClasses[c].name << " order " << order;
    }
    s.order = 8;
    EXPECT_NE(argb, FlatRecord(c, s, b, g, r)) << kClasses[c].name << " R and B must not swap";
  }
}

// FormatBlocks: any non-zero keep flag leaves samples uncentred, except in the 10-bit-word
// classes, which always centre. FormatLines: only the value 1.
TEST(RgbInput, KeepMidpointRules) {
  for (int c = 0; c < 8; ++c) {
    const bool tenBitWords = kClasses[c].source == kWords10;
    const uint32_t grey = HostUnits(kClasses[c].source, 400);
    Geometry s;
    const int16_t centred = FlatRecord(c, s, grey, grey, grey, 0)[0];
    for (uint32_t keep : {1u, 2u})
      EXPECT_EQ(tenBitWords ? centred : centred + 512, FlatRecord(c, s, grey, grey, grey, keep)[0])
          << kClasses[c].name << " keep " << keep;
    auto f = Ready(c, s);
    std::vector<uint8_t> frame(PixelBytes(c) * 32);
    for (size_t i = 0; i < 32; ++i) PutPixel(frame, PixelBytes(c) * i, kClasses[c].source, 8, grey, grey, grey);
    std::vector<int16_t> planes(64 * 16);
    FormatCallParams params;
    for (uint32_t keep : {0u, 1u, 2u}) {
      params.keepMidpoint = keep;
      ASSERT_EQ(0, f->FormatLines(frame.data(), planes.data(), 0, 2, &params));
      EXPECT_EQ(keep == 1 ? centred + 512 : centred, planes[0]) << kClasses[c].name << " lines keep " << keep;
    }
  }
}

// ---------------------------------------------------------------------------------
// The chroma filter: per-pixel chroma recovered from unfiltered runs of the line and of
// the line shifted by one pixel, then (c[2k-1] + 2 c[2k] + c[2k+1]) / 4 with c[-1] = c[0]
// at the start of every run. In-gamut colours at depth 10 keep every class exact.
// ---------------------------------------------------------------------------------
TEST(RgbInput, ChromaFilterRestartsWhereEachClassRunStarts) {
  TestRng rng(TestSeed());
  for (int c = 0; c < 8; ++c) {
    const Source src = kClasses[c].source;
    const size_t bpp = PixelBytes(c);
    std::vector<uint8_t> line(bpp * 48), shifted(bpp * 48);
    for (int i = 0; i < 48; ++i)
      PutPixel(line, bpp * i, src, 8, HostUnits(src, rng.Range(64, 940)), HostUnits(src, rng.Range(64, 940)),
               HostUnits(src, rng.Range(64, 940)));
    std::memcpy(shifted.data(), line.data() + bpp, bpp * 47);
    Geometry s;
    s.width = 48, s.height = 2;
    // Lines: Y of the line, then Cb and Cr of its 24 pairs, per planar line.
    auto lines = [&](const std::vector<uint8_t>& px, uint32_t filter, std::vector<int16_t>* out) {
      s.filter = filter;
      auto f = Ready(c, s);
      std::vector<uint8_t> two(px);
      two.insert(two.end(), px.begin(), px.end());  // a second line below
      out->assign(48 * 2 * 2, 0);
      FormatCallParams params;
      params.keepMidpoint = 1;
      ASSERT_EQ(0, f->FormatLines(two.data(), out->data(), 0, 2, &params));
    };
    std::vector<int16_t> even, odd, filtered;
    lines(line, 0, &even);
    lines(shifted, 0, &odd);
    lines(line, 1, &filtered);
    const size_t cbAt = 48 * 2;  // two Y lines of the planes, then the Cb plane
    for (size_t k = 0; k < 24; ++k) {
      const int32_t c0 = even[cbAt + k], c1 = odd[cbAt + k];
      // The reference filters the whole planar line; the SSE2 classes every 16 pixels.
      const bool runStart = k == 0 || (kClasses[c].sse2 && k % 8 == 0);
      const int32_t left = runStart ? c0 : odd[cbAt + k - 1];
      ASSERT_EQ((left + 2 * c0 + c1) / 4, filtered[cbAt + k]) << kClasses[c].name << " line chroma " << k;
    }
    // Blocks: every macroblock line is a run of its own in every class.
    s.filter = 1;
    auto f = Ready(c, s);
    std::vector<uint8_t> frame;
    for (int r = 0; r < 16; ++r) frame.insert(frame.end(), line.begin(), line.end());
    std::vector<int16_t> rec(512 * 2);
    FormatCallParams params;
    params.keepMidpoint = 1;
    if (kClasses[c].source == kWords10) continue;  // that FormatBlocks always centres
    ASSERT_EQ(0, f->FormatBlocks(frame.data(), rec.data(), 0, 2, &params));
    for (int m = 0; m < 2; ++m)
      for (int k = 0; k < 8; ++k) {
        const int32_t c0 = even[cbAt + 8 * m + k], c1 = odd[cbAt + 8 * m + k];
        const int32_t left = k == 0 ? c0 : odd[cbAt + 8 * m + k - 1];
        ASSERT_EQ((left + 2 * c0 + c1) / 4, At(rec.data(), m, 4, 3, k)) << kClasses[c].name << " mb " << m << " " << k;
      }
  }
}

// ---------------------------------------------------------------------------------
// Argument and setting failures.
// ---------------------------------------------------------------------------------
TEST(RgbInput, FailuresWriteNothing) {
  for (int c = 0; c < 8; ++c) {
    SCOPED_TRACE(kClasses[c].name);
    const bool sse2 = kClasses[c].sse2;
    const uint32_t packed = uint32_t(16 * PixelBytes(c));
    std::vector<uint8_t> frame(packed * 16 * 2, 0x55);
    FormatCallParams params;
    GuardedBuffer out(1024 * 2, 0x77);
    int16_t* dst = reinterpret_cast<int16_t*>(out.data());
    auto fresh = Make(c);
    EXPECT_EQ(kKernelNotInitialised, fresh->FormatBlocks(frame.data(), dst, 0, 1, &params));
    EXPECT_EQ(sse2 ? 4 : 0, fresh->unitsPerPixel);  // SSE2 sets it first, also on failure
    EXPECT_EQ(kKernelNotInitialised, fresh->FormatLines(frame.data(), dst, 0, 16, &params));

    Geometry s;
    s.padLines = 8;
    s.rowBytes = packed + 16;
    auto f = Ready(c, s);
    params.lastRowFlag = 1;
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, dst, 0, 1, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(frame.data(), nullptr, 0, 1, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(frame.data(), dst, 0, 1, nullptr));
    EXPECT_EQ(kKernelNullPointer, f->FormatLines(nullptr, dst, 0, 16, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatLines(frame.data(), nullptr, 0, 16, &params));
    for (int32_t layout : {0, -1, 3, 16, 32, 512, 1024}) {
      f->fieldLayout = layout;
      if (sse2) {
        EXPECT_EQ(kKernelBadStructure, f->FormatBlocks(frame.data(), dst, 0, 1, &params)) << layout;
      }
      EXPECT_EQ(kKernelBadStructure, f->FormatLines(frame.data(), dst, 0, 16, &params)) << layout;
      EXPECT_EQ(packed, f->rowStride) << "packed length, row bytes ignored";
    }
    f->fieldLayout = 1;
    for (uint32_t mode : {8u, 32u, 2u}) {  // lines: 4:2:2 only
      f->chromaMode = mode;
      EXPECT_EQ(12, f->FormatLines(frame.data(), dst, 0, 16, &params));
    }
    f->chromaMode = 1;
    for (uint32_t code : {0u, 1u, 3u}) {  // 1: the SSE2 classes' byte planes
      f->planarSampleCode = code;
      if (code == 1 && sse2) continue;
      EXPECT_EQ(-6, f->FormatLines(frame.data(), dst, 0, 16, &params)) << code;
      EXPECT_EQ(s.rowBytes, f->rowStride);  // set before the code is examined
    }
    if (sse2) {
      f->planarSampleCode = 1;
      for (uint32_t mode : {8u, 32u, 2u}) {
        f->chromaMode = mode;
        EXPECT_EQ(12, f->FormatLines(frame.data(), dst, 0, 16, &params)) << mode;
      }
      f->chromaMode = 1;
      f->planarHalfHeightFlag = 1;  // rows of successive groups would collide
      EXPECT_EQ(12, f->FormatLines(frame.data(), dst, 0, 16, &params));
      f->planarHalfHeightFlag = 0;
    }
    f->planarSampleCode = 2;
    f->width = 15;
    EXPECT_EQ(kKernelOddWidth, f->FormatLines(frame.data(), dst, 0, 16, &params));
    f->width = 16;
    EXPECT_EQ(0, f->FormatBlocks(frame.data(), dst, 0, 0, &params));  // mbCount 0: not even the fill
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0x77, out.data()[i]) << i;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// The reference FormatBlocks takes every line of an unknown layout from the first row.
TEST(RgbInput, ReferenceReadsTheFirstRowForAnUnknownLayout) {
  for (int c = 0; c < 4; ++c) {
    Geometry s;
    s.layout = 16;
    auto f = Ready(c, s);
    const Source src = kClasses[c].source;
    std::vector<uint8_t> frame(PixelBytes(c) * 256);
    for (size_t i = 0; i < 256; ++i) {
      const uint32_t v = HostUnits(src, i < 16 ? 500 : 100);
      PutPixel(frame, PixelBytes(c) * i, src, 8, v, v, v);
    }
    std::vector<int16_t> rec(512);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(frame.data(), rec.data(), 0, 1, &params));
    for (int b = 0; b < 4; ++b)
      for (int r = 0; r < 8; ++r) ASSERT_EQ(rec[0], At(rec.data(), 0, b, r, 0)) << kClasses[c].name;
  }
}

// ---------------------------------------------------------------------------------
// Partial last row: the 16 - p picture lines are converted and the pad lines repeat the
// last of them (the pad-line policy), in every class; only the picture's lines exist in
// the host buffer. A row wholly below the picture holds the fill.
// ---------------------------------------------------------------------------------
TEST(RgbInput, PartialLastRowRepeatsTheLastPictureLine) {
  for (int c = 0; c < 8; ++c)
    for (uint32_t frameCoded : {1u, 0u})
      for (uint16_t pad : {4, 8, 10, 5, 15, 0, 16}) {
        Geometry s;
        s.padLines = pad, s.frameCoded = frameCoded, s.height = frameCoded ? uint16_t(16 - pad % 16) : 32;
        auto f = Ready(c, s);
        const size_t pitch = 16 * PixelBytes(c);
        const int lines = pad >= 16 ? 0 : 16 - pad;
        const int rows = frameCoded ? 16 - pad % 16 : 2 * (16 - pad % 16) - 1;  // field coding: every other row
        std::vector<uint8_t> frame(pitch * size_t(rows));
        const Source src = kClasses[c].source;
        for (int row = 0; row < rows; ++row) {  // picture line l holds grey 64 + 16 l
          const int line = frameCoded ? row : row / 2;
          const uint32_t v = HostUnits(src, uint32_t(64 + 16 * line));
          for (int x = 0; x < 16; ++x) PutPixel(frame, pitch * row + PixelBytes(c) * x, src, 8, v, v, v);
        }
        GuardedBuffer out(1024);
        FormatCallParams params;
        params.lastRowFlag = 1;
        ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
        const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
        for (int line = 0; line < 16; ++line) {
          const int from = line < lines ? line : lines - 1;
          const int luma = lines == 0 ? 511 : 64 + 16 * from - 512, chroma = lines == 0 ? 511 : 0;
          const int b = line < 8 ? 0 : 2, r = line % 8;
          SCOPED_TRACE(std::string(kClasses[c].name) + " frameCoded " + std::to_string(frameCoded) + " pad " +
                       std::to_string(pad) + " line " + std::to_string(line));
          ASSERT_EQ(luma, At(d, 0, b, r, 0));
          ASSERT_EQ(luma, At(d, 0, b + 1, r, 7));
          ASSERT_EQ(chroma, At(d, 0, line < 8 ? 4 : 5, r, 3));
          ASSERT_EQ(chroma, At(d, 0, line < 8 ? 6 : 7, r, 5));
        }
        EXPECT_TRUE(out.GuardsIntact());
      }
}

// The fill of a row wholly below the picture covers the run's records at their own size
// (512-byte records for block layouts 2 and 8), and ChromaModeCode 16 writes the fill of a
// partial row alone (the reference 16-bit class then returns 3).
TEST(RgbInput, FillCoversTheRecordsOfTheRun) {
  for (int c = 0; c < 8; ++c) {
    Geometry s;
    s.padLines = 16, s.width = 32, s.blockLayout = 2, s.depth = 8;
    auto f = Ready(c, s);
    std::vector<uint8_t> frame(32 * PixelBytes(c) * 8, 0);
    GuardedBuffer out(2048, 0x77);
    FormatCallParams params;
    params.lastRowFlag = 1;
    ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 2, &params));
    const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
    for (int i = 0; i < 512; ++i) ASSERT_EQ(127, d[i]) << kClasses[c].name << " " << i;
    for (size_t i = 1024; i < 2048; ++i) ASSERT_EQ(0x77, out.data()[i]) << kClasses[c].name << " byte " << i;

    f->blockLayout = 7;
    f->padLines = 8;
    f->chromaMode = 16;
    GuardedBuffer fill(2048, 0x77);
    EXPECT_EQ(c == 3 ? 3 : 0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(fill.data()), 0, 2, &params));
    for (int i = 0; i < 1024; ++i) ASSERT_EQ(127, reinterpret_cast<const int16_t*>(fill.data())[i]);
    EXPECT_TRUE(fill.GuardsIntact());
  }
}

// ---------------------------------------------------------------------------------
// Planar lines.
// ---------------------------------------------------------------------------------
TEST(RgbInput, ThinRasterLinesFillExactlyThePlanes) {
  for (int c = 0; c < 8; ++c) {
    Geometry s;
    s.width = 1920, s.height = 16, s.frameCoded = 0;
    auto f = Ready(c, s);
    const Source src = kClasses[c].source;
    const size_t pitch = 1920 * PixelBytes(c);
    std::vector<uint8_t> frame(pitch * 31);  // field lines 0..15 of an interleaved frame
    for (size_t i = 0; i < frame.size() / PixelBytes(c); ++i)
      PutPixel(frame, PixelBytes(c) * i, src, 8, HostUnits(src, 300), HostUnits(src, 300), HostUnits(src, 300));
    GuardedBuffer planes(122880, 0x77);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
    EXPECT_EQ(2 * pitch, f->rowStride);
    const int16_t* p = reinterpret_cast<const int16_t*>(planes.data());
    for (size_t i = 0; i < 61440; ++i)
      ASSERT_EQ(i < 30720 ? 300 - 512 : 0, p[i]) << kClasses[c].name << " sample " << i;
    EXPECT_TRUE(planes.GuardsIntact()) << kClasses[c].name;

    // endLine 15: 14 lines converted, the 15th and 16th of every plane untouched.
    GuardedBuffer partial(122880, 0x77);
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(partial.data()), 0, 15, &params));
    const uint8_t* b = partial.data();
    for (size_t plane : {size_t(0), size_t(61440), size_t(92160)}) {
      const size_t line = plane == 0 ? 3840 : 1920;
      EXPECT_NE(0x77, b[plane + line * 14 - 1]) << kClasses[c].name;
      EXPECT_EQ(0x77, b[plane + line * 14]) << kClasses[c].name;
    }
    GuardedBuffer none(64, 0x77);
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(none.data()), 2, 3, &params));
    for (size_t i = 0; i < 64; ++i) ASSERT_EQ(0x77, none.data()[i]);
  }
}

// The last row's call that ends at the picture's last line also fills the planes' pad
// lines, with that line (the pad-line policy); other calls leave them alone.
TEST(RgbInput, PlanarPadLinesRepeatTheLastPictureLine) {
  TestRng rng(TestSeed());
  for (int c = 0; c < 8; ++c) {
    Geometry s;
    s.height = 12, s.padLines = 4;  // planes of 16 lines, 12 of them the picture's
    const Source src = kClasses[c].source;
    std::vector<uint8_t> frame(PixelBytes(c) * 16 * 12);
    for (size_t i = 0; i < 16 * 12; ++i)
      PutPixel(frame, PixelBytes(c) * i, src, 8, HostUnits(src, rng.Range(64, 940)),
               HostUnits(src, rng.Range(64, 940)), HostUnits(src, rng.Range(64, 940)));
    for (uint32_t lastRow : {1u, 0u}) {
      auto f = Ready(c, s);
      GuardedBuffer planes(16 * 32 * 2, 0x77);
      FormatCallParams params;
      params.lastRowFlag = lastRow;
      ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 12, &params));
      const int16_t* p = reinterpret_cast<const int16_t*>(planes.data());
      for (const size_t plane : {size_t(0), size_t(256), size_t(384)}) {
        const size_t w = plane == 0 ? 16 : 8;
        for (size_t line = 12; line < 16; ++line)
          for (size_t x = 0; x < w; ++x) {
            const int16_t want = lastRow ? p[plane + 11 * w + x] : int16_t(0x7777);
            ASSERT_EQ(want, p[plane + line * w + x]) << kClasses[c].name << " plane " << plane << " line " << line;
          }
      }
      EXPECT_TRUE(planes.GuardsIntact());
    }
  }
}

}  // namespace
