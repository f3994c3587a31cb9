// The 8+2-bit format (pixel format 64) through the codec core: decoding a 10-bit ID gives,
// joined (byte x 4 + 2-bit field), exactly the codes of 16-bit output at every field layout
// the driver serves, with a field gap, both twins and several thread counts; encoding from it
// gives the frame of the same samples from 16-bit input; reduced resolution is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/geometry.h"
#include "base/served_formats.h"
#include "base/status.h"
#include "codec/host_frame.h"
#include "core_test_support.h"
#include "support/frame_writer.h"
#include "support/two_plane_frame.h"

namespace {

using coretest::UnCompFormat;
using testsupport::GuardedBuffer;

constexpr uint8_t kFill = 0x5A;
constexpr uint32_t kGap = 96;  // a field gap that keeps nothing on 64 bytes

std::vector<uint8_t> RandomFrame(const CIDTableEntry& e, uint32_t seed) {
  testsupport::TestRng rng(testsupport::TestSeed() + seed);
  std::vector<testsupport::PictureSpec> pictures;
  for (int p = 0; p < testsupport::PicturesPerFrame(e); ++p)
    pictures.push_back(testsupport::RandomPicture(e, rng, 3, 40, 300, 8));
  return testsupport::WriteFrame(e, pictures);
}

struct Decoded {
  std::vector<uint8_t> bytes;
  uint64_t stackedSecondField = 0;
};

// One decode into `pixelFormat` with the field gap, the reference or the SSE2 kernels.
Decoded Decode(const std::vector<uint8_t>& frame, uint32_t id, uint32_t order, uint32_t pixelFormat,
               uint32_t layout, int threads, bool reference, bool thin = false) {
  HDCodecCore core;
  EXPECT_EQ(kStatusOk, core.SetDecodeThreadCount(threads));
  if (reference) core.SetUseReferenceKernels(1);
  const UnCompInfo f = UnCompFormat(kComponentYcbcr709, order, 1, pixelFormat, layout, thin ? 1 : 0);
  EXPECT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeDecode));
  core.SetDecodeFieldGap(kGap);
  const HostFrameLayout l = ComputeHostFrameLayout(pixelFormat, kComponentYcbcr709, core.RasterWidth(),
                                                   core.RasterLines(), 1, 0, kGap, layout);
  GuardedBuffer out(l.totalBytes, kFill);
  EXPECT_EQ(kStatusOk, core.DecodeFrame(frame.data(), out.data(), 0, 0)) << id << " layout " << layout;
  EXPECT_TRUE(out.GuardsIntact()) << id << " layout " << layout;
  return {std::vector<uint8_t>(out.data(), out.data() + l.totalBytes), l.stackedSecondField};
}

// Host rows a layout leaves alone: the second half of a one-field layout's frame, and the
// odd rows of layout 2 for a two-field frame.
bool RowWritten(uint32_t layout, uint64_t r, uint64_t lines, bool fieldCoded) {
  if (IsSingleFieldLayout(layout)) return r < lines / 2;
  return !(layout == kLayoutInterleavedAlt && fieldCoded && r % 2 == 1);
}

// Joined codes of `planes` against the words of `words` on every row the layout writes.
void ExpectSameCodes(const Decoded& words, const Decoded& planes, uint32_t layout, uint32_t width, uint64_t lines,
                     bool fieldCoded, const std::string& what) {
  const uint64_t W = 4u * width, R = 2u * width, half = lines / 2;
  for (uint64_t r = 0; r < lines; ++r) {
    if (!RowWritten(layout, r, lines, fieldCoded)) continue;
    const bool lower = IsStackedFieldLayout(layout) && r >= half;
    const uint8_t* w = words.bytes.data() + (lower ? words.stackedSecondField + (r - half) * W : r * W);
    const testsupport::TwoPlaneRow at = testsupport::TwoPlaneRowAt(layout, r, lines, R, kGap);
    for (size_t i = 0; i < 2 * size_t(width); ++i) {
      uint16_t s;
      std::memcpy(&s, w + 2 * i, 2);
      ASSERT_EQ(uint32_t(s >> 6), testsupport::TwoPlaneCode(planes.bytes.data() + at.image,
                                                            planes.bytes.data() + at.low, i))
          << what << " row " << r << " sample " << i;
    }
  }
}

TEST(TwoPlaneCodec, DecodeJoinsToTheSixteenBitCodesAtEveryLayout) {
  coretest::MarkCodecReady();
  int checked = 0;
  for (uint32_t id : {1235u, 1241u, 1250u}) {
    const CIDTableEntry& e = *FindCIDEntry(id);
    const std::vector<uint8_t> frame = RandomFrame(e, id);
    const bool fieldCoded = e.frameCoded == 0;
    const uint64_t R = PackedRowBytes(kPixel8Plus2, kComponentYcbcr709, e.frameWidth, 1);
    const uint64_t lines = e.frameHeight, half = lines / 2;
    for (uint32_t layout = 1; layout <= kLayoutSecondFieldOnly1024; layout <<= 1) {
      const FormatRequest request{kComponentYcbcr709, kOrderCbYCrY, kPixel8Plus2, 1, false, layout};
      ASSERT_TRUE(IsServed(CodecDirection::kDecode, request)) << layout;
      const uint32_t order = layout % 2 == 1 ? kOrderYCbYCr : kOrderCbYCrY;
      const Decoded words = Decode(frame, id, order, kPixel16Bit10, layout, 1, false);
      const Decoded planes = Decode(frame, id, order, kPixel8Plus2, layout, 3, false);
      // The reference twin and another thread count give the same two planes.
      EXPECT_EQ(planes.bytes, Decode(frame, id, order, kPixel8Plus2, layout, 1, true).bytes) << id << " " << layout;
      const std::string what = std::to_string(id) + " layout " + std::to_string(layout);
      ExpectSameCodes(words, planes, layout, e.frameWidth, lines, fieldCoded, what);
      ++checked;
      // The field gap of a stacked layout is not written.
      if (IsStackedFieldLayout(layout)) {
        for (uint64_t g = 0; g < kGap; ++g) ASSERT_EQ(kFill, planes.bytes[half * (R + R / 4) + g]) << what;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

// Thin raster: the quality resampler widens 1244's 1440 samples into the 10-bit line writer,
// one line a call at the rows of the record it fills; the joined codes are those of the
// 16-bit line writer, interleaved and stacked with a gap.
TEST(TwoPlaneCodec, ThinRasterDecodeJoinsToTheSixteenBitCodes) {
  coretest::MarkCodecReady();
  const CIDTableEntry& e = *FindCIDEntry(1244);
  const std::vector<uint8_t> frame = RandomFrame(e, 1244);
  for (uint32_t layout : {kLayoutInterleaved, kLayoutStackedUpperFirst, kLayoutSecondFieldOnly}) {
    for (bool reference : {false, true}) {
      const Decoded words = Decode(frame, 1244, kOrderYCbYCr, kPixel16Bit10, layout, 2, reference, true);
      const Decoded planes = Decode(frame, 1244, kOrderYCbYCr, kPixel8Plus2, layout, 3, reference, true);
      ExpectSameCodes(words, planes, layout, 1920, e.frameHeight, e.frameCoded == 0,
                      "thin layout " + std::to_string(layout) + (reference ? " reference" : " sse2"));
    }
  }
}

// A 10-bit picture of 16-bit words (order 2): smooth ramps, seeded noise, a few extremes.
std::vector<uint8_t> Words(uint32_t width, uint32_t lines, uint32_t seed) {
  const uint64_t rowBytes = PackedRowBytes(kPixel16Bit10, kComponentYcbcr709, width, 1);
  std::vector<uint8_t> host(rowBytes * lines, 0);
  testsupport::TestRng rng(seed);
  for (uint32_t y = 0; y < lines; ++y)
    for (uint32_t i = 0; i < 2 * width; ++i) {
      const double v = 0.5 + 0.35 * std::sin(i * 0.007 + y * 0.013) * std::cos(i * 0.0011 - y * 0.021);
      uint32_t code = static_cast<uint32_t>(1023 * v) + uint32_t(rng.Range(0, 6));
      if ((i + 7 * y) % 997 == 0) code = (i / 997) % 2 ? 1023 : 0;
      const uint16_t w = static_cast<uint16_t>((code > 1023 ? 1023 : code) << 6);
      std::memcpy(host.data() + y * rowBytes + 2 * i, &w, 2);
    }
  return host;
}

std::vector<uint8_t> Encode(uint32_t id, uint32_t pixelFormat, uint32_t layout, const std::vector<uint8_t>& host,
                            uint32_t gap, bool reference) {
  const CIDTableEntry& e = *FindCIDEntry(id);
  HDCodecCore core;
  EXPECT_EQ(kStatusOk, core.SetEncodeThreadCount(2));
  if (reference) core.SetUseReferenceKernels(1);
  const UnCompInfo f = UnCompFormat(kComponentYcbcr709, kOrderCbYCrY, 1, pixelFormat, layout);
  EXPECT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(id), kModeEncode)) << id;
  core.SetEncodeFieldGap(gap);
  GuardedBuffer source(host.size()), out(e.frameSize);
  std::memcpy(source.data(), host.data(), host.size());
  uint32_t size = 0;
  EXPECT_EQ(kStatusOk, core.EncodeFrame(source.data(), out.data(), 0, 0, &size)) << id;
  EXPECT_EQ(e.frameSize, size);
  EXPECT_TRUE(source.GuardsIntact() && out.GuardsIntact());
  return std::vector<uint8_t>(out.data(), out.data() + e.frameSize);
}

// Progressive and interlaced IDs, 1920 and 1280 wide: the frame from 16-bit words in
// layout 1 is the frame from the same samples as two planes, in the interleaved layout
// and, for a stacked one, with a field gap; the reference input formatter gives it too.
TEST(TwoPlaneCodec, EncodeGivesTheFrameOfTheSameSamplesFromSixteenBitInput) {
  coretest::MarkCodecReady();
  for (uint32_t id : {1235u, 1241u, 1243u, 1250u, 1252u}) {
    const CIDTableEntry& e = *FindCIDEntry(id);
    const uint64_t lines = e.frameHeight, W = 4u * e.frameWidth, R = 2u * e.frameWidth;
    const std::vector<uint8_t> words = Words(e.frameWidth, e.frameHeight, id);
    const std::vector<uint8_t> want = Encode(id, kPixel16Bit10, kLayoutInterleaved, words, 0, false);
    for (uint32_t layout : {kLayoutInterleaved, kLayoutStackedLowerFirst}) {
      const uint32_t gap = IsStackedFieldLayout(layout) ? kGap : 0;
      // Stacked lower-first: the upper area holds the second field's (odd) lines.
      const std::vector<uint8_t> host = testsupport::TwoPlaneFromWords(
          words.data(), W, e.frameWidth, lines, layout, R, gap, [&](uint64_t r) -> long {
            if (!IsStackedFieldLayout(layout)) return long(r);
            return r < lines / 2 ? long(2 * r + 1) : long(2 * (r - lines / 2));
          });
      for (bool reference : {false, true}) {
        const std::vector<uint8_t> got = Encode(id, kPixel8Plus2, layout, host, gap, reference);
        EXPECT_EQ(-1, testsupport::FirstDifference(want.data(), got.data(), want.size()))
            << id << " layout " << layout << (reference ? " reference" : " sse2");
      }
    }
  }
}

TEST(TwoPlaneCodec, ReducedResolutionIsRefused) {
  coretest::MarkCodecReady();
  for (uint32_t res : {kResolutionHalf, kResolutionQuarter})
    for (bool thin : {false, true}) {
      HDCodecCore core;
      const UnCompInfo f = UnCompFormat(kComponentYcbcr709, kOrderCbYCrY, res, kPixel8Plus2, kLayoutFirstFieldOnly,
                                        thin ? 1 : 0);
      EXPECT_EQ(kErrUnCompInfoValidation, core.Configure(&f, FindCompInfo(thin ? 1244 : 1241), kModeDecode))
          << res << (thin ? " thin" : "");
    }
}

}  // namespace
