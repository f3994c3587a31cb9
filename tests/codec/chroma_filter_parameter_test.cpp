// Parameter 3 of the codec object switches the RGB input formatters' chroma filter: set
// before Configure or between frames it takes effect at the next frame, it changes the
// coded frame of RGB input, and the decoded chroma is the filtered one; YCbCr input does
// not read it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "base/format_codes.h"
#include "base/status.h"
#include "core_test_support.h"
#include "support/test_support.h"

namespace {

using coretest::UnCompFormat;
using testsupport::GuardedBuffer;

constexpr uint16_t kId = 1252;  // 1280 x 720, 8-bit
constexpr uint32_t kWidth = 1280, kHeight = 720;
constexpr uint32_t kParameterChromaFilter = 3;

// Vertical stripes one pixel wide, in video range: even pixels reddish, odd greenish. The
// even pixel's chroma and the filtered chroma (the mean of the two) lie far apart.
const uint8_t kEven[3] = {200, 60, 60}, kOdd[3] = {60, 200, 60};

std::vector<uint8_t> StripedArgb() {
  std::vector<uint8_t> f(size_t(kWidth) * kHeight * 4);
  for (size_t i = 0; i < size_t(kWidth) * kHeight; ++i) {
    const uint8_t* c = i % 2 ? kOdd : kEven;
    f[4 * i] = 0xFF, f[4 * i + 1] = c[0], f[4 * i + 2] = c[1], f[4 * i + 3] = c[2];
  }
  return f;
}

// BT.709 Cb and Cr (10-bit scale, video range) of 8-bit RGB.
void Chroma(const uint8_t rgb[3], double* cb, double* cr) {
  const double r = 4.0 * rgb[0], g = 4.0 * rgb[1], b = 4.0 * rgb[2];
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  *cb = 512 + 224.0 / 219 * (b - y) / 1.8556;
  *cr = 512 + 224.0 / 219 * (r - y) / 1.5748;
}

class ChromaFilterParameter : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)InitializeCodecLibrary();
    coretest::MarkCodecReady();
  }

  std::unique_ptr<QuorHDCodec> Encoder(const UnCompInfo& format) {
    std::unique_ptr<QuorHDCodec> codec = CreateHDCodec();
    EXPECT_NE(nullptr, codec);
    EXPECT_EQ(kStatusOk, codec->Configure(&format, FindCompInfo(kId), kModeEncode));
    EXPECT_EQ(kStatusOk, codec->SetEncodeThreadCount(2));
    return codec;
  }

  std::vector<uint8_t> Encode(QuorHDCodec& codec, const std::vector<uint8_t>& picture) {
    GuardedBuffer in(picture.size()), out(FindCIDEntry(kId)->frameSize);
    std::memcpy(in.data(), picture.data(), picture.size());
    uint32_t size = 0;
    EXPECT_EQ(kStatusOk, codec.EncodeFrame(in.data(), out.data(), 0, 0, &size));
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
  }

  // Mean Cb and Cr of the frame decoded to 16-bit YCbCr, at 10-bit scale.
  void MeanChroma(const std::vector<uint8_t>& frame, double* cb, double* cr) {
    std::unique_ptr<QuorHDCodec> codec = CreateHDCodec();
    const UnCompInfo yuv16 = UnCompFormat(kComponentYcbcr709, kOrderYCbYCr, 1, kPixel16Bit10, 1);
    ASSERT_EQ(kStatusOk, codec->Configure(&yuv16, FindCompInfo(kId), kModeDecode));
    GuardedBuffer in(frame.size()), out(size_t(kWidth) * kHeight * 4);
    std::memcpy(in.data(), frame.data(), frame.size());
    ASSERT_EQ(kStatusOk, codec->DecodeFrame(in.data(), out.data(), 0, 0));
    double sum[2] = {0, 0};
    for (size_t pair = 0; pair < size_t(kWidth) * kHeight / 2; ++pair)
      for (int k = 0; k < 2; ++k) {
        uint16_t w;
        std::memcpy(&w, out.data() + 8 * pair + 2 + 4 * k, 2);  // Y0 Cb Y1 Cr
        sum[k] += w >> 6;
      }
    *cb = sum[0] / (kWidth * kHeight / 2), *cr = sum[1] / (kWidth * kHeight / 2);
  }
};

TEST_F(ChromaFilterParameter, SwitchesTheRgbChromaFilterAtTheNextFrame) {
  const std::vector<uint8_t> picture = StripedArgb();
  const UnCompInfo argb = UnCompFormat(kComponentRgb, kOrderArgb, 1, kPixel8Bit, 1);
  std::unique_ptr<QuorHDCodec> codec = Encoder(argb);
  const std::vector<uint8_t> even = Encode(*codec, picture);
  ASSERT_EQ(kStatusOk, codec->SetParameter(kParameterChromaFilter, 1));
  const std::vector<uint8_t> filtered = Encode(*codec, picture);
  EXPECT_NE(even, filtered);
  ASSERT_EQ(kStatusOk, codec->SetParameter(kParameterChromaFilter, 0));
  EXPECT_EQ(even, Encode(*codec, picture));

  // Set before Configure, it holds from the first frame.
  std::unique_ptr<QuorHDCodec> early = CreateHDCodec();
  ASSERT_EQ(kStatusOk, early->SetParameter(kParameterChromaFilter, 1));
  ASSERT_EQ(kStatusOk, early->Configure(&argb, FindCompInfo(kId), kModeEncode));
  ASSERT_EQ(kStatusOk, early->SetEncodeThreadCount(2));
  EXPECT_EQ(filtered, Encode(*early, picture));

  // Off: the even (reddish) pixel's chroma. On: (odd + 2 even + odd) / 4, the mean of the
  // two, except the first sample of every macroblock, (3 even + odd) / 4.
  double evenCb, evenCr, oddCb, oddCr, cb, cr;
  Chroma(kEven, &evenCb, &evenCr);
  Chroma(kOdd, &oddCb, &oddCr);
  auto on = [](double e, double o) { return (7 * (e + o) / 2 + (3 * e + o) / 4) / 8; };
  MeanChroma(even, &cb, &cr);
  EXPECT_NEAR(evenCb, cb, 2.0);
  EXPECT_NEAR(evenCr, cr, 2.0);
  MeanChroma(filtered, &cb, &cr);
  EXPECT_NEAR(on(evenCb, oddCb), cb, 2.0);
  EXPECT_NEAR(on(evenCr, oddCr), cr, 2.0);
}

TEST_F(ChromaFilterParameter, YcbcrInputDoesNotReadIt) {
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 2);
  for (size_t i = 0; i < picture.size(); ++i)  // Cb Y0 Cr Y1: luma and chroma ramps
    picture[i] = uint8_t(i % 2 ? 40 + i % 160 : 80 + (i / 4) % 96);
  std::unique_ptr<QuorHDCodec> codec = Encoder(coretest::Uyvy());
  const std::vector<uint8_t> off = Encode(*codec, picture);
  ASSERT_EQ(kStatusOk, codec->SetParameter(kParameterChromaFilter, 1));
  EXPECT_EQ(off, Encode(*codec, picture));
}

}  // namespace
