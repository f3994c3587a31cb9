// The sparse-block kernels of the full-resolution SSE2 inverse DCTs (8 and 10 bits) against
// their whole-block kernels: blocks whose coefficients lie in each pair of row and lane
// sets (row or lane 0, 0 and 4, any), and in subsets of them, on extreme, random and
// picture-like values.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "idct_test_blocks.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"

namespace {

using idcttest::Kind;
using testsupport::TestRng;
using testsupport::TestSeed;

// Stored rows (horizontal frequencies) and lanes (vertical ones) a block may use.
constexpr uint8_t kSets[] = {0x01, 0x11, 0xFF};

const Kind kKinds[] = {Kind::kAllMin, Kind::kAllMax, Kind::kAlternating, Kind::kAlternatingSmall,
                       Kind::kRandomSmall, Kind::kRandomFull, Kind::kRealistic};

// A block of `kind` with every element outside rows x lanes cleared. With `thin`, each
// allowed row and lane is also dropped at random, so subsets of the sets occur too.
void SparseBlock(Kind kind, TestRng& rng, int bits, uint8_t rows, uint8_t lanes, bool thin, int16_t out[64]) {
  idcttest::MakeBlock(kind, rng, bits, bits == 10 ? 4095 : 1023, out);
  uint8_t keepRows = rows, keepLanes = lanes;
  if (thin) {
    keepRows &= static_cast<uint8_t>(rng.Range(0, 255));
    keepLanes &= static_cast<uint8_t>(rng.Range(0, 255));
  }
  for (int a = 0; a < 8; ++a)
    for (int b = 0; b < 8; ++b)
      if (((keepRows >> a) & 1) == 0 || ((keepLanes >> b) & 1) == 0) out[8 * a + b] = 0;
}

std::vector<uint16_t> Kernel(int bits, const int16_t* in, bool sparse) {
  std::vector<uint16_t> out(64);
  idct::Sse2FullResRaster(bits, in, sparse, out.data());
  return out;
}

class IdctSparse : public ::testing::TestWithParam<int> {};

long FirstDiff(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

TEST_P(IdctSparse, SparseKernelsMatchTheWholeBlockKernel) {
  const int bits = GetParam();
  TestRng rng(TestSeed());
  for (uint8_t rows : kSets)
    for (uint8_t lanes : kSets)
      for (Kind kind : kKinds)
        for (int iter = 0; iter < 60; ++iter) {
          int16_t in[64];
          SparseBlock(kind, rng, bits, rows, lanes, iter % 2 == 1, in);
          const long diff = FirstDiff(Kernel(bits, in, false), Kernel(bits, in, true));
          ASSERT_EQ(-1, diff) << bits << " bits, rows " << int(rows) << " lanes " << int(lanes) << " "
                              << idcttest::KindName(kind) << " iter " << iter << " seed " << TestSeed();
        }
}

// One coefficient at every position at the extremes and a few values between: each
// lands in the smallest sets that hold it, next to a DC of either sign.
TEST_P(IdctSparse, LoneCoefficientsAndAllZero) {
  const int bits = GetParam();
  const int16_t values[] = {-32768, -4097, -1025, -1024, -1, 1, 1023, 1024, 4096, 32767};
  for (int dc : {0, -32768, 32767, 500})
    for (int e = 0; e < 64; ++e)
      for (int16_t v : values) {
        int16_t in[64] = {};
        in[0] = static_cast<int16_t>(dc);
        in[e] = v;
        ASSERT_EQ(-1, FirstDiff(Kernel(bits, in, false), Kernel(bits, in, true)))
            << bits << " bits, dc " << dc << " element " << e << " value " << v;
      }
  int16_t zero[64] = {};
  const std::vector<uint16_t> mid = Kernel(bits, zero, true);
  EXPECT_EQ(-1, FirstDiff(Kernel(bits, zero, false), mid));
  for (int y = 0; y < 8; ++y)  // (0 + round) >> shift: mid-grey, stored at 14-bit scale
    EXPECT_EQ(mid[8 * y], (bits == 10 ? 512u : 128u) << (14 - bits)) << y;
}

// The class itself (dispatching per block, in place over a macroblock run) against the
// exact scalar model on sparse blocks.
TEST_P(IdctSparse, ClassMatchesTheExactModelOnSparseRuns) {
  const int bits = GetParam();
  auto opt = idcttest::Ready(bits == 10 ? static_cast<CInverseDCT*>(new COptIDCT_10Bit_FullRes_IEEE())
                                        : static_cast<CInverseDCT*>(new COptIDCT_8Bit_FullRes_IEEE()));
  TestRng rng(TestSeed() ^ 0x5Au);
  for (int iter = 0; iter < 200; ++iter) {
    std::vector<int16_t> coeffs(16 * 64);
    for (int b = 0; b < 16; ++b)
      SparseBlock(kKinds[rng.Range(0, 6)], rng, bits, kSets[rng.Range(0, 2)], kSets[rng.Range(0, 2)],
                  rng.Range(0, 1) == 1, &coeffs[64 * b]);
    const std::vector<uint16_t> got = idcttest::RunInPlace(*opt, coeffs);
    for (int b = 0; b < 16; ++b) {
      uint16_t want[64];
      if (bits == 10) idct::FullRes10Block(&coeffs[64 * b], true, want);
      else idct::FullRes8Block(&coeffs[64 * b], true, want);
      for (int i = 0; i < 64; ++i)
        ASSERT_EQ(want[i] << (14 - bits), got[64 * b + i]) << bits << " bits, iter " << iter << " block " << b
                                                           << " sample " << i;
    }
  }
}

// Runs of every length up to nine macroblocks, mostly of one-dimensional blocks (rows 0
// and 4 of lane 0, lanes 0 and 4 of row 0, the DC alone) among others, so that the 8-bit
// class gathers them in full and partial groups of every size: each block, in place and
// into a separate buffer, against the whole-block kernel on its own.
TEST(IdctSparseRuns, OneDimensionalBlocksInRunsOfEveryLength) {
  auto opt = idcttest::Ready(new COptIDCT_8Bit_FullRes_IEEE());
  TestRng rng(TestSeed() ^ 0xB7u);
  struct Sets {
    uint8_t rows, lanes;
  };
  const Sets kMix[] = {{0x11, 0x01}, {0x11, 0x01}, {0x01, 0x11}, {0x01, 0x11}, {0x01, 0x01}, {0x11, 0x11}, {0xFF, 0xFF}};
  for (int blocks = 1; blocks <= 72; ++blocks)
    for (int iter = 0; iter < 6; ++iter) {
      std::vector<int16_t> coeffs(64 * size_t(blocks));
      for (int b = 0; b < blocks; ++b) {
        const Sets sets = kMix[rng.Range(0, 6)];
        SparseBlock(kKinds[rng.Range(0, 6)], rng, 8, sets.rows, sets.lanes, false, &coeffs[64 * b]);
      }
      const std::vector<uint16_t> inPlace = idcttest::RunInPlace(*opt, coeffs);
      std::vector<uint16_t> separate(coeffs.size(), 0xA5A5);
      IDCTCallParams cp;
      ASSERT_EQ(0, opt->Inverse(coeffs.data(), separate.data(), static_cast<uint16_t>(blocks), idcttest::kTypes, &cp));
      for (int b = 0; b < blocks; ++b) {
        const std::vector<uint16_t> want = Kernel(8, &coeffs[64 * b], false);
        for (int i = 0; i < 64; ++i) {
          ASSERT_EQ(want[i], inPlace[64 * b + i]) << blocks << " blocks, iter " << iter << " block " << b << " sample " << i;
          ASSERT_EQ(want[i], separate[64 * b + i]) << blocks << " blocks, iter " << iter << " block " << b << " sample " << i;
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Depths, IdctSparse, ::testing::Values(8, 10),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "bit"; });

}  // namespace
