// The coarsest scales: a full-range one-pixel checkerboard at the low-rate IDs needs the
// largest scales, where the decoder's 16-bit dequantisation can wrap. The encoder's frame
// must decode at least as well as the best uniform power-of-two scale whose frame fits,
// code no level that wraps, pass validation and stay the same across thread counts of
// one job stride.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "decoder/frame_validation.h"
#include "encoder/bit_model.h"
#include "encoder/bitstream_gen.h"
#include "encoder/engine_fixture.h"
#include "factory/kernel_factory.h"
#include "formatters/input/input_formatter.h"
#include "orvex_codec.h"
#include "support/library_environment.h"
#include "support/frame_writer.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"
#include "transforms/fdct.h"
#include "vlc_fixture.h"

namespace {

const auto* const kLibrary = ::testing::AddGlobalTestEnvironment(new testsupport::LibraryEnvironment);

// Packed Y0 Cb Y1 Cr (the order the fixture's formatter record gives): luma 0 and 255
// alternating by pixel and line, chroma 0 and 255 alternating by sample and line, Cr
// against Cb.
std::vector<uint8_t> Checkerboard(uint32_t width, uint32_t height) {
  std::vector<uint8_t> f(size_t(width) * height * 2);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += 2) {
      uint8_t* p = &f[(size_t(y) * width + x) * 2];
      const uint8_t on = ((x / 2 + y) & 1) ? 255 : 0;
      p[1] = on, p[3] = uint8_t(255 - on);
      p[0] = (y & 1) ? 255 : 0, p[2] = uint8_t(255 - p[0]);
    }
  return f;
}

// PSNR over every sample of two packed 8-bit frames.
double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
  return sum == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

const UnCompInfo kYuy2 = testsupport::UnCompFormat(8, 1, 1, 1, 1);

std::vector<uint8_t> Encode(uint16_t id, int32_t threads, const std::vector<uint8_t>& source) {
  QuorHDCodecSDK* codec = CreateQuorOptimizedOrvexCodec();
  testsupport::GuardedBuffer in(source.size()), out(FindCIDEntry(id)->frameSize);
  std::memcpy(in.data(), source.data(), source.size());
  uint32_t size = 0;
  int32_t rc = codec->SetCompressionID(id);
  if (rc == 0) rc = codec->Configure(&kYuy2, 1);
  if (rc == 0) rc = codec->SetEncodeThreadCount(threads);
  if (rc == 0) rc = codec->EncodeFrame(in.data(), out.data(), 0, 0, &size);
  DeleteQuorOptimizedOrvexCodec(codec);
  EXPECT_EQ(rc, 0) << id;
  EXPECT_TRUE(out.GuardsIntact());
  if (rc != 0) return {};
  EXPECT_EQ(size, out.size());
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

std::vector<uint8_t> Decode(uint16_t id, const std::vector<uint8_t>& frame, size_t frameBytes) {
  QuorHDCodecSDK* codec = CreateQuorOptimizedOrvexCodec();
  testsupport::GuardedBuffer in(frame.size()), out(frameBytes);
  std::memcpy(in.data(), frame.data(), frame.size());
  int32_t rc = codec->SetCompressionID(id);
  if (rc == 0) rc = codec->Configure(&kYuy2, 2);
  if (rc == 0) rc = codec->DecodeFrame(in.data(), out.data(), 0, 0);
  DeleteQuorOptimizedOrvexCodec(codec);
  EXPECT_EQ(rc, 0) << id;
  return std::vector<uint8_t>(out.data(), out.data() + out.size());
}

// Every macroblock's transformed samples, as the encoder's first stage makes them.
std::vector<MBBlockRecord> Transform(const enctest::EngineSetup& s, const std::vector<uint8_t>& source) {
  CKernelFactory factory;
  factory.SetUseReferenceKernels(1);
  std::unique_ptr<CDCTInputFormatter> formatter(factory.CreateInputFormatter(1, 8));
  std::unique_ptr<CForwardDCT> fdct(s.entry.bitDepth == 8 ? factory.CreateFDCT8() : factory.CreateFDCT10());
  EXPECT_EQ(formatter->Init(&s.info), 0);
  EXPECT_EQ(fdct->Init(&s.idct), 0);
  const uint32_t pictures = s.entry.frameCoded == 1 ? 1 : 2, rows = s.info.mbRows, cols = s.info.mbColumns;
  const size_t pitch = size_t(s.info.width) * 2;
  std::vector<MBBlockRecord> out(size_t(pictures) * rows * cols);
  for (uint32_t f = 0; f < pictures; ++f)
    for (uint32_t r = 0; r < rows; ++r) {
      const size_t line = pictures == 1 ? 16 * r : f + 32 * r;
      int16_t* rec = out[(size_t(f) * rows + r) * cols].block[0];
      FormatCallParams params;
      params.lastRowFlag = r + 1 == rows ? 1 : 0;
      EXPECT_EQ(formatter->FormatBlocks(source.data() + line * pitch, rec, 0, cols, &params), 0);
      EXPECT_EQ(fdct->Forward(rec, rec, uint16_t(cols), 0, 0), 0);
    }
  return out;
}

// The frame of every macroblock at scale 1 << level, quantised as the encoder quantises;
// empty when it does not fit.
std::vector<uint8_t> UniformFrame(const enctest::EngineSetup& s, const std::vector<MBBlockRecord>& mbs, int level) {
  alignas(16) int16_t weights[2][64];
  enc::PrepareMagnitudeWeights(s.luma, weights[0]);
  enc::PrepareMagnitudeWeights(s.chroma, weights[1]);
  const uint32_t maxMagnitude = enc::MaxCodedMagnitude(s.entry.bitDepth);
  const size_t perPicture = size_t(s.info.mbRows) * s.info.mbColumns;
  std::vector<testsupport::PictureSpec> pictures(mbs.size() / perPicture);
  for (size_t m = 0; m < mbs.size(); ++m) {
    testsupport::MacroblockLevels l;
    l.q = uint16_t(1u << level);
    for (int b = 0; b < 8; ++b) {
      const int16_t* c = mbs[m].block[b];
      l.level[b][0] = c[0];
      for (int i = 1; i < 64; ++i) {
        const int16_t x =
            int16_t(enc::LevelMagnitude(vlcfix::StoreWord(c[i], weights[b < 4 ? 0 : 1][i]), level, maxMagnitude));
        l.level[b][i] = c[i] < 0 ? int16_t(-x) : x;
      }
    }
    pictures[m / perPicture].macroblocks.push_back(l);
  }
  return testsupport::WriteFrame(s.entry, pictures);
}

// Coded levels of a frame whose dequantisation leaves the decoder's 16 bits.
int WrappingLevels(const CIDTableEntry& e, const std::vector<uint8_t>& frame) {
  uint32_t weightAt[2][64];  // by scan position
  for (int raster = 0; raster < 64; ++raster) {
    weightAt[0][g_fdctInverseScanTable[raster]] = e.lumaWeights[raster];
    weightAt[1][g_fdctInverseScanTable[raster]] = e.chromaWeights[raster];
  }
  const int pictures = testsupport::PicturesPerFrame(e), rows = testsupport::MacroblockRowsPerPicture(e);
  const int cols = testsupport::MacroblockColumns(e);
  const size_t pictureBytes = testsupport::PictureBytes(e);
  int wraps = 0;
  for (int f = 0; f < pictures; ++f) {
    const uint8_t* p = frame.data() + f * pictureBytes;
    for (int r = 0; r < rows; ++r) {
      const size_t start = 640 + testsupport::ReadBe32(p + 0x170 + 4 * r);
      std::vector<vlcfix::DecodedMB> mbs;
      size_t bits = 0;
      EXPECT_TRUE(vlcfix::ReadRow(e, p + start, pictureBytes - start, cols, &mbs, &bits)) << "row " << r;
      for (const vlcfix::DecodedMB& mb : mbs)
        for (int b = 0; b < 8; ++b)
          for (int i = 1; i < 64; ++i)
            wraps += vlcfix::DequantisationWraps(mb.level[b][i], weightAt[b < 4 ? 0 : 1][i], uint32_t(mb.scale), e.bitDepth);
    }
  }
  return wraps;
}

TEST(CoarseScales, CheckerboardDecodesAtLeastAsWellAsTheBestUniformScaleThatFits) {
  for (uint16_t id : {1253, 1254}) {
    SCOPED_TRACE(id);
    const enctest::EngineSetup s(id);
    const std::vector<uint8_t> source = Checkerboard(s.info.width, s.info.height);
    const std::vector<uint8_t> frame = Encode(id, 1, source);
    ASSERT_FALSE(frame.empty());
    std::vector<uint8_t> copy(frame);
    EXPECT_EQ(ValidateFrame(id, copy.data(), true, nullptr), 0);
    EXPECT_EQ(WrappingLevels(s.entry, frame), 0);
    // 2 and 3 threads share a job stride (one or two shares per picture).
    const std::vector<uint8_t> two = Encode(id, 2, source);
    EXPECT_TRUE(two == Encode(id, 3, source));
    const double coded = Psnr(source, Decode(id, frame, source.size()));

    const std::vector<MBBlockRecord> mbs = Transform(s, source);
    double best = 0;
    int bestLevel = -1;
    for (int level = 0; level <= enc::kMaxRaisedLevelIndex; ++level) {
      const std::vector<uint8_t> uniform = UniformFrame(s, mbs, level);
      if (uniform.empty()) continue;
      const double p = Psnr(source, Decode(id, uniform, source.size()));
      if (p > best) best = p, bestLevel = level;
    }
    ASSERT_GE(bestLevel, 0) << "no uniform scale fits";
    EXPECT_GE(coded, best) << "uniform scale " << (1 << bestLevel) << " decodes to " << best << " dB";
  }
}

// Frames whose shares end over target at the common IDs (a checkerboard whose first two
// macroblock rows are seeded noise, so the shares differ) are the same at every thread count
// of one job stride:
// each stage-2 handler forms the raw rows its fallback compares by with its own stage-1
// handler and row, however many shares run at once.
TEST(CoarseScales, OverTargetFramesAreTheSameAcrossThreadCountsOfOneStride) {
  for (uint16_t id : {1235, 1238}) {
    SCOPED_TRACE(id);
    const enctest::EngineSetup s(id);
    std::vector<uint8_t> source = Checkerboard(s.info.width, s.info.height);
    testsupport::TestRng rng(testsupport::TestSeed() + id);
    const size_t pitch = size_t(s.info.width) * 2;
    for (size_t i = 0; i < 32 * pitch; ++i) source[i] = rng.Byte();
    const struct { int32_t a, b; } pairs[] = {{2, 3}, {4, 7}, {8, 16}};  // strides 2, 4, 8
    for (const auto& p : pairs) {
      const std::vector<uint8_t> a = Encode(id, p.a, source);
      ASSERT_FALSE(a.empty());
      EXPECT_TRUE(a == Encode(id, p.b, source)) << p.a << " and " << p.b << " threads";
    }
  }
}

}  // namespace
