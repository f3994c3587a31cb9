// v210 through the codec core: decoding to v210 gives exactly the 10-bit codes that
// 16-bit output carries, at every compression ID; encoding from v210 gives the same frame,
// byte for byte, as encoding the same samples from 16-bit input, at 1920 and 1280 widths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/geometry.h"
#include "base/status.h"
#include "core_test_support.h"
#include "support/frame_writer.h"
#include "support/v210_rows.h"

namespace {

using testsupport::V210Component;

using coretest::UnCompFormat;
using testsupport::GuardedBuffer;

// Random levels, fewer of them where the frame is small (36 and 50 Mbit/s).
std::vector<uint8_t> RandomFrame(const CIDTableEntry& e, uint32_t seed) {
  std::vector<uint8_t> frame;
  for (int acPerBlock = 3; frame.empty() && acPerBlock >= 0; --acPerBlock) {
    testsupport::TestRng rng(testsupport::TestSeed() + seed);
    std::vector<testsupport::PictureSpec> pictures;
    for (int p = 0; p < testsupport::PicturesPerFrame(e); ++p)
      pictures.push_back(testsupport::RandomPicture(e, rng, acPerBlock, 40, 300, 8));
    frame = testsupport::WriteFrame(e, pictures);
  }
  EXPECT_FALSE(frame.empty()) << e.compressionID;
  return frame;
}

// The host frame of one decode into `pixelFormat` (order 2: the 16-bit row then carries
// the v210 component order Cb Y0 Cr Y1).
std::vector<uint8_t> Decode(const std::vector<uint8_t>& frame, uint32_t id, uint32_t componentCode,
                            uint32_t pixelFormat, int threads, uint8_t fill) {
  const CIDTableEntry& e = *FindCIDEntry(id);
  HDCodecCore core;
  EXPECT_EQ(kStatusOk, core.SetDecodeThreadCount(threads));
  const UnCompInfo f = UnCompFormat(componentCode, 2, 1, pixelFormat, 1);
  EXPECT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeDecode));
  const size_t bytes = size_t(PackedRowBytes(pixelFormat, componentCode, e.frameWidth, 1)) * e.frameHeight;
  GuardedBuffer out(bytes, fill);
  EXPECT_EQ(kStatusOk, core.DecodeFrame(frame.data(), out.data(), 0, 0)) << id;
  EXPECT_TRUE(out.GuardsIntact()) << id;
  return std::vector<uint8_t>(out.data(), out.data() + bytes);
}

TEST(V210Codec, DecodeCarriesTheSixteenBitCodesAtEveryId) {
  coretest::MarkCodecReady();
  for (uint32_t id : coretest::kProductionIds) {
    const CIDTableEntry& e = *FindCIDEntry(id);
    const std::vector<uint8_t> frame = RandomFrame(e, id);
    const uint64_t wordRow = PackedRowBytes(kPixel16Bit10, kComponentYcbcr709, e.frameWidth, 1);
    const uint64_t v210Row = PackedRowBytes(kPixelV210, kComponentYcbcr709, e.frameWidth, 1);
    for (uint32_t componentCode : {kComponentYcbcr709, kComponentYcbcr601}) {
      const std::vector<uint8_t> words = Decode(frame, id, componentCode, kPixel16Bit10, 1, 0);
      // Two fills and two thread counts: the v210 rows depend on neither.
      const std::vector<uint8_t> v210 = Decode(frame, id, componentCode, kPixelV210, 1, 0x00);
      EXPECT_EQ(v210, Decode(frame, id, componentCode, kPixelV210, 4, 0x00)) << id;
      const std::vector<uint8_t> filled = Decode(frame, id, componentCode, kPixelV210, 2, 0xFF);
      const size_t written = (size_t(e.frameWidth) * 2 + 2) / 3 * 4;  // through the last word
      const std::string what = std::to_string(id) + " component " + std::to_string(componentCode);
      for (size_t r = 0; r < e.frameHeight; ++r) {
        const uint8_t* w = words.data() + r * wordRow;
        const uint8_t* v = v210.data() + r * v210Row;
        ASSERT_EQ(0, std::memcmp(v, filled.data() + r * v210Row, written)) << what << " row " << r;
        for (size_t i = 0; i < 2 * size_t(e.frameWidth); ++i) {
          uint16_t s;
          std::memcpy(&s, w + 2 * i, 2);
          const uint32_t code = V210Component(v, i);
          ASSERT_EQ(uint32_t(s >> 6), code) << what << " row " << r << " component " << i;
          if (e.bitDepth == 8 && componentCode == kComponentYcbcr709) {  // re-matrixing works at 10 bits
            ASSERT_EQ(0u, code % 4) << what << ": an 8-bit sample times 4";
          }
        }
      }
    }
  }
}

// One 10-bit picture as a host frame of 16-bit words (order 2, Cb Y0 Cr Y1) or of v210:
// smooth ramps and a little seeded noise, with the 10-bit extremes in a few places.
std::vector<uint8_t> Host(uint32_t pixelFormat, uint32_t width, uint32_t lines, uint32_t seed) {
  const uint64_t rowBytes = PackedRowBytes(pixelFormat, kComponentYcbcr709, width, 1);
  std::vector<uint8_t> host(rowBytes * lines, 0);
  testsupport::TestRng rng(seed);
  for (uint32_t y = 0; y < lines; ++y) {
    uint8_t* row = host.data() + y * rowBytes;
    for (uint32_t i = 0; i < 2 * width; ++i) {
      const double v = 0.5 + 0.35 * std::sin(i * 0.007 + y * 0.013) * std::cos(i * 0.0011 - y * 0.021);
      uint32_t code = static_cast<uint32_t>(1023 * v) + uint32_t(rng.Range(0, 6));
      if ((i + 7 * y) % 997 == 0) code = (i / 997) % 2 ? 1023 : 0;
      code = code > 1023 ? 1023 : code;
      if (pixelFormat == kPixelV210) {
        testsupport::OrV210Component(row, i, code);
      } else {
        const uint16_t w = static_cast<uint16_t>(code << 6);
        std::memcpy(row + 2 * i, &w, 2);
      }
    }
  }
  return host;
}

std::vector<uint8_t> Encode(uint32_t id, uint32_t pixelFormat, const std::vector<uint8_t>& host, int threads) {
  const CIDTableEntry& e = *FindCIDEntry(id);
  HDCodecCore core;
  EXPECT_EQ(kStatusOk, core.SetEncodeThreadCount(threads));
  const UnCompInfo f = UnCompFormat(kComponentYcbcr709, 2, 1, pixelFormat, 1);
  EXPECT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeEncode)) << id;
  GuardedBuffer source(host.size()), out(e.frameSize);
  std::memcpy(source.data(), host.data(), host.size());
  uint32_t size = 0;
  EXPECT_EQ(kStatusOk, core.EncodeFrame(source.data(), out.data(), 0, 0, &size)) << id;
  EXPECT_EQ(e.frameSize, size);
  EXPECT_TRUE(out.GuardsIntact());
  return std::vector<uint8_t>(out.data(), out.data() + e.frameSize);
}

TEST(V210Codec, EncodeGivesTheFrameOfTheSameSamplesFromSixteenBitInput) {
  coretest::MarkCodecReady();
  for (uint32_t id : {1238u, 1237u, 1243u, 1250u, 1251u, 1252u}) {
    const CIDTableEntry& e = *FindCIDEntry(id);
    const std::vector<uint8_t> words = Encode(id, kPixel16Bit10, Host(kPixel16Bit10, e.frameWidth, e.frameHeight, id), 2);
    const std::vector<uint8_t> v210 = Encode(id, kPixelV210, Host(kPixelV210, e.frameWidth, e.frameHeight, id), 2);
    EXPECT_EQ(-1, testsupport::FirstDifference(words.data(), v210.data(), words.size()))
        << id << " (width " << e.frameWidth << ", " << int(e.bitDepth) << " bits)";
  }
}

}  // namespace
