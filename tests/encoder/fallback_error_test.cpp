// The over-target fallback of stage 2 weighs level assignments by the squared error of the
// raw coefficients, which the store no longer holds, so it forms their rows again from the
// frame's source (enc::SourceRows). Those rows equal stage 1's transform bit for bit, asked
// for in any order, on the plain path at 8 and 10 bits and on interleaved fields; the
// errors equal squared errors computed here from a transform of the pixels formatted by
// this test; a share over its target reaches the comparison with those rows; and a row
// that cannot be allocated fails the share with the memory code.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/bit_model.h"
#include "encoder/bitstream_gen.h"
#include "encoder/encoder_records.h"
#include "encoder/input_stage.h"
#include "encoder/main_body.h"
#include "encoder/rate_control.h"
#include "encoder/rate_control_fallback.h"
#include "factory/kernel_factory.h"
#include "support/failing_alloc.h"
#include "support/test_support.h"
#include "transforms/fdct.h"
#include "vlc_fixture.h"

namespace {

using testsupport::TestRng;
using testsupport::TestSeed;

struct PathCase {
  const char* name;
  uint32_t cid;
  bool fields;  // interleaved fields: the second field's picture is coded
};
const PathCase kPaths[] = {
    {"plain 1235 (10-bit)", 1235, false},
    {"plain 1238 (8-bit)", 1238, false},
    {"interleaved fields 1243, second field", 1243, true},
};

constexpr size_t kRecord = 512;

// Packed 8-bit 4:2:2 (Y0 Cb Y1 Cr) of the whole frame: a full-range one-pixel checkerboard
// (the content that ends over target), every third band of 16 lines seeded noise instead.
std::vector<uint8_t> Picture(uint32_t width, uint32_t height, TestRng& rng) {
  std::vector<uint8_t> f(size_t(width) * height * 2);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += 2) {
      uint8_t* p = &f[(size_t(y) * width + x) * 2];
      if ((y / 16) % 3 == 1) {
        for (int i = 0; i < 4; ++i) p[i] = rng.Byte();
        continue;
      }
      const uint8_t on = ((x / 2 + y) & 1) ? 255 : 0;
      p[1] = on, p[3] = uint8_t(255 - on);
      p[0] = (y & 1) ? 255 : 0, p[2] = uint8_t(255 - p[0]);
    }
  return f;
}

// Stage 1's records for one picture of a compression ID with packed 8-bit 4:2:2 input.
struct Fixture : vlcfix::Stage1Records {
  // The coded lines of one picture: a field's for interleaved fields.
  static uint32_t Lines(const PathCase& c) {
    const CIDTableEntry* e = FindCIDEntry(c.cid);
    return c.fields ? e->frameHeight / 2 : e->frameHeight;
  }
  Fixture(const PathCase& c, bool reference)
      : vlcfix::Stage1Records(*FindCIDEntry(c.cid), (Lines(c) + 15) / 16, FindCIDEntry(c.cid)->frameWidth / 16,
                              (Lines(c) + 15) / 16 * 16 - Lines(c)),
        path(c),
        reference(reference) {
    rows = info.mbRows;
    columns = info.mbColumns;
    pitch = size_t(entry->frameWidth) * 2;
    TestRng rng(TestSeed() + c.cid);
    frame = Picture(entry->frameWidth, entry->frameHeight, rng);
    const size_t mbs = size_t(rows) * columns;
    raw.assign(mbs * kRecord, 0);
    store.assign(mbs * kRecord, 0);
    estimates.assign(8 * mbs, 0);
    lastNonZero.assign(8 * mbs, 0);
    dcBits.assign(mbs, 0);
    counts.assign(3 * mbs, 0);
    // Three row groups of unequal size, the last one carrying the pad lines.
    const uint32_t split[3] = {rows / 3, rows / 2, rows - rows / 3 - rows / 2};
    uint32_t first = 0;
    for (uint32_t g = 0; g < 3; ++g) {
      Stage1JobDesc d;
      d.source = frame.data() + (c.fields ? pitch : 0) + first * SourceBytesPerMBRow();
      d.lsbPlane = d.source;
      d.sourceBytesPerMBRow = SourceBytesPerMBRow();
      d.lastGroupOfPicture = g == 2 ? 1 : 0;
      d.mbRows = split[g];
      groups[g] = d;
      first += split[g];
    }
  }

  uint32_t SourceBytesPerMBRow() const { return uint32_t((path.fields ? 32 : 16) * pitch); }

  enc::SourceRows::Config RowConfig() {
    enc::SourceRows::Config config;
    config.pixelFormat = 1;
    config.componentCode = 8;
    config.bitDepth = entry->bitDepth;
    config.referenceKernels = reference;
    config.params = &params;
    return config;
  }

  // Stage 1's jobs over the three groups: mode 0 leaves the transform in `raw`, mode 1 the
  // store and the bit model's arrays.
  void RunStage1() {
    for (uint32_t mode : {0u, 1u}) {
      size_t mb = 0;
      for (const Stage1JobDesc& g : groups) {
        InputFormatAndFDCTRes h(1, 8, entry->bitDepth, 0, reference);
        ASSERT_TRUE(h.Ready());
        Stage1JobDesc d = g;
        d.coefficients = (mode == 0 ? raw : store).data() + mb * kRecord;
        d.bitEstimates = &estimates[8 * mb];
        d.lastNonZero = &lastNonZero[8 * mb];
        d.dcBits = &dcBits[mb];
        d.classCounts = &counts[3 * mb];
        h.BindParameters(&params, mode);
        JobParameter record;
        record.SetContext(&d);
        ASSERT_EQ(0, h.ConfigureJob(&record));
        ASSERT_EQ(0, h.ProcessJob(&record));
        mb += size_t(g.mbRows) * columns;
      }
    }
  }

  // The transform of macroblock row r formatted here: samples centred on the bit depth's
  // midpoint (8-bit input scaled up at 10 bits), blocks Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1 with
  // 2, 3, 5, 7 on lines 8..15, then the reference forward transform. Rows whose lines all
  // lie in the picture only (the pad lines are stage 1's to fill).
  std::vector<int16_t> IndependentRow(uint32_t r) const {
    std::vector<int16_t> blocks(columns * kRecord);
    const int up = entry->bitDepth - 8, mid = 1 << (entry->bitDepth - 1);
    const auto line = [&](uint32_t l) {  // picture line l in the frame
      return frame.data() + (path.fields ? 2 * l + 1 : l) * pitch;
    };
    for (uint32_t m = 0; m < columns; ++m) {
      int16_t* rec = &blocks[m * kRecord];
      for (uint32_t y = 0; y < 16; ++y) {
        const uint8_t* p = line(16 * r + y);
        const int half = y < 8 ? 0 : 1;
        for (uint32_t x = 0; x < 16; ++x) {
          const int b = 2 * half + (x < 8 ? 0 : 1);
          rec[64 * b + 8 * (y % 8) + x % 8] = int16_t((p[2 * (16 * m + x)] << up) - mid);
        }
        for (uint32_t k = 0; k < 8; ++k) {
          const size_t pair = 4 * (8 * size_t(m) + k);
          rec[64 * (4 + half) + 8 * (y % 8) + k] = int16_t((p[pair + 1] << up) - mid);
          rec[64 * (6 + half) + 8 * (y % 8) + k] = int16_t((p[pair + 3] << up) - mid);
        }
      }
    }
    CKernelFactory factory;
    factory.SetUseReferenceKernels(1);
    std::unique_ptr<CForwardDCT> t(entry->bitDepth == 8 ? factory.CreateFDCT8() : factory.CreateFDCT10());
    IDCTParams zigzag;
    EXPECT_EQ(0, t->Init(&zigzag));
    EXPECT_EQ(0, t->Forward(blocks.data(), blocks.data(), uint16_t(columns), 0, 0));
    return blocks;
  }

  bool RowInPicture(uint32_t r) const { return 16 * (r + 1) <= 16 * rows - info.padLines; }

  const PathCase& path;
  bool reference;
  uint32_t rows = 0, columns = 0;
  size_t pitch = 0;
  std::vector<uint8_t> frame;
  Stage1JobDesc groups[3];
  std::vector<int16_t> raw, store;
  std::vector<uint16_t> estimates, dcBits, counts;
  std::vector<uint8_t> lastNonZero;
};

// The decoder's magnitude of coded level L >= 1 at weight w and scale 2^level, in its 16-bit
// arithmetic: e = w 2^level, t = L e + e / 2 + half a step of the final shift (none for a
// unit step), t >> shift.
int32_t Dequantised(uint32_t L, uint32_t w, int level, int bitDepth) {
  const int shift = bitDepth == 10 ? 3 : 5;
  const int32_t e = int16_t(uint16_t(w << level));
  const int32_t r = level == 0 && w == (1u << shift) ? 0 : 1 << (shift - 1);
  return int32_t(int16_t(uint16_t(int32_t(L) * e + (e >> 1) + r))) >> shift;
}

// Squared error of one macroblock at a level from its raw coefficients, written from the
// arithmetic: each AC coefficient's stored weighted magnitude at the level (limited to the
// escape range) dequantised as the decoder does, against |c|.
uint64_t ExpectedError(const Fixture& f, const int16_t* raw, int level) {
  alignas(16) int16_t weights[2][64];
  enc::PrepareMagnitudeWeights(f.lumaR.data(), weights[0]);
  enc::PrepareMagnitudeWeights(f.chromaR.data(), weights[1]);
  uint32_t decoderWeights[2][64];
  for (int i = 0; i < 64; ++i) {
    decoderWeights[0][g_fdctInverseScanTable[i]] = f.entry->lumaWeights[i];
    decoderWeights[1][g_fdctInverseScanTable[i]] = f.entry->chromaWeights[i];
  }
  const uint32_t largest = 64u << (f.entry->bitDepth - 4);
  uint64_t sum = 0;
  for (int b = 0; b < 8; ++b)
    for (int i = 1; i < 64; ++i) {
      const int16_t c = raw[64 * b + i];
      const uint32_t v = uint32_t(uint16_t(vlcfix::StoreWord(c, weights[b < 4 ? 0 : 1][i])) & 0x7FFF) >> level;
      const uint32_t L = v < largest ? v : largest;
      const int64_t d =
          std::abs(int32_t(c)) - (L ? Dequantised(L, decoderWeights[b < 4 ? 0 : 1][i], level, f.entry->bitDepth) : 0);
      sum += uint64_t(d * d);
    }
  return sum;
}

// Runs `test` on the stage-1 picture of every path, with each kernel set.
template <class Test>
void ForEachStage1Picture(Test test) {
  for (const PathCase& c : kPaths)
    for (bool reference : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.name << (reference ? ", reference" : ", SSE2"));
      Fixture f(c, reference);
      f.RunStage1();
      test(f);
    }
}

TEST(FallbackRows, RowsFormedAgainEqualStageOneInAnyOrder) {
  ForEachStage1Picture([&](Fixture& f) {
    enc::SourceRows rows;
    rows.SetConfig(f.RowConfig());
    rows.Begin(f.groups, 3);
    // Last row first, so neither its pad lines nor any other row leans on the one before.
    for (uint32_t r = f.rows; r-- > 0;) {
      const int16_t* got = nullptr;
      ASSERT_EQ(0, rows.Row(r, &got)) << r;
      ASSERT_EQ(0, std::memcmp(got, &f.raw[size_t(r) * f.columns * kRecord], f.columns * kRecord * 2)) << "row " << r;
      if (f.RowInPicture(r) && (r % 7 == 0 || r == f.rows - 2)) {
        const std::vector<int16_t> want = f.IndependentRow(r);
        ASSERT_EQ(0, std::memcmp(got, want.data(), want.size() * 2)) << "row " << r << " from the pixels";
      }
    }
    const int16_t* none = nullptr;
    EXPECT_EQ(kErrNoInitialization, rows.Row(f.rows, &none));
    EXPECT_EQ(none, nullptr);
  });
}

// The setup and descriptor of stage 2 over the fixture's picture, for a share of stride 2.
struct Share {
  Share(Fixture& f, uint32_t phase) {
    p2.entry = f.entry;
    p2.mbColumns = f.columns;
    p2.mbRows = uint16_t(f.rows);
    p2.mbColumns16 = uint16_t(f.columns);
    p2.lumaRecip = f.lumaR.data();
    p2.chromaRecip = f.chromaR.data();
    p2.dcCodes = f.dc.centre;
    p2.levelCodeBits = f.lcb;
    p2.runCodeBits = f.rcb;
    EXPECT_TRUE(enc::PrepareShareCountSetup(p2, f.reference, &setup, false));
    setup.stride = 2;
    setup.phase = phase;
    const size_t mbs = size_t(f.rows) * f.columns;
    levels.assign(mbs, 0);
    bits.assign(mbs, 0);
    range.assign(2 * mbs, 0);
    desc.coefficients = f.store.data();
    desc.bitEstimates = f.estimates.data();
    desc.levelIndex = levels.data();
    desc.mbBits = bits.data();
    desc.dcBits = f.dcBits.data();
    desc.classCounts = f.counts.data();
    desc.lastNonZero = f.lastNonZero.data();
    desc.levelRange = range.data();
    desc.sourceGroups = f.groups;
    desc.sourceGroupCount = 3;
    enc::ForEachShareMB(2, phase, f.rows, f.columns, [&](uint32_t m) { share.push_back(m); });
  }
  Stage2Params p2;
  enc::ShareCountSetup setup;
  std::vector<uint16_t> levels, bits;
  std::vector<uint8_t> range;
  Stage2JobDesc desc;
  std::vector<uint32_t> share;
};

TEST(FallbackErrors, ErrorsComeFromTheRawCoefficients) {
  ForEachStage1Picture([&](Fixture& f) {
    Share s(f, 1);
    // Per macroblock of the picture's rows inside the picture: the errors of two levels
    // against those of the transform of the pixels formatted here.
    TestRng rng(TestSeed() + 5);
    for (uint32_t r = 0; r < f.rows; r += 5) {
      if (!f.RowInPicture(r)) continue;
      const std::vector<int16_t> raw = f.IndependentRow(r);
      for (uint32_t m = 0; m < f.columns; m += 3) {
        const int levels[2] = {rng.Range(0, 10), rng.Range(0, 10)};
        uint64_t errors[2];
        const size_t at = (size_t(r) * f.columns + m) * kRecord;
        enc::MBErrorsAtLevels(s.setup, &f.store[at], &raw[m * kRecord], levels, errors);
        ASSERT_EQ(errors[0], ExpectedError(f, &raw[m * kRecord], levels[0])) << r << "," << m;
        ASSERT_EQ(errors[1], ExpectedError(f, &raw[m * kRecord], levels[1])) << r << "," << m;
      }
    }
    // A share's difference between two assignments that differ at about half of its
    // macroblocks, pad rows included (their raw rows from stage 1's own transform).
    enc::ShareLevels a, b;
    ASSERT_TRUE(a.Reserve(uint32_t(s.share.size())) && b.Reserve(uint32_t(s.share.size())));
    int64_t want = 0;
    for (size_t k = 0; k < s.share.size(); ++k) {
      a.level[k] = uint16_t(rng.Range(0, 10));
      b.level[k] = rng.Range(0, 1) ? a.level[k] : uint16_t(rng.Range(0, 10));
      if (a.level[k] == b.level[k]) continue;
      const int16_t* raw = &f.raw[size_t(s.share[k]) * kRecord];
      want += int64_t(ExpectedError(f, raw, b.level[k])) - int64_t(ExpectedError(f, raw, a.level[k]));
    }
    enc::SourceRows rows;
    rows.SetConfig(f.RowConfig());
    rows.Begin(f.groups, 3);
    int64_t got = 1;
    ASSERT_EQ(0, enc::ErrorDifference(s.setup, s.desc, a, b, rows, &got));
    EXPECT_EQ(got, want);
    EXPECT_NE(want, 0);
  });
}

// Hands the fallback the production rows and checks each one it asks for against stage 1.
class CheckedRows : public enc::RawRowSource {
 public:
  CheckedRows(enc::SourceRows& rows, const Fixture& f) : rows_(rows), f_(f) {}
  int32_t Row(uint32_t row, const int16_t** records) override {
    ++asked;
    const int32_t rc = rows_.Row(row, records);
    if (rc == 0 && std::memcmp(*records, &f_.raw[size_t(row) * f_.columns * kRecord], f_.columns * kRecord * 2) != 0)
      ++wrong;
    return rc;
  }
  int asked = 0, wrong = 0;

 private:
  enc::SourceRows& rows_;
  const Fixture& f_;
};

// A share whose levels (all at index 2) are over its target, which only the raise by two
// meets, with room in the picture for its own assignment: the raise and the pass's result
// are compared by their errors. Without memory for the fallback's row the share fails with
// the memory code.
TEST(FallbackErrors, OverTargetShareComparesByRowsFormedAgain) {
  ForEachStage1Picture([&](Fixture& f) {
    for (bool memory : {true, false}) {
      Share s(f, 0);
      uint32_t atTwo = 0, atFour = 0;
      for (uint32_t m : s.share) {
        s.levels[m] = 2;
        s.bits[m] = uint16_t(enc::MBAtLevel(s.setup, s.desc, m, 2).bits);
        atTwo += s.bits[m];
        atFour += enc::MBAtLevel(s.setup, s.desc, m, 4).bits;
      }
      ASSERT_GT(atTwo, atFour);
      std::vector<uint16_t> wrapMasks(s.share.size(), 0);
      enc::ShareLevelChooser chooser;
      ASSERT_TRUE(chooser.Reserve(uint32_t(s.share.size())));
      enc::SourceRows rows;
      rows.SetConfig(f.RowConfig());
      rows.Begin(f.groups, 3);
      CheckedRows checked(rows, f);
      if (memory) {
        ASSERT_EQ(0, chooser.ResolveOverTarget(s.setup, s.desc, wrapMasks.data(), atFour, atTwo, checked));
        EXPECT_GT(checked.asked, 0) << "the comparison was not reached";
        EXPECT_EQ(checked.wrong, 0);
      } else {
        testsupport::FailingAllocations failing;
        EXPECT_EQ(kErrMemoryAllocation,
                  chooser.ResolveOverTarget(s.setup, s.desc, wrapMasks.data(), atFour, atTwo, checked));
        EXPECT_EQ(checked.asked, 1);
      }
    }
  });
}

}  // namespace
