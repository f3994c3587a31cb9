// Full-resolution inverse DCT: SSE2 classes against the exact scalar model and their
// reference twins, worked examples, accuracy against a double IDCT, planar placement.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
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

using FullCase = idcttest::TwinCase;
const FullCase kFullCases[] = {
    {"10bit", 10, New<COptIDCT_10Bit_FullRes_IEEE>, New<CBaseIDCT_10Bit_FullRes_IEEE>},
    {"8bit", 8, New<COptIDCT_8Bit_FullRes_IEEE>, New<CBaseIDCT_8Bit_FullRes_IEEE>},
};

std::vector<uint16_t> ExactModel(int bits, const std::vector<int16_t>& coeffs) {
  std::vector<uint16_t> out(coeffs.size());
  for (size_t b = 0; b < coeffs.size() / 64; ++b) {
    uint16_t s[64];
    if (bits == 10) idct::FullRes10Block(&coeffs[64 * b], true, s);
    else idct::FullRes8Block(&coeffs[64 * b], true, s);
    for (int i = 0; i < 64; ++i) out[64 * b + i] = static_cast<uint16_t>(s[i] << (14 - bits));
  }
  return out;
}

long FirstDiff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

const Kind kAllKinds[] = {Kind::kAllMin, Kind::kAllMax, Kind::kAlternating, Kind::kAlternatingSmall,
                          Kind::kDcOnly, Kind::kRandomSmall, Kind::kRandomFull, Kind::kRealistic};

class FullResTwins : public ::testing::TestWithParam<FullCase> {};

// The SSE2 class computes exactly the specified fixed-point transform, whatever the input.
TEST_P(FullResTwins, OptMatchesExactModelOnEveryInputKind) {
  const FullCase& c = GetParam();
  auto opt = Ready(c.makeOpt());
  TestRng rng(TestSeed());
  for (Kind kind : kAllKinds) {
    for (int iter = 0; iter < 40; ++iter) {
      std::vector<int16_t> coeffs(16 * 64);  // two macroblocks
      for (int b = 0; b < 16; ++b) idcttest::MakeBlock(kind, rng, c.bits, 1023, &coeffs[64 * b]);
      const auto got = RunInPlace(*opt, coeffs);
      const auto want = ExactModel(c.bits, coeffs);
      ASSERT_EQ(-1, FirstDiff(want, got)) << c.name << " " << idcttest::KindName(kind) << " iter " << iter
                                          << " seed " << TestSeed();
    }
  }
}

// The twins agree wherever no working value wraps or saturates: bit for bit at 10 bits,
// within one sample step at 8 bits (the reference prescales with S / 32768, the SSE2
// class with (65536 - K) / 65536). Inputs: picture-like blocks, lone DC values over the
// whole stream range, and dense random blocks of moderate amplitude.
TEST_P(FullResTwins, BaseMatchesOptWhereNothingWraps) {
  const FullCase& c = GetParam();
  auto opt = Ready(c.makeOpt());
  auto base = Ready(c.makeBase());
  TestRng rng(TestSeed() + 1);
  const int tolerance = c.bits == 10 ? 0 : 1 << 6;
  struct { Kind kind; int limit; } inputs[] = {
      {Kind::kRealistic, 0}, {Kind::kDcOnly, c.bits == 10 ? 4095 : 1023},
      {Kind::kRandomSmall, c.bits == 10 ? 255 : 64}, {Kind::kAlternatingSmall, c.bits == 10 ? 255 : 64}};
  int differing = 0;
  for (const auto& in : inputs) {
    int maxDiff = 0;
    for (int iter = 0; iter < 40; ++iter) {
      std::vector<int16_t> coeffs(16 * 64);
      for (int b = 0; b < 16; ++b) idcttest::MakeBlock(in.kind, rng, c.bits, in.limit, &coeffs[64 * b]);
      const auto a = RunInPlace(*opt, coeffs);
      const auto b = RunInPlace(*base, coeffs);
      for (size_t i = 0; i < a.size(); ++i) {
        maxDiff = std::max(maxDiff, std::abs(int(a[i]) - int(b[i])));
        differing += a[i] != b[i];
      }
    }
    EXPECT_LE(maxDiff, tolerance) << c.name << " " << idcttest::KindName(in.kind) << " seed " << TestSeed();
  }
  if (c.bits == 8) {
    EXPECT_GT(differing, 0) << "the 8-bit prescales differ, so some sample should";
  }
}

// Reference classes (and so the SSE2 classes) stay within one sample step of a
// double-precision IDCT of the same coefficients.
TEST_P(FullResTwins, CloseToDoubleIdct) {
  const FullCase& c = GetParam();
  TestRng rng(TestSeed() + 2);
  const int max = (1 << c.bits) - 1, mid = 1 << (c.bits - 1), shift = 14 - c.bits;
  for (auto make : {c.makeBase, c.makeOpt}) {
    auto k = Ready(make());
    int worst = 0;
    for (int iter = 0; iter < 300; ++iter) {
      std::vector<int16_t> coeffs(64);
      idcttest::RealisticBlock(rng, c.bits, coeffs.data());
      const auto got = RunInPlace(*k, coeffs);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
          const double want = std::min<double>(max, std::max(0.0, mid + idcttest::InverseAt(coeffs.data(), y, x)));
          worst = std::max(worst, static_cast<int>(std::ceil(std::fabs((got[8 * y + x] >> shift) - want) - 1e-9)));
        }
    }
    EXPECT_LE(worst, 1) << c.name << " seed " << TestSeed();
  }
}

INSTANTIATE_TEST_SUITE_P(All, FullResTwins, ::testing::ValuesIn(kFullCases),
                         [](const ::testing::TestParamInfo<FullCase>& i) { return std::string(i.param.name); });

// The differences the twins are allowed, and nothing else.
TEST(FullResTwinDifferences, SaturationClampAndSkippedBlocks) {
  // 10-bit: a block of maximal coefficients leaves 16 bits in the first pass, which only
  // the SSE2 class saturates.
  {
    auto opt = Ready(new COptIDCT_10Bit_FullRes_IEEE), base = Ready(new CBaseIDCT_10Bit_FullRes_IEEE);
    std::vector<int16_t> coeffs(64, 32767);
    EXPECT_NE(-1, FirstDiff(RunInPlace(*opt, coeffs), RunInPlace(*base, coeffs)));
  }
  // 8-bit: only the SSE2 class clamps the input to -1024..1023. DC 4000 is 255 there;
  // the reference's 16-bit sum wraps to a negative value and clamps to 0.
  {
    auto opt = Ready(new COptIDCT_8Bit_FullRes_IEEE), base = Ready(new CBaseIDCT_8Bit_FullRes_IEEE);
    std::vector<int16_t> coeffs(64, 0);
    coeffs[0] = 4000;
    EXPECT_EQ(std::vector<uint16_t>(64, 255 << 6), RunInPlace(*opt, coeffs));
    EXPECT_EQ(std::vector<uint16_t>(64, 0), RunInPlace(*base, coeffs));
  }
  // A type-0 block: the SSE2 classes leave it alone, the reference classes transform it.
  for (const FullCase& c : kFullCases) {
    auto opt = Ready(c.makeOpt()), base = Ready(c.makeBase());
    std::vector<int16_t> coeffs(64 * 8, 0);
    for (int i = 0; i < 64; ++i) coeffs[64 * 2 + i] = static_cast<int16_t>(i);
    const uint8_t types[8] = {1, 1, 0, 1, 2, 2, 3, 3};
    const auto a = RunInPlace(*opt, coeffs, types), b = RunInPlace(*base, coeffs, types);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(i, a[128 + i]) << c.name;         // kept
      EXPECT_EQ(a[i], 8192) << c.name;            // neighbours transformed
      EXPECT_EQ(a[192 + i], 8192) << c.name;
    }
    EXPECT_NE(-1, FirstDiff(std::vector<uint16_t>(a.begin() + 128, a.begin() + 192),
                            std::vector<uint16_t>(b.begin() + 128, b.begin() + 192))) << c.name;
  }
}

struct Example {
  const char* name;
  int bits;
  bool baseToo;     // the reference class gives the same result
  int element;      // -1: every coefficient gets value
  int value;
  int byLine[8];    // samples of lines 0..7 (constant along each line)
  bool byColumn;    // the numbers run along each line instead (constant down columns)
};
const Example kExamples[] = {
    {"zeros-10", 10, true, 0, 0, {512, 512, 512, 512, 512, 512, 512, 512}, false},
    {"dc100-10", 10, true, 0, 100, {524, 525, 524, 524, 525, 524, 524, 524}, false},
    {"v1-800-10", 10, true, 4, 800, {651, 630, 591, 540, 484, 433, 394, 373}, false},
    {"u1-800-10", 10, true, 32, 800, {651, 630, 591, 540, 484, 433, 394, 373}, true},
    {"zeros-8", 8, true, 0, 0, {128, 128, 128, 128, 128, 128, 128, 128}, false},
    {"dc100-8", 8, true, 0, 100, {141, 140, 141, 140, 141, 140, 141, 140}, false},
    {"dc1023-8", 8, true, 0, 1023, {255, 255, 255, 255, 255, 255, 255, 255}, false},
    {"dc2000-8", 8, true, 0, 2000, {255, 255, 255, 255, 255, 255, 255, 255}, false},
    {"dc-2000-8", 8, true, 0, -2000, {0, 0, 0, 0, 0, 0, 0, 0}, false},
};

// The SSE2 16-bit product step gives Sat16((a * c + r) >> s), computed here in 64 bits,
// for every 16-bit input a and every step of the table (the graph's own and the forms
// that add the input never or twice).
TEST(FullResProducts, Sse2ProductMatchesWideArithmeticForEveryInput) {
  std::vector<int16_t> in(65536), got(65536);
  for (int i = 0; i < 65536; ++i) in[i] = static_cast<int16_t>(i - 32768);
  for (int k = 0; k < idct::kProductStepCount; ++k) {
    const idct::ProductStep st = idct::kProductSteps[k];
    std::fill(got.begin(), got.end(), int16_t(0x5A5A));
    idct::Sse2Product16(k, in.data(), got.data(), in.size());
    for (int i = 0; i < 65536; ++i) {
      const int64_t wide = (int64_t(in[i]) * st.c + st.r) >> st.s;
      const int64_t want = wide < -32768 ? -32768 : wide > 32767 ? 32767 : wide;
      ASSERT_EQ(want, got[i]) << "c " << st.c << " r " << st.r << " s " << st.s << " a " << in[i];
    }
  }
}

TEST(FullResExamples, WorkedExamples) {
  for (const Example& e : kExamples) {
    const FullCase& c = kFullCases[e.bits == 10 ? 0 : 1];
    std::vector<int16_t> coeffs(64, 0);
    coeffs[e.element] = static_cast<int16_t>(e.value);
    for (auto make : {c.makeOpt, c.makeBase}) {
      if (make == c.makeBase && !e.baseToo) continue;
      auto k = Ready(make());
      const auto out = RunInPlace(*k, coeffs);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          ASSERT_EQ(e.byLine[e.byColumn ? x : y] << (14 - e.bits), out[8 * y + x])
              << e.name << (make == c.makeOpt ? " opt" : " base") << " at " << y << "," << x;
    }
  }
  // 8-bit, every coefficient 1023: the 16-bit wrap in the passes gives this first line.
  auto opt8 = Ready(new COptIDCT_8Bit_FullRes_IEEE);
  const auto out = RunInPlace(*opt8, std::vector<int16_t>(64, 1023));
  const int firstLine[8] = {0, 255, 0, 255, 255, 0, 194, 0};
  for (int x = 0; x < 8; ++x) EXPECT_EQ(firstLine[x] << 6, out[x]) << x;
}

TEST(FullResContract, StatusCodesAndUntouchedBuffers) {
  for (const FullCase& c : kFullCases) {
    for (auto make : {c.makeOpt, c.makeBase}) {
      std::unique_ptr<CInverseDCT> k(make());
      alignas(16) int16_t block[64] = {};
      IDCTCallParams cp;
      EXPECT_EQ(kKernelNotInitialised, k->Inverse(nullptr, nullptr, 8, kTypes, &cp)) << c.name;
      EXPECT_EQ(kKernelNotInitialised, k->Inverse(block, block, 1, kTypes, &cp));
      EXPECT_EQ(0, block[0]);  // nothing written before Init
      EXPECT_EQ(kKernelNullPointer, k->Init(nullptr));
      EXPECT_FALSE(k->IsInitialised());
      IDCTParams p;
      ASSERT_EQ(0, k->Init(&p));
      EXPECT_EQ(kKernelNullPointer, k->Inverse(nullptr, block, 1, kTypes, &cp));
      EXPECT_EQ(kKernelNullPointer, k->Inverse(block, nullptr, 1, kTypes, &cp));
      EXPECT_EQ(kKernelNullPointer, k->Inverse(block, block, 1, nullptr, &cp));
      for (int i = 0; i < 64; ++i) block[i] = static_cast<int16_t>(i);
      EXPECT_EQ(0, k->Inverse(block, block, 0, kTypes, &cp));
      for (int i = 0; i < 64; ++i) ASSERT_EQ(i, block[i]);
      EXPECT_EQ(0, k->Init(&p));  // Init may be repeated
    }
  }
  CInverseDCT root;
  IDCTParams p;
  ASSERT_EQ(0, root.Init(&p));
  alignas(16) int16_t block[64] = {};
  EXPECT_EQ(1, root.Inverse(block, block, 1, kTypes, nullptr));
}

// The SSE2 classes repeat the block types every blocksPerMacroblock blocks; a period of
// 0 or above 8 would divide by zero or read past the 8 types, and counts as 8. Planar
// mode without call parameters fails instead of reading through a null pointer.
TEST(FullResContract, BlockTypePeriodAndPlanarArguments) {
  TestRng rng(TestSeed() + 5);
  std::vector<int16_t> coeffs(16 * 64);
  for (int b = 0; b < 16; ++b) idcttest::RealisticBlock(rng, 8, &coeffs[64 * b]);
  const uint8_t types[8] = {1, 1, 0, 1, 2, 2, 3, 3};
  for (const FullCase& c : kFullCases) {
    const auto eight = RunInPlace(*Ready(c.makeOpt()), coeffs, types);
    for (uint32_t period : {0u, 9u, 1000u}) {
      IDCTParams p;
      p.blocksPerMacroblock = period;
      EXPECT_EQ(eight, RunInPlace(*Ready(c.makeOpt(), p), coeffs, types)) << c.name << " " << period;
    }
    IDCTParams p;
    p.blocksPerMacroblock = 4;  // types 1 1 0 1 again for blocks 4..7: block 6 is skipped
    const auto four = RunInPlace(*Ready(c.makeOpt(), p), coeffs, types);
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(static_cast<uint16_t>(coeffs[64 * 6 + i]), four[64 * 6 + i]);
      EXPECT_EQ(eight[64 * 4 + i], four[64 * 4 + i]);
    }
    p.planarOutput = 1;
    p.planarPitch = 1440;
    for (auto make : {c.makeOpt, c.makeBase}) {
      auto k = Ready(make(), p);
      EXPECT_EQ(kKernelNullPointer, k->Inverse(coeffs.data(), coeffs.data(), 8, kTypes, nullptr));
    }
  }
}

// A separate destination gets the samples; the coefficients stay as they were.
TEST(FullResContract, SeparateDestination) {
  for (const FullCase& c : kFullCases) {
    auto k = Ready(c.makeOpt());
    TestRng rng(TestSeed() + 3);
    std::vector<int16_t> coeffs(8 * 64);
    for (int b = 0; b < 8; ++b) idcttest::RealisticBlock(rng, c.bits, &coeffs[64 * b]);
    const auto inPlace = RunInPlace(*k, coeffs);
    GuardedBuffer dst(8 * 128);
    IDCTCallParams cp;
    const std::vector<int16_t> before = coeffs;
    ASSERT_EQ(0, k->Inverse(coeffs.data(), dst.data(), 8, kTypes, &cp));
    EXPECT_TRUE(dst.GuardsIntact());
    EXPECT_EQ(before, coeffs);
    EXPECT_EQ(0, std::memcmp(dst.data(), inPlace.data(), 8 * 128)) << c.name;
  }
}

// Planar (thin raster): P = 1440 luma samples per line, 16 lines per plane.
struct PlanarRun {
  std::vector<uint16_t> planes;
  bool guards;
  bool coeffsKept;
};
PlanarRun RunPlanar(CInverseDCT* raw, const std::vector<int16_t>& coeffs, uint32_t column,
                    int32_t pitch = 1440, uint32_t lines = 16) {
  IDCTParams p;
  p.planarOutput = 1;
  p.planarPitch = pitch;
  p.planarLines = lines;
  auto k = Ready(raw, p);
  const size_t bytes = 4 * size_t(1440) * 16;  // the buffer the decoder allocates for P 1440
  GuardedBuffer buf(bytes, 0xEE);
  std::vector<int16_t> in = coeffs;
  IDCTCallParams cp;
  cp.planarColumn = column;
  EXPECT_EQ(0, k->Inverse(in.data(), buf.data(), 8, kTypes, &cp));
  PlanarRun r;
  r.planes.resize(bytes / 2);
  std::memcpy(r.planes.data(), buf.data(), bytes);
  r.guards = buf.GuardsIntact();
  r.coeffsKept = in == coeffs;
  return r;
}

TEST(FullResPlanar, PlacementOfOneMacroblock) {
  const int P = 1440, L = 16;
  std::vector<int16_t> coeffs(8 * 64, 0);
  for (int b = 0; b < 8; ++b) coeffs[64 * b] = static_cast<int16_t>(8 * 10 * (b + 1));  // DC: 512/128 + 10(b+1)
  for (const FullCase& c : kFullCases) {
    const PlanarRun r = RunPlanar(c.makeOpt(), coeffs, 32);  // macroblock 1
    EXPECT_TRUE(r.guards);
    EXPECT_TRUE(r.coeffsKept);
    const int mid = c.bits == 10 ? 512 : 128, scale = c.bits == 10 ? 1 : 4;
    auto expectAt = [&](size_t index, int block) {
      const int v = r.planes[index];
      if (block < 0) return v == 0xEEEE;
      return v == (mid + 10 * (block + 1)) * scale || v == (mid + 10 * (block + 1) - 1) * scale;
    };
    for (int y = 0; y < L; ++y)
      for (int s = 0; s < P; ++s) {  // Y: samples 16..31 of macroblock 1
        const int block = (s >= 16 && s < 32) ? (y / 8) * 2 + (s - 16) / 8 : -1;
        ASSERT_TRUE(expectAt(size_t(y) * P + s, block)) << c.name << " Y " << y << "," << s;
      }
    for (int plane = 0; plane < 2; ++plane)
      for (int y = 0; y < L; ++y)
        for (int s = 0; s < P / 2; ++s) {  // Cb then Cr: chroma samples 8..15
          const int block = (s >= 8 && s < 16) ? 4 + 2 * plane + y / 8 : -1;
          ASSERT_TRUE(expectAt(size_t(2 + plane) * P * L / 2 + size_t(y) * P / 2 + s, block))
              << c.name << " plane " << plane << " " << y << "," << s;
        }
  }
}

TEST(FullResPlanar, TwinsAgreeAndEdgesStayInside) {
  TestRng rng(TestSeed() + 4);
  std::vector<int16_t> coeffs(8 * 64);
  const uint32_t last = 2 * 1440 - 32;  // the last macroblock of the line
  // Both depths (the 8-bit twins may differ by one sample step, 4 at the planar scale);
  // full blocks, then sparse ones (DC and a few low frequencies), which take the SSE2
  // class's sparse kernels.
  for (int bits : {10, 8})
    for (bool sparse : {false, true}) {
      for (int b = 0; b < 8; ++b) {
        idcttest::RealisticBlock(rng, bits, &coeffs[64 * b]);
        if (sparse)
          for (int i = 0; i < 64; ++i)
            if ((i % 8) > b % 3 || (i / 8) > b % 2) coeffs[64 * b + i] = 0;
      }
      const PlanarRun a = RunPlanar(bits == 10 ? static_cast<CInverseDCT*>(new COptIDCT_10Bit_FullRes_IEEE)
                                               : new COptIDCT_8Bit_FullRes_IEEE, coeffs, last);
      const PlanarRun b = RunPlanar(bits == 10 ? static_cast<CInverseDCT*>(new CBaseIDCT_10Bit_FullRes_IEEE)
                                               : new CBaseIDCT_8Bit_FullRes_IEEE, coeffs, last);
      EXPECT_TRUE(a.guards && b.guards);
      if (bits == 10) {
        EXPECT_EQ(-1, FirstDiff(a.planes, b.planes)) << "sparse " << sparse;
      }
      for (size_t i = 0; i < a.planes.size() && bits == 8; ++i)
        ASSERT_LE(std::abs(int(a.planes[i]) - int(b.planes[i])), 4) << "sparse " << sparse << " at " << i;
      EXPECT_NE(0xEEEE, a.planes[1440 - 1]);  // the last luma sample of line 0 is written
    }
  // A column past the line, or planes with fewer lines, write nothing outside.
  for (auto make : {New<COptIDCT_8Bit_FullRes_IEEE>, New<CBaseIDCT_8Bit_FullRes_IEEE>}) {
    const PlanarRun past = RunPlanar(make(), coeffs, 2 * 1440);
    EXPECT_TRUE(past.guards);
    for (uint16_t v : past.planes) ASSERT_EQ(0xEEEE, v);
    const PlanarRun shortPlanes = RunPlanar(make(), coeffs, 0, 1440, 12);  // 4 * P * 12 bytes used
    EXPECT_TRUE(shortPlanes.guards);
    for (size_t i = 4 * 1440 * 12 / 2; i < shortPlanes.planes.size(); ++i) ASSERT_EQ(0xEEEE, shortPlanes.planes[i]) << i;
    EXPECT_NE(0xEEEE, shortPlanes.planes[1440 * 11]);  // line 11 of Y is written
  }
}

}  // namespace
