// The SSE2 8-bit YCbCr block writer on 8-bit sample words (FormatSampleWords8) against the
// same writer on the 14-bit samples the inverse DCT gives otherwise (the word saturated to
// 0..255, << 6): whole rows and runs of macroblocks of every field layout, both component
// orders, partial macroblocks, host row bytes and the partial last row, with guard bytes;
// and the cases the words are refused in.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/yuv_output.h"
#include "output_info.h"
#include "support/test_support.h"

namespace {

using outputtest::MakeInfo;
using testsupport::GuardedBuffer;
using testsupport::TestRng;

struct WordsCase {
  uint32_t layout, frameCoded, order;
  uint16_t width;
  uint32_t extraRowBytes;
  bool lastRow;
  uint32_t splitAt;  // 0: one call for the row; else a second call from this macroblock
};

std::vector<WordsCase> WordsCases() {
  std::vector<WordsCase> v;
  for (uint32_t layout : {1u, 4u, 8u, 16u, 32u})
    for (uint32_t fc : {1u, 0u})
      for (uint32_t order : {1u, 2u}) {
        v.push_back({layout, fc, order, 64, 0, false, 0});
        v.push_back({layout, fc, order, 56, 32, true, 0});
        v.push_back({layout, fc, order, 72, 0, fc == 1, 3});
      }
  v.push_back({1, 1, 1, 40, 16, true, 1});
  v.push_back({1, 1, 2, 18, 0, false, 1});
  return v;
}

std::string WordsName(const WordsCase& c) {
  return "layout" + std::to_string(c.layout) + (c.frameCoded ? "_frame" : "_field") + "_order" +
         std::to_string(c.order) + "_w" + std::to_string(c.width) + "_rb" + std::to_string(c.extraRowBytes) +
         (c.lastRow ? "_last" : "") + (c.splitAt ? "_split" + std::to_string(c.splitAt) : "");
}

// Sample words of -512..511: iterations 0..3 all -512, all 511, alternating -1 / 256,
// alternating 0 / 255; then random words (every other run within 0..255).
int16_t Word(int iter, int i, TestRng& rng) {
  switch (iter) {
    case 0: return -512;
    case 1: return 511;
    case 2: return static_cast<int16_t>(i % 2 ? 256 : -1);
    case 3: return static_cast<int16_t>(i % 2 ? 255 : 0);
    default: return static_cast<int16_t>(iter % 2 ? rng.Range(-512, 511) : rng.Range(0, 255));
  }
}

// The 14-bit sample of the same 8-bit sample, as the inverse DCT stores it otherwise.
int16_t Scaled(int16_t w) { return static_cast<int16_t>((w < 0 ? 0 : w > 255 ? 255 : w) << 6); }

class OutputSampleWords : public ::testing::TestWithParam<WordsCase> {};

TEST_P(OutputSampleWords, PackTheBytesOfTheFourteenBitSamples) {
  const WordsCase& c = GetParam();
  TestRng rng(testsupport::TestSeed() ^ 0x26u);
  FormatterInfo_t info = MakeInfo(c.width, 32, c.frameCoded, c.layout, 1, c.order);
  info.padLines = c.lastRow ? 8 : 0;
  COptDCTOutputFormatter_YUV_UCHAR scaled, direct;
  ASSERT_EQ(0, scaled.Init(&info));
  ASSERT_EQ(0, direct.Init(&info));
  const uint64_t packed = PackedRowBytes(kPixel8Bit, kComponentYcbcr709, c.width, 1);
  const uint32_t rowBytes = c.extraRowBytes ? uint32_t(packed + c.extraRowBytes) : 0;
  scaled.SetRowBytes(rowBytes);
  direct.SetRowBytes(rowBytes);
  const size_t bytes = size_t((rowBytes ? rowBytes : packed) * 40);
  const uint32_t mbs = info.mbColumns;
  for (int iter = 0; iter < 12; ++iter) {
    std::vector<MBBlockRecord> words(mbs), samples(mbs);
    for (uint32_t m = 0; m < mbs; ++m)
      for (int b = 0; b < 8; ++b)
        for (int i = 0; i < 64; ++i) {
          words[m].block[b][i] = Word(iter, i, rng);
          samples[m].block[b][i] = Scaled(words[m].block[b][i]);
        }
    GuardedBuffer want(bytes, 0xEE), got(bytes, 0xEE);
    FormatCallParams p1, p2;
    p1.lastRowFlag = p2.lastRowFlag = c.lastRow ? 1 : 0;
    ASSERT_TRUE(direct.TakesSampleWords8(&p2)) << WordsName(c);
    const uint32_t first = c.splitAt && c.splitAt < mbs ? c.splitAt : mbs;
    for (uint32_t from : {0u, first}) {
      if (from == mbs) break;
      const uint32_t n = from == 0 ? first : mbs - from;
      scaled.firstMacroblock = direct.firstMacroblock = from;
      ASSERT_EQ(0, scaled.FormatBlocks(reinterpret_cast<uint16_t*>(samples.data() + from), want.data(), 0, n, &p1));
      ASSERT_EQ(0, direct.FormatSampleWords8(reinterpret_cast<uint16_t*>(words.data() + from), got.data(), n, &p2));
    }
    scaled.firstMacroblock = direct.firstMacroblock = 0;
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << WordsName(c);
    ASSERT_EQ(-1, testsupport::FirstDifference(want.data(), got.data(), bytes)) << WordsName(c) << " iter " << iter;
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OutputSampleWords, ::testing::ValuesIn(WordsCases()),
                         [](const ::testing::TestParamInfo<WordsCase>& i) { return WordsName(i.param); });

// Every case in which the frame would change the samples or not write 8-bit YCbCr lines
// refuses the words (1, nothing written); the plain case takes them.
TEST(OutputSampleWordsRefusal, OnlyThePlainCaseTakesTheWords) {
  struct Case {
    const char* name;
    uint32_t divisor, order, chromaMode, componentCode;
    bool takes;
  };
  const Case cases[] = {
      {"plain order 1", 1, 1, 1, kComponentYcbcr709, true},
      {"plain order 2", 1, 2, 1, kComponentYcbcr709, true},
      {"half resolution", 2, 1, 1, kComponentYcbcr709, false},
      {"quarter resolution", 4, 1, 1, kComponentYcbcr709, false},
      {"component order 3", 1, 3, 1, kComponentYcbcr709, false},
      {"chroma mode 32", 1, 1, kChromaHalfWidth, kComponentYcbcr709, false},
      {"chroma mode 8", 1, 1, kChromaHalfHeight, kComponentYcbcr709, false},
      {"re-matrixed", 1, 1, 1, kComponentYcbcr601, false},
  };
  std::vector<MBBlockRecord> words(4);
  for (auto& rec : words)
    for (auto& blk : rec.block)
      for (auto& w : blk) w = 100;
  for (const Case& c : cases) {
    FormatterInfo_t info = MakeInfo(64, 16, 1, 1, c.divisor, c.order, c.componentCode);
    info.chromaMode = c.chromaMode;
    COptDCTOutputFormatter_YUV_UCHAR f;
    ASSERT_EQ(0, f.Init(&info));
    FormatCallParams p;
    EXPECT_EQ(c.takes, f.TakesSampleWords8(&p)) << c.name;
    EXPECT_FALSE(f.TakesSampleWords8(nullptr)) << c.name;
    if (c.takes) continue;
    GuardedBuffer out(64 * 2 * 16, 0xEE);
    EXPECT_EQ(1, f.FormatSampleWords8(reinterpret_cast<uint16_t*>(words.data()), out.data(), 4, &p)) << c.name;
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0xEE, out.data()[i]) << c.name;
    EXPECT_TRUE(out.GuardsIntact()) << c.name;
  }
  // Before Init, and the reference writer (which has no such form).
  COptDCTOutputFormatter_YUV_UCHAR fresh;
  FormatCallParams p;
  EXPECT_FALSE(fresh.TakesSampleWords8(&p));
  CBaseDCTOutputFormatter_YUV_UCHAR ref;
  FormatterInfo_t info = MakeInfo(64, 16, 1, 1, 1);
  ASSERT_EQ(0, ref.Init(&info));
  EXPECT_FALSE(ref.TakesSampleWords8(&p));
  GuardedBuffer out(64, 0xEE);
  EXPECT_EQ(1, ref.FormatSampleWords8(reinterpret_cast<uint16_t*>(words.data()), out.data(), 1, &p));
  EXPECT_EQ(0xEE, out.data()[0]);
}

}  // namespace
