// Resampler twins: every SSE2 line operation against its reference form on the same
// lines, at the codec's widths (1440, 720, 1920, 960, 360, 480) and at widths outside the
// SSE2 schedules; then the draft drivers through a recording sink. Sources are exact-size
// heap lines (the sanitizer build sees any read past them), destinations sit between
// guard bytes and start filled alike, so the twins must write the same samples to the
// same places. The one stated difference (the SSE2 forms do nothing in modes outside 1 to
// 3) is asserted on its own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "resampler_support.h"

using namespace resamplertest;
using testsupport::TestRng;
using testsupport::TestSeed;

namespace {

enum class Op { kUp10, kDown10, kUp8, kVia10, kResample8, kInterpolate4x, kDecimate, kInterpolate2x };

struct PairCase {
  const char* name;
  Op op;
  int32_t sourceWidth, destinationWidth;
  uint32_t mode, component;
};

bool TenBit(Op op) { return op == Op::kUp10 || op == Op::kDown10; }

const PolyphaseFilterDescriptor* DescriptorFor(const CResampler& r, Op op, uint32_t component) {
  const int which = component == kResampleLuma ? 0 : 1;
  switch (op) {
    case Op::kUp10: case Op::kUp8: return r.upPair[which];
    case Op::kDown10: case Op::kVia10: return r.downPair[which];
    case Op::kResample8: return &g_polyphaseDown1x4;
    case Op::kInterpolate4x: return &g_polyphaseUp4x1;
    default: return nullptr;
  }
}

template <class T>
void Run(CResampler& r, Op op, T* src, T* dst, uint32_t component, uint32_t mode) {
  const PolyphaseFilterDescriptor* d = DescriptorFor(r, op, component);
  auto* s8 = reinterpret_cast<uint8_t*>(src);
  auto* d8 = reinterpret_cast<uint8_t*>(dst);
  auto* s16 = reinterpret_cast<int16_t*>(src);
  auto* d16 = reinterpret_cast<int16_t*>(dst);
  int32_t result = -1;
  switch (op) {
    case Op::kUp10: result = r.UpsampleLine10(s16, d16, component, d, mode); break;
    case Op::kDown10: result = r.DownsampleLine10(s16, d16, component, d, mode); break;
    case Op::kUp8: result = r.UpsampleLine8(s8, d8, component, d, mode); break;
    case Op::kVia10: result = r.ResampleLine8Via10(s8, d8, component, d, mode); break;
    case Op::kResample8: result = r.ResampleLine8(s8, d8, component, d, mode); break;
    case Op::kInterpolate4x: result = r.Interpolate4xLine8(s8, d8, component, d, mode); break;
    case Op::kDecimate: result = r.DecimateChroma2to1(s8, d8, component, d, mode); break;
    case Op::kInterpolate2x: result = r.InterpolateChroma1to2(s8, d8, component, d, mode); break;
  }
  EXPECT_EQ(0, result);
}

// Extremes first (the type's limits, the format's limits, alternation, a step), then
// realistic ramps with noise, then uniform values over the format's range.
template <class T>
T Sample(Op op, int iter, size_t i, size_t n, TestRng& rng) {
  const bool ten = TenBit(op);
  const int32_t lo = op == Op::kDown10 ? -512 : 0, hi = op == Op::kDown10 ? 511 : ten ? 1023 : 255;
  const int32_t tmin = ten ? -32768 : 0, tmax = ten ? 32767 : 255;
  switch (iter) {
    case 0: return T(lo);
    case 1: return T(hi);
    case 2: return T(i % 2 ? tmin : tmax);
    case 3: return T(i < n / 2 ? lo : hi);
    case 4: return T(i % 3 ? lo : hi);
    default:
      if (iter < 12) return T(std::min(hi, lo + int32_t((i * 7) % size_t(hi - lo + 1)) + rng.Range(0, 3)));
      if (iter < 16 && ten) return T(rng.Range(tmin, tmax));
      return T(rng.Range(lo, hi));
  }
}

template <class T>
void CheckPair(const PairCase& c) {
  const ResamplerParams p = LineParams(c.sourceWidth, c.destinationWidth, c.mode);
  auto base = Configured<CBaseQualityPolyLine>(p);
  auto opt = Configured<COptQualityPolyLine>(p);
  const size_t n = size_t(std::max(0, c.component == kResampleLuma ? c.sourceWidth : c.sourceWidth / 2));
  const size_t outMax = 4 * n + 64;
  TestRng rng(TestSeed() + uint32_t(c.sourceWidth) * 31 + uint32_t(c.op));
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<T> src(n);
    for (size_t i = 0; i < n; ++i) src[i] = Sample<T>(c.op, iter, i, n, rng);
    std::vector<T> srcWant = src, srcGot = src;
    Line<T> want(outMax, T(0x55)), got(outMax, T(0x55));
    Run(*base, c.op, srcWant.data(), want.data(), c.component, c.mode);
    Run(*opt, c.op, srcGot.data(), got.data(), c.component, c.mode);
    ASSERT_TRUE(want.Intact() && got.Intact()) << c.name << " iter " << iter;
    ASSERT_EQ(-1, FirstDiff(want.data(), got.data(), outMax)) << c.name << " iter " << iter << " (output index)";
    ASSERT_EQ(-1, FirstDiff(srcWant.data(), srcGot.data(), n)) << c.name << " iter " << iter << " (source index)";
  }
}

const PairCase kPairCases[] = {
    // The codec's lines: 1440 -> 1920 and 720 -> 960 widened, 1920 -> 1440 and 960 -> 720 narrowed.
    {"Up10_1440_luma", Op::kUp10, 1440, 1920, 1, 1},
    {"Up10_1440_cr", Op::kUp10, 1440, 1920, 1, 2},
    {"Up10_1440_cb_mode3", Op::kUp10, 1440, 1920, 3, 3},
    {"Up10_720", Op::kUp10, 720, 960, 1, 1},
    {"Up10_360", Op::kUp10, 360, 480, 1, 1},
    {"Up10_1280_mode2", Op::kUp10, 1280, 1920, 2, 1},
    {"Up10_1280_mode2_chroma", Op::kUp10, 1280, 1920, 2, 3},
    {"Up10_1441", Op::kUp10, 1441, 1924, 1, 1},
    {"Up10_17_short_destination", Op::kUp10, 17, 11, 1, 1},
    {"Up10_1", Op::kUp10, 1, 4, 1, 1},
    {"Up10_97_mode2", Op::kUp10, 97, 146, 2, 1},
    {"Down10_1920_luma", Op::kDown10, 1920, 1440, 1, 1},
    {"Down10_1920_cb", Op::kDown10, 1920, 1440, 1, 3},
    {"Down10_1920_cr_mode3", Op::kDown10, 1920, 1440, 3, 2},
    {"Down10_960", Op::kDown10, 960, 720, 1, 1},
    {"Down10_480", Op::kDown10, 480, 360, 1, 1},
    {"Down10_1920_mode2", Op::kDown10, 1920, 1280, 2, 1},
    {"Down10_1922", Op::kDown10, 1922, 1442, 1, 1},
    {"Down10_7", Op::kDown10, 7, 6, 1, 1},
    {"Down10_101_mode2", Op::kDown10, 101, 68, 2, 3},
    {"Up8_1440", Op::kUp8, 1440, 1920, 1, 1},
    {"Up8_720_chroma", Op::kUp8, 1440, 1920, 1, 2},
    {"Up8_1280_mode2", Op::kUp8, 1280, 1920, 2, 1},
    {"Up8_23", Op::kUp8, 23, 31, 3, 1},
    {"Via10_1920", Op::kVia10, 1920, 1440, 1, 1},
    {"Via10_960_chroma", Op::kVia10, 1920, 1440, 1, 3},
    {"Via10_1920_mode2", Op::kVia10, 1920, 1280, 2, 1},
    {"Via10_33", Op::kVia10, 33, 25, 1, 1},
    {"Resample8_1920", Op::kResample8, 1920, 480, 1, 1},
    {"Resample8_480", Op::kResample8, 480, 120, 4, 1},
    {"Resample8_21", Op::kResample8, 21, 6, 1, 1},
    {"Interpolate4x_360", Op::kInterpolate4x, 360, 1440, 4, 1},
    {"Interpolate4x_960_chroma", Op::kInterpolate4x, 1920, 1920, 1, 2},
    {"Interpolate4x_5", Op::kInterpolate4x, 5, 20, 4, 1},
    {"Decimate_1440", Op::kDecimate, 1440, 720, 1, 1},
    {"Decimate_720_chroma", Op::kDecimate, 1440, 720, 1, 2},
    {"Decimate_19", Op::kDecimate, 19, 10, 1, 1},
    {"Decimate_2", Op::kDecimate, 2, 1, 1, 1},
    {"Interpolate2x_720", Op::kInterpolate2x, 720, 1440, 1, 1},
    {"Interpolate2x_1920", Op::kInterpolate2x, 1920, 3840, 1, 1},
    {"Interpolate2x_3", Op::kInterpolate2x, 3, 6, 1, 1},
};

class ResamplerLinePair : public ::testing::TestWithParam<PairCase> {};

TEST_P(ResamplerLinePair, Sse2MatchesReference) {
  const PairCase& c = GetParam();
  if (TenBit(c.op)) CheckPair<int16_t>(c);
  else CheckPair<uint8_t>(c);
}

INSTANTIATE_TEST_SUITE_P(All, ResamplerLinePair, ::testing::ValuesIn(kPairCases),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return std::string(i.param.name); });

// The stated difference: outside modes 1 to 3 the SSE2 polyphase operations leave both
// lines as they were, while the general forms filter with the descriptor they are given.
TEST(ResamplerLinePairModes, Sse2DoesNothingOutsideModes1To3) {
  for (uint32_t mode : {4u, 0u, 5u}) {
    auto opt = Configured<COptQualityPolyLine>(LineParams(1440, 1920, 4));
    std::vector<int16_t> src(1440, 600);
    Line<int16_t> dst(1920, 0x1234);
    EXPECT_EQ(0, opt->UpsampleLine10(src.data(), dst.data(), 1, &g_polyphaseUp4x1, mode));
    EXPECT_EQ(0, opt->DownsampleLine10(src.data(), dst.data(), 1, &g_polyphaseDown1x4, mode));
    std::vector<uint8_t> s8(1440, 77);
    Line<uint8_t> d8(1920, 9);
    EXPECT_EQ(0, opt->UpsampleLine8(s8.data(), d8.data(), 1, &g_polyphaseUp4x1, mode));
    EXPECT_EQ(0, opt->ResampleLine8Via10(s8.data(), d8.data(), 1, &g_polyphaseDown1x4, mode));
    for (size_t i = 0; i < 1920; ++i) {
      ASSERT_EQ(0x1234, dst[i]) << mode;
      ASSERT_EQ(9, d8[i]) << mode;
    }
    for (int16_t v : src) ASSERT_EQ(600, v) << "the source is not conditioned either";
  }
  // The general forms serve mode 4 with its tables: 1440 samples widen 4:1.
  auto base = Configured<CBaseQualityPolyLine>(LineParams(1440, 5760, 4));
  std::vector<int16_t> src(1440, 600);
  std::vector<int16_t> dst(5760, 0);
  EXPECT_EQ(0, base->UpsampleLine10(src.data(), dst.data(), 1, base->upPair[0], 4));
  EXPECT_NE(0, dst[5759]);
}

// ---------------------------------------------------------------------------------
// Draft drivers: the whole Resample of both classes, line by line, through the sink.
// ---------------------------------------------------------------------------------
struct DraftCase {
  const char* name;
  int32_t sourceWidth;
  uint32_t resolution, mode, lines;
};

class DraftPair : public ::testing::TestWithParam<DraftCase> {};

TEST_P(DraftPair, Sse2MatchesReference) {
  const DraftCase& c = GetParam();
  ResamplerParams p = CodecParams(true, c.resolution);
  p.sourceWidth = c.sourceWidth;
  p.destinationWidth = uint32_t(c.sourceWidth * 4 / 3);
  p.lines = c.lines;
  p.filterMode = c.mode;
  if (c.mode == 2) {  // the reference filter's geometry must be the 3:2 one
    p.outputsPerGroup = 3;
    p.inputsPerGroup = 2;
  }
  auto base = Configured<CBaseDraftPolyLine>(p);
  auto opt = Configured<COptiDraftPolyLine>(p);
  const int32_t outputs = c.mode == 2 ? 3 * (c.sourceWidth / 2) : 4 * (c.sourceWidth / 3);
  const size_t planeBytes = size_t(c.sourceWidth) * c.lines * 2;  // Y plus two half planes
  TestRng rng(TestSeed() + uint32_t(c.sourceWidth));
  for (int iter = 0; iter < 12; ++iter) {
    std::vector<uint8_t> planes(planeBytes);
    for (size_t i = 0; i < planeBytes; ++i)
      planes[i] = iter == 0 ? 0 : iter == 1 ? 255 : iter == 2 ? uint8_t(i % 2 ? 0 : 255) : rng.Byte();
    RecordingSink want(outputs, false), got(outputs, false);
    LineRange range;
    range.lineCount = c.lines;
    range.destination = reinterpret_cast<uint8_t*>(0x100000);  // never written: the sink records
    ASSERT_EQ(0, base->Resample(planes.data(), nullptr, &want, &range));
    ASSERT_EQ(0, opt->Resample(planes.data(), nullptr, &got, &range));
    ASSERT_EQ(want.calls.size(), size_t(c.lines));
    ASSERT_EQ(got.calls.size(), want.calls.size());
    for (size_t k = 0; k < want.calls.size(); ++k) {
      const SinkCall &a = want.calls[k], &b = got.calls[k];
      EXPECT_EQ(a.row, b.row) << c.name << " line " << k;
      EXPECT_EQ(a.firstLine, b.firstLine);
      EXPECT_FALSE(b.hasRecord);
      ASSERT_EQ(a.y, b.y) << c.name << " iter " << iter << " luma line " << k << " first difference "
                          << FirstDiff(a.y.data(), b.y.data(), a.y.size());
      ASSERT_EQ(a.cb, b.cb) << c.name << " iter " << iter << " Cb line " << k;
      ASSERT_EQ(a.cr, b.cr) << c.name << " iter " << iter << " Cr line " << k;
    }
  }
}

const DraftCase kDraftCases[] = {
    {"Half_720", 720, 2, 1, 16},   {"Quarter_360", 360, 4, 1, 8},    {"Mode3_720", 720, 2, 3, 16},
    {"Width_480", 480, 2, 1, 16},  {"Width_960", 960, 4, 1, 8},      {"Width_1440", 1440, 2, 1, 4},
    {"Width_1920", 1920, 2, 1, 2}, {"Width_6", 6, 2, 1, 2},          {"Width_726", 726, 2, 1, 3},
    {"Mode2_640", 640, 2, 2, 16},  {"Mode2_Quarter_320", 320, 4, 2, 8}, {"Mode2_44", 44, 2, 2, 2},
};

INSTANTIATE_TEST_SUITE_P(All, DraftPair, ::testing::ValuesIn(kDraftCases),
                         [](const ::testing::TestParamInfo<DraftCase>& i) { return std::string(i.param.name); });

}  // namespace
