// Encoded frames decoded by the library's own decoder, through the public interface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "orvex_codec.h"
#include "support/library_environment.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"

namespace {

// Builds synthetic packed 4:2:2 frames, encodes them with one codec object, decodes the result
// with a second one and judges the outcome by luma PSNR against the source. The tests go through
// EncodeAndDecode, which hands back result codes, quality and compressed bytes, so each test
// decides for itself what counts as failure. Sources are seeded, which keeps runs with one seed
// comparable. The environment below is registered during static initialisation, before any test
// runs, and GoogleTest owns it from then on.
const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new testsupport::LibraryEnvironment);

// Packed 8-bit Cb Y0 Cr Y1 with smooth ramps and a band of seeded detail.
void FillUyvy(uint8_t* frame, uint32_t width, uint32_t height, uint32_t seed) {
  testsupport::TestRng rng(seed);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += 2) {
      uint8_t* p = frame + (static_cast<size_t>(y) * width + x) * 2;
      // Both bounds are exclusive: at 1080 lines the detail covers rows 361 to 539.
      const bool detail = y > height / 3 && y < height / 2;
      p[0] = static_cast<uint8_t>(64 + (x * 128) / width);
      p[2] = static_cast<uint8_t>(192 - (y * 128) / height);
      p[1] = static_cast<uint8_t>(detail ? rng.Range(40, 200) : 16 + ((x + 2 * y) * 219) / (width + 2 * height));
      p[3] = static_cast<uint8_t>(detail ? rng.Range(40, 200) : 16 + ((x + 1 + 2 * y) * 219) / (width + 2 * height));
    }
}

// In this byte order luma sits at the odd offsets, so the loop starts at 1 and chroma errors do
// not count. A mean squared error of 1 gives about 48.1 dB.
double PsnrLuma(const uint8_t* a, const uint8_t* b, size_t bytes) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 1; i < bytes; i += 2, ++n) {
    const double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  // Identical luma would divide by zero below, so it gets a fixed high score.
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 * double(n) / sum);
}

UnCompInfo Uyvy(uint32_t thinRaster = 0) {
  return testsupport::UnCompFormat(8, 2, 1, 1, 1, thinRaster);
}

// The results start at -1 so that a step never reached reads as a failure.
struct RoundTrip {
  int32_t encodeResult = -1, decodeResult = -1;
  uint32_t compressedSize = 0;
  double psnr = 0;
  std::vector<uint8_t> compressed;
};

// The id must have a table entry, because its frameSize sizes the compressed buffer. frameBytes
// describes the host frame, which in thin-raster mode is wider than the coded one.
RoundTrip EncodeAndDecode(uint16_t id, int32_t threads, const uint8_t* source, size_t frameBytes,
                          uint32_t thinRaster = 0) {
  RoundTrip out;
  const CIDTableEntry* e = FindCIDEntry(id);
  QuorHDCodecSDK* enc = CreateQuorOptimizedOrvexCodec();
  QuorHDCodecSDK* dec = CreateQuorOptimizedOrvexCodec();
  const UnCompInfo u = Uyvy(thinRaster);
  testsupport::GuardedBuffer compressed(e->frameSize, 0);
  testsupport::GuardedBuffer decoded(frameBytes, 0);
  // The chain stops at the first failing call and leaves encodeResult at -1, which also keeps the
  // decoder from running.
  if (enc->SetCompressionID(id) == 0 && enc->Configure(&u, 1) == 0 &&
      enc->SetEncodeThreadCount(threads) == 0) {
    out.encodeResult = enc->EncodeFrame(source, compressed.data(), 0, 0, &out.compressedSize);
  }
  if (out.encodeResult == 0 && dec->SetCompressionID(id) == 0 && dec->Configure(&u, 2) == 0)
    out.decodeResult = dec->DecodeFrame(compressed.data(), decoded.data(), 0, 0);
  if (out.decodeResult == 0) out.psnr = PsnrLuma(source, decoded.data(), frameBytes);
  // Copies the whole buffer rather than compressedSize bytes, so comparisons between runs cover
  // the full frame.
  out.compressed.assign(compressed.data(), compressed.data() + compressed.size());
  EXPECT_TRUE(compressed.GuardsIntact());
  EXPECT_TRUE(decoded.GuardsIntact());
  DeleteQuorOptimizedOrvexCodec(enc);
  DeleteQuorOptimizedOrvexCodec(dec);
  return out;
}

TEST(EngineRoundTrip, DecodedFramesStayCloseToTheSource) {
  struct Case {
    uint16_t id;
    int32_t threads;
    // Lowest accepted luma PSNR in dB; 52 dB is a mean squared error of about 0.41.
    double floor;
  } cases[] = {{1238, 1, 52}, {1238, 8, 52}, {1237, 4, 50}, {1243, 3, 52}, {1252, 2, 50}};  // measured 55.8 .. 57.5 dB
  for (const Case& c : cases) {
    const CIDTableEntry* e = FindCIDEntry(c.id);
    ASSERT_NE(e, nullptr);
    const size_t frameBytes = static_cast<size_t>(e->frameWidth) * e->frameHeight * 2;
    testsupport::GuardedBuffer src(frameBytes, 0);
    FillUyvy(src.data(), e->frameWidth, e->frameHeight, testsupport::TestSeed());
    const RoundTrip r = EncodeAndDecode(c.id, c.threads, src.data(), frameBytes);
    ASSERT_EQ(r.encodeResult, 0) << c.id << " n=" << c.threads;
    EXPECT_EQ(r.compressedSize, e->frameSize);
    ASSERT_EQ(r.decodeResult, 0) << c.id;
    EXPECT_GT(r.psnr, c.floor) << c.id << " n=" << c.threads;
  }
}

TEST(EngineRoundTrip, ThinRasterFramesFromTheDisplayWidth) {
  // 1244 codes 1440 samples per line; in thin-raster mode the host's frames are 1920
  // wide and the encoder resamples every macroblock row. The picture's band of per-pixel
  // noise lies above what 1440 samples carry, so the floor is set from measurement
  // (28.2 dB) rather than from the 1440-wide round trips.
  const size_t frameBytes = 1920u * 1080 * 2;
  testsupport::GuardedBuffer src(frameBytes, 0);
  FillUyvy(src.data(), 1920, 1080, testsupport::TestSeed() + 2);
  std::vector<uint8_t> first;
  for (int32_t threads : {1, 2, 3}) {
    const RoundTrip r = EncodeAndDecode(1244, threads, src.data(), frameBytes, 1);
    ASSERT_EQ(r.encodeResult, 0) << threads;
    ASSERT_EQ(r.decodeResult, 0);
    EXPECT_GT(r.psnr, 27.5) << threads;
    // The single-thread frame becomes the reference for the other two counts.
    if (first.empty()) first = r.compressed;
    else EXPECT_EQ(first, r.compressed) << threads;  // interlaced: one stride for 1 to 3
  }
}

TEST(EngineRoundTrip, MoreBitsGiveAtLeastTheSameQuality) {
  const size_t frameBytes = 1920u * 1080 * 2;
  testsupport::GuardedBuffer src(frameBytes, 0);
  FillUyvy(src.data(), 1920, 1080, testsupport::TestSeed() + 1);
  const RoundTrip low = EncodeAndDecode(1237, 4, src.data(), frameBytes);   // 145 Mbit/s
  const RoundTrip high = EncodeAndDecode(1238, 4, src.data(), frameBytes);  // 220 Mbit/s
  // Checking the decode is enough, since a failed encode leaves decodeResult at -1.
  ASSERT_EQ(low.decodeResult, 0);
  ASSERT_EQ(high.decodeResult, 0);
  EXPECT_GE(high.psnr, low.psnr);
}

}  // namespace
