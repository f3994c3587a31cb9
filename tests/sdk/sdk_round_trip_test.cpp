// Encode and decode through the exports and the SDK object in the host order of use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"

namespace {

struct SdkDeleter {
  void operator()(QuorHDCodecSDK* p) const { DeleteQuorOptimizedOrvexCodec(p); }
};
using Sdk = std::unique_ptr<QuorHDCodecSDK, SdkDeleter>;

UnCompInfo Packed8(uint32_t layout) {
  return testsupport::UnCompFormat(8, 2, 1, 1, layout);  // Cb Y0 Cr Y1
}

// Smooth luma and chroma ramps with a little seeded noise, in Cb Y0 Cr Y1 order.
std::vector<uint8_t> TestPicture(int width, int height, uint32_t seed) {
  testsupport::TestRng rng(seed);
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 2];
      q[0] = static_cast<uint8_t>(64 + (x * 128) / width);
      q[1] = static_cast<uint8_t>(16 + (x + y) * 200 / (width + height) + rng.Range(0, 3));
      q[2] = static_cast<uint8_t>(192 - (y * 128) / height);
      q[3] = static_cast<uint8_t>(16 + (x + 1 + y) * 200 / (width + height) + rng.Range(0, 3));
    }
  return p;
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

struct RoundTripCase {
  uint16_t id;
  int width, height;
  uint32_t layout;
};

class SdkRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(SdkRoundTrip, EncodesAndDecodesInTheHostOrder) {
  const RoundTripCase& c = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const UnCompInfo format = Packed8(c.layout);
  const std::vector<uint8_t> source = TestPicture(c.width, c.height, testsupport::TestSeed());

  Sdk encoder(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, encoder);
  ASSERT_EQ(kStatusOk, encoder->SetCompressionID(c.id));
  ASSERT_EQ(kStatusOk, encoder->SetEncodeThreadCount(4));
  ASSERT_EQ(kStatusOk, encoder->Configure(&format, 1));
  const uint32_t frameBytes = encoder->GetCompressedFrameSize();
  ASSERT_GT(frameBytes, 0u);
  ASSERT_LE(frameBytes, GetMaxCompressedBufferSize());
  testsupport::GuardedBuffer frame(frameBytes);
  uint32_t size = 0;
  ASSERT_EQ(kStatusOk, encoder->EncodeFrame(source.data(), frame.data(), 0, 0, &size));
  EXPECT_EQ(frameBytes, size);
  EXPECT_TRUE(frame.GuardsIntact());

  std::vector<uint8_t> reference;
  for (int threads : {1, 4}) {
    Sdk decoder(CreateQuorOptimizedOrvexCodec());
    ASSERT_NE(nullptr, decoder);
    ASSERT_EQ(kStatusOk, decoder->SetCompressionID(c.id));
    ASSERT_EQ(kStatusOk, decoder->SetDecodeThreadCount(threads));
    ASSERT_EQ(kStatusOk, decoder->Configure(&format, 2));
    testsupport::GuardedBuffer picture(source.size());
    ASSERT_EQ(kStatusOk, decoder->DecodeFrame(frame.data(), picture.data(), 0, 0));
    EXPECT_EQ(kStatusOk, decoder->GetLastError());
    EXPECT_TRUE(picture.GuardsIntact());
    const double psnr = Psnr(source.data(), picture.data(), source.size());
    EXPECT_GT(psnr, 45.0) << c.id << " with " << threads << " threads";
    if (reference.empty()) {
      reference.assign(picture.data(), picture.data() + picture.size());
    } else {
      EXPECT_EQ(-1, testsupport::FirstDifference(reference.data(), picture.data(), reference.size()));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Ids, SdkRoundTrip,
                         ::testing::Values(RoundTripCase{1237, 1920, 1080, 1},
                                           RoundTripCase{1252, 1280, 720, 1},
                                           RoundTripCase{1242, 1920, 1080, 1}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                           return "Id" + std::to_string(i.param.id);
                         });

}  // namespace
