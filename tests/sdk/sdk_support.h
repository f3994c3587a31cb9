// What the SDK tests share: an owning handle on the SDK object, and the one-frame round
// trip of a 10-bit host format (encode at 4 threads, decode at 1 and 4 threads into a
// guarded buffer pre-filled with 0xFF, both decodes identical).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"

namespace sdktest {

struct SdkDeleter {
  void operator()(QuorHDCodecSDK* p) const { DeleteQuorOptimizedOrvexCodec(p); }
};
using Sdk = std::unique_ptr<QuorHDCodecSDK, SdkDeleter>;

// A smooth 10-bit code with a little noise for sample i (odd: luma) of line y.
inline uint32_t SmoothCode(uint32_t i, uint32_t y, uint32_t width, uint32_t height, testsupport::TestRng& rng) {
  const double v = i % 2 == 1 ? 64 + 876.0 * (i / 2 + y) / (width + height) : 300 + 400.0 * y / height;
  return uint32_t(v) + uint32_t(rng.Range(0, 3));
}

// Encodes `source` as one frame of `id` at 4 threads, with the encoder's row bytes set to
// `rowBytes` (0: packed); fails the test on any error. `configured` runs after Configure.
inline std::vector<uint8_t> EncodeOneFrame(uint16_t id, const UnCompInfo& format, const std::vector<uint8_t>& source,
                                           uint32_t rowBytes,
                                           const std::function<void(QuorHDCodecSDK*)>& configured = {}) {
  Sdk encoder(CreateQuorOptimizedOrvexCodec());
  EXPECT_NE(nullptr, encoder);
  if (!encoder) return {};
  EXPECT_EQ(kStatusOk, encoder->SetCompressionID(id));
  EXPECT_EQ(kStatusOk, encoder->SetEncodeThreadCount(4));
  EXPECT_EQ(kStatusOk, encoder->Configure(&format, 1));
  if (configured) configured(encoder.get());
  encoder->SetEncodeRowBytes(rowBytes);
  testsupport::GuardedBuffer in(source.size()), frame(encoder->GetCompressedFrameSize());
  std::memcpy(in.data(), source.data(), source.size());
  uint32_t size = 0;
  EXPECT_EQ(kStatusOk, encoder->EncodeFrame(in.data(), frame.data(), 0, 0, &size));
  EXPECT_EQ(encoder->GetCompressedFrameSize(), size);
  EXPECT_TRUE(in.GuardsIntact());
  return std::vector<uint8_t>(frame.data(), frame.data() + frame.size());
}

// Decodes `frame` at 1 and 4 threads into a guarded buffer of `pictureBytes` pre-filled
// with 0xFF, with the decoder's row bytes `rowBytes`; `check` sees each picture, and the
// two pictures must be identical.
inline void DecodeAtOneAndFourThreads(uint16_t id, const UnCompInfo& format, const std::vector<uint8_t>& frame,
                                      size_t pictureBytes, uint32_t rowBytes,
                                      const std::function<void(const uint8_t*, int)>& check) {
  std::vector<uint8_t> first;
  for (int threads : {1, 4}) {
    Sdk decoder(CreateQuorOptimizedOrvexCodec());
    ASSERT_NE(nullptr, decoder);
    ASSERT_EQ(kStatusOk, decoder->SetCompressionID(id));
    ASSERT_EQ(kStatusOk, decoder->SetDecodeThreadCount(threads));
    ASSERT_EQ(kStatusOk, decoder->Configure(&format, 2));
    decoder->SetDecodeRowBytes(rowBytes);
    testsupport::GuardedBuffer picture(pictureBytes, 0xFF);
    ASSERT_EQ(kStatusOk, decoder->DecodeFrame(frame.data(), picture.data(), 0, 0));
    EXPECT_TRUE(picture.GuardsIntact());
    check(picture.data(), threads);
    if (first.empty()) {
      first.assign(picture.data(), picture.data() + picture.size());
    } else {
      EXPECT_EQ(-1, testsupport::FirstDifference(first.data(), picture.data(), first.size()));
    }
  }
}

}  // namespace sdktest
