// The 8+2-bit format (pixel format 64) through the exports and the SDK object: a frame
// encodes from two planes and decodes back to them close to the picture, the same for 1
// and 4 decode threads, with the packed rows and with host row bytes beyond them (each row
// of both planes keeps the buffer's bytes after its own).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/two_plane_frame.h"
#include "support/uncomp_format.h"
#include "sdk_support.h"

namespace {

constexpr uint32_t kPixelFormatTwoPlane = 64;

// A smooth 10-bit picture with a little noise (order 2: Cb Y0 Cr Y1), as a frame of rows
// of R bytes: the 2-bit plane, then the 8-bit image.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, uint32_t R) {
  testsupport::TestRng rng(testsupport::TestSeed());
  std::vector<uint8_t> p(testsupport::TwoPlaneFrameBytes(1, height, R, 0), 0);
  std::vector<uint16_t> codes(2 * size_t(width));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t i = 0; i < 2 * width; ++i) codes[i] = uint16_t(sdktest::SmoothCode(i, y, width, height, rng));
    const testsupport::TwoPlaneRow at = testsupport::TwoPlaneRowAt(1, y, height, R, 0);
    testsupport::PutTwoPlaneRow(codes.data(), codes.size(), p.data() + at.image, p.data() + at.low);
  }
  return p;
}

double LumaPsnr(const uint8_t* a, const uint8_t* b, uint32_t width, uint32_t height, uint32_t R) {
  double se = 0;
  for (uint32_t y = 0; y < height; ++y) {
    const testsupport::TwoPlaneRow at = testsupport::TwoPlaneRowAt(1, y, height, R, 0);
    for (uint32_t i = 1; i < 2 * width; i += 2) {
      const double d = double(testsupport::TwoPlaneCode(a + at.image, a + at.low, i)) -
                       testsupport::TwoPlaneCode(b + at.image, b + at.low, i);
      se += d * d;
    }
  }
  return 10 * std::log10(1023.0 * 1023.0 * width * height / (se + 1e-9));
}

struct TwoPlaneCase {
  uint16_t id;
  uint32_t width, height, extraRowBytes;
};

class SdkTwoPlane : public ::testing::TestWithParam<TwoPlaneCase> {};

TEST_P(SdkTwoPlane, EncodesAndDecodesTwoPlanes) {
  const TwoPlaneCase& c = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const UnCompInfo format = testsupport::UnCompFormat(8, 2, 1, kPixelFormatTwoPlane, 1);
  const uint32_t R = 2 * c.width + c.extraRowBytes;
  const std::vector<uint8_t> source = Picture(c.width, c.height, R);

  const uint32_t rowBytes = c.extraRowBytes ? R : 0;
  const std::vector<uint8_t> frame = sdktest::EncodeOneFrame(c.id, format, source, rowBytes);
  ASSERT_FALSE(frame.empty());
  sdktest::DecodeAtOneAndFourThreads(c.id, format, frame, source.size(), rowBytes, [&](const uint8_t* picture, int threads) {
    EXPECT_GT(LumaPsnr(source.data(), picture, c.width, c.height, R), 54.0) << c.id << " with " << threads << " threads";
    for (uint32_t y = 0; y < c.height; ++y) {
      const testsupport::TwoPlaneRow at = testsupport::TwoPlaneRowAt(1, y, c.height, R, 0);
      for (size_t b = 2 * size_t(c.width); b < R; ++b) ASSERT_EQ(0xFF, picture[at.image + b]) << "row " << y;
      for (size_t b = c.width / 2; b < R / 4; ++b) ASSERT_EQ(0xFF, picture[at.low + b]) << "2-bit row " << y;
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Ids, SdkTwoPlane,
                         ::testing::Values(TwoPlaneCase{1235, 1920, 1080, 0}, TwoPlaneCase{1250, 1280, 720, 0},
                                           TwoPlaneCase{1241, 1920, 1080, 256}, TwoPlaneCase{1250, 1280, 720, 128}),
                         [](const ::testing::TestParamInfo<TwoPlaneCase>& i) {
                           return "Id" + std::to_string(i.param.id) + "_rb" + std::to_string(i.param.extraRowBytes);
                         });

}  // namespace
