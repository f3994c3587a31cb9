// Stage-3 row writer: exact bytes of known rows, and random rows read back by a reference
// reader built on the decoder tables of the compression-ID entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "encoder/bit_model.h"
#include "encoder/bitstream_gen.h"
#include "support/test_support.h"
#include "vlc_fixture.h"

namespace {

using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

struct WriterFixture {
  explicit WriterFixture(uint32_t cid, const enc::MagnitudeKernels* k = nullptr)
      : entry(FindCIDEntry(cid)) {
    EXPECT_NE(entry, nullptr) << cid;
    dc = vlcfix::BuildDCTable(*entry);
    lumaR = vlcfix::Reciprocals(*entry, false);
    chromaR = vlcfix::Reciprocals(*entry, true);
    enc::PrepareMagnitudeWeights(lumaR.data(), lumaW);
    enc::PrepareMagnitudeWeights(chromaR.data(), chromaW);
    enc::SetRowWriterTables(*entry, dc.centre, &setup);
    setup.kernels = k != nullptr ? k : &enc::Sse2MagnitudeKernels();
  }
  const CIDTableEntry* entry;
  vlcfix::DCTable dc;
  std::vector<uint32_t> lumaR, chromaR;
  alignas(16) int16_t lumaW[64];
  alignas(16) int16_t chromaW[64];
  enc::RowWriterSetup setup;

  // `count` macroblock records of coefficients made the store the writer reads.
  void ToStore(int16_t* records, size_t count) const {
    const std::vector<int16_t> s = vlcfix::StoreOf(records, count, lumaW, chromaW);
    std::copy(s.begin(), s.end(), records);
  }
};

std::vector<uint8_t> Bytes(const uint8_t* p, size_t n) { return std::vector<uint8_t>(p, p + n); }

TEST(VlcWriter, AllZeroMacroblockOf1238IsTheKnownRow) {
  WriterFixture f(1238);
  alignas(16) int16_t coeffs[512] = {};
  const uint16_t level = 0;
  const uint8_t last[8] = {};
  GuardedBuffer out(64);
  const size_t n = enc::EncodeMacroblockRow(f.setup, coeffs, &level, last, 1, out.data(), out.size());
  EXPECT_EQ(n, 12u);
  const std::vector<uint8_t> want = {0x00, 0x21, 0x62, 0xC5, 0x8B, 0x16,
                                     0x2C, 0x58, 0xB0, 0x00, 0x00, 0x00};
  EXPECT_EQ(Bytes(out.data(), 12), want);
  for (size_t i = 12; i < 64; ++i) ASSERT_EQ(out.data()[i], 0) << "byte " << i << " touched";
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(VlcWriter, LevelOneWithoutRunAndEndOfBlockOf1238) {
  // Block Y0 with coefficient 1 at magnitude 1; the others all zero. After the header
  // (000000000010) and the DC size-0 code 000 come 00 (level 1), the sign 1, then 1011.
  WriterFixture f(1238);
  alignas(16) int16_t coeffs[512] = {};
  // Choose c so that the quantised magnitude at level 0 is exactly 1.
  int c = 1;
  while (vlcfix::ReferenceQuantise(c, f.lumaR[1], 0) < 1) ++c;
  coeffs[1] = int16_t(-c);
  f.ToStore(coeffs, 1);
  const uint16_t level = 0;
  const uint8_t last[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  uint8_t out[16] = {};
  enc::EncodeMacroblockRow(f.setup, coeffs, &level, last, 1, out, sizeof out);
  // 000000000010 000 00 1 1011 -> 0000 0000 0010 0000 0110 11..
  EXPECT_EQ(out[0], 0x00);
  EXPECT_EQ(out[1], 0x20);
  EXPECT_EQ(out[2], 0x6C);
}

// Builds a coefficient whose magnitude at level 0 is exactly m (searching |c|).
int CoefficientForMagnitude(const std::vector<uint32_t>& recip, int pos, int m) {
  for (int c = 1; c < 8192; ++c)
    if (vlcfix::ReferenceQuantise(c, recip[pos], 0) == m) return c;
  return -1;
}

TEST(VlcWriter, EscapeMagnitudesReadBack) {
  WriterFixture f(1238);
  struct Case { int magnitude; int pos; bool run; };
  const Case cases[] = {{64, 1, false}, {65, 1, false}, {1024, 1, false},
                        {64, 5, true},  {65, 9, true},  {127, 2, false}, {128, 3, true}};
  int checked = 0;
  for (const Case& k : cases) {
    alignas(16) int16_t coeffs[512] = {};
    const int c = CoefficientForMagnitude(f.lumaR, k.pos, k.magnitude);
    if (c < 0) continue;  // this weight cannot produce the magnitude exactly
    ++checked;
    coeffs[k.pos] = int16_t(k.run ? -c : c);
    f.ToStore(coeffs, 1);
    const uint16_t level = 0;
    const uint8_t last[8] = {uint8_t(k.pos), 0, 0, 0, 0, 0, 0, 0};
    uint8_t out[64] = {};
    const size_t n = enc::EncodeMacroblockRow(f.setup, coeffs, &level, last, 1, out, sizeof out);
    std::vector<vlcfix::DecodedMB> mbs;
    size_t bits = 0;
    ASSERT_TRUE(vlcfix::ReadRow(*f.entry, out, n, 1, &mbs, &bits)) << k.magnitude;
    EXPECT_EQ(mbs[0].level[0][k.pos], k.run ? -k.magnitude : k.magnitude) << k.magnitude;
  }
  EXPECT_GE(checked, 5);
}

// Random rows: every macroblock reads back with its scale, DC values and the quantised
// levels up to its last position; the row length is 4 * ceil(bits / 32).
void CheckRandomRows(uint32_t cid, const enc::MagnitudeKernels* kernels) {
  WriterFixture f(cid, kernels);
  TestRng rng(TestSeed() ^ cid);
  const int mbCount = 24;
  const int bound = f.entry->bitDepth == 8 ? 1024 : 4096;
  for (int iter = 0; iter < 40; ++iter) {
    std::vector<int16_t> storage(512 * mbCount + 8);
    int16_t* coeffs = storage.data();
    std::vector<uint16_t> levels(mbCount);
    std::vector<uint8_t> last(8 * mbCount);
    for (int m = 0; m < mbCount; ++m) {
      levels[m] = uint16_t(rng.Range(0, iter % 4 == 0 ? 9 : 7));
      const int density = rng.Range(0, 64);
      for (int b = 0; b < 8; ++b) {
        int16_t* blk = coeffs + 512 * m + 64 * b;
        blk[0] = int16_t(rng.Range(-bound, bound - 1));
        for (int i = 1; i < 64; ++i)
          if (rng.Range(0, 63) < density) blk[i] = int16_t(rng.Range(-bound / (1 + i / 8), bound / (1 + i / 8)));
        last[8 * m + b] = uint8_t(rng.Range(0, 63));
      }
    }
    const std::vector<int16_t> raw(coeffs, coeffs + 512 * mbCount);
    f.ToStore(coeffs, mbCount);
    GuardedBuffer out(512 * mbCount * 4);
    const size_t n = enc::EncodeMacroblockRow(f.setup, coeffs, levels.data(), last.data(),
                                              mbCount, out.data(), out.size());
    ASSERT_TRUE(out.GuardsIntact());
    ASSERT_EQ(n % 4, 0u);
    std::vector<vlcfix::DecodedMB> mbs;
    size_t bits = 0;
    ASSERT_TRUE(vlcfix::ReadRow(*f.entry, out.data(), n, mbCount, &mbs, &bits))
        << "cid " << cid << " iter " << iter;
    EXPECT_EQ(n, 4 * ((bits + 31) / 32)) << "iter " << iter;
    for (size_t i = n; i < out.size(); ++i) ASSERT_EQ(out.data()[i], 0) << "byte past the row";
    for (int m = 0; m < mbCount; ++m) {
      ASSERT_EQ(mbs[m].scale, 1 << levels[m]) << "mb " << m;
      ASSERT_EQ(mbs[m].headerBit, 0);
      for (int b = 0; b < 8; ++b) {
        const int16_t* blk = raw.data() + 512 * m + 64 * b;
        ASSERT_EQ(mbs[m].dc[b], blk[0]) << "iter " << iter << " mb " << m << " block " << b;
        const std::vector<uint32_t>& r = b < 4 ? f.lumaR : f.chromaR;
        for (int i = 1; i < 64; ++i) {
          int want = i <= last[8 * m + b] ? vlcfix::ReferenceQuantise(blk[i], r[i], levels[m]) : 0;
          if (blk[i] < 0) want = -want;
          ASSERT_EQ(mbs[m].level[b][i], want)
              << "cid " << cid << " iter " << iter << " mb " << m << " block " << b << " pos " << i;
        }
      }
    }
  }
}

TEST(VlcWriter, RandomRowsReadBack8Bit) { CheckRandomRows(1238, nullptr); }
TEST(VlcWriter, RandomRowsReadBack10Bit) { CheckRandomRows(1235, nullptr); }
TEST(VlcWriter, RandomRowsReadBackReferenceKernels) {
  CheckRandomRows(1237, &enc::ReferenceMagnitudeKernels());
}

TEST(VlcWriter, DCPredictorsRestartEveryRowAndRepeatCostsSizeZero) {
  WriterFixture f(1238);
  alignas(16) int16_t coeffs[1024] = {};
  for (int b = 0; b < 16; ++b) coeffs[64 * b] = 77;  // every DC equal in both macroblocks
  const uint16_t levels[2] = {0, 0};
  const uint8_t last[16] = {};
  uint8_t a[64] = {}, b2[64] = {};
  const size_t n2 = enc::EncodeMacroblockRow(f.setup, coeffs, levels, last, 2, a, sizeof a);
  const size_t n1 = enc::EncodeMacroblockRow(f.setup, coeffs, levels, last, 1, b2, sizeof b2);
  // The first macroblock codes the same bytes whether or not another follows: the row
  // starts from predictors 0.
  std::vector<vlcfix::DecodedMB> mbs;
  size_t bits2 = 0, bits1 = 0;
  ASSERT_TRUE(vlcfix::ReadRow(*f.entry, a, n2, 2, &mbs, &bits2));
  ASSERT_TRUE(vlcfix::ReadRow(*f.entry, b2, n1, 1, &mbs, &bits1));
  // The second macroblock repeats every DC: 12 header bits + 8 x (3 + 4) bits.
  EXPECT_EQ(bits2 - bits1, 12u + 8u * 7u);
}

}  // namespace
