// Whole frames through the encoder engine: layout invariants, determinism and equal
// output across thread counts with the same job stride.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "decoder/frame_validation.h"
#include "encoder/frame_header_writer.h"
#include "encoder/hd_encoder.h"
#include "encoder/engine_fixture.h"
#include "support/test_support.h"

namespace {

using enctest::EngineSetup;

// A frame of packed 8-bit 4:2:2 with smooth gradients, edges and seeded noise: content
// that makes rate control choose different levels across the picture.
void FillPacked8(uint8_t* frame, uint32_t width, uint32_t height, uint32_t rowBytes, uint32_t seed) {
  testsupport::TestRng rng(seed);
  for (uint32_t y = 0; y < height; ++y) {
    uint8_t* row = frame + static_cast<size_t>(y) * rowBytes;
    for (uint32_t x = 0; x < width * 2; ++x) {
      int v = static_cast<int>((x / 2 + y) & 0xFF);
      if (((x / 64) + (y / 48)) % 3 == 0) v = rng.Byte();           // noisy tiles
      if ((x / 2) % 200 < 3) v = 235;                              // vertical edges
      row[x] = static_cast<uint8_t>(v < 16 ? 16 : v > 240 ? 240 : v);
    }
  }
}

struct Encoded {
  int32_t result = 0;
  std::vector<uint8_t> bytes;
  std::vector<uint16_t> mbBits;
  std::vector<uint32_t> rowOffsets;
};

class FrameRig {
 public:
  FrameRig(uint32_t id, int32_t threads) : setup(id) {
    engine = std::make_unique<HDEncoder>();
    init = engine->Init(&setup.setup);
    if (init == 0) init = engine->SetThreadCount(threads);
    if (init == 0 && threads > 0) init = engine->StartWorkers(threads);
  }
  Encoded Encode(const uint8_t* source) {
    testsupport::GuardedBuffer dst(setup.entry.frameSize, 0xCD);
    Encoded out;
    out.result = engine->EncodeFrame(source, dst.data());
    EXPECT_TRUE(dst.GuardsIntact());
    out.bytes.assign(dst.data(), dst.data() + dst.size());
    const uint32_t mbs = static_cast<uint32_t>(setup.info.mbRows) * setup.info.mbColumns *
                         (setup.entry.frameCoded == 1 ? 1 : 2);
    out.mbBits.assign(engine->MBBits(), engine->MBBits() + mbs);
    out.rowOffsets.assign(engine->MBRowOffsets(), engine->MBRowOffsets() + 68);
    return out;
  }

  EngineSetup setup;
  std::unique_ptr<HDEncoder> engine;
  int32_t init = -1;
};

// Checks header fields, the row table against the macroblock bits, zero fill and the
// end marker of every picture.
void CheckLayout(const EngineSetup& s, const Encoded& e) {
  const uint32_t pictures = s.entry.frameCoded == 1 ? 1 : 2;
  const uint32_t pictureBytes = s.entry.frameSize / pictures;
  const uint32_t rows = s.info.mbRows, columns = s.info.mbColumns;
  size_t m = 0;
  for (uint32_t f = 0; f < pictures; ++f) {
    const uint8_t* p = e.bytes.data() + static_cast<size_t>(f) * (s.entry.frameSize / 2);
    EXPECT_EQ(LoadBE32(p), 640u);
    EXPECT_EQ(p[5], pictures == 1 ? 1 : 2 + f);
    EXPECT_EQ(LoadBE32(p + 0x28), s.entry.compressionID);
    EXPECT_EQ(p[0x16C] << 8 | p[0x16D], static_cast<int>(rows));
    uint32_t offset = 0;
    for (uint32_t r = 0; r < rows; ++r) {
      ASSERT_EQ(LoadBE32(p + 0x170 + 4 * r), offset) << "picture " << f << " row " << r;
      uint32_t bits = 0;
      for (uint32_t c = 0; c < columns; ++c, ++m) bits += e.mbBits[m] + 12;
      // Each row starts with the 11-bit scale of its first macroblock, a power of two.
      const uint32_t scale = (uint32_t(p[640 + offset]) << 3) | (p[640 + offset + 1] >> 5);
      EXPECT_TRUE(scale != 0 && (scale & (scale - 1)) == 0) << "row " << r << " scale " << scale;
      offset += (bits + 31) / 32 * 4;
    }
    ASSERT_LE(640 + offset + 4, pictureBytes);
    // Walking the codes of each row ends exactly where the table puts the next row.
    for (uint32_t r = 0; r < rows; ++r) {
      const uint64_t start = 640 + LoadBE32(p + 0x170 + 4 * r);
      const uint64_t next = r + 1 < rows ? 640 + LoadBE32(p + 0x170 + 4 * (r + 1)) : 640 + offset;
      uint64_t end = 0;
      ASSERT_EQ(ScanMacroblockRow(s.entry, p, pictureBytes, start, &end), 0) << "row " << r;
      ASSERT_EQ(end, next) << "picture " << f << " row " << r;
    }
    for (uint32_t i = 640 + offset; i < pictureBytes - 4; ++i) ASSERT_EQ(p[i], 0) << "fill at " << i;
    EXPECT_EQ(LoadBE32(p + pictureBytes - 4), 0x600DC0DEu);
  }
  testsupport::GuardedBuffer copy(e.bytes.size());
  std::memcpy(copy.data(), e.bytes.data(), e.bytes.size());
  EXPECT_EQ(ValidateFrame(static_cast<uint16_t>(s.entry.compressionID), copy.data(), true, nullptr), 0);
}

struct Source {
  explicit Source(const EngineSetup& s, uint32_t seed) : buf(s.FrameBytes(), 0) {
    FillPacked8(buf.data(), s.info.width, s.info.height, s.info.width * 2, seed);
  }
  testsupport::GuardedBuffer buf;
};

TEST(EngineFrames, ProgressiveFrameLayoutAndDeterminism) {
  FrameRig rig(1238, 1);
  ASSERT_EQ(rig.init, 0);
  Source src(rig.setup, testsupport::TestSeed());
  const Encoded a = rig.Encode(src.buf.data());
  ASSERT_EQ(a.result, 0);
  CheckLayout(rig.setup, a);
  const Encoded b = rig.Encode(src.buf.data());
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(testsupport::FirstDifference(a.bytes.data(), b.bytes.data(), a.bytes.size()), -1);
}

// Thread counts that share a job stride give the same bytes; every count gives a
// valid frame.
void CheckStrideGroups(uint32_t id, const std::vector<std::vector<int32_t>>& groups) {
  EngineSetup probe(id);
  Source src(probe, testsupport::TestSeed() + id);
  for (const auto& group : groups) {
    std::vector<uint8_t> first;
    for (int32_t n : group) {
      FrameRig rig(id, n);
      ASSERT_EQ(rig.init, 0) << id << " n=" << n;
      const Encoded e = rig.Encode(src.buf.data());
      ASSERT_EQ(e.result, 0) << id << " n=" << n;
      CheckLayout(rig.setup, e);
      if (first.empty()) {
        first = e.bytes;
      } else {
        EXPECT_EQ(testsupport::FirstDifference(first.data(), e.bytes.data(), first.size()), -1)
            << id << " n=" << n << " differs from n=" << group[0];
      }
    }
  }
}

TEST(EngineFrames, ProgressiveThreadCountsWithOneStrideGiveOneFrame) {
  CheckStrideGroups(1238, {{1}, {2, 3}, {4, 7}, {8, 16}});
}

TEST(EngineFrames, Frames720WithOneStrideGiveOneFrame) {
  CheckStrideGroups(1252, {{2, 3}, {4, 5}, {8, 9}});
}

TEST(EngineFrames, InterlacedThreadCountsWithOneStrideGiveOneFrame) {
  CheckStrideGroups(1243, {{1, 2, 3}, {4, 6}, {8, 12}});
}

TEST(EngineFrames, TenBitAnd720LineFrames) {
  for (uint32_t id : {1235u, 1252u, 1237u}) {
    FrameRig rig(id, 4);
    ASSERT_EQ(rig.init, 0) << id;
    Source src(rig.setup, testsupport::TestSeed());
    const Encoded e = rig.Encode(src.buf.data());
    ASSERT_EQ(e.result, 0) << id;
    CheckLayout(rig.setup, e);
  }
}

TEST(EngineFrames, AnOverfullPictureFailsBeforeStageThree) {
  // A budget far beyond the picture: stage 2 keeps the finest levels, the rows do not
  // fit, and the frame fails with -17 while the payload stays unwritten.
  FrameRig rig(1238, 2);
  rig.setup.entry.targetBits = 0xFFFFFFF0u;
  ASSERT_EQ(rig.engine->SetThreadCount(2), 0);  // re-plan with the new budget
  Source src(rig.setup, testsupport::TestSeed());
  const Encoded e = rig.Encode(src.buf.data());
  EXPECT_EQ(e.result, kErrEncodeBufferOverflow);
  for (size_t i = 640; i < 4096; ++i) ASSERT_EQ(e.bytes[i], 0xCD) << i;
  // The next frame with a sound budget works again.
  rig.setup.entry.targetBits = FindCIDEntry(1238)->targetBits;
  ASSERT_EQ(rig.engine->SetThreadCount(2), 0);
  EXPECT_EQ(rig.Encode(src.buf.data()).result, 0);
}

TEST(EngineFrames, AFailedStageTwoJobReportsItsOwnCode) {
  // No level fits a budget of 8 bits per job, nor the room of a picture shrunk to 16 KB
  // (a share over its target may use the picture's room): stage 2 fails with its own
  // code, which the frame reports in place of the dispatcher's -1; stage 3 does not run
  // and the next frame with a sound budget succeeds.
  FrameRig rig(1238, 4);
  rig.setup.entry.targetBits = 32;
  rig.setup.entry.frameSize = 16384;
  ASSERT_EQ(rig.engine->SetThreadCount(4), 0);
  Source src(rig.setup, testsupport::TestSeed());
  const Encoded e = rig.Encode(src.buf.data());
  EXPECT_EQ(e.result, kErrBitCostComputation);
  for (size_t i = 640; i < 4096; ++i) ASSERT_EQ(e.bytes[i], 0xCD) << i;
  rig.setup.entry.targetBits = FindCIDEntry(1238)->targetBits;
  rig.setup.entry.frameSize = FindCIDEntry(1238)->frameSize;
  ASSERT_EQ(rig.engine->SetThreadCount(4), 0);
  const Encoded ok = rig.Encode(src.buf.data());
  EXPECT_EQ(ok.result, 0);
  CheckLayout(rig.setup, ok);
}

}  // namespace
