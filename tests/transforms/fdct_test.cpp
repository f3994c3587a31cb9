// Forward DCT: worked examples in both depths and both kernel sets, the reference classes
// against a double-precision DCT, the call contract (checks, strides, in place or not).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/status.h"
#include "transforms/fdct.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

namespace {

// Checks the forward DCT classes one by one against hand-sized examples, a floating-point DCT and
// the rules of the Init and Forward calls. The parameterised FdctKinds tests run on all kinds in
// the table; the plain tests loop over it and pick reference or SSE2 classes by the first letter
// of the name. Most tests go through MakeInitialised and TransformBlock, since Init must come
// before Forward for any output to appear. TransformBlock returns zigzag order, so tests that
// think in rows and columns translate through g_fdctInverseScanTable.
struct FdctKind {
  const char* name;
  int depth;
  // Returns a raw new object that the caller owns; the callers put it in a unique_ptr at once.
  std::function<CForwardDCT*()> make;
};
const FdctKind kKinds[] = {
    {"Base8", 8, [] { return new CBaseFDCT_8Bit_FullRes_IEEE(); }},
    {"Opt8", 8, [] { return new COptFDCT_8Bit_FullRes_IEEE(); }},
    {"Base10", 10, [] { return new CBaseFDCT_10Bit_FullRes_IEEE(); }},
    {"Opt10", 10, [] { return new COptFDCT_10Bit_FullRes_IEEE(); }},
};

// Always selects zigzag output; the raster test sets up its own object for that reason. EXPECT is
// used because ASSERT cannot return from a function with a result, so a failed Init is reported
// and the object still comes back.
std::unique_ptr<CForwardDCT> MakeInitialised(const FdctKind& k, uint32_t blocksPerMacroblock = 8) {
  std::unique_ptr<CForwardDCT> f(k.make());
  IDCTParams p;
  p.zigzagFlag = 1;
  p.blocksPerMacroblock = blocksPerMacroblock;
  EXPECT_EQ(0, f->Init(&p));
  return f;
}

// One block transformed in place inside a guarded buffer.
std::vector<int16_t> TransformBlock(const FdctKind& k, const std::vector<int16_t>& block) {
  // 128 bytes are the 64 coefficients of one block, matched by one block per macroblock and a
  // count of 1 below. Anything written beyond that block lands in the guards.
  GuardedBuffer buf(128);
  std::memcpy(buf.data(), block.data(), 128);
  auto f = MakeInitialised(k, 1);
  auto* p = reinterpret_cast<int16_t*>(buf.data());
  EXPECT_EQ(0, f->Forward(p, p, 1, 0, 0)) << k.name;
  EXPECT_TRUE(buf.GuardsIntact()) << k.name;
  return std::vector<int16_t>(p, p + 64);
}

std::vector<int16_t> Flat(int w) { return std::vector<int16_t>(64, int16_t(w)); }

// Found by argument-dependent lookup, so it has to stay in the namespace of FdctKind; GoogleTest
// then prints the name rather than raw bytes.
void PrintTo(const FdctKind& k, std::ostream* os) { *os << k.name; }

class FdctKinds : public ::testing::TestWithParam<FdctKind> {};

TEST_P(FdctKinds, FlatBlockGivesEightTimesTheValueAtDc) {
  const FdctKind& k = GetParam();
  // The third value of each list is one above the sample range. At DC the 64 equal samples are
  // scaled by 1/8, so 77 must give 616 and the other 63 outputs must be exactly zero.
  const std::vector<int> values = k.depth == 8 ? std::vector<int>{-128, 127, 128, 0, 1, -1, 77}
                                               : std::vector<int>{-512, 511, 512, 0, 1, -1, 301};
  for (int w : values) {
    // +128 drives Y0 of column 0 to 32768, which saturates; (32767 x 16383 + 2^18) >> 19 is
    // still 1024. -512 takes the 10-bit scaling product to -2 147 352 576.
    const auto out = TransformBlock(k, Flat(w));
    EXPECT_EQ(8 * w, out[0]) << k.name << " w=" << w;
    for (int i = 1; i < 64; ++i) ASSERT_EQ(0, out[i]) << k.name << " w=" << w << " pos " << i;
  }
}

TEST_P(FdctKinds, ImpulseOfHundred) {
  const FdctKind& k = GetParam();
  std::vector<int16_t> in(64, 0);
  in[0] = 100;
  const auto out = TransformBlock(k, in);
  // A corner impulse reaches every frequency. The exact DC is 100 / 8 = 12.5 and comes out as 12;
  // position 1 is 25 x 0.7071 x 0.9808 = 17.3, so 17.
  const int16_t want[10] = {12, 17, 17, 16, 24, 16, 15, 23, 23, 15};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(want[i], out[i]) << k.name << " pos " << i;
}

TEST_P(FdctKinds, ImpulseOfFourShowsTheUnroundedEntries) {
  // Position 33 is coefficient (5, 2): the unrounded U1 - W2 entry gives 1 in the 8-bit
  // classes, where the factor form would give 0; the 10-bit pass keeps fewer fraction bits.
  const FdctKind& k = GetParam();
  std::vector<int16_t> in(64, 0);
  in[0] = 4;
  const auto out = TransformBlock(k, in);
  // Collects the zigzag positions expected to be 1. Positions 0, 10 and 14 are exactly 0.5 before
  // rounding and must come out 0, which explains those gaps.
  std::set<int> ones;
  auto range = [&](int a, int b) { for (int i = a; i <= b; ++i) ones.insert(i); };
  range(1, 9); range(11, 13); range(16, 19); range(31, 32);
  // The depths differ at positions 26 and 33 only. Position 33 is exactly 0.9239 x 0.5556 = 0.513,
  // so close to one half that the precision of the passes decides the result.
  if (k.depth == 8) { range(22, 26); ones.insert(33); } else { range(22, 25); }
  for (int i = 0; i < 64; ++i) EXPECT_EQ(ones.count(i) ? 1 : 0, out[i]) << k.name << " pos " << i;
}

TEST_P(FdctKinds, HorizontalRamp) {
  const FdctKind& k = GetParam();
  std::vector<int16_t> in(64);
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c) in[8 * r + c] = int16_t(k.depth == 8 ? 16 * c - 56 : 64 * c - 224);
  const auto out = TransformBlock(k, in);
  // The rows are equal and antisymmetric about their centre, so only row 0 with odd u survives, at
  // zigzag positions 1, 6, 15 and 28. The 10-bit ramp is four times as steep, but -291.55 rounds
  // to -292 and -1166.2 to -1166, so the lists are not exact multiples.
  const int want8[4] = {-292, -30, -9, -2}, want10[4] = {-1166, -122, -36, -9};
  const int pos[4] = {1, 6, 15, 28};
  std::vector<int> want(64, 0);
  for (int i = 0; i < 4; ++i) want[pos[i]] = k.depth == 8 ? want8[i] : want10[i];
  for (int i = 0; i < 64; ++i) EXPECT_EQ(want[i], out[i]) << k.name << " pos " << i;
}

TEST_P(FdctKinds, StridesBlocksPerMacroblockAndLeavesTheRestAlone) {
  const FdctKind& k = GetParam();
  for (uint32_t bpm : {1u, 6u, 8u}) {
    const uint16_t mbs = 3;
    // With 6 blocks and 3 macroblocks, 1152 words are used and words 1152 to 1215 must stay as
    // they were.
    const size_t used = 64 * bpm * mbs, total = used + 64;  // one block past the last
    GuardedBuffer buf(total * 2);
    auto* p = reinterpret_cast<int16_t*>(buf.data());
    // The pattern repeats after 420 words, which is no multiple of 64, so the blocks all differ
    // and a wrong stride cannot go unnoticed. Values stay within -59 to 90, valid for both depths.
    for (size_t i = 0; i < total; ++i) p[i] = int16_t(i % 7 == 0 ? 90 : -(int(i) % 60));
    std::vector<int16_t> before(p, p + total);
    auto f = MakeInitialised(k, bpm);
    ASSERT_EQ(0, f->Forward(p, p, mbs, 0, 0));
    for (size_t b = 0; b < used / 64; ++b) {  // each block as if transformed alone
      const auto want = TransformBlock(k, std::vector<int16_t>(before.begin() + 64 * b, before.begin() + 64 * b + 64));
      ASSERT_EQ(0, std::memcmp(want.data(), p + 64 * b, 128)) << k.name << " bpm " << bpm << " block " << b;
    }
    EXPECT_EQ(0, std::memcmp(before.data() + used, p + used, 128)) << k.name << " bpm " << bpm;
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

TEST_P(FdctKinds, SeparateDestinationLeavesSourceAndMatchesInPlace) {
  const FdctKind& k = GetParam();
  TestRng rng(TestSeed());
  const int lim = k.depth == 8 ? 128 : 512;
  // 2048 bytes are 2 macroblocks of 8 blocks with 64 words each.
  GuardedBuffer src(2048), dst(2048), inPlace(2048);
  auto* s = reinterpret_cast<int16_t*>(src.data());
  for (int i = 0; i < 1024; ++i) s[i] = int16_t(rng.Range(-lim, lim - 1));
  std::memcpy(inPlace.data(), src.data(), 2048);
  const std::vector<int16_t> before(s, s + 1024);
  auto f = MakeInitialised(k, 8);
  ASSERT_EQ(0, f->Forward(s, reinterpret_cast<int16_t*>(dst.data()), 2, 0, 0));
  auto* ip = reinterpret_cast<int16_t*>(inPlace.data());
  ASSERT_EQ(0, f->Forward(ip, ip, 2, 0, 0));
  EXPECT_EQ(0, std::memcmp(before.data(), s, 2048));
  EXPECT_EQ(0, std::memcmp(dst.data(), inPlace.data(), 2048));
  EXPECT_TRUE(src.GuardsIntact() && dst.GuardsIntact() && inPlace.GuardsIntact());
}

TEST_P(FdctKinds, ZeroCountsWriteNothing) {
  const FdctKind& k = GetParam();
  GuardedBuffer buf(1024, 0x3C);
  auto* p = reinterpret_cast<int16_t*>(buf.data());
  auto f = MakeInitialised(k, 8);
  EXPECT_EQ(0, f->Forward(p, p, 0, 0, 0));
  // Zero blocks per macroblock must count as no work even with 4 macroblocks requested; the buffer
  // has room for only one macroblock of 8 blocks.
  auto g = MakeInitialised(k, 0);
  EXPECT_EQ(0, g->Forward(p, p, 4, 0, 0));
  for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(0x3C, buf.data()[i]);
}

TEST_P(FdctKinds, RasterOrderWhenZigzagFlagIsClear) {
  // Every class writes coefficient (v, u) at 8v + u when the flag is 0.
  const FdctKind& k = GetParam();
  std::vector<int16_t> in(64);
  for (int i = 0; i < 64; ++i) in[i] = int16_t((i * 37) % 200 - 100);
  const auto zig = TransformBlock(k, in);
  std::unique_ptr<CForwardDCT> f(k.make());
  IDCTParams p;
  p.zigzagFlag = 0;
  p.blocksPerMacroblock = 1;
  ASSERT_EQ(0, f->Init(&p));
  // SSE2's aligned loads and stores need 16-byte addresses, while a plain int16_t array promises
  // only 2.
  alignas(16) int16_t raster[64];
  std::memcpy(raster, in.data(), 128);
  ASSERT_EQ(0, f->Forward(raster, raster, 1, 0, 0));
  // The table maps a raster index to its zigzag position: raster 8, coefficient (1, 0), is found
  // at zigzag position 2.
  for (int i = 0; i < 64; ++i) EXPECT_EQ(zig[g_fdctInverseScanTable[i]], raster[i]) << k.name << " " << i;
}

INSTANTIATE_TEST_SUITE_P(All, FdctKinds, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<FdctKind>& i) { return std::string(i.param.name); });

TEST(Fdct, NewObjectAndInit) {
  for (const FdctKind& k : kKinds) {
    std::unique_ptr<CForwardDCT> f(k.make());
    EXPECT_EQ(1, f->ZigzagFlag());
    EXPECT_EQ(0u, f->BlocksPerMacroblock());
    EXPECT_EQ(0u, f->Initialised());
    // A rejected Init must leave the object uninitialised, and the same object must still accept a
    // valid Init afterwards.
    EXPECT_EQ(kKernelNullPointer, f->Init(nullptr));
    EXPECT_EQ(0u, f->Initialised());
    IDCTParams p;
    p.zigzagFlag = 1;
    p.blocksPerMacroblock = 6;
    EXPECT_EQ(0, f->Init(&p));
    EXPECT_EQ(6u, f->BlocksPerMacroblock());
    EXPECT_EQ(1u, f->Initialised());
  }
}

TEST(Fdct, ReferenceChecksBeforeTouchingAnything) {
  for (const FdctKind& k : kKinds) {
    // The leading B marks the reference classes and O the SSE2 ones, so a new entry in kKinds
    // needs one of these letters to be covered here.
    if (k.name[0] != 'B') continue;
    GuardedBuffer buf(1024, 0x11);
    auto* p = reinterpret_cast<int16_t*>(buf.data());
    std::unique_ptr<CForwardDCT> f(k.make());
    EXPECT_EQ(kKernelNotInitialised, f->Forward(p, p, 1, 0, 0)) << k.name;
    EXPECT_EQ(kKernelNotInitialised, f->Forward(nullptr, p, 1, 0, 0)) << k.name;  // -1 first
    IDCTParams params;
    ASSERT_EQ(0, f->Init(&params));
    EXPECT_EQ(kKernelNullPointer, f->Forward(nullptr, p, 1, 0, 0)) << k.name;
    EXPECT_EQ(kKernelNullPointer, f->Forward(p, nullptr, 1, 0, 0)) << k.name;
    for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(0x11, buf.data()[i]) << k.name;
  }
}

// Unlike the reference classes, these return 0 without Init, so the return value does not tell a
// caller that nothing was transformed; only the untouched buffer shows it.
TEST(Fdct, UninitialisedSse2ObjectWritesNothing) {
  for (const FdctKind& k : kKinds) {
    if (k.name[0] != 'O') continue;
    GuardedBuffer buf(1024, 0x22);
    auto* p = reinterpret_cast<int16_t*>(buf.data());
    std::unique_ptr<CForwardDCT> f(k.make());
    EXPECT_EQ(0, f->Forward(p, p, 1, 0, 0));
    for (size_t i = 0; i < buf.size(); ++i) ASSERT_EQ(0x22, buf.data()[i]) << k.name;
  }
}

// Orthonormal 2-D DCT-II: X(v, u) = 1/4 w(v) w(u) sum x(r, c) cos((2c+1)u pi/16) cos((2r+1)v pi/16).
double ExactCoefficient(const std::vector<int16_t>& x, int v, int u) {
  const double pi = 3.14159265358979323846;
  double sum = 0;
  for (int r = 0; r < 8; ++r)
    for (int c = 0; c < 8; ++c)
      sum += x[8 * r + c] * std::cos((2 * c + 1) * u * pi / 16) * std::cos((2 * r + 1) * v * pi / 16);
  // The weights make the transform orthonormal: for a flat block of w, the sum 64w times 1/2 over
  // 4 gives 8w, the scale the integer classes use.
  const double wv = v == 0 ? 1 / std::sqrt(2.0) : 1, wu = u == 0 ? 1 / std::sqrt(2.0) : 1;
  return sum * wv * wu / 4;
}

TEST(Fdct, ReferenceStaysCloseToTheExactDct) {
  TestRng rng(TestSeed());
  for (const FdctKind& k : kKinds) {
    if (k.name[0] != 'B') continue;
    const int lim = k.depth == 8 ? 128 : 512;
    double worst = 0;
    for (int iter = 0; iter < 300; ++iter) {
      std::vector<int16_t> in(64);
      // Random blocks, and smooth ones (gradients plus a little noise) as in pictures.
      const int gx = rng.Range(-lim / 8, lim / 8), gy = rng.Range(-lim / 8, lim / 8);
      for (int i = 0; i < 64; ++i) {
        // Subtracting 4 * (gx + gy) roughly centres the gradient on zero. With lim 128 and both
        // slopes 16, the first sample is -128 before noise, so the clamp on the next line keeps it
        // in range.
        const int v = iter % 2 ? rng.Range(-lim, lim - 1) : gx * (i % 8) + gy * (i / 8) - 4 * (gx + gy) + rng.Range(-3, 3);
        in[i] = int16_t(std::max(-lim, std::min(lim - 1, v)));
      }
      const auto out = TransformBlock(k, in);
      for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u)
          worst = std::max(worst, std::fabs(out[g_fdctInverseScanTable[8 * v + u]] - ExactCoefficient(in, v, u)));
    }
    RecordProperty(std::string("worst_") + k.name, std::to_string(worst));
    std::printf("%s: worst |coefficient - exact| = %.3f\n", k.name, worst);
    // The bound covers the error of any single coefficient over all 300 blocks, final rounding
    // included, which alone can cost up to 0.5.
    EXPECT_LE(worst, 1.0) << k.name;  // measured 0.56 (8-bit), 0.69 (10-bit)
  }
}

}  // namespace
