// RGB encoding through the exports and the SDK object, at every production compression
// ID, from 1920-wide frames with the thin-raster option on 1244, and at 1 and 8 encode
// threads: in every RGB format BGRA frames code to the same bytes as the ARGB frames with
// every pixel's components reversed (for 8-bit pixels, its bytes), and neutral grey
// (R = G = B) codes to neutral chroma: it decodes to Cb = Cr = 512 in 16-bit YCbCr and to
// R = G = B in its own format, every sample.
#include <gtest/gtest.h>

#include <cmath>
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
  uint32_t width, height;  // of the host frame
  uint32_t thin = 0;       // the thin-raster option
};
const Raster kRasters[] = {{1235, 1920, 1080}, {1237, 1920, 1080}, {1238, 1920, 1080}, {1241, 1920, 1080},
                           {1242, 1920, 1080}, {1243, 1920, 1080}, {1244, 1440, 1080}, {1250, 1280, 720},
                           {1251, 1280, 720},  {1252, 1280, 720},  {1253, 1920, 1080}, {1254, 1920, 1080},
                           {1244, 1920, 1080, 1}};

// The grey band: the first 64 lines, whole macroblock rows of frames and of fields.
constexpr uint32_t kGreyLines = 64;

// Video-range R, G, B levels (10-bit scale) of the picture: a grey ramp in the band,
// colour below.
std::vector<double> Levels(const Raster& r) {
  std::vector<double> v(size_t(r.width) * r.height * 3);
  for (uint32_t y = 0; y < r.height; ++y)
    for (uint32_t x = 0; x < r.width; ++x)
      for (int k = 0; k < 3; ++k)
        v[(size_t(y) * r.width + x) * 3 + k] =
            y < kGreyLines ? 64 + 876.0 * x / r.width
                           : 64 + 876 * (0.5 + 0.45 * std::sin(x * 0.011 * (k + 1) + y * 0.007 * (3 - k)));
  return v;
}

// One component in host units: bytes, 10 bits in 16, 2.14 (0.0 = 64, 1.0 = 940), 16 bits.
uint16_t Units(uint32_t pixelFormat, double v) {
  const long l = std::lround(v);
  switch (pixelFormat) {
    case kPixel8Bit: return uint16_t((l + 2) >> 2);
    case kPixel16Bit10: return uint16_t(l << 6);
    case kPixel2_14: return uint16_t(int16_t(std::lround((v - 64) * 16384 / 876)));
    default: return uint16_t((l << 6) | (l >> 4));
  }
}

// The frame in A R G B order (alpha junk), or in B G R A order: every pixel's components
// reversed.
std::vector<uint8_t> Frame(uint32_t pixelFormat, const Raster& r, const std::vector<double>& levels, bool bgra) {
  const size_t unit = pixelFormat == kPixel8Bit ? 1 : 2;
  std::vector<uint8_t> f(size_t(r.width) * r.height * 4 * unit);
  for (uint32_t y = 0; y < r.height; ++y)
    for (uint32_t x = 0; x < r.width; ++x) {
      const double* rgb = &levels[(size_t(y) * r.width + x) * 3];
      const uint16_t c[4] = {0x3A5C, Units(pixelFormat, rgb[0]), Units(pixelFormat, rgb[1]), Units(pixelFormat, rgb[2])};
      uint8_t* px = f.data() + (size_t(y) * r.width + x) * 4 * unit;
      for (int k = 0; k < 4; ++k) {
        uint8_t* at = px + unit * (bgra ? 3 - k : k);
        if (unit == 1) {
          *at = uint8_t(c[k]);
        } else {
          std::memcpy(at, &c[k], 2);
        }
      }
    }
  return f;
}

std::vector<uint8_t> Encode(const Raster& r, uint32_t pixelFormat, uint32_t order, const std::vector<uint8_t>& frame,
                            int threads) {
  Sdk enc(CreateQuorOptimizedOrvexCodec());
  EXPECT_NE(nullptr, enc);
  if (!enc) return {};
  const UnCompInfo format = testsupport::UnCompFormat(kComponentRgb, order, 1, pixelFormat, 1, r.thin);
  EXPECT_EQ(kStatusOk, enc->SetCompressionID(r.id));
  EXPECT_EQ(kStatusOk, enc->Configure(&format, 1));
  EXPECT_EQ(kStatusOk, enc->SetEncodeThreadCount(threads));
  testsupport::GuardedBuffer in(frame.size()), out(enc->GetCompressedFrameSize());
  std::memcpy(in.data(), frame.data(), frame.size());
  uint32_t size = 0;
  EXPECT_EQ(kStatusOk, enc->EncodeFrame(in.data(), out.data(), 0, 0, &size));
  EXPECT_EQ(enc->GetCompressedFrameSize(), size);
  EXPECT_TRUE(out.GuardsIntact() && in.GuardsIntact());
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

std::vector<uint8_t> Decode(const Raster& r, const UnCompInfo& format, size_t frameBytes,
                            const std::vector<uint8_t>& compressed) {
  Sdk dec(CreateQuorOptimizedOrvexCodec());
  EXPECT_EQ(kStatusOk, dec->SetCompressionID(r.id));
  EXPECT_EQ(kStatusOk, dec->SetDecodeThreadCount(4));
  EXPECT_EQ(kStatusOk, dec->Configure(&format, 2));
  testsupport::GuardedBuffer in(compressed.size()), out(frameBytes);
  std::memcpy(in.data(), compressed.data(), compressed.size());
  EXPECT_EQ(kStatusOk, dec->DecodeFrame(in.data(), out.data(), 0, 0));
  EXPECT_TRUE(out.GuardsIntact());
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// The samples of the grey band that are not neutral: decoded to 16-bit Y0 Cb Y1 Cr, the
// chroma words other than 512; decoded to the frame's own A R G B format, the pixels whose
// R, G and B differ.
size_t GreyOff(const Raster& r, uint32_t pixelFormat, const std::vector<uint8_t>& compressed) {
  const std::vector<uint8_t> yuv = Decode(
      r, testsupport::UnCompFormat(kComponentYcbcr709, kOrderYCbYCr, 1, kPixel16Bit10, 1, r.thin),
      size_t(r.width) * r.height * 4, compressed);
  size_t off = 0;
  for (size_t i = 1; i < size_t(r.width) * kGreyLines * 2; i += 2) {  // Cb and Cr words
    uint16_t w;
    std::memcpy(&w, yuv.data() + 2 * i, 2);
    off += (w >> 6) != 512;
  }
  const size_t unit = pixelFormat == kPixel8Bit ? 1 : 2;
  const std::vector<uint8_t> rgb = Decode(r, testsupport::UnCompFormat(kComponentRgb, kOrderArgb, 1, pixelFormat, 1, r.thin),
                                          size_t(r.width) * r.height * 4 * unit, compressed);
  double level = 0;  // mean decoded level at 10-bit scale: the band's levels come back
  for (size_t i = 0; i < size_t(r.width) * kGreyLines; ++i) {
    const uint8_t* px = rgb.data() + 4 * unit * i;
    off += std::memcmp(px + unit, px + 2 * unit, unit) != 0 || std::memcmp(px + 2 * unit, px + 3 * unit, unit) != 0;
    int16_t w = 0;
    std::memcpy(&w, px + unit, unit);
    level += pixelFormat == kPixel8Bit ? 4.0 * px[unit]
             : pixelFormat == kPixel2_14 ? 64 + w * 876.0 / 16384
                                         : double(uint16_t(w) >> 6);
  }
  EXPECT_NEAR(64 + 876.0 / 2, level / (double(r.width) * kGreyLines), 2.0) << "pixel format " << pixelFormat;
  return off;
}

class SdkRgbEncode : public ::testing::TestWithParam<Raster> {};

TEST_P(SdkRgbEncode, BgraIsReversedArgbAndGreyStaysNeutral) {
  const Raster& r = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const std::vector<double> levels = Levels(r);
  const std::vector<uint8_t> argb = Frame(kPixel8Bit, r, levels, false), bgra = Frame(kPixel8Bit, r, levels, true);
  for (size_t i = 0; i < argb.size(); i += 4) ASSERT_EQ(argb[i], bgra[i + 3]);  // bytes reversed
  for (int threads : {1, 8})
    for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixel16BitFull}) {
      SCOPED_TRACE(::testing::Message() << r.id << ", " << threads << " encode thread(s), pixel format " << pf);
      const std::vector<uint8_t> a = pf == kPixel8Bit ? Encode(r, pf, kOrderArgb, argb, threads)
                                                      : Encode(r, pf, kOrderArgb, Frame(pf, r, levels, false), threads);
      ASSERT_FALSE(a.empty());
      EXPECT_TRUE(a == Encode(r, pf, kOrderBgra, pf == kPixel8Bit ? bgra : Frame(pf, r, levels, true), threads))
          << "BGRA codes otherwise than ARGB";
      EXPECT_EQ(0u, GreyOff(r, pf, a));
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, SdkRgbEncode, ::testing::ValuesIn(kRasters),
                         [](const ::testing::TestParamInfo<Raster>& i) {
                           return "Id" + std::to_string(i.param.id) + (i.param.thin ? "Thin" : "");
                         });

}  // namespace
