// v210 through the exports and the SDK object: a frame encodes from v210 and decodes back
// to v210 close to the picture, the same for 1 and 4 decode threads, with the packed rows
// and with host row bytes beyond them; row bytes below the v210 row length are refused.
// Thin-raster v210 decodes write the packed rows only, in every field layout: the host's
// row padding and field gap keep what they held.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/v210_rows.h"
#include "support/uncomp_format.h"
#include "sdk_support.h"

namespace {

using testsupport::V210Component;

constexpr uint32_t kPixelFormatV210 = 1024;

uint32_t V210Row(uint32_t width) { return (width + 47) / 48 * 128; }

// A smooth 10-bit picture with a little noise, as v210 rows of `rowBytes`.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t rowBytes) {
  testsupport::TestRng rng(testsupport::TestSeed());
  std::vector<uint8_t> p(size_t(rowBytes) * height, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t i = 0; i < 2 * width; ++i)
      testsupport::OrV210Component(p.data() + size_t(y) * rowBytes, i, sdktest::SmoothCode(i, y, width, height, rng));
  return p;
}

// Luma PSNR in 10-bit steps (the codec measures about 55.4 dB on this picture at each ID here).
double LumaPsnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height, uint32_t rowBytes) {
  double se = 0;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t i = 1; i < 2 * width; i += 2) {
      const double d = double(V210Component(a + size_t(y) * rowBytes, i)) - V210Component(b + size_t(y) * rowBytes, i);
      se += d * d;
    }
  return 10 * std::log10(1023.0 * 1023.0 * width * height / (se + 1e-9));
}

struct V210Case {
  uint16_t id;
  uint32_t width, height, extraRowBytes;
};

class SdkV210 : public ::testing::TestWithParam<V210Case> {};

TEST_P(SdkV210, EncodesAndDecodesV210) {
  const V210Case& c = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const UnCompInfo format = testsupport::UnCompFormat(8, 2, 1, kPixelFormatV210, 1);
  const uint32_t rowBytes = V210Row(c.width) + c.extraRowBytes;
  const std::vector<uint8_t> source = Picture(c.width, c.height, rowBytes);

  const uint32_t setRowBytes = c.extraRowBytes ? rowBytes : 0;
  const std::vector<uint8_t> frame =
      sdktest::EncodeOneFrame(c.id, format, source, setRowBytes, [&](QuorHDCodecSDK* encoder) {
        encoder->SetEncodeRowBytes(V210Row(c.width) - 16);  // below the v210 row: refused
        EXPECT_EQ(kErrEncodeRowBytesUnaligned, encoder->GetLastError());
      });
  ASSERT_FALSE(frame.empty());
  sdktest::DecodeAtOneAndFourThreads(c.id, format, frame, source.size(), setRowBytes, [&](const uint8_t* picture, int threads) {
    EXPECT_GT(LumaPsnr(source.data(), picture, c.width, c.height, rowBytes), 54.0)
        << c.id << " with " << threads << " threads";
    // Each row holds its words, then keeps the buffer's bytes up to the row bytes.
    const size_t written = (size_t(c.width) * 2 + 2) / 3 * 4;
    for (uint32_t y = 0; y < c.height; ++y)
      for (size_t b = written; b < rowBytes; ++b)
        ASSERT_EQ(0xFF, picture[size_t(y) * rowBytes + b]) << "row " << y << " byte " << b;
  });
}

INSTANTIATE_TEST_SUITE_P(Ids, SdkV210,
                         ::testing::Values(V210Case{1238, 1920, 1080, 0}, V210Case{1252, 1280, 720, 0},
                                           V210Case{1243, 1920, 1080, 256}, V210Case{1251, 1280, 720, 128}),
                         [](const ::testing::TestParamInfo<V210Case>& i) {
                           return "Id" + std::to_string(i.param.id) + "_rb" + std::to_string(i.param.extraRowBytes);
                         });

// Thin-raster v210 (1920 pixels, packed rows of 5120 bytes) into rows of `rowBytes` with a
// field gap, every field layout: each byte outside the packed rows keeps its planted
// value. Where the rows lie follows the README's host-frame rules: interleaved layouts
// (1, 2, 64) 1080 rows R apart, stacked ones (4, 8, 128, 256) two areas of 540 rows with
// the gap between them, one-field ones (16, 32, 512, 1024) 540 rows.
struct PaddingCase {
  uint32_t layout, rowBytes, gap;
};

class SdkV210ThinRasterPadding : public ::testing::TestWithParam<PaddingCase> {};

uint8_t Planted(size_t i) { return uint8_t(i * 131 + 7); }

TEST_P(SdkV210ThinRasterPadding, KeepsTheHostsBytesOutsideThePackedRows) {
  const PaddingCase& c = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  static const std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> source(size_t(1440) * 2 * 1080);
    for (size_t i = 0; i < source.size(); ++i) source[i] = i % 2 ? uint8_t(16 + i / 2 % 1440 / 8) : uint8_t(96 + i % 64);
    return sdktest::EncodeOneFrame(1244, testsupport::UnCompFormat(8, 2, 1, 1, 1), source, 0);
  }();
  ASSERT_FALSE(frame.empty());
  constexpr size_t kPacked = 5120;
  const bool stacked = c.layout == 4 || c.layout == 8 || c.layout == 128 || c.layout == 256;
  const bool oneField = c.layout == 16 || c.layout == 32 || c.layout == 512 || c.layout == 1024;
  std::vector<size_t> rowStarts;
  for (size_t k = 0; k < (oneField ? 540u : 1080u); ++k)
    rowStarts.push_back(stacked ? (k / 540) * (540 * size_t(c.rowBytes) + c.gap) + k % 540 * c.rowBytes
                                : k * c.rowBytes);
  const size_t bytes = rowStarts.size() * c.rowBytes + (stacked ? c.gap : 0);
  std::vector<bool> inRow(bytes, false);
  for (size_t start : rowStarts)
    for (size_t b = 0; b < kPacked; ++b) inRow[start + b] = true;

  testsupport::GuardedBuffer picture(bytes);
  for (int threads : {1, 4}) {
    sdktest::Sdk decoder(CreateQuorOptimizedOrvexCodec());
    ASSERT_NE(nullptr, decoder);
    ASSERT_EQ(kStatusOk, decoder->SetCompressionID(1244));
    ASSERT_EQ(kStatusOk, decoder->SetDecodeThreadCount(threads));
    const UnCompInfo format = testsupport::UnCompFormat(8, 2, 1, kPixelFormatV210, c.layout, 1);
    ASSERT_EQ(kStatusOk, decoder->Configure(&format, 2));
    decoder->SetDecodeRowBytes(c.rowBytes);
    decoder->SetDecodeFieldGap(c.gap);
    ASSERT_EQ(kStatusOk, decoder->GetLastError());
    for (size_t i = 0; i < bytes; ++i) picture.data()[i] = Planted(i);
    ASSERT_EQ(kStatusOk, decoder->DecodeFrame(frame.data(), picture.data(), 0, 0));
    ASSERT_TRUE(picture.GuardsIntact()) << "layout " << c.layout;
    size_t written = 0;
    for (size_t i = 0; i < bytes; ++i) {
      if (inRow[i]) {
        written += picture.data()[i] != Planted(i);
        continue;
      }
      ASSERT_EQ(Planted(i), picture.data()[i])
          << "layout " << c.layout << " threads " << threads << ": byte " << i % c.rowBytes << " after row start "
          << i / c.rowBytes * c.rowBytes;
    }
    EXPECT_GT(written, bytes / 4) << "layout " << c.layout << ": the packed rows hold the picture";
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryLayout, SdkV210ThinRasterPadding,
    ::testing::Values(PaddingCase{1, 5184, 0}, PaddingCase{2, 5184, 0}, PaddingCase{64, 6144, 0},
                      PaddingCase{4, 5184, 0}, PaddingCase{8, 5184, 4096}, PaddingCase{128, 5136, 256},
                      PaddingCase{256, 6144, 0}, PaddingCase{16, 5184, 0}, PaddingCase{32, 5136, 0},
                      PaddingCase{512, 6144, 0}, PaddingCase{1024, 5184, 0}),
    [](const ::testing::TestParamInfo<PaddingCase>& i) {
      return "Layout" + std::to_string(i.param.layout) + "_rb" + std::to_string(i.param.rowBytes) + "_gap" +
             std::to_string(i.param.gap);
    });

}  // namespace
