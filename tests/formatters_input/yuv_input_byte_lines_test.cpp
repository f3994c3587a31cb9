// FormatLines of the SSE2 YCbCr input formatters in byte lines (line-step code 1): the
// planes of bytes four source lines at a time, 4:2:2 and the 4:2:0 means by layout, the
// second-field addressing flag, the stated conversions, and the results (the reference
// classes write no byte lines).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/format_codes.h"
#include "base/records.h"
#include "base/status.h"
#include "factory/kernel_factory.h"
#include "support/test_support.h"
#include "yuv_input_fixture.h"

namespace {

using testsupport::GuardedBuffer;
using yuvinputtest::Geometry;

std::unique_ptr<CDCTInputFormatter> Make(uint32_t pf, bool reference, const Geometry& s) {
  CKernelFactory f;
  f.SetUseReferenceKernels(reference ? 1 : 0);
  auto p = yuvinputtest::Configured(std::unique_ptr<CDCTInputFormatter>(f.CreateInputFormatter(pf, 8)), s);
  p->planarSampleCode = 1;
  return p;
}

constexpr uint32_t kW = 32;

// 16 lines of packed 8-bit pairs: luma = 13 x line + column, Cb = 20 + line, Cr = 200 - line.
std::vector<uint8_t> Frame8() {
  std::vector<uint8_t> f(kW * 2 * 16);
  for (uint32_t line = 0; line < 16; ++line)
    for (uint32_t p = 0; p < kW / 2; ++p) {
      uint8_t* at = f.data() + line * kW * 2 + 4 * p;
      at[0] = uint8_t(13 * line + 2 * p), at[1] = uint8_t(20 + line), at[2] = uint8_t(13 * line + 2 * p + 1);
      at[3] = uint8_t(200 - line);
    }
  return f;
}

struct Planes8 {
  GuardedBuffer buffer;
  uint32_t lumaLines, chromaLines;
  Planes8(uint32_t luma, uint32_t chroma)
      : buffer(kW * luma + kW * chroma, 0x77), lumaLines(luma), chromaLines(chroma) {}
  const uint8_t* Y(uint32_t line) const { return buffer.data() + kW * line; }
  const uint8_t* Cb(uint32_t line) const { return buffer.data() + kW * lumaLines + kW / 2 * line; }
  const uint8_t* Cr(uint32_t line) const { return Cb(chromaLines) + kW / 2 * line; }
};

TEST(YuvInputByteLines, FourTwoTwoLinesKeepTheirBytes) {
  for (uint32_t half : {0u, 1u}) {
    Geometry s;
    s.width = kW, s.height = 16;
    auto f = Make(kPixel8Bit, false, s);
    f->planarHalfHeightFlag = half;
    const std::vector<uint8_t> frame = Frame8();
    const uint32_t lines = half ? 8 : 16;  // the flag keeps lines A and A' of each group
    Planes8 planes(lines, lines);
    FormatCallParams params;
    params.keepMidpoint = 1;
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.buffer.data()), 0, 16, &params));
    ASSERT_TRUE(planes.buffer.GuardsIntact());
    for (uint32_t n = 0; n < lines; ++n) {
      const uint32_t source = half ? 4 * (n / 2) + 2 * (n % 2) : n;
      for (uint32_t x = 0; x < kW; ++x) ASSERT_EQ(uint8_t(13 * source + x), planes.Y(n)[x]) << half << " line " << n;
      ASSERT_EQ(20 + source, planes.Cb(n)[5]) << half << " line " << n;
      ASSERT_EQ(200 - source, planes.Cr(n)[9]) << half << " line " << n;
    }
  }
}

TEST(YuvInputByteLines, FirstLineAndStackedFields) {
  // Layout 4 coded as a frame: line 2k is stored row k (field 1), line 2k + 1 row 8 + k.
  // From line 4, groups of four lines fill plane lines 4 to 15; lines 0 to 3 stay untouched.
  Geometry s;
  s.width = kW, s.height = 16, s.layout = kLayoutStackedUpperFirst;
  auto f = Make(kPixel8Bit, false, s);
  const std::vector<uint8_t> frame = Frame8();
  Planes8 planes(16, 16);
  FormatCallParams params;
  params.keepMidpoint = 1;
  ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.buffer.data()), 4, 16, &params));
  ASSERT_TRUE(planes.buffer.GuardsIntact());
  for (uint32_t n = 0; n < 16; ++n) {
    if (n < 4) {
      ASSERT_EQ(0x77, planes.Y(n)[0]) << n;
      ASSERT_EQ(0x77, planes.Cb(n)[0]) << n;
      continue;
    }
    const uint32_t stored = n % 2 == 0 ? n / 2 : 8 + n / 2;
    ASSERT_EQ(uint8_t(13 * stored + 7), planes.Y(n)[7]) << "line " << n;
    ASSERT_EQ(20 + stored, planes.Cb(n)[2]) << "line " << n;
    ASSERT_EQ(200 - stored, planes.Cr(n)[15]) << "line " << n;
  }
}

TEST(YuvInputByteLines, FourTwoZeroMeansByLayout) {
  // Layout 1 averages lines 0 and 2, 1 and 3 of each group of four (one field); layout 64
  // lines 0 and 1, 2 and 3. The mean rounds up.
  for (uint32_t layout : {1u, 64u})
    for (uint32_t mode : {256u, 512u}) {
      Geometry s;
      s.width = kW, s.height = 16, s.layout = layout, s.chromaMode = mode;
      auto f = Make(kPixel8Bit, false, s);
      const std::vector<uint8_t> frame = Frame8();
      Planes8 planes(16, 8);
      FormatCallParams params;
      params.keepMidpoint = 1;
      ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.buffer.data()), 0, 16, &params));
      ASSERT_TRUE(planes.buffer.GuardsIntact());
      for (uint32_t g = 0; g < 4; ++g)
        for (uint32_t k = 0; k < 2; ++k) {
          const uint32_t a = layout == 64 ? 4 * g + 2 * k : 4 * g + k, b = layout == 64 ? a + 1 : a + 2;
          ASSERT_EQ((20 + a + 20 + b + 1) / 2, planes.Cb(2 * g + k)[0]) << layout << " group " << g << " line " << k;
          ASSERT_EQ((200 - a + 200 - b + 1) / 2, planes.Cr(2 * g + k)[0]) << layout << " group " << g;
        }
      for (uint32_t n = 0; n < 16; ++n) ASSERT_EQ(uint8_t(13 * n), planes.Y(n)[0]);
    }
}

// Four byte lines of a 32-pixel frame in format pf; the planes (guards checked).
Planes8 FourLines(uint32_t pf, const Geometry& s, const void* frame, uint32_t keepMidpoint) {
  auto f = Make(pf, false, s);
  Planes8 planes(4, s.chromaMode == kChroma422 ? 4 : 2);
  FormatCallParams params;
  params.keepMidpoint = keepMidpoint;
  EXPECT_EQ(0, f->FormatLines(frame, reinterpret_cast<int16_t*>(planes.buffer.data()), 0, 4, &params)) << pf;
  EXPECT_TRUE(planes.buffer.GuardsIntact()) << pf;
  return planes;
}

TEST(YuvInputByteLines, StatedConversions) {
  Geometry s;
  s.width = kW, s.height = 4;
  // Centred bytes saturate to 0..255: packed 8-bit luma 200 and 100 store 72 and 0.
  {
    std::vector<uint8_t> frame(kW * 2 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) frame[i] = 200, frame[i + 1] = 128, frame[i + 2] = 100, frame[i + 3] = 40;
    const Planes8 planes = FourLines(kPixel8Bit, s, frame.data(), 0);
    EXPECT_EQ(72, planes.Y(3)[0]);
    EXPECT_EQ(0, planes.Y(3)[1]);
    EXPECT_EQ(0, planes.Cb(3)[0]);
    EXPECT_EQ(0, planes.Cr(3)[0]);
  }
  // 10 bits in 16 at depth 10, uncentred: luma 100 stays, 300 saturates to 255; chroma 300
  // is taken to 8 bits, 75.
  {
    Geometry d10 = s;
    d10.depth = 10;
    std::vector<uint16_t> frame(kW * 2 * 4);
    for (size_t i = 0; i < frame.size(); i += 4)
      frame[i] = 100 << 6, frame[i + 1] = 300 << 6, frame[i + 2] = 300 << 6, frame[i + 3] = 512 << 6;
    const Planes8 planes = FourLines(kPixel16Bit10, d10, frame.data(), 1);
    EXPECT_EQ(100, planes.Y(0)[0]);
    EXPECT_EQ(255, planes.Y(0)[1]);
    EXPECT_EQ(75, planes.Cb(0)[0]);
    EXPECT_EQ(128, planes.Cr(0)[0]);
  }
  // 4:2:0 from 10-bit words: the mean of the 10-bit chroma 0 and 2 is 1, taken to 8 bits 0
  // (taken to 8 bits first, 0 and 1 would mean 1).
  {
    Geometry m420 = s;
    m420.chromaMode = kChroma420;
    std::vector<uint16_t> frame(kW * 2 * 4);
    for (size_t i = 0; i < frame.size(); i += 4) {
      const uint16_t c = (i / (kW * 2)) % 4 < 2 ? 0 : 2 << 6;  // lines 0, 1: 0; lines 2, 3: 2
      frame[i + 1] = c, frame[i + 3] = c;
    }
    const Planes8 planes = FourLines(kPixel16Bit10, m420, frame.data(), 1);
    EXPECT_EQ(0, planes.Cb(0)[0]);
    EXPECT_EQ(0, planes.Cr(1)[3]);
  }
  // 2.14 and float at depth 8: luma 0.5 stores 126, chroma +0.5 stores 240.
  for (uint32_t pf : {kPixel2_14, kPixelFloat}) {
    const size_t unit = pf == kPixelFloat ? 4 : 2;
    std::vector<uint8_t> frame(kW * 2 * 4 * unit);
    for (size_t i = 0; i < frame.size() / unit; ++i) {
      if (pf == kPixelFloat) {
        const float x = 0.5f;
        std::memcpy(frame.data() + 4 * i, &x, 4);
      } else {
        const int16_t w = 8192;
        std::memcpy(frame.data() + 2 * i, &w, 2);
      }
    }
    const Planes8 planes = FourLines(pf, s, frame.data(), 1);
    EXPECT_EQ(126, planes.Y(0)[0]) << pf;
    EXPECT_EQ(240, planes.Cb(0)[0]) << pf;
  }
}

TEST(YuvInputByteLines, Results) {
  std::vector<uint8_t> frame(kW * 8 * 16, 0x40);
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixelFloat}) {
    Geometry s;
    s.width = kW, s.height = 16;
    Planes8 planes(16, 16);
    int16_t* dst = reinterpret_cast<int16_t*>(planes.buffer.data());
    FormatCallParams params;
    // The reference classes write no byte lines.
    EXPECT_EQ(-6, Make(pf, true, s)->FormatLines(frame.data(), dst, 0, 16, &params)) << pf;
    auto f = Make(pf, false, s);
    f->chromaMode = kChromaHalfHeight;
    EXPECT_EQ(12, f->FormatLines(frame.data(), dst, 0, 16, &params)) << pf;
    f->chromaMode = kChroma422;
    f->planarSampleCode = 3;
    EXPECT_EQ(-6, f->FormatLines(frame.data(), dst, 0, 16, &params)) << pf;
    f->planarSampleCode = 1;
    f->width = kW - 1;
    EXPECT_EQ(kKernelOddWidth, f->FormatLines(frame.data(), dst, 0, 16, &params)) << pf;
    for (size_t i = 0; i < planes.buffer.size(); ++i) ASSERT_EQ(0x77, planes.buffer.data()[i]);
    // Fewer than four lines convert nothing.
    f->width = kW;
    EXPECT_EQ(0, f->FormatLines(frame.data(), dst, 0, 3, &params));
    for (size_t i = 0; i < planes.buffer.size(); ++i) ASSERT_EQ(0x77, planes.buffer.data()[i]);
  }
}

}  // namespace
