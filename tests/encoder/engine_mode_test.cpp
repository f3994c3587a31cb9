// The engine's switches: the rate-control mode word (1 table-driven, 0 model-based) and
// the kernel set. Model-based frames must have the exact frame size, pass validation,
// decode close to their source and be the same for every thread count; the reference
// kernels must give the same bytes as the SSE2 ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "codec/quor_hd_codec.h"
#include "base/status.h"
#include "encoder/engine_fixture.h"
#include "encoder/frame_header_writer.h"
#include "encoder/hd_encoder.h"
#include "encoder/job_plan.h"
#include "orvex_codec.h"
#include "support/library_environment.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"

namespace {

using enctest::EngineSetup;
using testsupport::GuardedBuffer;

const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new testsupport::LibraryEnvironment);

enum class Content {
  kMixed,     // smooth waves, a band of seeded noise, sharp vertical edges
  kLateBusy,  // smooth waves over a bottom quarter of pixel-sized checks: the picture's
              // end costs far more than its start predicts (the fallback pass's case)
  kChecks,    // pixel-sized checks everywhere: more than a low-rate picture holds even
              // at the coarsest scale of the model-based mode
  kFieldChecks,  // the same within each field (a frame's fields of kChecks are stripes,
                 // which the coarsest scale of a field-coded ID still holds)
};

// Pixel format 1 (bytes) or 4 (10 bits in the top of 16-bit words).
std::vector<uint8_t> MakeSource(uint32_t width, uint32_t height, uint32_t pixelFormat, uint32_t seed,
                                Content content = Content::kMixed) {
  testsupport::TestRng rng(seed);
  const size_t samples = static_cast<size_t>(width) * height * 2;
  const bool wide = pixelFormat == kPixel16Bit10;
  std::vector<uint8_t> out(samples * (wide ? 2 : 1));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width * 2; ++x) {
      int v = 64 + static_cast<int>(350 * (1.0 + std::sin(x / 41.0) * std::cos(y / 29.0)));  // 10 bits
      const int check = ((x / 2 + y) & 1) ? 940 : 64;
      if (content == Content::kMixed) {
        if (y > height / 3 && y < height / 2) v = rng.Range(64, 940);
        if ((x / 2) % 240 < 2) v = 940;
      } else if (content == Content::kLateBusy) {
        if (y >= height * 3 / 4) v = check;
      } else if (content == Content::kFieldChecks) {
        v = ((x / 2 + y / 2) & 1) ? 940 : 64;
      } else {
        v = check;
      }
      enctest::StoreSample(out, static_cast<size_t>(y) * width * 2 + x, v, wide);
    }
  return out;
}

// PSNR over every sample, at the sample's own depth.
double Psnr(const uint8_t* a, const uint8_t* b, size_t bytes, uint32_t pixelFormat) {
  double sum = 0, peak = 255;
  size_t n = 0;
  if (pixelFormat == kPixel16Bit10) {
    peak = 1023;
    for (size_t i = 0; i + 1 < bytes; i += 2, ++n) {
      const int va = (a[i] | a[i + 1] << 8) >> 6, vb = (b[i] | b[i + 1] << 8) >> 6;
      sum += double(va - vb) * double(va - vb);
    }
  } else {
    for (size_t i = 0; i < bytes; ++i, ++n) sum += (double(a[i]) - double(b[i])) * (double(a[i]) - double(b[i]));
  }
  if (sum == 0) return 99.0;
  return 10.0 * std::log10(peak * peak * double(n) / sum);
}

struct EngineRig {
  // mode and kernels are set before Init, so Init's own planning uses them.
  EngineRig(uint32_t id, uint32_t pixelFormat, int32_t threads, uint32_t mode, bool reference = false)
      : setup(id, pixelFormat) {
    init = engine.SetModeWord(mode);
    if (init == 0) init = engine.SetUseReferenceKernels(reference);
    if (init == 0) init = engine.Init(&setup.setup);
    if (init == 0) init = engine.SetThreadCount(threads);
    if (init == 0) init = engine.StartWorkers(threads);
  }
  // Encodes into a guarded buffer pre-filled with 0xCD; the guards must stay intact.
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& source, int32_t* result) {
    GuardedBuffer src(source.size());
    std::memcpy(src.data(), source.data(), source.size());
    GuardedBuffer dst(setup.entry.frameSize, 0xCD);
    *result = engine.EncodeFrame(src.data(), dst.data());
    EXPECT_TRUE(dst.GuardsIntact());
    return std::vector<uint8_t>(dst.data(), dst.data() + dst.size());
  }

  EngineSetup setup;
  HDEncoder engine;
  int32_t init = -1;
};

// Validation through the codec object, then a decode through the SDK object into the
// source's pixel format; returns the PSNR, or -1 when a step failed.
double ValidateAndDecode(uint16_t id, const std::vector<uint8_t>& frame, const std::vector<uint8_t>& source,
                         uint32_t pixelFormat) {
  GuardedBuffer compressed(frame.size());
  std::memcpy(compressed.data(), frame.data(), frame.size());
  std::unique_ptr<QuorHDCodec> codec = CreateHDCodec();
  EXPECT_NE(codec, nullptr);
  if (codec == nullptr) return -1;
  const int32_t valid = codec->ValidateFrame(id, compressed.data());
  EXPECT_EQ(valid, 0);
  QuorHDCodecSDK* sdk = CreateQuorOptimizedOrvexCodec();
  EXPECT_NE(sdk, nullptr);
  if (sdk == nullptr) return -1;
  UnCompInfo format = testsupport::UnCompFormat(8, 1, 1, pixelFormat, 1);
  GuardedBuffer decoded(source.size());
  int32_t rc = sdk->SetCompressionID(id);
  if (rc == 0) rc = sdk->SetDecodeThreadCount(2);
  if (rc == 0) rc = sdk->Configure(&format, 2);
  if (rc == 0) rc = sdk->DecodeFrame(compressed.data(), decoded.data(), 0, 0);
  DeleteQuorOptimizedOrvexCodec(sdk);
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(decoded.GuardsIntact());
  if (rc != 0 || valid != 0) return -1;
  return Psnr(source.data(), decoded.data(), source.size(), pixelFormat);
}

// ---------------------------------------------------------------------------------
// The mode word and the plan
// ---------------------------------------------------------------------------------

TEST(EngineModeWord, SetterKeepsTheWordAndReplans) {
  struct Case {
    uint32_t id;
    int32_t threads;
    uint32_t groups;  // stage-1 groups stay those of the thread count
  } cases[] = {{1238, 1, 1}, {1238, 4, 24}, {1243, 1, 2}, {1243, 8, 48}, {1252, 3, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " n=" << c.threads);
    EngineSetup s(c.id);
    HDEncoder e;
    EXPECT_EQ(e.ModeWord(), 1u);
    EXPECT_EQ(e.SetModeWord(2), kErrEncodeModeNotSupported);
    EXPECT_EQ(e.ModeWord(), 1u);
    ASSERT_EQ(e.Init(&s.setup), 0);
    ASSERT_EQ(e.SetThreadCount(c.threads), 0);
    const EncoderJobPlan* before = e.Plan();
    ASSERT_EQ(e.SetModeWord(0), 0);
    EXPECT_EQ(e.ModeWord(), 0u);
    const EncoderJobPlan* p = e.Plan();
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p, before);  // re-planned
    const uint32_t pictures = s.entry.frameCoded == 1 ? 1 : 2;
    EXPECT_EQ(p->modeWord, 0u);
    EXPECT_EQ(p->groups, c.groups);
    EXPECT_EQ(p->stage2Jobs, pictures);
    EXPECT_EQ(p->stage3Jobs, pictures);
    EXPECT_EQ(p->mbStride, 1u);
    EXPECT_EQ(p->stage2Params.mbStride, 1u);
    EXPECT_EQ(p->stage2Params.targetBitsPerJob, s.entry.targetBits);
    EXPECT_EQ(p->stage2Params.mbsPerJob, uint32_t(s.info.mbRows) * s.info.mbColumns);
    EXPECT_EQ(p->stage2Handlers.size(), std::min<size_t>(size_t(c.threads), 8));
    EXPECT_TRUE(p->countRecords.empty());  // the model mode's jobs count their own pictures
    // A thread-count change and a new configuration keep the word.
    ASSERT_EQ(e.SetThreadCount(c.threads + 1), 0);
    EXPECT_EQ(e.Plan()->modeWord, 0u);
    ASSERT_EQ(e.Init(&s.setup), 0);
    EXPECT_EQ(e.Plan()->modeWord, 0u);
    EXPECT_EQ(e.Plan()->stage2Jobs, pictures);
    // Back to 1: the table-driven plan of the thread count.
    ASSERT_EQ(e.SetModeWord(1), 0);
    EXPECT_EQ(e.Plan()->modeWord, 1u);
    EXPECT_EQ(e.Plan()->stage3Jobs, e.Plan()->groups);
  }
}

TEST(EngineModeWord, ModelDescriptorsCoverOnePictureEach) {
  EngineRig rig(1243, kPixel8Bit, 3, 0);
  ASSERT_EQ(rig.init, 0);
  int32_t rc = -1;
  const std::vector<uint8_t> frame =
      rig.Encode(MakeSource(1920, 1080, kPixel8Bit, testsupport::TestSeed()), &rc);
  ASSERT_EQ(rc, 0);
  const EncoderJobPlan& p = *rig.engine.Plan();
  ASSERT_EQ(p.stage2Descs.size(), 2u);
  ASSERT_EQ(p.stage3Descs.size(), 2u);
  const size_t perPicture = 34 * 120;
  const uint32_t pictureBytes = rig.setup.entry.frameSize / 2;
  for (size_t f = 0; f < 2; ++f) {
    SCOPED_TRACE(f);
    const Stage2JobDesc& d2 = p.stage2Descs[f];
    const Stage3JobDesc& d3 = p.stage3Descs[f];
    EXPECT_EQ(d2.coefficients - p.stage2Descs[0].coefficients, ptrdiff_t(f * perPicture * 512));
    EXPECT_EQ(d2.model.fixed - p.stage2Descs[0].model.fixed, ptrdiff_t(f * perPicture));
    EXPECT_EQ(d2.bitEstimates - p.stage2Descs[0].bitEstimates, ptrdiff_t(f * perPicture));
    EXPECT_EQ(d2.levelIndex, nullptr);
    EXPECT_EQ(d2.mbBits, nullptr);
    EXPECT_EQ(d3.coefficients, d2.coefficients);
    EXPECT_EQ(d3.mbRows, 34u);
    EXPECT_EQ(d3.rowOffsets, nullptr);
    // The job's own byte count places the zero fill: nothing but zeros between the last
    // row and the end marker.
    const uint8_t* picture = frame.data() + f * pictureBytes;
    ASSERT_LE(640 + d3.bytesWritten + 4, pictureBytes);
    EXPECT_GT(d3.bytesWritten, pictureBytes / 2);
    for (size_t i = 640 + d3.bytesWritten; i < pictureBytes - 4; ++i) ASSERT_EQ(picture[i], 0) << i;
    EXPECT_EQ(LoadBE32(picture + pictureBytes - 4), kEndOfFieldMarker);
    EXPECT_EQ(LoadBE32(picture + 0x170), 0u);  // first row at byte 640
  }
}

// ---------------------------------------------------------------------------------
// Model-based frames through validation and the decoder, across thread counts
// ---------------------------------------------------------------------------------

struct ModelCase {
  uint32_t id;
  uint32_t pixelFormat;
  double floor;  // dB, measured with margin (see the case table)
  Content content;
};

class ModelFrames : public testing::TestWithParam<ModelCase> {};

TEST_P(ModelFrames, ExactSizeValidDecodableAndThreadIndependent) {
  const ModelCase& c = GetParam();
  const CIDTableEntry* e = FindCIDEntry(c.id);
  ASSERT_NE(e, nullptr);
  const std::vector<uint8_t> source =
      MakeSource(e->frameWidth, e->frameHeight, c.pixelFormat, testsupport::TestSeed() + c.id, c.content);
  std::vector<uint8_t> first;
  for (int32_t threads : {1, 3, 8}) {
    SCOPED_TRACE(testing::Message() << c.id << " n=" << threads);
    EngineRig rig(c.id, c.pixelFormat, threads, 0);
    ASSERT_EQ(rig.init, 0);
    int32_t rc = -1;
    std::vector<uint8_t> frame = rig.Encode(source, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(frame.size(), e->frameSize);
    if (first.empty()) {
      first = frame;
      const double psnr = ValidateAndDecode(uint16_t(c.id), frame, source, c.pixelFormat);
      EXPECT_GT(psnr, c.floor);
    } else {
      EXPECT_EQ(testsupport::FirstDifference(first.data(), frame.data(), frame.size()), -1);
    }
  }
}

// Floors about 2 dB under the values measured at the default seed (45.5, 44.8, 45.2,
// 45.0, 38.5, 19.7 and 31.5 dB). The table-driven mode gives 0.7 to 1.4 dB less on the
// first four and 0.4, 1.2 and 4.8 dB more on the last three: 1253 and 1254 overrun in the
// rate-controlled pass and are coded by the fallback pass, which keeps to 95% of the budget.
INSTANTIATE_TEST_SUITE_P(
    Ids, ModelFrames,
    testing::Values(ModelCase{1238, kPixel8Bit, 43.5, Content::kMixed},     // 8-bit progressive
                    ModelCase{1243, kPixel8Bit, 42.8, Content::kMixed},     // 8-bit fields
                    ModelCase{1235, kPixel16Bit10, 43.2, Content::kMixed},  // 10-bit progressive
                    ModelCase{1241, kPixel16Bit10, 43.0, Content::kMixed},  // 10-bit fields
                    ModelCase{1252, kPixel8Bit, 36.5, Content::kMixed},     // 720 lines
                    ModelCase{1253, kPixel8Bit, 17.7, Content::kMixed},     // low rate, fallback
                    ModelCase{1254, kPixel8Bit, 29.5, Content::kLateBusy}), // fields, fallback
    [](const testing::TestParamInfo<ModelCase>& i) { return std::to_string(i.param.id); });

// A picture that does not fit even after the fallback pass fails the frame with -17, and
// no row of either field reaches past the byte before its field's end marker.
TEST(EngineModeWord, PictureThatCannotFitFailsWithinItsField) {
  for (uint32_t id : {1253u, 1254u}) {
    SCOPED_TRACE(id);
    const CIDTableEntry* e = FindCIDEntry(id);
    ASSERT_NE(e, nullptr);
    EngineRig rig(id, kPixel8Bit, 2, 0);
    ASSERT_EQ(rig.init, 0);
    int32_t rc = -1;
    const std::vector<uint8_t> good =
        rig.Encode(MakeSource(e->frameWidth, e->frameHeight, kPixel8Bit, testsupport::TestSeed()), &rc);
    ASSERT_EQ(rc, 0);
    const Content checks = e->frameCoded == 1 ? Content::kChecks : Content::kFieldChecks;
    const std::vector<uint8_t> bad =
        rig.Encode(MakeSource(e->frameWidth, e->frameHeight, kPixel8Bit, testsupport::TestSeed(), checks), &rc);
    EXPECT_EQ(rc, kErrEncodeBufferOverflow);
    const uint32_t pictures = e->frameCoded == 1 ? 1 : 2;
    const uint32_t pictureBytes = e->frameSize / pictures;
    for (uint32_t f = 0; f < pictures; ++f) {
      const uint8_t* p = bad.data() + size_t(f) * pictureBytes;
      // The end marker's bytes are never written on failure (0xCD is the buffer's fill).
      for (uint32_t i = pictureBytes - 4; i < pictureBytes; ++i) EXPECT_EQ(p[i], 0xCD) << f;
      // The header in front of the row table is the driver's, untouched by any row.
      EXPECT_EQ(std::memcmp(p, good.data() + size_t(f) * pictureBytes, 0x170), 0) << f;
    }
    // The engine stays usable.
    const std::vector<uint8_t> again =
        rig.Encode(MakeSource(e->frameWidth, e->frameHeight, kPixel8Bit, testsupport::TestSeed()), &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(again, good);
  }
}

// Mode 1 is untouched by the switch: a frame after a round trip through mode 0 is the
// frame of an engine that never left mode 1.
TEST(EngineModeWord, TableDrivenOutputUnchangedBySwitching) {
  const std::vector<uint8_t> source = MakeSource(1920, 1080, kPixel8Bit, testsupport::TestSeed() + 7);
  for (uint32_t id : {1238u, 1243u}) {
    SCOPED_TRACE(id);
    EngineRig plain(id, kPixel8Bit, 4, 1);
    EngineRig switched(id, kPixel8Bit, 4, 1);
    ASSERT_EQ(plain.init, 0);
    ASSERT_EQ(switched.init, 0);
    int32_t rc = -1;
    const std::vector<uint8_t> reference = plain.Encode(source, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(switched.engine.SetModeWord(0), 0);
    const std::vector<uint8_t> model = switched.Encode(source, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_NE(model, reference);
    ASSERT_EQ(switched.engine.SetModeWord(1), 0);
    const std::vector<uint8_t> again = switched.Encode(source, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(testsupport::FirstDifference(reference.data(), again.data(), again.size()), -1);
  }
}

// ---------------------------------------------------------------------------------
// Reference kernels
// ---------------------------------------------------------------------------------

TEST(EngineKernels, ReferenceKernelsGiveTheSameBytes) {
  struct Case {
    uint32_t id;
    uint32_t pixelFormat;
    int32_t threads;
    uint32_t mode;
  } cases[] = {{1238, kPixel8Bit, 4, 1},
               {1241, kPixel16Bit10, 2, 1},
               {1252, kPixel8Bit, 8, 1},
               {1243, kPixel8Bit, 2, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.id << " mode " << c.mode);
    const CIDTableEntry* e = FindCIDEntry(c.id);
    ASSERT_NE(e, nullptr);
    const std::vector<uint8_t> source =
        MakeSource(e->frameWidth, e->frameHeight, c.pixelFormat, testsupport::TestSeed() + 3);
    EngineRig sse2(c.id, c.pixelFormat, c.threads, c.mode, false);
    EngineRig plain(c.id, c.pixelFormat, c.threads, c.mode, false);
    ASSERT_EQ(sse2.init, 0);
    ASSERT_EQ(plain.init, 0);
    // Switched after the configuration: the setter re-plans.
    const EncoderJobPlan* before = plain.engine.Plan();
    ASSERT_EQ(plain.engine.SetUseReferenceKernels(true), 0);
    EXPECT_TRUE(plain.engine.UsesReferenceKernels());
    EXPECT_NE(plain.engine.Plan(), before);
    EXPECT_TRUE(plain.engine.Plan()->referenceKernels);
    int32_t a = -1, b = -1;
    const std::vector<uint8_t> x = sse2.Encode(source, &a);
    const std::vector<uint8_t> y = plain.Encode(source, &b);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 0);
    EXPECT_EQ(testsupport::FirstDifference(x.data(), y.data(), x.size()), -1);
  }
}

}  // namespace
