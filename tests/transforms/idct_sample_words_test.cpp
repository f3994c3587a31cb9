// The 8-bit sample words of the SSE2 8-bit full-resolution inverse DCT
// (InverseToSampleWords8) against the same class's 14-bit words and the exact scalar
// model: runs of random, extreme and picture-like blocks of every sparse shape, in place
// and into a separate buffer, skipped block types, and the classes and modes that refuse.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/status.h"
#include "idct_test_blocks.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"

namespace {

using idcttest::Kind;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

const Kind kKinds[] = {Kind::kAllMin,      Kind::kAllMax,     Kind::kAlternating, Kind::kAlternatingSmall,
                       Kind::kDcOnly,      Kind::kRandomSmall, Kind::kRandomFull, Kind::kRealistic};
// Stored rows and lanes a block keeps: 0 alone, 0 and 4, all.
constexpr uint8_t kSets[] = {0x01, 0x11, 0xFF};

// A run of blocks of random kinds and shapes, with DC-only blocks at both ends of the
// input range among them (whole blocks of 0 and of 255).
std::vector<int16_t> MakeRun(TestRng& rng, int blocks) {
  std::vector<int16_t> coeffs(64 * size_t(blocks));
  for (int b = 0; b < blocks; ++b) {
    int16_t* blk = &coeffs[64 * size_t(b)];
    const int pick = rng.Range(0, 9);
    if (pick >= 8) {
      std::memset(blk, 0, 128);
      blk[0] = static_cast<int16_t>(pick == 8 ? -1024 : 1023);
      continue;
    }
    idcttest::MakeBlock(kKinds[pick], rng, 8, 1023, blk);
    const uint8_t rows = kSets[rng.Range(0, 2)], lanes = kSets[rng.Range(0, 2)];
    for (int a = 0; a < 8; ++a)
      for (int l = 0; l < 8; ++l)
        if (((rows >> a) & 1) == 0 || ((lanes >> l) & 1) == 0) blk[8 * a + l] = 0;
  }
  return coeffs;
}

int SaturatedByte(int16_t w) { return w < 0 ? 0 : (w > 255 ? 255 : w); }

// Runs of every length the lane batches treat differently (fewer than three left, partial
// and whole groups of eight): each word lies in -512..511, saturates to the exact model's
// sample, and equals the 14-bit word >> 6 after saturation.
TEST(IdctSampleWords8, MatchTheFourteenBitWordsAndTheExactModel) {
  auto opt = idcttest::Ready(new COptIDCT_8Bit_FullRes_IEEE());
  TestRng rng(TestSeed() ^ 0x8Bu);
  bool low = false, high = false, beyond = false;
  for (int blocks : {1, 2, 3, 5, 8, 9, 16, 17, 40, 64, 72})
    for (int iter = 0; iter < 8; ++iter) {
      const std::vector<int16_t> coeffs = MakeRun(rng, blocks);
      const size_t bytes = coeffs.size() * 2;
      const std::vector<uint16_t> scaled = idcttest::RunInPlace(*opt, coeffs);
      GuardedBuffer inPlace(bytes), separate(bytes, 0x5A);
      std::memcpy(inPlace.data(), coeffs.data(), bytes);
      const auto count = static_cast<uint16_t>(blocks);
      ASSERT_EQ(0, opt->InverseToSampleWords8(reinterpret_cast<const int16_t*>(inPlace.data()), inPlace.data(), count,
                                              idcttest::kTypes));
      ASSERT_EQ(0, opt->InverseToSampleWords8(coeffs.data(), separate.data(), count, idcttest::kTypes));
      ASSERT_TRUE(inPlace.GuardsIntact() && separate.GuardsIntact()) << blocks << " blocks";
      for (const GuardedBuffer* buf : {&inPlace, &separate}) {
        std::vector<int16_t> words(coeffs.size());
        std::memcpy(words.data(), buf->data(), bytes);
        for (int b = 0; b < blocks; ++b) {
          uint16_t want[64];
          idct::FullRes8Block(&coeffs[64 * size_t(b)], true, want);
          for (int i = 0; i < 64; ++i) {
            const size_t at = 64 * size_t(b) + size_t(i);
            const int16_t w = words[at];
            ASSERT_TRUE(w >= -512 && w <= 511) << blocks << " blocks, block " << b << " sample " << i << ": " << w;
            ASSERT_EQ(int(want[i]), SaturatedByte(w)) << blocks << " blocks, iter " << iter << " block " << b
                                                      << " sample " << i << (buf == &inPlace ? " in place" : "");
            ASSERT_EQ(int(scaled[at]), SaturatedByte(w) << 6) << blocks << " blocks, block " << b << " sample " << i;
            low = low || w <= 0;
            high = high || w >= 255;
            beyond = beyond || w < 0 || w > 255;
          }
        }
      }
    }
  // The runs reached both clamps and words that only the saturation brings into range.
  EXPECT_TRUE(low && high && beyond);
}

// Blocks whose type is 0 are skipped in both forms; the others get their sample words.
TEST(IdctSampleWords8, SkippedBlockTypesStayUntouched) {
  auto opt = idcttest::Ready(new COptIDCT_8Bit_FullRes_IEEE());
  TestRng rng(TestSeed() ^ 0x3Cu);
  const uint8_t types[8] = {1, 0, 1, 2, 0, 2, 3, 0};
  const std::vector<int16_t> coeffs = MakeRun(rng, 24);
  GuardedBuffer out(coeffs.size() * 2, 0x77);
  ASSERT_EQ(0, opt->InverseToSampleWords8(coeffs.data(), out.data(), 24, types));
  ASSERT_TRUE(out.GuardsIntact());
  for (int b = 0; b < 24; ++b) {
    uint16_t want[64];
    idct::FullRes8Block(&coeffs[64 * size_t(b)], true, want);
    for (int i = 0; i < 64; ++i) {
      int16_t w;
      std::memcpy(&w, out.data() + 2 * (64 * size_t(b) + size_t(i)), 2);
      if (types[b % 8] == 0) ASSERT_EQ(int16_t(0x7777), w) << "block " << b;
      else ASSERT_EQ(int(want[i]), SaturatedByte(w)) << "block " << b << " sample " << i;
    }
  }
}

// Where the words cannot be had the call returns 1 and writes nothing: the reference
// class, the 10-bit classes, the reduced classes and planar mode; the usual checks hold
// for the class that has them.
TEST(IdctSampleWords8, RefusalsWriteNothing) {
  IDCTParams planar;
  planar.planarOutput = 1;
  planar.planarPitch = 1920;
  IDCTParams half;
  half.resolution = 2;
  struct Case {
    const char* name;
    CInverseDCT* kernel;
    IDCTParams params;
  };
  const Case cases[] = {{"reference 8-bit", new CBaseIDCT_8Bit_FullRes_IEEE(), IDCTParams()},
                        {"SSE2 10-bit", new COptIDCT_10Bit_FullRes_IEEE(), IDCTParams()},
                        {"reference 10-bit", new CBaseIDCT_10Bit_FullRes_IEEE(), IDCTParams()},
                        {"SSE2 8-bit reduced", new COptIDCT_8Bit_Half_QuartRes_IEEE(), half},
                        {"SSE2 8-bit planar", new COptIDCT_8Bit_FullRes_IEEE(), planar}};
  int16_t coeffs[8 * 64] = {};
  coeffs[0] = 300;
  for (const Case& c : cases) {
    auto k = idcttest::Ready(c.kernel, c.params);
    GuardedBuffer out(sizeof coeffs, 0x33);
    EXPECT_EQ(1, k->InverseToSampleWords8(coeffs, out.data(), 8, idcttest::kTypes)) << c.name;
    for (size_t i = 0; i < sizeof coeffs; ++i) ASSERT_EQ(0x33, out.data()[i]) << c.name;
    EXPECT_TRUE(out.GuardsIntact()) << c.name;
  }
  COptIDCT_8Bit_FullRes_IEEE fresh;
  int16_t dst[64];
  EXPECT_EQ(kKernelNotInitialised, fresh.InverseToSampleWords8(coeffs, dst, 1, idcttest::kTypes));
  auto ready = idcttest::Ready(new COptIDCT_8Bit_FullRes_IEEE());
  EXPECT_EQ(kKernelNullPointer, ready->InverseToSampleWords8(nullptr, dst, 1, idcttest::kTypes));
  EXPECT_EQ(kKernelNullPointer, ready->InverseToSampleWords8(coeffs, nullptr, 1, idcttest::kTypes));
  EXPECT_EQ(kKernelNullPointer, ready->InverseToSampleWords8(coeffs, dst, 1, nullptr));
}

}  // namespace
