// v210 through the exports and the SDK object: a frame encodes from v210 and decodes back
// to v210 close to the picture, the same for 1 and 4 decode threads, with the packed rows
// and with host row bytes beyond them; row bytes below the v210 row length are refused.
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

}  // namespace
