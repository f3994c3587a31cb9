// Half- and quarter-resolution inverse DCT: SSE2 classes against the exact scalar model
// and their reference twins, worked examples, line selection, planar (thin-raster)
// placement, accuracy against a double-precision model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/status.h"
#include "idct_test_blocks.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"

namespace {

using idcttest::Kind;
using idcttest::kTypes;
using idcttest::New;
using idcttest::Ready;
using idcttest::RunInPlace;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

using Depth = idcttest::TwinCase;
// Order matters: WorkedExamples picks entry 0 for 10 bits and entry 1 for 8 bits.
const Depth kDepths[] = {
    {"10bit", 10, New<COptIDCT_10Bit_Half_QuartRes_IEEE>, New<CBaseIDCT_10Bit_Half_QuartRes_IEEE>},
    {"8bit", 8, New<COptIDCT_8Bit_Half_QuartRes_IEEE>, New<CBaseIDCT_8Bit_Half_QuartRes_IEEE>},
};

struct Layout {
  const char* name;
  // The tests treat resolution 2 as half and every other value as quarter. frameCoded 0 means
  // field-coded.
  uint32_t resolution, frameCoded, fieldLayout;
};
// Entry 0 must stay the half-resolution field layout: several tests take kLayouts[0] and then read
// 32 written words per block. The last entry uses resolution code 3, which has to behave as
// quarter resolution like code 4.
const Layout kLayouts[] = {
    {"half-field", 2, 0, 16},       {"half-frame16", 2, 1, 16},      {"half-frame512", 2, 1, 512},
    {"half-frame32", 2, 1, 32},     {"half-frame1024", 2, 1, 1024},  {"quarter-field", 4, 0, 16},
    {"quarter-frame16", 4, 1, 16},  {"quarter-frame32", 4, 1, 32},   {"quarter-frame1024", 4, 1, 1024},
    {"quarter-code3-field", 3, 0, 32},
};

// Fields not set here keep the defaults of IDCTParams; RunPlanar adds the planar ones to the
// result.
IDCTParams ParamsOf(const Layout& l) {
  IDCTParams p;
  p.resolution = l.resolution;
  p.frameCoded = l.frameCoded;
  p.fieldLayout = l.fieldLayout;
  return p;
}

// What the SSE2 class must produce: the scalar grid and the shared output rules.
std::vector<uint16_t> ExactModel(int bits, const Layout& l, const std::vector<int16_t>& coeffs,
                                 const uint8_t* types = kTypes, size_t blocks = 0) {
  // Starts from the coefficients reinterpreted as unsigned words, because the transform runs in
  // place. Skipped blocks, blocks past the count and words the layout does not write must
  // therefore still hold their input.
  std::vector<uint16_t> out(coeffs.begin(), coeffs.end());
  const idct::ReducedLayout layout = idct::MakeReducedLayout(l.resolution, l.frameCoded, l.fieldLayout);
  // A count of 0 stands for the whole vector, so this helper cannot model a call with zero blocks.
  const size_t count = blocks ? blocks : coeffs.size() / 64;
  for (size_t b = 0; b < count; ++b) {
    // Block types repeat every eight blocks. Type 0 is skipped, type 1 takes the luma path, and
    // any other value takes the chroma path.
    const uint8_t t = types[b % 8];
    if (t == 0) continue;
    int16_t grid[8][4];
    if (bits == 10) idct::ReducedGrid10(&coeffs[64 * b], t == 1, false, grid);
    else idct::ReducedGrid8(&coeffs[64 * b], t == 1, false, grid);
    idct::EmitReducedRaster(grid, bits, t == 1, layout, false, &out[64 * b]);
  }
  return out;
}

// Returns the index of the first mismatch, or -1 when equal. The length comes from a, so b must be
// at least as long. For a whole run the index splits into block and word: 133 is word 5 of block
// 2, since 133 = 2 * 64 + 5.
long FirstDiff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

// Counts the leading words of a block that the transform overwrites. Half resolution stores four
// samples a line, so eight lines take 32 words and a frame-coded block, which keeps four lines,
// takes 16. Quarter resolution writes groups of eight words, two 2-sample lines followed by four
// filler words: two groups when field-coded, one when frame-coded.
int WordsWritten(const Layout& l) {
  const bool half = l.resolution == 2, field = l.frameCoded == 0;
  return half ? (field ? 32 : 16) : (field ? 16 : 8);
}

const Kind kAllKinds[] = {Kind::kAllMin, Kind::kAllMax, Kind::kAlternating, Kind::kAlternatingSmall,
                          Kind::kDcOnly, Kind::kRandomSmall, Kind::kRandomFull, Kind::kRealistic};

class ReducedTwins : public ::testing::TestWithParam<Depth> {};

// Bit-exact against the scalar model for every layout and input kind, also with skipped
// blocks between paired ones and an odd block count; untouched words keep their input.
TEST_P(ReducedTwins, OptMatchesExactModel) {
  const Depth& d = GetParam();
  TestRng rng(TestSeed());
  // Blocks 1 and 5 of each group of eight are skipped, which leaves blocks 0 and 4 without their
  // neighbour while 2 and 3 or 6 and 7 still stand together.
  const uint8_t gappy[8] = {1, 0, 1, 1, 2, 0, 3, 3};
  for (const Layout& l : kLayouts) {
    auto opt = Ready(d.makeOpt(), ParamsOf(l));
    for (Kind kind : kAllKinds) {
      for (int iter = 0; iter < 6; ++iter) {
        std::vector<int16_t> coeffs(16 * 64);
        for (int b = 0; b < 16; ++b) idcttest::MakeBlock(kind, rng, d.bits, d.bits == 10 ? 4095 : 2047, &coeffs[64 * b]);
        // Bit 0 of iter selects the types and bit 1 the block count, so iterations 0 to 3 cover
        // all four combinations and 4 and 5 repeat the first two on new data. With 13 blocks the
        // last three must come back unchanged.
        const uint8_t* types = (iter & 1) ? gappy : kTypes;
        const size_t blocks = (iter & 2) ? 13 : 16;
        const auto got = RunInPlace(*opt, coeffs, types, blocks);
        const auto want = ExactModel(d.bits, l, coeffs, types, blocks);
        ASSERT_EQ(-1, FirstDiff(want, got)) << d.name << " " << l.name << " " << idcttest::KindName(kind)
                                            << " iter " << iter << " seed " << TestSeed();
      }
    }
  }
}

// The reference twin differs only where documented: chroma by at most one sample step
// (its unit prescale factor is 32767, not 32764; at 8 bits it also rounds the product),
// the filler words of quarter resolution, and at 10 bits the frame-coded quarter luma
// means (exact, where the SSE2 class rounds through 8-bit precision).
TEST_P(ReducedTwins, BaseDiffersOnlyWhereDocumented) {
  const Depth& d = GetParam();
  TestRng rng(TestSeed() + 1);
  // Output words carry samples scaled to 14 bits, so one sample step is 16 at 10 bits and 64 at 8
  // bits. Mid-grey is 8192 at both depths: 512 << 4 and 128 << 6.
  const int step = 1 << (14 - d.bits);
  // These counters show that the tolerated differences really occur. Without them the looser
  // limits below would also pass for twins that are identical.
  int chromaDiffs = 0, fillerDiffs = 0, frameQuarterLumaDiffs = 0;
  for (const Layout& l : kLayouts) {
    auto opt = Ready(d.makeOpt(), ParamsOf(l));
    auto base = Ready(d.makeBase(), ParamsOf(l));
    const bool quarter = l.resolution != 2, frame = l.frameCoded != 0;
    for (int iter = 0; iter < 30; ++iter) {
      std::vector<int16_t> coeffs(16 * 64);
      for (int b = 0; b < 16; ++b) idcttest::RealisticBlock(rng, d.bits, &coeffs[64 * b]);
      const auto a = RunInPlace(*opt, coeffs), b = RunInPlace(*base, coeffs);
      for (int blk = 0; blk < 16; ++blk) {
        const bool luma = kTypes[blk % 8] == 1;
        for (int w = 0; w < 64; ++w) {
          const int i = 64 * blk + w, diff = std::abs(int(a[i]) - int(b[i]));
          const bool written = w < WordsWritten(l);
          // This branch has to come first: words 4 to 7 of each group of eight are filler at
          // quarter resolution, so they are counted but held to no limit. Later branches can then
          // assume a real sample or an untouched word.
          if (quarter && written && (w % 8) >= 4) {
            fillerDiffs += diff != 0;
          } else if (!written) {
            ASSERT_EQ(0, diff) << l.name << " untouched word " << w;
          } else if (!luma) {
            ASSERT_LE(diff, step) << d.name << " " << l.name << " chroma word " << w << " seed " << TestSeed();
            // Counted over both depths, but a nonzero total is demanded only at 8 bits.
            chromaDiffs += diff != 0;
          } else if (d.bits == 10 && quarter && frame) {
            ASSERT_LE(diff, 96) << l.name << " frame quarter luma word " << w;  // 1.5 8-bit steps
            frameQuarterLumaDiffs += diff != 0;
          } else {
            ASSERT_EQ(0, diff) << d.name << " " << l.name << " luma word " << w << " seed " << TestSeed();
          }
        }
      }
    }
  }
  if (d.bits == 8) {
    EXPECT_GT(chromaDiffs, 0);
  }
  EXPECT_GT(fillerDiffs, 0);
  if (d.bits == 10) {
    EXPECT_GT(frameQuarterLumaDiffs, 0);
  }
}

// One chroma coefficient of the unit prescale class (u = v = 1, element 36) over its
// whole range: the twins differ by at most one sample step, and do differ.
TEST_P(ReducedTwins, ChromaUnitFactorDifference) {
  const Depth& d = GetParam();
  auto opt = Ready(d.makeOpt(), ParamsOf(kLayouts[0]));
  auto base = Ready(d.makeBase(), ParamsOf(kLayouts[0]));
  const int step = 1 << (14 - d.bits), limit = d.bits == 10 ? 4095 : 2047;
  int differing = 0;
  // The step of 7 keeps the sweep short. At 10 bits it goes from -4095 through 0 to 4095 exactly,
  // as 8190 = 7 * 1170; at 8 bits it starts at -2047 and its last value is 2041.
  for (int value = -limit; value <= limit; value += 7) {
    std::vector<int16_t> coeffs(8 * 64, 0);
    // Element 36 is stored row 4, lane 4. Rows hold horizontal frequencies and lanes vertical
    // ones, and position 4 holds frequency 1 in both directions, as elements 32 (u1) and 4 (v1) do
    // in the worked examples.
    coeffs[64 * 4 + 36] = static_cast<int16_t>(value);
    const auto a = RunInPlace(*opt, coeffs), b = RunInPlace(*base, coeffs);
    // Block 4 begins at word 256, and the half-resolution field layout writes its first 32 words.
    for (int w = 0; w < 32; ++w) {
      const int diff = std::abs(int(a[256 + w]) - int(b[256 + w]));
      ASSERT_LE(diff, step) << d.name << " value " << value << " word " << w;
      differing += diff != 0;
    }
    for (int w = 0; w < 32; ++w) ASSERT_EQ(a[w], b[w]);  // luma identical
  }
  EXPECT_GT(differing, 0) << d.name;
}

// Within about two 8-bit sample steps of a double-precision model: luma is a 4-point transform
// of the four lowest horizontal frequencies, chroma the even columns of the 8-point one.
TEST_P(ReducedTwins, HalfResolutionCloseToDoubleModel) {
  const Depth& d = GetParam();
  TestRng rng(TestSeed() + 2);
  const Layout field = kLayouts[0];
  const int max = (1 << d.bits) - 1, mid = 1 << (d.bits - 1), shift = 14 - d.bits;
  static const int kRows[8] = {0, 2, 4, 6, 1, 3, 5, 7};
  for (auto make : {d.makeOpt, d.makeBase}) {
    auto k = Ready(make(), ParamsOf(field));
    // Largest error of one class over all iterations, in sample steps of its own depth. The limit
    // below is 2.5 at 8 bits and 10 at 10 bits, the same fraction of full scale.
    double worst = 0;
    for (int iter = 0; iter < 200; ++iter) {
      std::vector<int16_t> coeffs(8 * 64);
      for (int b = 0; b < 8; ++b) idcttest::RealisticBlock(rng, d.bits, &coeffs[64 * b]);
      const auto out = RunInPlace(*k, coeffs);
      // One luma and one chroma block are enough here, since the two differ in their horizontal
      // transform.
      for (int blk : {0, 4}) {
        for (int i = 0; i < 8; ++i)
          for (int c = 0; c < 4; ++c) {
            const int r = kRows[i];
            const double v = blk == 0 ? idcttest::InverseAt(&coeffs[64 * blk], r, c, 4)
                                      : idcttest::InverseAt(&coeffs[64 * blk], r, 2 * c);
            // The model is offset to mid-grey and clamped as the kernel's samples are; otherwise a
            // block that overshoots the range would count as a large error.
            const double want = std::min<double>(max, std::max(0.0, mid + v));
            // The shift removes the 14-bit scaling, so both sides are in sample units before they
            // are subtracted.
            worst = std::max(worst, std::fabs((out[64 * blk + 4 * i + c] >> shift) - want));
          }
      }
    }
    // The 16-bit lanes keep few fraction bits: about two steps at 8-bit precision at most.
    EXPECT_LT(worst, 2.5 * (1 << (d.bits - 8))) << d.name << " seed " << TestSeed();
  }
}

INSTANTIATE_TEST_SUITE_P(All, ReducedTwins, ::testing::ValuesIn(kDepths),
                         [](const ::testing::TestParamInfo<Depth>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------------------------
// Worked examples: one coefficient in block 0 (luma) or block 4 (chroma).
// ---------------------------------------------------------------------------------
struct Example {
  const char* name;
  int bits;
  Layout layout;
  int block;
  // Index in stored order: 0 is the DC, 4 is v = 1, 8 is u = 4 and 32 is u = 1.
  int element;
  // Narrowed to int16_t before use. The 10-bit examples go just past 13-bit signed range on
  // purpose: 4096 gives the words of -4096 (0), and -4097 those of 4095 (1023 << 4 = 16368). At 8
  // bits 2000 does not wrap but clamps to 255.
  int value;
  // May be shorter than what the transform writes; the test compares just the words listed, so a
  // four-word entry leaves the rest of the block unchecked.
  std::vector<int> words;  // the block's first words after the call
};

// Repeats each value over the four samples of a line, for inputs that vary only vertically. The
// scale is a left shift to 14 bits, 4 for 10-bit samples and 6 for 8-bit ones: 650 << 4 = 10400.
std::vector<int> Lines(std::initializer_list<int> perLine, int scale) {  // each line constant
  std::vector<int> w;
  for (int v : perLine)
    for (int c = 0; c < 4; ++c) w.push_back(v << scale);
  return w;
}
// Counterpart of Lines for inputs that vary only horizontally: the same four samples repeated on
// every line.
std::vector<int> SameLine(std::initializer_list<int> line, int lines, int scale) {
  std::vector<int> w;
  for (int i = 0; i < lines; ++i)
    for (int v : line) w.push_back(v << scale);
  return w;
}

const Layout kHalfField{"half-field", 2, 0, 16}, kHalfFrame16{"half-frame16", 2, 1, 16},
    kHalfFrame32{"half-frame32", 2, 1, 32}, kQuarterField{"quarter-field", 4, 0, 16},
    kQuarterFrame16{"quarter-frame16", 4, 1, 16}, kQuarterFrame32{"quarter-frame32", 4, 1, 32};

// DC 100 adds 100 / 8 = 12.5, rounded to 13: 525 << 4 = 8400 at 10 bits, 141 << 6 = 9024 at 8.
// Frame-coded quarter luma at 10 bits passes through 8-bit precision: 525 / 4 gives 131, and 131
// << 6 = 8384.
const std::vector<Example>& Examples() {
  // Quarter luma averages neighbours while quarter chroma picks samples. For v1 at 10 bits,
  // field-coded luma rows 0 and 1 are 650 and 629, mean 639.5, times 16 = 10232. Chroma takes rows
  // 0 and 4 as they are: 651 << 4 = 10416 and 484 << 4 = 7744, then rows 2 and 6 in the second
  // group.
  static const std::vector<Example> e = {
      // 10-bit
      {"10 zeros quarter luma", 10, kQuarterField, 0, 0, 0, {8192, 8192, 8192, 8192, 0, 0, 0, 0, 8192, 8192, 8192, 8192, 0, 0, 0, 0}},
      {"10 zeros quarter chroma", 10, kQuarterFrame16, 4, 0, 0, std::vector<int>(8, 8192)},
      {"10 dc100 half", 10, kHalfField, 0, 0, 100, std::vector<int>(32, 8400)},
      {"10 dc100 quarter field luma", 10, kQuarterField, 0, 0, 100, {8400, 8400, 8400, 8400, 0, 0, 0, 0, 8400, 8400, 8400, 8400, 0, 0, 0, 0}},
      {"10 dc100 quarter frame luma", 10, kQuarterFrame16, 0, 0, 100, {8384, 8384, 8384, 8384, 0, 0, 0, 0}},
      {"10 dc1000 quarter field luma", 10, kQuarterField, 0, 0, 1000, {10192, 10192, 10192, 10192}},
      {"10 dc1000 quarter frame luma", 10, kQuarterFrame32, 0, 0, 1000, {10176, 10176, 10176, 10176}},
      {"10 dc4095", 10, kHalfField, 4, 0, 4095, std::vector<int>(32, 16368)},
      {"10 dc4096 wraps", 10, kHalfFrame16, 0, 0, 4096, std::vector<int>(16, 0)},
      {"10 dc-4096", 10, kHalfField, 0, 0, -4096, std::vector<int>(32, 0)},
      {"10 dc-4097 wraps", 10, kQuarterField, 4, 0, -4097, std::vector<int>(16, 16368)},
      {"10 u1 luma half", 10, kHalfFrame16, 0, 32, 800, SameLine({642, 566, 458, 382}, 4, 4)},
      {"10 u1 chroma half", 10, kHalfField, 4, 32, 800, SameLine({651, 591, 484, 395}, 8, 4)},
      {"10 u1 luma quarter frame", 10, kQuarterFrame16, 0, 32, 800, {9664, 6720, 9664, 6720, 0, 0, 0, 0}},
      {"10 u1 chroma quarter frame", 10, kQuarterFrame16, 4, 32, 800, {10416, 7744, 10416, 7744, 10416, 10416, 10416, 10416}},
      {"10 u4 luma ignored", 10, kHalfField, 0, 8, 800, std::vector<int>(32, 8192)},
      {"10 u4 chroma", 10, kHalfFrame32, 4, 8, 800, SameLine({612, 412, 612, 412}, 4, 4)},
      {"10 v1 luma half field", 10, kHalfField, 0, 4, 800, Lines({650, 591, 484, 395, 629, 540, 434, 374}, 4)},
      {"10 v1 luma half frame16", 10, kHalfFrame16, 0, 4, 800, Lines({650, 591, 484, 395}, 4)},
      {"10 v1 luma half frame32", 10, kHalfFrame32, 0, 4, 800, Lines({629, 540, 434, 374}, 4)},
      {"10 v1 chroma half field", 10, kHalfField, 4, 4, 800, Lines({651, 591, 484, 395, 630, 540, 434, 374}, 4)},
      {"10 v1 luma quarter field", 10, kQuarterField, 0, 4, 800,
       {10232, 10232, 7344, 7344, 0, 0, 0, 0, 9048, 9048, 6152, 6152, 0, 0, 0, 0}},
      {"10 v1 luma quarter frame16", 10, kQuarterFrame16, 0, 4, 800, {9856, 9856, 6976, 6976, 0, 0, 0, 0}},
      {"10 v1 luma quarter frame32", 10, kQuarterFrame32, 0, 4, 800, {9344, 9344, 6400, 6400, 0, 0, 0, 0}},
      {"10 v1 chroma quarter field", 10, kQuarterField, 4, 4, 800,
       {10416, 10416, 7744, 7744, 10416, 10416, 7744, 7744, 9456, 9456, 6320, 6320, 9456, 9456, 6320, 6320}},
      // 8-bit
      {"8 zeros", 8, kHalfField, 0, 0, 0, std::vector<int>(32, 8192)},
      {"8 dc100 half", 8, kHalfField, 4, 0, 100, std::vector<int>(32, 9024)},
      {"8 dc100 quarter frame luma", 8, kQuarterFrame16, 0, 0, 100, {9024, 9024, 9024, 9024, 0, 0, 0, 0}},
      {"8 dc large", 8, kHalfFrame16, 0, 0, 2000, std::vector<int>(16, 255 << 6)},
      {"8 dc large negative", 8, kHalfFrame16, 4, 0, -2000, std::vector<int>(16, 0)},
      {"8 u1 luma half", 8, kHalfFrame16, 0, 32, 200, SameLine({161, 141, 115, 95}, 4, 6)},
      {"8 u1 chroma half", 8, kHalfFrame16, 4, 32, 200, SameLine({163, 148, 121, 99}, 4, 6)},
      {"8 u1 luma quarter", 8, kQuarterFrame16, 0, 32, 200, {151 << 6, 105 << 6, 151 << 6, 105 << 6, 0, 0, 0, 0}},
      {"8 u1 chroma quarter", 8, kQuarterFrame16, 4, 32, 200,
       {163 << 6, 121 << 6, 163 << 6, 121 << 6, 163 << 6, 163 << 6, 163 << 6, 163 << 6}},
      {"8 v1 luma half field", 8, kHalfField, 0, 4, 200, Lines({163, 148, 121, 99, 157, 135, 108, 94}, 6)},
      {"8 v1 chroma half field", 8, kHalfField, 4, 4, 200, Lines({163, 148, 121, 99, 157, 135, 108, 93}, 6)},
      {"8 v1 luma half frame16", 8, kHalfFrame16, 0, 4, 200, Lines({163, 148, 121, 99}, 6)},
      {"8 v1 luma half frame32", 8, kHalfFrame32, 0, 4, 200, Lines({157, 135, 108, 94}, 6)},
      {"8 v1 luma quarter field", 8, kQuarterField, 0, 4, 200,
       {10240, 10240, 7328, 7328, 0, 0, 0, 0, 9056, 9056, 6176, 6176, 0, 0, 0, 0}},
      {"8 v1 luma quarter frame16", 8, kQuarterFrame16, 0, 4, 200, {9952, 9952, 7040, 7040, 0, 0, 0, 0}},
      {"8 v1 luma quarter frame32", 8, kQuarterFrame32, 0, 4, 200, {9344, 9344, 6464, 6464, 0, 0, 0, 0}},
  };
  return e;
}

// Runs the SSE2 classes alone, because the reference twins may differ by a step in chroma and
// would not match these exact words.
TEST(ReducedExamples, WorkedExamples) {
  for (const Example& e : Examples()) {
    const Depth& d = kDepths[e.bits == 10 ? 0 : 1];
    auto k = Ready(d.makeOpt(), ParamsOf(e.layout));
    std::vector<int16_t> coeffs(8 * 64, 0);
    coeffs[64 * e.block + e.element] = static_cast<int16_t>(e.value);
    const auto out = RunInPlace(*k, coeffs);
    for (size_t w = 0; w < e.words.size(); ++w)
      ASSERT_EQ(e.words[w], out[64 * e.block + w]) << e.name << " word " << w;
  }
}

// A field-coded block ignores the field layout. A frame-coded block keeps the odd lines
// for layouts 32 and 1024 and the even lines for every other value, so it never leaves
// coefficients in place of samples.
TEST(ReducedSelection, FieldLayouts) {
  TestRng rng(TestSeed() + 5);
  for (const Depth& d : kDepths) {
    std::vector<int16_t> coeffs(16 * 64);
    for (int b = 0; b < 16; ++b) idcttest::RealisticBlock(rng, d.bits, &coeffs[64 * b]);
    for (uint32_t res : {2u, 4u}) {
      // Builds and initialises a new kernel for each run over the same coefficients, so results
      // differ only through the two parameters.
      auto run = [&](uint32_t frameCoded, uint32_t layout) {
        auto k = Ready(d.makeOpt(), ParamsOf(Layout{"", res, frameCoded, layout}));
        return RunInPlace(*k, coeffs);
      };
      const auto even = run(1, 16), odd = run(1, 32), field = run(0, 16);
      EXPECT_EQ(even, run(1, 512));
      EXPECT_EQ(odd, run(1, 1024));
      // Guards the equalities around it: if even and odd lines gave the same output, they would
      // hold whichever lines were kept.
      EXPECT_NE(even, odd);
      // 0xFFFFFFFF contains the bits of both 32 and 1024 yet must select the even lines, so the
      // layout has to be matched as a whole value and not tested as flags.
      for (uint32_t other : {0u, 1u, 64u, 128u, 256u, 0xFFFFFFFFu}) {
        EXPECT_EQ(even, run(1, other)) << d.name << " layout " << other;
        EXPECT_EQ(field, run(0, other)) << d.name << " layout " << other;
      }
    }
  }
}

TEST(ReducedContract, StatusCodesSkippedBlocksAndUntouchedWords) {
  for (const Depth& d : kDepths) {
    for (auto make : {d.makeOpt, d.makeBase}) {
      std::unique_ptr<CInverseDCT> k(make());
      alignas(16) int16_t block[64] = {};
      IDCTCallParams cp;
      // Null pointers are passed on purpose: the missing Init must be reported ahead of them, so
      // the order of the checks is part of the contract.
      EXPECT_EQ(kKernelNotInitialised, k->Inverse(nullptr, nullptr, 8, kTypes, &cp));
      EXPECT_EQ(kKernelNotInitialised, k->Inverse(block, block, 1, kTypes, &cp));
      const IDCTParams p = ParamsOf(kLayouts[0]);
      ASSERT_EQ(0, k->Init(&p));
      EXPECT_EQ(kKernelNullPointer, k->Inverse(nullptr, block, 1, kTypes, &cp));
      EXPECT_EQ(kKernelNullPointer, k->Inverse(block, nullptr, 1, kTypes, &cp));
      // A ramp makes any write visible. A count of zero must succeed and leave it as it is.
      for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(i);
      EXPECT_EQ(0, k->Inverse(block, block, 0, kTypes, &cp));
      for (int i = 0; i < 64; ++i) ASSERT_EQ(i, block[i]);
    }
    // A type-0 block keeps its 64 words; the blocks after it are transformed in place.
    auto k = Ready(d.makeOpt(), ParamsOf(kLayouts[0]));
    std::vector<int16_t> coeffs(8 * 64, 0);
    // Values 1 to 64 sit in the skipped block alone. Every other block is all zero and must become
    // mid-grey, 8192, which shows that a skip neither stops the run nor shifts the blocks after
    // it.
    for (int i = 0; i < 64; ++i) coeffs[64 + i] = static_cast<int16_t>(i + 1);
    const uint8_t types[8] = {1, 0, 1, 1, 2, 2, 3, 3};
    const auto out = RunInPlace(*k, coeffs, types);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(i + 1, out[64 + i]);
    for (int b : {0, 2, 3, 4, 7})
      for (int w = 0; w < 32; ++w) ASSERT_EQ(8192, out[64 * b + w]) << d.name << " block " << b;
    // Luma reads horizontal frequencies 0..3 only (stored rows 0, 2, 4, 6).
    TestRng rng(TestSeed() + 6);
    std::vector<int16_t> a(8 * 64);
    for (auto& x : a) x = static_cast<int16_t>(rng.Range(-200, 200));
    std::vector<int16_t> b = a;
    // Changes stored rows 1, 3, 5 and 7 of block 0, which hold horizontal frequencies 4 to 7. The
    // luma output of that block must not move, however large the new values are.
    for (int row : {1, 3, 5, 7})
      for (int i = 0; i < 8; ++i) b[8 * row + i] = static_cast<int16_t>(rng.Range(-2000, 2000));
    const auto oa = RunInPlace(*k, a), ob = RunInPlace(*k, b);
    for (int w = 0; w < 32; ++w) ASSERT_EQ(oa[w], ob[w]) << d.name;
  }
}

// ---------------------------------------------------------------------------------
// Planar mode (thin raster, 8-bit, field-coded): W = 1440.
// ---------------------------------------------------------------------------------
struct PlanarResult {
  std::vector<uint8_t> bytes;
  // False when the call wrote outside the output buffer.
  bool guards;
  // Planar output goes to a separate buffer, so the coefficients must come back unchanged, unlike
  // in the in-place runs.
  bool coeffsKept;
};
// Transforms one macroblock of eight blocks into a planar buffer. The reduced field layout is
// fixed, and lines sets how many plane lines the kernel is told it has.
PlanarResult RunPlanar(CInverseDCT* raw, uint32_t resolution, const std::vector<int16_t>& coeffs,
                       uint32_t column, uint32_t lines = 16) {
  IDCTParams p = ParamsOf(Layout{"", resolution, 0, 16});
  p.planarOutput = 1;
  // The pitch is given for full resolution. It yields luma lines of 720 bytes at half resolution
  // and 360 at quarter, with chroma lines half as long.
  p.planarPitch = 1440;
  p.planarLines = lines;
  auto k = Ready(raw, p);
  // Always sized for 16 plane lines, 23040 bytes at half and 5760 at quarter, whatever lines says.
  // A run with fewer lines thus has a tail in which stray writes show up.
  const size_t bytes = resolution == 2 ? 16 * (720 + 2 * 360) : 8 * (360 + 2 * 180);
  // The 0xEE fill marks bytes that were never written. It differs from the samples the placement
  // test and the all-zero runs produce.
  GuardedBuffer buf(bytes, 0xEE);
  std::vector<int16_t> in = coeffs;
  IDCTCallParams cp;
  cp.planarColumn = column;
  EXPECT_EQ(0, k->Inverse(in.data(), buf.data(), 8, kTypes, &cp));
  PlanarResult r{std::vector<uint8_t>(buf.data(), buf.data() + bytes), buf.GuardsIntact(), in == coeffs};
  return r;
}

TEST(ReducedPlanar, PlacementAtHalfAndQuarterResolution) {
  std::vector<int16_t> coeffs(8 * 64, 0);
  // A DC of 80(b + 1) adds 10(b + 1) to mid-grey, so the blocks are flat at 138, 148 and so on up
  // to 208. Each has its own value, and a swapped or misplaced block is noticed.
  for (int b = 0; b < 8; ++b) coeffs[64 * b] = static_cast<int16_t>(8 * 10 * (b + 1));  // 128 + 10(b + 1)
  // py and pc are the luma and chroma line lengths, h and w the size of a reduced block, x the
  // column passed to the call, and cb and cr the byte offsets of the chroma planes.
  struct Geometry { uint32_t res; size_t py, pc, lines; int h, w; uint32_t x; size_t cb, cr; };
  // Half: Y 720 bytes a line, chroma 360, 16 lines, Cb at 11520, Cr at 17280; macroblock 3
  // (x = 48) puts Y0 at column 24 and Cb0/Cr0 at column 12. Quarter: 360/180 bytes, 8 lines.
  const Geometry geometries[] = {{2, 720, 360, 16, 8, 4, 48, 11520, 17280}, {4, 360, 180, 8, 4, 2, 24, 2880, 4320}};
  for (const Geometry& g : geometries) {
    for (auto make : {New<COptIDCT_8Bit_Half_QuartRes_IEEE>, New<CBaseIDCT_8Bit_Half_QuartRes_IEEE>}) {
      const PlanarResult r = RunPlanar(make(), g.res, coeffs, g.x);
      EXPECT_TRUE(r.guards);
      EXPECT_TRUE(r.coeffsKept);
      std::vector<int> want(r.bytes.size(), 0xEE);
      // The luma byte column is half of x and the chroma column a quarter, at both resolutions.
      const size_t lc = g.x >> 1, cc = g.x >> 2;
      for (int b = 0; b < 8; ++b) {
        const size_t base = b < 4 ? 0 : (b < 6 ? g.cb : g.cr), pitch = b < 4 ? g.py : g.pc;
        const size_t col = b < 4 ? lc + ((b & 1) ? g.w : 0) : cc;
        const size_t line0 = (b < 4 ? (b & 2) : (b & 1)) ? g.h : 0;
        for (int r0 = 0; r0 < g.h; ++r0)
          for (int c = 0; c < g.w; ++c) want[base + (line0 + r0) * pitch + col + c] = 128 + 10 * (b + 1);
      }
      // Compares the whole buffer, so bytes outside the eight blocks are checked for 0xEE too.
      for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], r.bytes[i]) << "res " << g.res << " byte " << i;
    }
  }
}

TEST(ReducedPlanar, OptMatchesModelAndStaysInsideThePlanes) {
  TestRng rng(TestSeed() + 7);
  for (uint32_t res : {2u, 4u}) {
    const idct::ReducedLayout layout = idct::MakeReducedLayout(res, 0, 16);
    for (int iter = 0; iter < 20; ++iter) {
      std::vector<int16_t> coeffs(8 * 64);
      for (int b = 0; b < 8; ++b) idcttest::RealisticBlock(rng, 8, &coeffs[64 * b]);
      // Picks one of the 90 macroblocks on a line, 32 units apart before the reduction. The last
      // one, 89, gives x = 1424 at half resolution: luma column 712, whose eight samples end
      // exactly at the 720-byte line.
      const uint32_t x = (32u * static_cast<uint32_t>(rng.Range(0, 89))) >> (res == 2 ? 1 : 2);
      const PlanarResult r = RunPlanar(new COptIDCT_8Bit_Half_QuartRes_IEEE, res, coeffs, x);
      ASSERT_TRUE(r.guards);
      std::vector<uint8_t> want(r.bytes.size(), 0xEE);
      for (int b = 0; b < 8; ++b) {
        int16_t grid[8][4];
        idct::ReducedGrid8(&coeffs[64 * b], b < 4, false, grid);
        // All eight blocks go into the same buffer, so the final comparison covers placement as
        // well as sample values.
        idct::EmitReducedPlanar(grid, 8, b < 4, layout, want.data(), b, 1440, 16, x);
      }
      ASSERT_EQ(want, r.bytes) << "res " << res << " iter " << iter << " seed " << TestSeed();
    }
    // A column past the end of the lines, or fewer plane lines, write nothing outside.
    const std::vector<int16_t> zeros(8 * 64, 0);
    const uint32_t pastTheLine = res == 2 ? 1440 : 720;  // luma column 720 or 360: the line length
    const PlanarResult past = RunPlanar(new COptIDCT_8Bit_Half_QuartRes_IEEE, res, zeros, pastTheLine);
    EXPECT_TRUE(past.guards);
    // Neither luma nor chroma may appear: the chroma column also equals its line length here. A
    // wrapped write would leave 128 somewhere in the planes.
    for (uint8_t v : past.bytes) ASSERT_EQ(0xEE, v);
    const PlanarResult few = RunPlanar(new COptIDCT_8Bit_Half_QuartRes_IEEE, res, zeros, 0, 10);
    EXPECT_TRUE(few.guards);
    // With fewer lines the three planes pack closer together, ending at byte 14400 at half
    // resolution and 3600 at quarter. Everything from there on must keep its fill.
    const size_t used = res == 2 ? 10 * (720 + 2 * 360) : 5 * (360 + 2 * 180);
    for (size_t i = used; i < few.bytes.size(); ++i) ASSERT_EQ(0xEE, few.bytes[i]) << "res " << res << " byte " << i;
  }
}

}  // namespace
