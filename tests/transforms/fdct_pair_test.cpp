// Forward DCT twins: each SSE2 class against its reference class on the same macroblock
// rows, bit for bit, with guard bytes around the output and a printed seed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "transforms/fdct.h"
#include "support/test_support.h"

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

namespace {

struct FdctPairCase {
  const char* name;
  int depth;
  CForwardDCT* (*base)();
  CForwardDCT* (*opt)();
};
template <class T> CForwardDCT* New() { return new T(); }
const FdctPairCase kCases[] = {
    {"Fdct8", 8, &New<CBaseFDCT_8Bit_FullRes_IEEE>, &New<COptFDCT_8Bit_FullRes_IEEE>},
    {"Fdct10", 10, &New<CBaseFDCT_10Bit_FullRes_IEEE>, &New<COptFDCT_10Bit_FullRes_IEEE>},
};

constexpr uint16_t kMacroblocks = 8;
constexpr size_t kSamples = 64 * 8 * kMacroblocks;

// Iterations 0..9 are extremes, then smooth picture-like blocks, random in-range blocks,
// and (last quarter) any int16 values: the twins agree outside the range too.
void FillRow(int iter, int depth, TestRng& rng, int16_t* x) {
  const int lo = -(1 << (depth - 1)), hi = (1 << (depth - 1)) - 1;
  int gx = 0, gy = 0, base = 0;  // gradient of the current smooth block
  for (size_t i = 0; i < kSamples; ++i) {
    const int r = int(i % 64) / 8, c = int(i % 8);
    int v;
    switch (iter) {
      case 0: v = lo; break;
      case 1: v = hi; break;
      case 2: v = hi + 1; break;                          // pad lines of a partial row
      case 3: v = (r + c) % 2 ? lo : hi + 1; break;       // checkerboard of the extremes
      case 4: v = c % 2 ? lo : hi; break;
      case 5: v = r % 2 ? lo : hi + 1; break;
      case 6: v = (i / 64) % 2 ? lo : hi + 1; break;      // alternate whole blocks
      case 7: v = c < 4 ? lo : hi; break;
      case 8: v = -32768 + int(i % 3) * 32767; break;    // int16 extremes
      case 9: v = (r * 8 + c) % 5 == 0 ? hi + 1 : lo; break;
      default:
        if (iter < 200) {
          if (i % 64 == 0) { gx = rng.Range(-16, 16); gy = rng.Range(-16, 16); base = rng.Range(lo / 2, hi / 2); }
          v = std::max(lo, std::min(hi, base + (gx * c + gy * r) * (depth == 8 ? 1 : 4) + rng.Range(-4, 4)));
        } else if (iter < 375) {
          v = rng.Range(lo, hi + 1);
        } else {
          v = rng.Range(-32768, 32767);
        }
    }
    x[i] = int16_t(v);
  }
}

void PrintTo(const FdctPairCase& k, std::ostream* os) { *os << k.name; }

class FdctPair : public ::testing::TestWithParam<FdctPairCase> {};

// Both output orders: the zigzag gather and the raster store place the words differently.
TEST_P(FdctPair, OptMatchesBase) {
  const FdctPairCase& c = GetParam();
  for (const uint8_t zigzag : {uint8_t(1), uint8_t(0)}) {
    std::unique_ptr<CForwardDCT> base(c.base()), opt(c.opt());
    IDCTParams params;  // 8 blocks per macroblock, as the core sets them
    params.zigzagFlag = zigzag;
    ASSERT_EQ(0, base->Init(&params));
    ASSERT_EQ(0, opt->Init(&params));
    TestRng rng(TestSeed());
    for (int iter = 0; iter < 500; ++iter) {
      GuardedBuffer src(kSamples * 2), want(kSamples * 2), got(kSamples * 2);
      FillRow(iter, c.depth, rng, reinterpret_cast<int16_t*>(src.data()));
      std::memcpy(got.data(), src.data(), kSamples * 2);  // the SSE2 class runs in place
      ASSERT_EQ(0, base->Forward(reinterpret_cast<const int16_t*>(src.data()),
                                 reinterpret_cast<int16_t*>(want.data()), kMacroblocks, 0, 0));
      auto* g = reinterpret_cast<int16_t*>(got.data());
      ASSERT_EQ(0, opt->Forward(g, g, kMacroblocks, 0, 0));
      ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << c.name << " zigzag " << int(zigzag) << " iter " << iter;
      ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), kSamples * 2))
          << c.name << " zigzag " << int(zigzag) << " iter " << iter;
    }
  }
}

// Samples 0..255 standing 128 above the values to transform: iterations 0..9 are extremes,
// then smooth picture-like blocks and random bytes.
void FillOffsetRow(int iter, TestRng& rng, int16_t* x) {
  int gx = 0, gy = 0, base = 0;
  for (size_t i = 0; i < kSamples; ++i) {
    const int r = int(i % 64) / 8, c = int(i % 8);
    int v;
    switch (iter) {
      case 0: v = 0; break;
      case 1: v = 255; break;
      case 2: v = 128; break;
      case 3: v = (r + c) % 2 ? 0 : 255; break;
      case 4: v = c % 2 ? 0 : 255; break;
      case 5: v = r % 2 ? 255 : 0; break;
      case 6: v = (i / 64) % 2 ? 0 : 255; break;
      case 7: v = c < 4 ? 255 : 0; break;
      case 8: v = (r * 8 + c) % 5 == 0 ? 255 : 0; break;
      case 9: v = i % 64 == 0 ? 0 : 255; break;  // all but the DC position at the top
      default:
        if (iter < 150) {
          if (i % 64 == 0) { gx = rng.Range(-16, 16); gy = rng.Range(-16, 16); base = rng.Range(40, 215); }
          v = std::max(0, std::min(255, base + gx * c + gy * r + rng.Range(-4, 4)));
        } else {
          v = rng.Range(0, 255);
        }
    }
    x[i] = int16_t(v);
  }
}

// ForwardOffset128 of both twins (the SSE2 8-bit class takes the offset into its arithmetic,
// the others subtract it first) against the reference Forward of the samples minus 128, in
// both output orders.
TEST_P(FdctPair, OffsetSamplesMatchReferenceOfCentredSamples) {
  const FdctPairCase& c = GetParam();
  for (const uint8_t zigzag : {uint8_t(1), uint8_t(0)}) {
    std::unique_ptr<CForwardDCT> oracle(c.base()), base(c.base()), opt(c.opt());
    IDCTParams params;
    params.zigzagFlag = zigzag;
    for (CForwardDCT* t : {oracle.get(), base.get(), opt.get()}) ASSERT_EQ(0, t->Init(&params));
    TestRng rng(TestSeed());
    for (int iter = 0; iter < 300; ++iter) {
      GuardedBuffer src(kSamples * 2), want(kSamples * 2), viaBase(kSamples * 2), viaOpt(kSamples * 2);
      auto* x = reinterpret_cast<int16_t*>(src.data());
      FillOffsetRow(iter, rng, x);
      std::memcpy(viaBase.data(), src.data(), kSamples * 2);
      std::memcpy(viaOpt.data(), src.data(), kSamples * 2);
      for (size_t i = 0; i < kSamples; ++i) x[i] = int16_t(x[i] - 128);
      ASSERT_EQ(0, oracle->Forward(x, reinterpret_cast<int16_t*>(want.data()), kMacroblocks, 0, 0));
      ASSERT_EQ(0, base->ForwardOffset128(reinterpret_cast<int16_t*>(viaBase.data()), kMacroblocks));
      ASSERT_EQ(0, opt->ForwardOffset128(reinterpret_cast<int16_t*>(viaOpt.data()), kMacroblocks));
      const std::string what = std::string(c.name) + " zigzag " + std::to_string(int(zigzag)) + " iter " +
                               std::to_string(iter);
      ASSERT_TRUE(want.GuardsIntact() && viaBase.GuardsIntact() && viaOpt.GuardsIntact()) << what;
      ASSERT_EQ(-1, FirstDifference(want.data(), viaBase.data(), kSamples * 2)) << what << " reference";
      ASSERT_EQ(-1, FirstDifference(want.data(), viaOpt.data(), kSamples * 2)) << what << " SSE2";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, FdctPair, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FdctPairCase>& i) { return std::string(i.param.name); });

}  // namespace
