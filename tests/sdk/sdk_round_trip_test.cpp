// Encode and decode through the exports and the SDK object in the host order of use.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/format_codes.h"
#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"
#include "sdk_support.h"

namespace {

using sdktest::Sdk;

// The bare numbers stand in the order component type, component order, resolution, pixel format,
// layout; only the layout varies by case. Encoder and decoder are both configured with this one
// format, so source and decoded picture can be compared byte by byte.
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
      // The luma ramp adds at most 199 to 16 (1920x1080, x = 1918, y = 1079: 2997 * 200 / 3000 =
      // 199), so even with noise the sum stays far below 255 and the byte cast never wraps, which
      // would put a hard edge into the smooth picture.
      q[1] = static_cast<uint8_t>(16 + (x + y) * 200 / (width + height) + rng.Range(0, 3));
      q[2] = static_cast<uint8_t>(192 - (y * 128) / height);
      q[3] = static_cast<uint8_t>(16 + (x + 1 + y) * 200 / (width + height) + rng.Range(0, 3));
    }
  return p;
}

// Takes luma and chroma bytes together against a peak of 255. Identical buffers give a fixed 99
// dB, since a zero sum would otherwise be a division by zero.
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

// Encodes the picture once, then decodes that one frame with a fresh decoder per thread count, so
// no decoder state passes from one pass to the next.
TEST_P(SdkRoundTrip, EncodesAndDecodesInTheHostOrder) {
  const RoundTripCase& c = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  // Each parameterised case makes this call itself, so one process can make it many times; both of
  // these statuses let the case go on, any other ends it.
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const UnCompInfo format = Packed8(c.layout);
  const std::vector<uint8_t> source = TestPicture(c.width, c.height, testsupport::TestSeed());

  Sdk encoder(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, encoder);
  ASSERT_EQ(kStatusOk, encoder->SetCompressionID(c.id));
  ASSERT_EQ(kStatusOk, encoder->SetEncodeThreadCount(4));
  ASSERT_EQ(kStatusOk, encoder->Configure(&format, 1));
  // Read after the ID and format are set, because this value sizes the output buffer; EncodeFrame
  // must later report exactly the same number of bytes.
  const uint32_t frameBytes = encoder->GetCompressedFrameSize();
  ASSERT_GT(frameBytes, 0u);
  ASSERT_LE(frameBytes, GetMaxCompressedBufferSize());
  testsupport::GuardedBuffer frame(frameBytes);
  uint32_t size = 0;
  ASSERT_EQ(kStatusOk, encoder->EncodeFrame(source.data(), frame.data(), 0, 0, &size));
  EXPECT_EQ(frameBytes, size);
  EXPECT_TRUE(frame.GuardsIntact());

  // Holds the one-thread picture. Being empty marks the first pass; the four-thread pass must then
  // match it byte for byte, where -1 means no difference found.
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
    // 45 dB on 8-bit samples means a mean squared error below about 2.06 (65025 / 10^4.5).
    EXPECT_GT(psnr, 45.0) << c.id << " with " << threads << " threads";
    if (reference.empty()) {
      reference.assign(picture.data(), picture.data() + picture.size());
    } else {
      EXPECT_EQ(-1, testsupport::FirstDifference(reference.data(), picture.data(), reference.size()));
    }
  }
}

// Test names come from the ID alone and googletest needs them unique, so a second case with the
// same ID needs a name that also tells size or layout.
INSTANTIATE_TEST_SUITE_P(Ids, SdkRoundTrip,
                         ::testing::Values(RoundTripCase{1237, 1920, 1080, 1},
                                           RoundTripCase{1252, 1280, 720, 1},
                                           RoundTripCase{1242, 1920, 1080, 1}),
                         [](const ::testing::TestParamInfo<RoundTripCase>& i) {
                           return "Id" + std::to_string(i.param.id);
                         });

}  // namespace

// ---------------------------------------------------------------------------------
// 2.14 and float frames: encoded and decoded through the SDK object in their own format,
// they come back as close to the picture as the same picture does in 16-bit words.
// ---------------------------------------------------------------------------------
namespace {

// A picture as 10-bit codes: luma ramps, edges and noise, chroma ramps.
struct Picture10 {
  int width = 0, height = 0;
  // Row-major planes; cb and cr hold one sample per horizontal pixel pair, so their rows are width
  // / 2 long and the width must be even.
  std::vector<uint16_t> y, cb, cr;
};
Picture10 MakePicture10(int width, int height, uint32_t seed) {
  testsupport::TestRng rng(seed);
  Picture10 p{width, height, std::vector<uint16_t>(size_t(width) * height), std::vector<uint16_t>(size_t(width / 2) * height),
              std::vector<uint16_t>(size_t(width / 2) * height)};
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      // A checkerboard of 96x64 tiles lifts every other tile by 180. The highest luma is about 100
      // + 599 + 180 + 15 = 894, under the 940 that maps to 1.0, so no format has to clip the
      // source.
      const int edge = ((c / 96 + r / 64) % 2) ? 180 : 0;
      p.y[size_t(r) * width + c] = uint16_t(100 + (c * 600) / width + edge + rng.Range(0, 15));
      if (c % 2 == 0) {
        p.cb[size_t(r) * (width / 2) + c / 2] = uint16_t(200 + (c * 500) / width + rng.Range(0, 7));
        p.cr[size_t(r) * (width / 2) + c / 2] = uint16_t(800 - (r * 500) / height + rng.Range(0, 7));
      }
    }
  return p;
}

// Sample k of pixel pair j in Cb Y0 Cr Y1 order (component order 2) as a 10-bit code.
uint16_t PairCode(const Picture10& p, size_t row, size_t j, int k) {
  const size_t half = size_t(p.width / 2);
  // Both lumas share one expression: k = 1 takes the left pixel, k = 3 the right one. Row 0, j =
  // 5, k = 3 reads y[11].
  return k == 0 ? p.cb[row * half + j] : k == 2 ? p.cr[row * half + j] : p.y[row * p.width + 2 * j + (k == 3)];
}

// The picture in pixel format 4 (code << 6), 8 (2.14: luma 64..940 -> 0..16384, chroma
// 64..960 -> -8192..8192) or 32 (floats of the same scale), order Cb Y0 Cr Y1.
std::vector<uint8_t> Pack(const Picture10& p, uint32_t pf) {
  const size_t unit = pf == kPixelFloat ? 4 : 2, pairs = size_t(p.width / 2) * p.height;
  std::vector<uint8_t> out(pairs * 4 * unit);
  for (size_t i = 0; i < pairs; ++i)
    for (int k = 0; k < 4; ++k) {
      // i counts pairs over the whole picture: at width 1920, i = 1000 is row 1, pair 40.
      const double v = PairCode(p, i / (p.width / 2), i % (p.width / 2), k);
      const bool luma = k % 2 == 1;
      const double unitValue = luma ? (v - 64) / 876 : (v - 512) / 896;
      uint8_t* at = out.data() + (4 * i + k) * unit;
      if (pf == kPixel16Bit10) {
        const uint16_t w = uint16_t(uint16_t(v) << 6);
        std::memcpy(at, &w, 2);
      } else if (pf == kPixel2_14) {
        // One 2.14 step is about 0.05 of a 10-bit code, so rounding here costs far less than the
        // coding error being measured. Luma 502 gives 0.5 and is stored as 8192.
        const int16_t w = int16_t(std::lround(unitValue * 16384));
        std::memcpy(at, &w, 2);
      } else {
        const float x = float(unitValue);
        std::memcpy(at, &x, 4);
      }
    }
  return out;
}

// Sample s of a decoded frame as a 10-bit code (fractional for 2.14 and float).
double Code10(const uint8_t* frame, uint32_t pf, size_t s) {
  const bool luma = s % 2 == 1;
  if (pf == kPixel16Bit10) {
    uint16_t w;
    std::memcpy(&w, frame + 2 * s, 2);
    // Dividing instead of shifting keeps whatever the decoder leaves in the low six bits as a
    // fraction of a code.
    return w / 64.0;
  }
  double u;
  if (pf == kPixel2_14) {
    int16_t w;
    std::memcpy(&w, frame + 2 * s, 2);
    u = w / 16384.0;
  } else {
    float x;
    std::memcpy(&x, frame + 4 * s, 4);
    u = x;
  }
  // Inverts the scaling in Pack: u = 0.5 gives luma 502, and chroma u = 0.25 gives 736.
  return luma ? 64 + 876 * u : 512 + 896 * u;
}

struct LumaChromaPsnr {
  double luma, chroma;
};
// Measures against the original 10-bit codes, not the packed host frame, so the packing's own
// rounding counts as error and all formats are judged on one scale.
LumaChromaPsnr PsnrOf(const Picture10& p, const uint8_t* decoded, uint32_t pf) {
  double se[2] = {0, 0};
  size_t n[2] = {0, 0};
  const size_t pairs = size_t(p.width / 2) * p.height;
  for (size_t i = 0; i < pairs; ++i)
    for (int k = 0; k < 4; ++k) {
      const double d = Code10(decoded, pf, 4 * i + k) - PairCode(p, i / (p.width / 2), i % (p.width / 2), k);
      // Odd k is luma, so index 1 collects luma and index 0 chroma; the return statement swaps
      // them into the struct's order.
      se[k % 2] += d * d, ++n[k % 2];
    }
  auto db = [](double sum, size_t count) { return sum == 0 ? 99.0 : 10 * std::log10(1023.0 * 1023.0 * count / sum); };
  return {db(se[1], n[1]), db(se[0], n[0])};
}

struct IdRaster {
  uint16_t id;
  int width, height;
};
const IdRaster kProductionIds[] = {{1235, 1920, 1080}, {1237, 1920, 1080}, {1238, 1920, 1080}, {1241, 1920, 1080},
                                   {1242, 1920, 1080}, {1243, 1920, 1080}, {1244, 1440, 1080}, {1250, 1280, 720},
                                   {1251, 1280, 720},  {1252, 1280, 720},  {1253, 1920, 1080}, {1254, 1920, 1080}};

// Encodes with `threads` encode threads and decodes in the same format; the PSNR.
LumaChromaPsnr RoundTrip(const IdRaster& r, const Picture10& p, uint32_t pf, int threads) {
  // The checks below are EXPECT, not ASSERT, because googletest's fatal assertions cannot be used
  // in a function that returns a value.
  const UnCompInfo format = testsupport::UnCompFormat(kComponentYcbcr709, kOrderCbYCrY, 1, pf, 1);
  const std::vector<uint8_t> host = Pack(p, pf);
  testsupport::GuardedBuffer source(host.size());
  std::memcpy(source.data(), host.data(), host.size());
  Sdk encoder(CreateQuorOptimizedOrvexCodec());
  EXPECT_EQ(kStatusOk, encoder->SetCompressionID(r.id));
  EXPECT_EQ(kStatusOk, encoder->SetEncodeThreadCount(threads));
  EXPECT_EQ(kStatusOk, encoder->Configure(&format, 1)) << r.id << " pixel format " << pf;
  testsupport::GuardedBuffer frame(encoder->GetCompressedFrameSize());
  uint32_t size = 0;
  EXPECT_EQ(kStatusOk, encoder->EncodeFrame(source.data(), frame.data(), 0, 0, &size)) << r.id;
  Sdk decoder(CreateQuorOptimizedOrvexCodec());
  EXPECT_EQ(kStatusOk, decoder->SetCompressionID(r.id));
  EXPECT_EQ(kStatusOk, decoder->SetDecodeThreadCount(threads));
  EXPECT_EQ(kStatusOk, decoder->Configure(&format, 2));
  // The 0xEE fill makes samples the decoder fails to write count as error: as a 16-bit word it
  // reads as code 955.7, above any luma in the picture.
  testsupport::GuardedBuffer picture(host.size(), 0xEE);
  EXPECT_EQ(kStatusOk, decoder->DecodeFrame(frame.data(), picture.data(), 0, 0)) << r.id;
  EXPECT_TRUE(picture.GuardsIntact() && source.GuardsIntact() && frame.GuardsIntact());
  return PsnrOf(p, picture.data(), pf);
}

class SdkFormatRoundTrip : public ::testing::TestWithParam<IdRaster> {};

// All three formats carry the same picture at the same thread count, so a gap in PSNR comes from
// the format's conversion and not from the content.
TEST_P(SdkFormatRoundTrip, FixedPointAndFloatMatchSixteenBitWords) {
  const IdRaster& r = GetParam();
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  const Picture10 p = MakePicture10(r.width, r.height, testsupport::TestSeed());
  for (int threads : {1, 8}) {
    const LumaChromaPsnr words = RoundTrip(r, p, kPixel16Bit10, threads);
    // An absolute floor, without which the comparisons below would also pass if all formats came
    // back equally bad.
    EXPECT_GT(words.luma, 30.0) << r.id;
    for (uint32_t pf : {kPixel2_14, kPixelFloat}) {
      const LumaChromaPsnr q = RoundTrip(r, p, pf, threads);
      // 0.1 dB allows the mean squared errors to differ by about 2.3 percent.
      EXPECT_NEAR(words.luma, q.luma, 0.1) << r.id << " pixel format " << pf << ", " << threads << " threads";
      EXPECT_NEAR(words.chroma, q.chroma, 0.1) << r.id << " pixel format " << pf << ", " << threads << " threads";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(ProductionIds, SdkFormatRoundTrip, ::testing::ValuesIn(kProductionIds),
                         [](const ::testing::TestParamInfo<IdRaster>& i) { return "Id" + std::to_string(i.param.id); });

}  // namespace
