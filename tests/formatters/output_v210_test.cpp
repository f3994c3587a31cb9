// v210 output formatters (pixel format 1024): the block writers' row length, macroblock
// placement, shared words and values; every line placed as the 16-bit writer places the
// same samples; the SSE2 block writer against its reference twin.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/v210_output.h"
#include "formatters/output/yuv_output.h"
#include "output_info.h"
#include "support/test_support.h"
#include "support/v210_rows.h"

using testsupport::GuardedBuffer;

namespace {

using testsupport::V210Component;
using testsupport::V210Word;

using outputtest::MakeInfo;


std::unique_ptr<CDCTOutputFormatter> MakeV210(bool opt) {
  if (opt) return std::make_unique<COptDCTOutputFormatterYUV_V210>();
  return std::make_unique<CBaseDCTOutputFormatterYUV_V210>();
}

// Samples of one record: sample i of block b is `value(b, i)` at 14-bit scale.
template <class Fn>
void FillRecord(MBBlockRecord& rec, Fn&& value) {
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 64; ++i) rec.block[b][i] = static_cast<int16_t>(value(b, i));
}

uint16_t* Samples(std::vector<MBBlockRecord>& run) { return reinterpret_cast<uint16_t*>(run.data()); }

// Iteration 0..3: all 0, all 16383, alternating, all 16368; then random 14-bit samples
// (every fourth random run over the whole 16-bit range).
void FillRun(std::vector<MBBlockRecord>& run, int iter, testsupport::TestRng& rng) {
  for (auto& rec : run)
    FillRecord(rec, [&](int, int i) -> uint16_t {
      switch (iter) {
        case 0: return 0;
        case 1: return 16383;
        case 2: return (i % 2) ? 16383 : 0;
        case 3: return 16368;
        default: return static_cast<uint16_t>(iter % 4 == 0 ? rng.Range(0, 65535) : rng.Range(0, 16383));
      }
    });
}

TEST(OutputV210Blocks, RowBytesAreRaisedToWholeGroupsAndStay) {
  struct Case { uint16_t width; uint32_t host, want; };
  const Case cases[] = {{1920, 0, 5120}, {1280, 0, 3456}, {100, 0, 384}, {96, 512, 512}, {96, 128, 256},
                        {1920, 6144, 6144}, {1440, 0, 3840}};
  for (bool opt : {false, true})
    for (const Case& c : cases) {
      std::unique_ptr<CDCTOutputFormatter> f = MakeV210(opt);
      FormatterInfo_t info = MakeInfo(c.width, 16, 1, 1, 1);
      f->Init(&info);
      f->SetRowBytes(c.host);
      std::vector<MBBlockRecord> run(info.mbColumns);
      GuardedBuffer out(size_t(c.want) * 16);
      FormatCallParams params;
      ASSERT_EQ(0, f->FormatBlocks(Samples(run), out.data(), 0, info.mbColumns, &params));
      EXPECT_EQ(c.want, f->decodeRowBytes) << c.width << " " << c.host << (opt ? " opt" : " ref");
      EXPECT_EQ(c.want, f->rowStride);
      EXPECT_EQ(1, f->unitsPerPixel);
      EXPECT_TRUE(out.GuardsIntact());
    }
}

TEST(OutputV210Blocks, MacroblocksStartAtTheirPhaseAndCodesAreExact) {
  // Four macroblocks, each sample of macroblock k holding k + 1 (10-bit) in luma and 40 + k
  // in chroma; macroblock 3 holds the extremes 1023 and, for an 8-bit decode, 255 << 6.
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f = MakeV210(opt);
    FormatterInfo_t info = MakeInfo(64, 16, 1, 1, 1, 2);  // order 2 is not read
    f->Init(&info);
    std::vector<MBBlockRecord> run(4);
    for (int k = 0; k < 3; ++k) FillRecord(run[k], [&](int b, int) { return b < 4 ? (k + 1) << 4 : (40 + k) << 4; });
    FillRecord(run[3], [](int b, int) { return b < 4 ? 16368 : 255 << 6; });
    GuardedBuffer out(256 * 16, 0xEE);  // 64 pixels: a row of two 48-pixel groups
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(Samples(run), out.data(), 0, 4, &params));
    const uint8_t* row = out.data();
    // Macroblock 1 starts at byte 40 with its Cb at bit 20, 2 at byte 84 bit 10, 3 at 128.
    EXPECT_EQ(40u + 1, V210Component(row, 32));
    EXPECT_EQ(40u + 1, (V210Word(row, 10) >> 20) & 1023);
    EXPECT_EQ(42u, (V210Word(row, 21) >> 10) & 1023);
    EXPECT_EQ(1020u, V210Word(row, 32) & 1023);
    EXPECT_EQ(1023u, (V210Word(row, 32) >> 10) & 1023);
    for (size_t i = 0; i < 128; ++i) {
      const uint32_t k = uint32_t(i / 32), luma = i % 2 == 1;
      const uint32_t want = k == 3 ? (luma ? 1023 : 1020) : luma ? k + 1 : 40 + k;
      ASSERT_EQ(want, V210Component(row, i)) << "component " << i;
    }
    for (size_t w = 0; w < 32; ++w) EXPECT_EQ(0u, V210Word(row, w) >> 30) << "bits 30-31 of word " << w;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

TEST(OutputV210Blocks, RowEndingInsideAWordIsZeroedThere) {
  // 1280 pixels: macroblock 79 starts at byte 3368 with phase 20, its last word (bytes
  // 3412-3415) holds one component and zeros above; bytes 3416-3455 are not written.
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f = MakeV210(opt);
    FormatterInfo_t info = MakeInfo(1280, 16, 1, 1, 1);
    f->Init(&info);
    std::vector<MBBlockRecord> run(80);
    FillRecord(run[79], [](int, int) { return 700 << 4; });
    GuardedBuffer out(3456 * 16, 0xFF);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(Samples(run), out.data(), 0, 80, &params));
    for (int line = 0; line < 16; ++line) {
      const uint8_t* row = out.data() + 3456 * line;
      EXPECT_EQ(700u, (V210Word(row, 842) >> 20) & 1023) << line;
      EXPECT_EQ(700u, V210Word(row, 853)) << line << (opt ? " opt" : " ref");
      for (int b = 3416; b < 3456; ++b) ASSERT_EQ(0xFF, row[b]) << line;
    }
  }
}

TEST(OutputV210Blocks, SingleMacroblockAtItsPhase) {
  // Phase 20 keeps bits 0-19 of the first word, phase 10 keeps bits 0-9; the run then
  // fills twelve or eleven words. The reference zeroes what its last word leaves open,
  // the SSE2 writer keeps it.
  struct Case { uint32_t phase; uint32_t words; uint32_t keptLow; };
  const Case cases[] = {{0, 11, 0}, {10, 11, 0x3FF}, {20, 12, 0xFFFFF}, {7, 11, 0}};
  for (bool opt : {false, true})
    for (const Case& c : cases) {
      std::unique_ptr<CDCTOutputFormatter> f = MakeV210(opt);
      FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1);
      f->Init(&info);
      std::vector<MBBlockRecord> run(1);
      FillRecord(run[0], [](int b, int i) { return (b < 4 ? 300 + i : 600 + i) << 4; });
      GuardedBuffer out(128 * 16, 0xFF);
      FormatCallParams params;
      params.v210Phase = c.phase;
      ASSERT_EQ(0, f->FormatBlocks(Samples(run), out.data(), 0, 1, &params));
      const uint8_t* row = out.data();
      const std::string what = (opt ? "opt phase " : "ref phase ") + std::to_string(c.phase);
      const uint32_t first = V210Word(row, 0);
      EXPECT_EQ(c.keptLow, first & c.keptLow) << what;
      EXPECT_EQ(0u, first >> 30) << what;
      const uint32_t slot = c.phase == 10 ? 1 : c.phase == 20 ? 2 : 0;
      EXPECT_EQ(600u, V210Component(row, slot)) << what << ": Cb0";
      EXPECT_EQ(300u, V210Component(row, slot + 1)) << what << ": Y0";
      EXPECT_EQ(300u + 7 + 8 * 0, V210Component(row, slot + 31)) << what << ": Y15 is the right block's sample 7";
      const uint32_t last = V210Word(row, c.words - 1);
      if (slot == 1) {
        EXPECT_EQ(0u, last >> 30) << what << ": the run fills its eleventh word";
      } else {
        const uint32_t used = slot == 0 ? 20 : 10;  // bits of the last word the run writes
        EXPECT_EQ(opt ? (0xFFFFFFFFu >> used) : 0u, last >> used) << what;
      }
      EXPECT_EQ(0xFFFFFFFFu, V210Word(row, c.words)) << what << ": nothing after the run";
    }
}

TEST(OutputV210Blocks, ErrorsReducedResolutionAndRematrix) {
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f = MakeV210(opt);
    std::vector<MBBlockRecord> run(2);
    FillRecord(run[0], [](int b, int) { return b < 4 ? 100 << 6 : b < 6 ? 228 << 6 : 128 << 6; });
    run[1] = run[0];
    GuardedBuffer out(128 * 32, 0xEE);
    FormatCallParams params;
    EXPECT_EQ(kKernelNotInitialised, f->FormatBlocks(Samples(run), out.data(), 0, 2, &params));
    FormatterInfo_t info = MakeInfo(32, 32, 1, 1, 2);
    f->Init(&info);
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, out.data(), 0, 2, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(Samples(run), nullptr, 0, 2, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(Samples(run), out.data(), 0, 2, nullptr));
    EXPECT_EQ(0u, f->decodeRowBytes) << "a refused call changes nothing";
    for (uint32_t d : {2u, 4u}) {  // half and quarter resolution write nothing
      info = MakeInfo(32, 32, 1, 16, d);
      f->Init(&info);
      ASSERT_EQ(0, f->FormatBlocks(Samples(run), out.data(), 0, 2, &params));
      for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]) << d;
    }
    // Component code 4 re-matrixes BT.709 into BT.601 at 10 bits: Y 400, Cb 912, Cr 512
    // (8-bit 100, 228, 128) become 440, 908, 483.
    info = MakeInfo(32, 32, 1, 1, 1, 1, kComponentYcbcr601);
    f->Init(&info);
    ASSERT_EQ(0, f->FormatBlocks(Samples(run), out.data(), 0, 2, &params));
    EXPECT_EQ(908u, V210Component(out.data(), 0));
    EXPECT_EQ(440u, V210Component(out.data(), 1));
    EXPECT_EQ(483u, V210Component(out.data(), 2));
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// Every line lands where the 16-bit writer puts it, with the same codes: the 16-bit row
// in order 2 (Cb Y0 Cr Y1) is the v210 component stream, each word >> 6.
struct PlacementCase {
  uint32_t layout, frameCoded;
  uint16_t width;
  bool lastRow;
  uint32_t gap;
};

TEST(OutputV210Blocks, LinesLandWhereTheSixteenBitWriterPutsThem) {
  const PlacementCase cases[] = {
      {1, 1, 1920, false, 0}, {1, 0, 1440, true, 0}, {4, 1, 1280, true, 32}, {4, 0, 48, false, 0},
      {8, 1, 64, false, 16},  {8, 0, 1280, true, 0}, {16, 1, 96, true, 0},  {32, 1, 1920, false, 0},
      {32, 0, 80, true, 0},   {2, 1, 40, false, 0},  {1024, 1, 45, true, 0},
  };
  testsupport::TestRng rng(testsupport::TestSeed());
  for (const PlacementCase& c : cases) {
    const uint16_t height = 32;
    FormatterInfo_t info = MakeInfo(c.width, height, c.frameCoded, c.layout, 1, 2);
    info.padLines = c.lastRow ? 6 : 0;
    COptDCTOutputFormatterYUV_USHORT_10_6 words;
    words.Init(&info);
    words.SetFieldGap(c.gap);
    const uint64_t wordRow = PackedRowBytes(kPixel16Bit10, kComponentYcbcr709, c.width, 1);
    const uint64_t v210Row = PackedRowBytes(kPixelV210, kComponentYcbcr709, c.width, 1);
    const size_t rows = height + 8;  // the band plus a second field area
    std::vector<MBBlockRecord> run(info.mbColumns);
    FillRun(run, 5, rng);
    std::vector<MBBlockRecord> copy = run;
    GuardedBuffer want(size_t(wordRow) * rows + c.gap, 0);
    FormatCallParams p;
    p.lastRowFlag = c.lastRow ? 1 : 0;
    ASSERT_EQ(0, words.FormatBlocks(Samples(copy), want.data(), 0, info.mbColumns, &p));
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f = MakeV210(opt);
      f->Init(&info);
      f->SetFieldGap(c.gap);
      copy = run;
      GuardedBuffer got(size_t(v210Row) * rows + c.gap, 0);
      ASSERT_EQ(0, f->FormatBlocks(Samples(copy), got.data(), 0, info.mbColumns, &p));
      ASSERT_TRUE(got.GuardsIntact());
      const std::string what = "layout " + std::to_string(c.layout) + " width " + std::to_string(c.width) +
                               (c.frameCoded ? " frame" : " field") + (opt ? " opt" : " ref");
      for (size_t r = 0; r < rows; ++r) {
        // The second field area starts (height / 2) rows plus the gap in: compare rows
        // before it and rows after it, each relative to its area.
        const bool second = IsStackedFieldLayout(c.layout) && r >= height / 2;
        const uint8_t* w = want.data() + r * wordRow + (second ? c.gap : 0);
        const uint8_t* v = got.data() + r * v210Row + (second ? c.gap : 0);
        for (size_t i = 0; i < 2 * size_t(c.width); ++i) {
          uint16_t s;
          std::memcpy(&s, w + 2 * i, 2);
          ASSERT_EQ(uint32_t(s >> 6), V210Component(v, i)) << what << " row " << r << " component " << i;
        }
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// SSE2 block writer against the reference.
// ---------------------------------------------------------------------------------
struct PairCase {
  uint32_t layout, frameCoded;
  uint16_t width;
  uint32_t extraRowBytes;
  bool lastRow;
  uint32_t componentCode;
};

std::vector<PairCase> PairCases() {
  std::vector<PairCase> v;
  for (uint32_t layout : {1u, 4u, 8u, 16u, 32u})
    for (uint32_t fc : {1u, 0u})
      for (uint16_t width : {uint16_t(1920), uint16_t(1440), uint16_t(1280), uint16_t(56), uint16_t(45)})
        v.push_back({layout, fc, width, layout == 4 ? 64u : 0u, fc == 0, width == 1280 ? kComponentYcbcr601
                                                                                      : kComponentYcbcr709});
  v.push_back({128, 1, 1280, 0, true, kComponentYcbcr709});
  v.push_back({1024, 0, 1441, 16, true, kComponentYcbcr601});
  return v;
}

std::string PairName(const ::testing::TestParamInfo<PairCase>& i) {
  const PairCase& c = i.param;
  return "layout" + std::to_string(c.layout) + (c.frameCoded ? "_frame" : "_field") + "_w" +
         std::to_string(c.width) + "_rb" + std::to_string(c.extraRowBytes) + (c.lastRow ? "_last" : "") + "_cc" +
         std::to_string(c.componentCode);
}

class OutputV210Pair : public ::testing::TestWithParam<PairCase> {};

// A run of several macroblocks gives the same bytes in both, whatever the buffer held.
TEST_P(OutputV210Pair, Sse2MatchesReference) {
  const PairCase& c = GetParam();
  const uint16_t height = 32;
  testsupport::TestRng rng(testsupport::TestSeed());
  FormatterInfo_t info = MakeInfo(c.width, height, c.frameCoded, c.layout, 1, 1, c.componentCode);
  info.padLines = c.lastRow ? 8 : 0;
  CBaseDCTOutputFormatterYUV_V210 ref;
  COptDCTOutputFormatterYUV_V210 opt;
  ref.Init(&info);
  opt.Init(&info);
  const uint32_t packed = uint32_t(PackedRowBytes(kPixelV210, kComponentYcbcr709, c.width, 1));
  const uint32_t rowBytes = c.extraRowBytes ? packed + c.extraRowBytes : 0;
  ref.SetRowBytes(rowBytes);
  opt.SetRowBytes(rowBytes);
  const size_t bytes = size_t(rowBytes ? rowBytes : packed) * (height + 8);
  for (int iter = 0; iter < 12; ++iter) {
    std::vector<MBBlockRecord> run(info.mbColumns);
    FillRun(run, iter, rng);
    std::vector<MBBlockRecord> copy = run;
    const uint8_t fill = iter % 2 ? 0xFF : 0x00;
    GuardedBuffer want(bytes, fill), got(bytes, fill);
    FormatCallParams p1, p2;
    p1.lastRowFlag = p2.lastRowFlag = c.lastRow ? 1 : 0;
    ASSERT_EQ(0, ref.FormatBlocks(Samples(run), want.data(), 0, info.mbColumns, &p1));
    ASSERT_EQ(0, opt.FormatBlocks(Samples(copy), got.data(), 0, info.mbColumns, &p2));
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << PairName({c, 0});
    ASSERT_EQ(-1, testsupport::FirstDifference(want.data(), got.data(), bytes))
        << PairName({c, 0}) << " iter " << iter << " seed " << testsupport::TestSeed();
  }
}

INSTANTIATE_TEST_SUITE_P(Widths, OutputV210Pair, ::testing::ValuesIn(PairCases()), PairName);

// A single macroblock: the same bytes but for the slots its last word leaves open (the
// reference writes 0 there, the SSE2 writer keeps them), and with chroma mode 256 the
// SSE2 writer starts one macroblock further on (phase + 20).
TEST(OutputV210PairSingle, DiffersOnlyInTheOpenSlotsAndTheFourTwoZeroPhase) {
  testsupport::TestRng rng(testsupport::TestSeed());
  for (uint32_t chromaMode : {1u, 256u})
    for (uint32_t phase : {0u, 10u, 20u})
      for (int iter = 0; iter < 6; ++iter) {
        FormatterInfo_t info = MakeInfo(48, 16, 1, 1, 1);
        info.chromaMode = chromaMode;
        CBaseDCTOutputFormatterYUV_V210 ref;
        COptDCTOutputFormatterYUV_V210 opt;
        ref.Init(&info);
        opt.Init(&info);
        std::vector<MBBlockRecord> run(1);
        FillRun(run, iter, rng);
        std::vector<MBBlockRecord> copy = run;
        GuardedBuffer want(128 * 16, 0xFF), got(128 * 16, 0xFF);
        FormatCallParams p1, p2;
        p1.v210Phase = phase;
        p2.v210Phase = chromaMode == 256 ? (phase + 10) % 30 : phase;  // the SSE2 writer adds 20
        ASSERT_EQ(0, ref.FormatBlocks(Samples(run), want.data(), 0, 1, &p1));
        ASSERT_EQ(0, opt.FormatBlocks(Samples(copy), got.data(), 0, 1, &p2));
        const uint32_t slot = phase / 10;
        const size_t lastWord = (slot + 31) / 3, endSlot = (slot + 32) % 3;  // endSlot 0: the word is full
        const uint32_t open = endSlot == 0 ? 0 : ~((1u << (10 * endSlot)) - 1);
        for (size_t r = 0; r < 16; ++r)
          for (size_t w = 0; w < 32; ++w) {
            const uint32_t a = V210Word(want.data() + 128 * r, w), b = V210Word(got.data() + 128 * r, w);
            const std::string what = "mode " + std::to_string(chromaMode) + " phase " + std::to_string(phase) +
                                     " iter " + std::to_string(iter) + " row " + std::to_string(r) + " word " +
                                     std::to_string(w);
            if (w == lastWord) {
              ASSERT_EQ(a & ~open, b & ~open) << what;
              ASSERT_EQ(0u, a & open) << what;
              ASSERT_EQ(open, b & open) << what;
            } else {
              ASSERT_EQ(a, b) << what;
            }
          }
      }
}

}  // namespace
