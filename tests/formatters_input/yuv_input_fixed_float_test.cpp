// Input formatters of signed 2.14 and float YCbCr (pixel formats 8 and 32): the stated
// conversions of both twins (out-of-range, infinite and NaN floats included), and every
// SSE2 twin against its reference on frames of random and extreme values between guard
// bytes, over layouts, codings, partial last rows, widths, depths and row bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "base/records.h"
#include "base/status.h"
#include "factory/kernel_factory.h"
#include "formatters/input/yuv_input_fixed_float.h"
#include "formatters/output/yuv_output.h"
#include "support/test_support.h"
#include "yuv_input_fixture.h"

namespace {

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// The twins as the factory builds them for pixel format 8 or 32.
std::unique_ptr<CDCTInputFormatter> Make(uint32_t pf, bool reference) {
  CKernelFactory f;
  f.SetUseReferenceKernels(reference ? 1 : 0);
  return std::unique_ptr<CDCTInputFormatter>(f.CreateInputFormatter(pf, kComponentYcbcr709));
}

using yuvinputtest::FrameBytes;
using yuvinputtest::Geometry;

std::unique_ptr<CDCTInputFormatter> Ready(uint32_t pf, bool reference, const Geometry& s) {
  return yuvinputtest::Configured(Make(pf, reference), s);
}

// One macroblock row of 16 lines, every pixel pair (Y0, Cb, Y1, Cr) = v (luma) and c
// (chroma) in host order; returns the first record's Y0[0] and Cb0[0] (centred unless
// keepMidpoint says otherwise).
template <class T>
std::pair<int, int> Convert(uint32_t pf, bool reference, uint8_t depth, T luma, T chroma, uint32_t keep = 0,
                            uint32_t order = 1) {
  Geometry s;
  s.depth = depth, s.order = order;
  auto f = Ready(pf, reference, s);
  std::vector<T> frame(16 * 16 * 2);
  for (size_t i = 0; i < frame.size(); i += 4) {
    const T pair[4] = {luma, chroma, luma, chroma};
    const int pos[4] = {order == 2 ? 1 : 0, order == 2 ? 0 : 1, order == 2 ? 3 : 2, order == 2 ? 2 : 3};
    for (int k = 0; k < 4; ++k) frame[i + pos[k]] = pair[k];
  }
  GuardedBuffer out(1024);
  FormatCallParams params;
  params.keepMidpoint = keep;
  EXPECT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
  EXPECT_TRUE(out.GuardsIntact());
  const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
  return {d[0], d[256]};
}

// ---------------------------------------------------------------------------------
// 2.14 words.
// ---------------------------------------------------------------------------------
TEST(YuvInput214, StatedWordsBothDepths) {
  struct Case {
    int16_t word;
    int luma10, luma8, chroma10, chroma8;  // uncentred
  };
  // The 16-bit value is rounded to the coded depth (word -1: luma 4093 gives 64, chroma
  // 32765 gives 512; word 16383: luma 60157 gives 940).
  const Case cases[] = {
      {0, 64, 16, 512, 128},         {1, 64, 16, 512, 128},         {-1, 64, 16, 512, 128},
      {8192, 502, 126, 960, 240},    {-8192, 0, 0, 64, 16},         {16384, 940, 235, 1023, 255},
      {24576, 1023, 255, 1023, 255}, {32767, 1023, 255, 1023, 255}, {-32768, 0, 0, 0, 0},
      {16383, 940, 235, 1023, 255},  {10, 65, 16, 513, 128},
  };
  for (bool reference : {false, true})
    for (const Case& c : cases)
      for (uint8_t depth : {10, 8}) {
        const auto got = Convert<int16_t>(kPixel2_14, reference, depth, c.word, c.word, 1);
        const std::string what = std::string(reference ? "reference" : "sse2") + " word " + std::to_string(c.word) +
                                 " depth " + std::to_string(depth);
        EXPECT_EQ(depth == 10 ? c.luma10 : c.luma8, got.first) << what;
        EXPECT_EQ(depth == 10 ? c.chroma10 : c.chroma8, got.second) << what;
      }
  // Keep-midpoint: any non-zero value keeps blocks uncentred; 0 centres; order 2 reads Cb first.
  for (bool reference : {false, true}) {
    EXPECT_EQ(940 - 512, Convert<int16_t>(kPixel2_14, reference, 10, 16384, 0, 0).first);
    EXPECT_EQ(940, Convert<int16_t>(kPixel2_14, reference, 10, 16384, 0, 2).first);
    EXPECT_EQ(std::make_pair(940 - 512, 960 - 512), Convert<int16_t>(kPixel2_14, reference, 10, 16384, 8192, 0, 2));
  }
}

// Every 10-bit code the decoder writes as a 2.14 word reads back as the same code.
TEST(YuvInput214, DecodersOwnWordsReadBackExactly) {
  std::vector<uint16_t> y(1024), c(512);
  for (int v = 0; v < 1024; ++v) y[v] = uint16_t(v);
  COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn writer;
  FormatterInfo_t info;
  info.chromaMode = kChroma422, info.componentOrder = kOrderYCbYCr, info.resolution = 1, info.width = 1024;
  info.height = 2, info.fieldLayout = 1, info.blockLayout = 7;
  ASSERT_EQ(0, writer.Init(&info));
  std::vector<uint8_t> words(1024 * 4 * 2);
  for (int half = 0; half < 2; ++half) {  // chroma codes 0..511 on the first line, 512..1023 on the second
    for (int i = 0; i < 512; ++i) c[i] = uint16_t(512 * half + i);
    ASSERT_EQ(0, writer.FormatLines(y.data(), c.data(), c.data(), words.data() + 4096 * half, 0, 1, nullptr));
  }
  for (bool reference : {false, true}) {
    Geometry s;
    s.width = 1024, s.height = 2, s.depth = 10;
    auto reader = Ready(kPixel2_14, reference, s);
    std::vector<int16_t> planes(2 * 2048);
    FormatCallParams params;
    params.keepMidpoint = 1;
    ASSERT_EQ(0, reader->FormatLines(words.data(), planes.data(), 0, 2, &params));
    for (int v = 0; v < 1024; ++v) {
      ASSERT_EQ(v, planes[v]) << (reference ? "reference" : "sse2") << " luma " << v;
      ASSERT_EQ(v, planes[2048 + v]) << (reference ? "reference" : "sse2") << " chroma " << v;  // Cb plane, both lines
    }
  }
}

// ---------------------------------------------------------------------------------
// Floats.
// ---------------------------------------------------------------------------------
TEST(YuvInputFloat, StatedValuesAndOutOfRangeInputs) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    float luma, chroma;
    uint8_t depth;
    int sse2Luma, sse2Chroma, refLuma, refChroma;  // centred
  };
  const Case cases[] = {
      {0.0f, -0.5f, 10, -448, -448, -448, -448}, {1.0f, 0.0f, 10, 428, 0, 428, 0},
      {0.5f, 0.5f, 10, -10, 448, -10, 448},      {2.0f, 2.0f, 10, 511, 511, 511, 511},
      {0.0f, 0.0f, 8, -112, 0, -112, 0},         {1.0f, 0.5f, 8, 107, 112, 107, 112},
      {1.1f, -1.0f, 8, 127, -128, 127, -128},
      // NaN gives the lower limit in both; every value above the 16-bit studio scale, up
      // to infinity, the upper limit; every value below it the lower limit. 38,300 is
      // about where x * 56064 leaves the 32-bit range.
      {nan, nan, 10, -512, -512, -512, -512},    {1e9f, 1e9f, 10, 511, 511, 511, 511},
      {-1e9f, -1e9f, 10, -512, -512, -512, -512}, {inf, inf, 8, 127, 127, 127, 127},
      {-inf, -inf, 8, -128, -128, -128, -128},   {inf, inf, 10, 511, 511, 511, 511},
      {38000.0f, 38000.0f, 10, 511, 511, 511, 511}, {38400.0f, 38400.0f, 10, 511, 511, 511, 511},
      {38400.0f, -38400.0f, 8, 127, -128, 127, -128}, {3.4e38f, 3.4e38f, 8, 127, 127, 127, 127},
      {-3.4e38f, -3.4e38f, 10, -512, -512, -512, -512}, {nan, inf, 8, -128, 127, -128, 127},
  };
  for (const Case& c : cases)
    for (bool reference : {false, true}) {
      const auto got = Convert<float>(kPixelFloat, reference, c.depth, c.luma, c.chroma, 1 /* never honoured */);
      const std::string what = std::string(reference ? "reference" : "sse2") + " luma " + std::to_string(c.luma) +
                               " chroma " + std::to_string(c.chroma) + " depth " + std::to_string(c.depth);
      EXPECT_EQ(reference ? c.refLuma : c.sse2Luma, got.first) << what;
      EXPECT_EQ(reference ? c.refChroma : c.sse2Chroma, got.second) << what;
    }
  // The stated rounding difference at depth 10: luma 0.5006 is 32162.14 at the 16-bit
  // scale, which the reference rounds to (32162 + 32) >> 6 = 503 and the SSE2 class
  // truncates to 32162 >> 6 = 502.
  EXPECT_EQ(503 - 512, Convert<float>(kPixelFloat, true, 10, 0.5006f, 0.0f).first);
  EXPECT_EQ(502 - 512, Convert<float>(kPixelFloat, false, 10, 0.5006f, 0.0f).first);
}

// ---------------------------------------------------------------------------------
// SSE2 twins against their references.
// ---------------------------------------------------------------------------------

// The 10-bit (or 8-bit) value of a float component as each twin states it, before the clamp.
int ReduceRef(int s16, int depth) { return depth == 10 ? (s16 + 32) >> 6 : (s16 + 128) >> 8; }
int ReduceOpt(int s16, int depth) { return depth == 10 ? s16 >> 6 : ((s16 >> 6) + 2) >> 2; }
int Clip(int v, int depth) { return v > (1 << depth) - 1 ? (1 << depth) - 1 : v; }

bool TwinsAgree(float x, int depth) {
  for (bool luma : {true, false}) {
    const double scale = luma ? 56064.0 : 57344.0, offset = luma ? 4096.5 : 32768.5;
    const double d = double(x) * scale + offset;
    const int ref = !(d > 0) ? 0 : d >= 65535 ? 65535 : int(d);
    const float sum = float(x * float(scale)) + float(offset);
    const float p = sum > 65535.0f ? 65535.0f : sum;  // saturated before the conversion; NaN stays
    const bool fits = p == p && p < 2147483648.0f && p >= -2147483648.0f;
    const long n = fits ? std::lrint(p) : std::numeric_limits<int32_t>::min();
    const int opt = n <= 0 ? 0 : n > 65535 ? 65535 : int(n);
    if (Clip(ReduceRef(ref, depth), depth) != Clip(ReduceOpt(opt, depth), depth)) return false;
  }
  return true;
}

// A component both twins convert to the same value: extremes first (modes below
// kExtremeModes), then random ones.
constexpr int kExtremeModes = 10;
template <class T>
T Component(TestRng& rng, int depth, int mode);
template <>
int16_t Component<int16_t>(TestRng& rng, int, int mode) {
  const int16_t extremes[] = {-32768, 32767, 0, 16384, -8192, 8192, -32768, 32767, -1, 1};
  if (mode < kExtremeModes) return extremes[mode];
  return int16_t(rng.Range(mode % 2 ? -32768 : -10000, mode % 2 ? 32767 : 20000));
}
template <>
float Component<float>(TestRng& rng, int depth, int mode) {
  const float extremes[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::infinity(),
                            -1e9f, 0.0f, 1.0f, -0.5f, std::numeric_limits<float>::infinity(), 1e9f, 38400.0f,
                            std::numeric_limits<float>::max()};
  if (mode < kExtremeModes) return extremes[mode];
  for (;;) {
    const float x = float(rng.Range(-700000, 1600000)) / 1000000.0f;
    if (TwinsAgree(x, depth)) return x;
  }
}

template <class T>
void PairTest(uint32_t pf) {
  TestRng rng(TestSeed());
  const uint32_t layouts[] = {1, 2, 64, 4, 128, 8, 256};
  for (int iter = 0; iter < 160; ++iter) {
    Geometry s;
    s.layout = layouts[iter % 7];
    s.frameCoded = (iter / 7) % 2 ? 0 : 1;
    s.order = (iter / 14) % 2 ? 2 : 1;
    s.depth = (iter / 28) % 2 ? 10 : 8;
    s.blockLayout = iter % 11 == 0 ? 2 : 7;
    const uint16_t widths[] = {16, 32, 48, 40, 24, 8, 2, 64};
    s.width = widths[rng.Range(0, 7)];
    const size_t packed = size_t(s.width) * 2 * sizeof(T);
    s.rowBytes = rng.Range(0, 2) == 0 ? 0 : uint32_t(packed + 16 * rng.Range(0, 3));
    s.fieldGap = rng.Range(0, 1) ? 0 : 16 * uint32_t(rng.Range(1, 3));
    const int pad = rng.Range(0, 3) == 0 ? 0 : 2 * rng.Range(1, 7);
    const int rows = rng.Range(1, 2);
    const int pictureLines = 16 * rows - pad;
    s.height = uint16_t(s.frameCoded == 1 ? pictureLines : 2 * pictureLines);
    s.padLines = uint16_t(pad);
    const size_t pitch = s.rowBytes ? s.rowBytes : packed;
    auto a = Ready(pf, true, s), b = Ready(pf, false, s);

    // The host frame at any alignment, sized exactly: a read past it is an error.
    const size_t misalign = size_t(rng.Range(0, 15));
    std::vector<uint8_t> frame(misalign + FrameBytes(s, pitch, packed));
    const int mode = iter % 13 < kExtremeModes ? (iter % 13) : kExtremeModes + iter % 2;
    for (size_t at = misalign; at + sizeof(T) <= frame.size(); at += sizeof(T)) {
      const T v = Component<T>(rng, s.depth, mode < kExtremeModes && rng.Range(0, 3) == 0 ? kExtremeModes : mode);
      std::memcpy(frame.data() + at, &v, sizeof(T));
    }
    const uint8_t* host = frame.data() + misalign;
    const bool interleaved = s.layout == 1 || s.layout == 2 || s.layout == 64;
    const size_t fieldBytes = pitch * (s.height / 2) + s.fieldGap, r = size_t(rows - 1);
    size_t src = 0;
    if (s.frameCoded == 1) src = interleaved ? 16 * r * pitch : 8 * r * pitch;
    else if (interleaved) src = pitch + 32 * r * pitch;
    else src = ((s.layout == 4 || s.layout == 128) ? fieldBytes : 0) + 16 * r * pitch;

    const uint32_t mbCount = uint32_t((s.width + 15) / 16);
    FormatCallParams params;
    params.lastRowFlag = 1;
    params.keepMidpoint = uint32_t(rng.Range(0, 2));
    GuardedBuffer want(1024 * mbCount), got(1024 * mbCount);
    const std::string what = "pf " + std::to_string(pf) + " iter " + std::to_string(iter) + " layout " +
                             std::to_string(s.layout) + " frame " + std::to_string(s.frameCoded) + " width " +
                             std::to_string(s.width) + " pad " + std::to_string(pad) + " depth " +
                             std::to_string(s.depth);
    ASSERT_EQ(0, a->FormatBlocks(host + src, reinterpret_cast<int16_t*>(want.data()), 0, mbCount, &params)) << what;
    ASSERT_EQ(0, b->FormatBlocks(host + src, reinterpret_cast<int16_t*>(got.data()), 0, mbCount, &params)) << what;
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << what;
    ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << what;

    // Lines of the same row into planes of one macroblock row.
    for (CDCTInputFormatter* f : {a.get(), b.get()}) f->height = 16, f->padLines = 0;
    if (s.frameCoded == 1 && !interleaved) a->height = b->height = s.height, a->padLines = b->padLines = s.padLines;
    const size_t planeBytes = size_t(a->height + a->padLines) * s.width * 4;
    GuardedBuffer wantLines(planeBytes, 0x33), gotLines(planeBytes, 0x33);
    ASSERT_EQ(0, a->FormatLines(host + src, reinterpret_cast<int16_t*>(wantLines.data()), 0, 16 - pad, &params));
    ASSERT_EQ(0, b->FormatLines(host + src, reinterpret_cast<int16_t*>(gotLines.data()), 0, 16 - pad, &params));
    ASSERT_TRUE(wantLines.GuardsIntact() && gotLines.GuardsIntact()) << what;
    ASSERT_EQ(-1, FirstDifference(wantLines.data(), gotLines.data(), planeBytes)) << what << " lines";
  }
}

TEST(YuvInputFixedFloatPairs, Sse2Matches214Reference) { PairTest<int16_t>(kPixel2_14); }
TEST(YuvInputFixedFloatPairs, Sse2MatchesFloatReference) { PairTest<float>(kPixelFloat); }

TEST(YuvInputFixedFloat, FailuresWriteNothing) {
  for (uint32_t pf : {kPixel2_14, kPixelFloat})
    for (bool reference : {false, true}) {
      std::vector<uint8_t> frame(16 * 16 * 16, 0);
      GuardedBuffer out(1024, 0x77);
      int16_t* dst = reinterpret_cast<int16_t*>(out.data());
      FormatCallParams params;
      auto fresh = Make(pf, reference);
      ASSERT_NE(nullptr, fresh);
      EXPECT_EQ(kKernelNotInitialised, fresh->FormatBlocks(frame.data(), dst, 0, 1, &params));
      Geometry s;
      auto f = Ready(pf, reference, s);
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, dst, 0, 1, &params));
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(frame.data(), nullptr, 0, 16, &params));
      f->fieldLayout = 16;
      EXPECT_EQ(kKernelBadStructure, f->FormatBlocks(frame.data(), dst, 0, 1, &params));
      EXPECT_EQ(kKernelBadStructure, f->FormatLines(frame.data(), dst, 0, 16, &params));
      EXPECT_EQ(uint32_t(16 * 2 * (pf == kPixelFloat ? 4 : 2)), f->rowStride) << "the packed row";
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0x77, out.data()[i]);
    }
}

// A partial last row: the pad lines repeat the last picture line (the pad-line policy of
// every input formatter), in blocks and planar lines alike.
TEST(YuvInputFixedFloat, PadLinesRepeatTheLastPictureLine) {
  for (uint32_t pf : {kPixel2_14, kPixelFloat})
    for (bool reference : {false, true}) {
      Geometry s;
      s.height = 12, s.padLines = 4;  // one frame-coded row of 12 picture lines
      auto f = Ready(pf, reference, s);
      const size_t unit = pf == kPixelFloat ? 4 : 2, pitch = 32 * unit;
      std::vector<uint8_t> frame(pitch * 12);  // exactly the picture's lines
      for (int line = 0; line < 12; ++line)
        for (int i = 0; i < 32; ++i) {
          const double level = (line * 32 + i) / 400.0;  // distinct per sample, within 0 .. 1
          if (pf == kPixelFloat) {
            const float x = float(level);
            std::memcpy(frame.data() + pitch * line + 4 * i, &x, 4);
          } else {
            const int16_t w = int16_t(level * 16384);
            std::memcpy(frame.data() + pitch * line + 2 * i, &w, 2);
          }
        }
      GuardedBuffer out(1024);
      FormatCallParams params;
      params.lastRowFlag = 1;
      ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
      const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
      for (int row = 4; row < 8; ++row)  // lines 12..15: rows 4..7 of the lower blocks hold line 11
        for (int b : {2, 3, 5, 7})
          for (int i = 0; i < 8; ++i)
            ASSERT_EQ(d[64 * b + 24 + i], d[64 * b + 8 * row + i]) << pf << " block " << b << " row " << row;
      f->height = 12, f->padLines = 4;
      std::vector<int16_t> planes(16 * 32);
      ASSERT_EQ(0, f->FormatLines(frame.data(), planes.data(), 0, 12, &params));
      for (int line = 12; line < 16; ++line)
        for (int i = 0; i < 16; ++i) ASSERT_EQ(planes[16 * 11 + i], planes[16 * line + i]) << pf << " line " << line;
    }
}

}  // namespace
