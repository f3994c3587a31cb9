// Changing the compression ID of a configured SDK object. The change takes effect at the
// next Configure: until then EncodeFrame and DecodeFrame refuse with -8 and write
// nothing, and after it every frame is of the new ID and fits GetCompressedFrameSize().
// Every production ID is configured first and then switched to every production ID,
// 0, an ID with a table entry but no descriptor (1236) and an unknown one, with and
// without a thread-count change in between, encoding and decoding.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"
#include "sdk_support.h"

namespace {

using sdktest::Sdk;

struct IdCase {
  uint16_t id;
  uint32_t width, lines;  // raster of the uncompressed frame
  uint32_t frameBytes;    // what GetCompressedFrameSize reports; 0 = not configurable
  bool interlaced;
};

constexpr IdCase kIds[] = {
    {1235, 1920, 1080, 917504, false}, {1237, 1920, 1080, 606208, false},
    {1238, 1920, 1080, 917504, false}, {1241, 1920, 1080, 917504, true},
    {1242, 1920, 1080, 606208, true},  {1243, 1920, 1080, 917504, true},
    {1244, 1440, 1080, 606208, true},  {1250, 1280, 720, 458752, false},
    {1251, 1280, 720, 458752, false},  {1252, 1280, 720, 303104, false},
    {1253, 1920, 1080, 188416, false}, {1254, 1920, 1080, 218592, true},
    {0, 0, 0, 0, false},               {1236, 0, 0, 0, false},
    {4000, 0, 0, 0, false},
};
constexpr size_t kProductionIds = 12;  // the first rows of kIds

constexpr int32_t kModeEncode = 1;
constexpr int32_t kModeDecode = 2;
constexpr int kThreads = 2;         // before the switch
constexpr int kChangedThreads = 3;  // the count set between the switch and Configure
constexpr uint8_t kUntouched = 0x3C;

UnCompInfo Uyvy() { return testsupport::UnCompFormat(8, 2, 1, 1, 1); }

// One 1920 x 1080 Cb Y0 Cr Y1 picture; a smaller raster reads its first bytes.
const std::vector<uint8_t>& Source() {
  static const std::vector<uint8_t> picture = [] {
    testsupport::TestRng rng(testsupport::TestSeed());
    std::vector<uint8_t> p(size_t(1920) * 1080 * 2);
    for (size_t i = 0; i < p.size(); i += 2) {
      const size_t x = (i / 2) % 1920, y = i / (2 * 1920);
      p[i] = uint8_t(i % 4 == 0 ? 64 + x / 16 : 192 - y / 9);
      p[i + 1] = uint8_t(16 + (x + y) * 200 / 3000 + rng.Range(0, 3));
    }
    return p;
  }();
  return picture;
}

size_t PictureBytes(const IdCase& c) { return size_t(c.width) * c.lines * 2; }

uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

double Psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double sum = 0;
  for (size_t i = 0; i < n; ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * n / sum);
}

bool AllBytes(const testsupport::GuardedBuffer& b, uint8_t value) {
  for (size_t i = 0; i < b.size(); ++i)
    if (b.data()[i] != value) return false;
  return b.GuardsIntact();
}

int32_t SetThreads(QuorHDCodecSDK& sdk, int32_t mode, int count) {
  return mode == kModeEncode ? sdk.SetEncodeThreadCount(count) : sdk.SetDecodeThreadCount(count);
}

// A codec object set to `id` and configured for `mode` at kThreads threads.
Sdk Configured(const IdCase& c, int32_t mode) {
  Sdk sdk(CreateQuorOptimizedOrvexCodec());
  if (!sdk) return sdk;
  const UnCompInfo f = Uyvy();
  EXPECT_EQ(kStatusOk, sdk->SetCompressionID(c.id));
  EXPECT_EQ(kStatusOk, SetThreads(*sdk, mode, kThreads));
  EXPECT_EQ(kStatusOk, sdk->Configure(&f, mode));
  return sdk;
}

class CompressionIdChange : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    const int32_t init = InitializeQuorOptimizedOrvexCodec();
    ASSERT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  }

  // Encodes with the object's current state into a buffer of exactly the reported size:
  // -8 with nothing written while refused, else a whole frame of `expected`'s ID.
  void Encode(QuorHDCodecSDK& sdk, const IdCase& expected, bool refused,
              const std::string& what) {
    const uint32_t reported = sdk.GetCompressedFrameSize();
    testsupport::GuardedBuffer out(reported, kUntouched);
    uint32_t size = 77;
    const int32_t result = sdk.EncodeFrame(Source().data(), out.data(), 0, 0, &size);
    if (refused) {
      EXPECT_EQ(kErrNoInitialization, result) << what;
      EXPECT_EQ(kErrNoInitialization, sdk.GetLastError()) << what;
      EXPECT_EQ(77u, size) << what;
      EXPECT_TRUE(AllBytes(out, kUntouched)) << what;
      return;
    }
    ASSERT_EQ(kStatusOk, result) << what;
    ASSERT_EQ(expected.frameBytes, reported) << what;
    EXPECT_EQ(reported, size) << what;
    EXPECT_TRUE(out.GuardsIntact()) << what;
    EXPECT_EQ(expected.id, BigEndian32(out.data() + 0x28)) << what;
    if (expected.interlaced) {
      EXPECT_EQ(expected.id, BigEndian32(out.data() + reported / 2 + 0x28)) << what;
    }
    frames_[expected.id].assign(out.data(), out.data() + reported);
  }

  // Decodes the frame of `frameId` from an allocation of exactly its size (reading
  // past it is a sanitizer fault) into a buffer of `raster`'s picture size.
  void Decode(QuorHDCodecSDK& sdk, uint16_t frameId, const IdCase& raster, bool refused,
              const std::string& what) {
    const std::vector<uint8_t>& frame = frames_.at(frameId);
    const std::unique_ptr<uint8_t[]> input(new uint8_t[frame.size()]);
    std::memcpy(input.get(), frame.data(), frame.size());
    testsupport::GuardedBuffer out(PictureBytes(raster), kUntouched);
    const int32_t result = sdk.DecodeFrame(input.get(), out.data(), 0, 0);
    if (refused) {
      EXPECT_EQ(kErrNoInitialization, result) << what;
      EXPECT_EQ(kErrNoInitialization, sdk.GetLastError()) << what;
      EXPECT_TRUE(AllBytes(out, kUntouched)) << what;
      return;
    }
    ASSERT_EQ(kStatusOk, result) << what;
    EXPECT_TRUE(out.GuardsIntact()) << what;
    EXPECT_GT(Psnr(Source().data(), out.data(), out.size()), 45.0) << what;
  }

  std::map<uint16_t, std::vector<uint8_t>> frames_;  // one encoded frame per ID
};

TEST_P(CompressionIdChange, FramesWaitForConfigureThenMatchTheNewId) {
  const IdCase& from = kIds[GetParam()];
  const UnCompInfo f = Uyvy();
  for (int32_t mode : {kModeEncode, kModeDecode}) {
    for (const IdCase& to : kIds) {
      for (bool threadChange : {false, true}) {
        const std::string what = std::to_string(from.id) + " -> " + std::to_string(to.id) +
                                 (mode == kModeEncode ? " encoding" : " decoding") +
                                 (threadChange ? " with a thread-count change" : "");
        Sdk sdk = Configured(from, mode);
        ASSERT_NE(nullptr, sdk);
        const bool configurable = to.frameBytes != 0;
        const bool same = to.id == from.id;
        if (mode == kModeEncode) Encode(*sdk, from, false, what + ", before the switch");
        ASSERT_EQ(kStatusOk, sdk->SetCompressionID(to.id));
        EXPECT_EQ(to.frameBytes, sdk->GetCompressedFrameSize()) << what;
        if (threadChange) {
          EXPECT_EQ(kStatusOk, SetThreads(*sdk, mode, kChangedThreads)) << what;
        }
        if (mode == kModeEncode) {
          Encode(*sdk, from, !same, what + ", before Configure");
        } else {
          Decode(*sdk, from.id, from, !same, what + ", old frame before Configure");
          if (configurable) Decode(*sdk, to.id, from, !same, what + ", new frame before Configure");
        }

        EXPECT_EQ(configurable ? kStatusOk : kErrNonHdFormat, sdk->Configure(&f, mode)) << what;
        if (mode == kModeEncode)
          Encode(*sdk, to, !configurable, what + ", after Configure");
        else if (configurable)
          Decode(*sdk, to.id, to, false, what + ", after Configure");
        else
          Decode(*sdk, from.id, from, true, what + ", after the refused Configure");
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryProductionId, CompressionIdChange,
                         ::testing::Range<size_t>(0, kProductionIds),
                         [](const ::testing::TestParamInfo<size_t>& i) {
                           return "From" + std::to_string(kIds[i.param].id);
                         });

}  // namespace
