// RGB decoding through the exports and the SDK object, at every production compression ID
// and 1 and 8 decode threads, and for 1244 with the thin-raster option (1920 wide): the
// five RGB host formats of one frame agree as the pixel layouts say. BGRA is ARGB with each
// pixel's bytes reversed; the 8-bit codes are the 10-in-16 words' 10-bit codes (bits
// 15..6) packed as (v + 2) >> 2 saturated, the 2.14 words their 2.14 packing; alpha is 0.
// From macroblock rows RGB_SHORT holds the 10-in-16 words' very bytes; from the
// thin-raster lines it holds the matrix value E with six fraction bits (64 E rounded),
// where the 10-bit code is floor(E) for R and B, at most a quarter code above E for G, and
// on odd pixels, through their averaged chroma terms, from 11/8 below to 3/8 above E: so
// word - 64 x code lies in -25..89.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/format_codes.h"
#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"
#include "sdk_support.h"

namespace {

using sdktest::Sdk;

struct Raster {
  uint16_t id;
  int width, height;  // of the decoded frame
  bool thin = false;  // the thin-raster option: the coded width widened to the display width
};
const Raster kRasters[] = {{1235, 1920, 1080}, {1237, 1920, 1080}, {1238, 1920, 1080}, {1241, 1920, 1080},
                           {1242, 1920, 1080}, {1243, 1920, 1080}, {1244, 1440, 1080}, {1250, 1280, 720},
                           {1251, 1280, 720},  {1252, 1280, 720},  {1253, 1920, 1080}, {1254, 1920, 1080}};

// Saturated colour bars over a luma ramp with seeded noise, packed Cb Y0 Cr Y1: every
// component reaches both clamps somewhere.
std::vector<uint8_t> TestPicture(int width, int height) {
  testsupport::TestRng rng(testsupport::TestSeed());
  std::vector<uint8_t> p(static_cast<size_t>(width) * height * 2);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      uint8_t* q = &p[(static_cast<size_t>(y) * width + x) * 2];
      const int bar = 8 * x / width;
      q[0] = static_cast<uint8_t>(bar & 1 ? 16 + rng.Range(0, 8) : 232 + rng.Range(0, 8));
      q[2] = static_cast<uint8_t>(bar & 2 ? 16 + rng.Range(0, 8) : 232 + rng.Range(0, 8));
      q[1] = static_cast<uint8_t>(y * 255 / height);
      q[3] = static_cast<uint8_t>((y * 255 / height + rng.Range(0, 20)) % 256);
    }
  return p;
}

struct RgbFormat {
  const char* name;
  uint32_t order, pixelFormat;
  size_t pixelBytes;
};
const RgbFormat kArgb{"argb", kOrderArgb, kPixel8Bit, 4}, kBgra{"bgra", kOrderBgra, kPixel8Bit, 4},
    kWords{"rgb16", kOrderArgb, kPixel16Bit10, 8}, kShort{"rgbs", kOrderArgb, kPixel16BitFull, 8},
    kFixed{"rgb2.14", kOrderArgb, kPixel2_14, 8};

std::vector<uint8_t> DecodeTo(const Raster& r, const std::vector<uint8_t>& frame, const RgbFormat& f, int threads) {
  Sdk decoder(CreateQuorOptimizedOrvexCodec());
  EXPECT_NE(nullptr, decoder);
  if (!decoder) return {};
  const UnCompInfo format = testsupport::UnCompFormat(kComponentRgb, f.order, kResolutionFull, f.pixelFormat,
                                                      kLayoutInterleaved, r.thin ? 1 : 0);
  EXPECT_EQ(kStatusOk, decoder->SetCompressionID(r.id));
  EXPECT_EQ(kStatusOk, decoder->SetDecodeThreadCount(threads));
  EXPECT_EQ(kStatusOk, decoder->Configure(&format, 2)) << f.name;
  testsupport::GuardedBuffer in(frame.size()), out(size_t(r.width) * r.height * f.pixelBytes, 0xEE);
  std::memcpy(in.data(), frame.data(), frame.size());
  EXPECT_EQ(kStatusOk, decoder->DecodeFrame(in.data(), out.data(), 0, 0)) << f.name;
  EXPECT_TRUE(out.GuardsIntact()) << f.name;
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

uint16_t WordAt(const std::vector<uint8_t>& v, size_t i) {
  uint16_t w;
  std::memcpy(&w, v.data() + 2 * i, 2);
  return w;
}

class SdkRgbDecode : public ::testing::TestWithParam<Raster> {};

TEST_P(SdkRgbDecode, TheFiveRgbFormatsAgree) {
  const Raster& r = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const int codedWidth = r.thin ? 1440 : r.width;
  const std::vector<uint8_t> picture = TestPicture(codedWidth, r.height);
  Sdk encoder(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, encoder);
  const UnCompInfo uyvy = testsupport::UnCompFormat(kComponentYcbcr709, kOrderCbYCrY, kResolutionFull, kPixel8Bit, kLayoutInterleaved);
  ASSERT_EQ(kStatusOk, encoder->SetCompressionID(r.id));
  ASSERT_EQ(kStatusOk, encoder->SetEncodeThreadCount(4));
  ASSERT_EQ(kStatusOk, encoder->Configure(&uyvy, 1));
  std::vector<uint8_t> frame(encoder->GetCompressedFrameSize());
  uint32_t size = 0;
  ASSERT_EQ(kStatusOk, encoder->EncodeFrame(picture.data(), frame.data(), 0, 0, &size));

  const size_t pixels = size_t(r.width) * r.height;
  std::vector<uint8_t> firstWords;
  for (int threads : {1, 8}) {
    SCOPED_TRACE(::testing::Message() << r.id << ", " << threads << " decode thread(s)");
    const std::vector<uint8_t> words = DecodeTo(r, frame, kWords, threads);
    const std::vector<uint8_t> argb = DecodeTo(r, frame, kArgb, threads);
    const std::vector<uint8_t> bgra = DecodeTo(r, frame, kBgra, threads);
    const std::vector<uint8_t> fixed = DecodeTo(r, frame, kFixed, threads);
    const std::vector<uint8_t> shorts = DecodeTo(r, frame, kShort, threads);
    if (!r.thin) {
      ASSERT_TRUE(words == shorts) << "rgbs and rgb16 differ";
    }
    bool sawLow = false, sawHigh = false;
    for (size_t p = 0; p < pixels; ++p) {
      ASSERT_EQ(0, WordAt(words, 4 * p)) << "alpha of pixel " << p;
      ASSERT_EQ(0, argb[4 * p]) << "alpha of pixel " << p;
      ASSERT_EQ(0, WordAt(fixed, 4 * p)) << "alpha of pixel " << p;
      ASSERT_EQ(0, WordAt(shorts, 4 * p)) << "alpha of pixel " << p;
      for (int k = 0; k < 4; ++k) ASSERT_EQ(argb[4 * p + k], bgra[4 * p + 3 - k]) << "pixel " << p;
      for (int k = 1; k < 4; ++k) {
        const uint16_t w = WordAt(words, 4 * p + k);
        ASSERT_EQ(0, w & 63) << "pixel " << p << " component " << k;
        const int32_t v = w >> 6;
        sawLow = sawLow || v == 0;
        sawHigh = sawHigh || v == 1023;
        const int32_t byte = (v + 2) >> 2 > 255 ? 255 : (v + 2) >> 2;
        ASSERT_EQ(byte, argb[4 * p + k]) << "pixel " << p << " component " << k;
        ASSERT_EQ(static_cast<int16_t>((v * 76608 - 4900743) >> 12), static_cast<int16_t>(WordAt(fixed, 4 * p + k)))
            << "pixel " << p << " component " << k;
        const int32_t fine = WordAt(shorts, 4 * p + k) - 64 * v;
        ASSERT_TRUE(fine >= -25 && fine <= 89) << "pixel " << p << " component " << k << ": rgbs word minus "
                                               << "64 x the 10-bit code is " << fine;
      }
    }
    EXPECT_TRUE(sawLow && sawHigh) << "the picture should reach both clamps";
    if (firstWords.empty()) {
      firstWords = words;
    } else {
      EXPECT_TRUE(firstWords == words) << "1 and 8 decode threads differ";
    }
  }
}

std::string RasterName(const ::testing::TestParamInfo<Raster>& i) {
  return "Id" + std::to_string(i.param.id) + (i.param.thin ? "ThinRaster" : "");
}
INSTANTIATE_TEST_SUITE_P(ProductionIds, SdkRgbDecode, ::testing::ValuesIn(kRasters), RasterName);
INSTANTIATE_TEST_SUITE_P(ThinRaster, SdkRgbDecode, ::testing::Values(Raster{1244, 1920, 1080, true}), RasterName);

}  // namespace
