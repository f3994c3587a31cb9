// Bit-estimate model: stated model values, class thresholds, the row operations of stage 1,
// and the SSE2 magnitude kernels against their reference twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "encoder/bit_model.h"
#include "support/test_support.h"
#include "vlc_fixture.h"

namespace {

using testsupport::TestRng;
using testsupport::TestSeed;

TEST(BitModel, StatedEstimatesOf1235) {
  const enc::MBBitModelRecord* r = enc::FindMBBitModel(1235);
  ASSERT_NE(r, nullptr);
  const uint16_t a[3] = {504, 0, 0};
  EXPECT_EQ(enc::ModelChain(*r, a, 3), 65246);  // trunc(504 x -0.577155888) = -290
  uint16_t dc = 60 - 32, est[8];
  enc::EstimateMBBitsRow(r, 1, a, &dc, 32, est);
  EXPECT_EQ(est[3], 65306);
  const uint16_t b[3] = {100, 0, 0};
  EXPECT_EQ(int16_t(enc::ModelChain(*r, b, 2)), -21);
  dc = 72 - 32;
  enc::EstimateMBBitsRow(r, 1, b, &dc, 32, est);
  EXPECT_EQ(est[2], 51);
}

TEST(BitModel, ChainTruncatesEachClassAndWraps) {
  const enc::MBBitModelRecord* r = enc::FindMBBitModel(1238);
  ASSERT_NE(r, nullptr);
  TestRng rng(TestSeed());
  for (int iter = 0; iter < 2000; ++iter) {
    uint16_t c[3];
    c[2] = uint16_t(rng.Range(0, 100));
    c[1] = uint16_t(c[2] + rng.Range(0, 200));
    c[0] = uint16_t(c[1] + rng.Range(0, 504 - c[1]));
    const int k = rng.Range(0, 7);
    // Written out: each class truncates toward zero, then keeps the low 16 bits.
    long long e = 0;
    for (int j = 0; j < 3; ++j) {
      const double t = double(e) + double(c[j]) * double(r->f[j][k]);
      e = (long long)t & 0xFFFF;
    }
    ASSERT_EQ(enc::ModelChain(*r, c, k), e) << iter;
    // The row estimate is the chain plus the DC bits and base, in 16 bits, at every level.
    const uint16_t dc = uint16_t(rng.Range(0, 65535));
    uint16_t est[8];
    ASSERT_EQ(enc::EstimateMBBitsRow(r, 1, c, &dc, 32, est), 0);
    for (int l = 0; l < 8; ++l) ASSERT_EQ(est[l], uint16_t(enc::ModelChain(*r, c, l) + dc + 32)) << iter;
  }
}

// The vector row estimate against the chain: every record, counts up to 65535 and DC bits
// that wrap, several macroblocks in one call.
TEST(BitModel, RowEstimatesMatchTheChainForEveryRecord) {
  TestRng rng(TestSeed() + 3);
  for (uint32_t cid : {1235u, 1237u, 1238u, 1241u, 1242u, 1243u, 1244u, 1250u, 1251u, 1252u, 1253u}) {
    const enc::MBBitModelRecord* r = enc::FindMBBitModel(cid);
    ASSERT_NE(r, nullptr) << cid;
    const int n = 64;
    uint16_t c[3 * n], dc[n], est[8 * n];
    for (int m = 0; m < n; ++m) {
      for (int j = 0; j < 3; ++j) {
        const int kind = (m + j) % 4;
        c[3 * m + j] = uint16_t(kind == 0 ? 65535 : kind == 1 ? 0 : kind == 2 ? rng.Range(0, 504) : rng.Range(0, 65535));
      }
      dc[m] = uint16_t(m % 3 == 0 ? 65535 - m : rng.Range(0, 2000));
    }
    ASSERT_EQ(enc::EstimateMBBitsRow(r, n, c, dc, 200, est), 0);
    for (int m = 0; m < n; ++m)
      for (int l = 0; l < 8; ++l)
        ASSERT_EQ(est[8 * m + l], uint16_t(enc::ModelChain(*r, &c[3 * m], l) + dc[m] + 200)) << cid << " mb " << m;
  }
}

TEST(BitModel, RecordsAndThresholds) {
  struct Case { uint32_t id; int16_t t0, t1, t2; };
  const Case cases[] = {{1235, 0, 2, 32}, {1237, 0, 8, 64}, {1253, 1, 8, 64}, {1252, 0, 8, 64}};
  for (const Case& c : cases) {
    const enc::MBBitModelRecord* r = enc::FindMBBitModel(c.id);
    ASSERT_NE(r, nullptr) << c.id;
    EXPECT_EQ(enc::ClassThreshold(r->exponent[0]), c.t0) << c.id;
    EXPECT_EQ(enc::ClassThreshold(r->exponent[1]), c.t1) << c.id;
    EXPECT_EQ(enc::ClassThreshold(r->exponent[2]), c.t2) << c.id;
  }
  // 1254 estimates with the model of 1242 (same weights and code tables).
  EXPECT_EQ(enc::FindMBBitModel(1254), enc::FindMBBitModel(1242));
  EXPECT_EQ(enc::FindMBBitModel(1233), nullptr);
  EXPECT_FLOAT_EQ(enc::FindMBBitModel(1253)->f[1][0], -0.304595888f);
  EXPECT_FLOAT_EQ(enc::FindMBBitModel(1252)->f[2][7], 2.37520647f);
}

struct RowFixture {
  explicit RowFixture(uint32_t cid) : entry(FindCIDEntry(cid)) {
    dc = vlcfix::BuildDCTable(*entry);
    lumaR = vlcfix::Reciprocals(*entry, false);
    chromaR = vlcfix::Reciprocals(*entry, true);
    enc::PrepareMagnitudeWeights(lumaR.data(), lumaW);
    enc::PrepareMagnitudeWeights(chromaR.data(), chromaW);
    setup.lumaWeights = lumaW;
    setup.chromaWeights = chromaW;
    setup.dc.centre = dc.centre;
    setup.dc.limit = dc.limit;
    setup.model = enc::FindMBBitModel(cid);
    setup.kernels = &enc::Sse2MagnitudeKernels();
  }
  const CIDTableEntry* entry;
  vlcfix::DCTable dc;
  std::vector<uint32_t> lumaR, chromaR;
  alignas(16) int16_t lumaW[64];
  alignas(16) int16_t chromaW[64];
  enc::ClassCountSetup setup;
};

TEST(BitModel, RowCountsMatchAWrittenOutCount) {
  RowFixture f(1253);  // T0 = 1: magnitude exactly 1 is not in class 0
  TestRng rng(TestSeed() + 1);
  const int n = 6;
  std::vector<int16_t> coeffs(512 * n);
  for (auto& c : coeffs) c = int16_t(rng.Range(0, 3) == 0 ? rng.Range(-300, 300) : rng.Range(-2, 2));
  const std::vector<int16_t> raw = coeffs;
  std::vector<uint16_t> dcBits(n), counts(3 * n);
  std::vector<uint8_t> last(8 * n, 0xEE);
  EXPECT_EQ(enc::CountCoefficientClassesRow(f.setup, coeffs.data(), n, dcBits.data(),
                                            counts.data(), last.data()),
            512 * n);
  for (uint8_t b : last) EXPECT_EQ(b, 0);
  // The row became the store.
  EXPECT_TRUE(coeffs == vlcfix::StoreOf(raw.data(), n, f.lumaW, f.chromaW));
  coeffs = raw;
  int pred[3] = {0, 0, 0};
  for (int m = 0; m < n; ++m) {
    int dcSum = 0, c[3] = {0, 0, 0};
    for (int b = 0; b < 8; ++b) {
      const int16_t* blk = &coeffs[512 * m + 64 * b];
      const int comp = b < 4 ? 0 : (b < 6 ? 1 : 2);
      dcSum += f.dc.centre[blk[0] - pred[comp]] & 0xFF;
      pred[comp] = blk[0];
      const std::vector<uint32_t>& r = b < 4 ? f.lumaR : f.chromaR;
      for (int i = 1; i < 64; ++i) {
        const int v = vlcfix::ReferenceQuantise(blk[i], r[i], 0);
        c[0] += v > 1;
        c[1] += v > 8;
        c[2] += v > 64;
      }
    }
    EXPECT_EQ(dcBits[m], dcSum) << m;
    for (int j = 0; j < 3; ++j) EXPECT_EQ(counts[3 * m + j], c[j]) << m << " class " << j;
  }
}

TEST(BitModel, ZeroMacroblockAndMissingRecord) {
  RowFixture f(1238);
  std::vector<int16_t> coeffs(512 * 2, 0);
  coeffs[0] = 40;
  uint16_t dcBits[2], counts[6];
  uint8_t last[16];
  enc::CountCoefficientClassesRow(f.setup, coeffs.data(), 2, dcBits, counts, last);
  uint16_t est[16];
  ASSERT_EQ(enc::EstimateMBBitsRow(f.setup.model, 2, counts, dcBits, 32, est), 0);
  for (int k = 0; k < 8; ++k) EXPECT_EQ(est[8 + k], dcBits[1] + 32);  // counts (0, 0, 0)
  // Without a record: counts 0, estimates 0, DC sums still computed.
  f.setup.model = nullptr;
  coeffs[5] = 500;
  coeffs[512 + 64 * 6 + 9] = -7;
  const std::vector<int16_t> raw = coeffs;
  enc::CountCoefficientClassesRow(f.setup, coeffs.data(), 2, dcBits, counts, last);
  for (int j = 0; j < 6; ++j) EXPECT_EQ(counts[j], 0);
  // The row still becomes the store, both kernel sets alike.
  const std::vector<int16_t> want = vlcfix::StoreOf(raw.data(), 2, f.lumaW, f.chromaW);
  EXPECT_TRUE(coeffs == want);
  EXPECT_GT(coeffs[5], 0);
  EXPECT_LT(coeffs[512 + 64 * 6 + 9], 0);
  coeffs = raw;
  f.setup.kernels = &enc::ReferenceMagnitudeKernels();
  enc::CountCoefficientClassesRow(f.setup, coeffs.data(), 2, dcBits, counts, last);
  EXPECT_TRUE(coeffs == want);
  EXPECT_GT(dcBits[0], 8 * 3);
  EXPECT_EQ(enc::EstimateMBBitsRow(nullptr, 2, counts, dcBits, 32, est), -1);
  for (uint16_t e : est) EXPECT_EQ(e, 0);
}

// The row's DC bits follow NextDCDifference through clamped steps: DC values at the ends of
// the 8-bit range, whose differences leave the table, between ordinary ones.
TEST(BitModel, RowDCBitsFollowClampedDifferences) {
  RowFixture f(1238);
  TestRng rng(TestSeed() + 19);
  const int n = 9;
  std::vector<int16_t> coeffs(512 * n, 0);
  for (int k = 0; k < 8 * n; ++k) {
    const int kind = rng.Range(0, 3);
    coeffs[64 * k] = int16_t(kind == 0 ? 1024 : kind == 1 ? -1024 : kind == 2 ? 1023 : rng.Range(-1024, 1024));
  }
  std::vector<uint16_t> dcBits(n), counts(3 * n);
  std::vector<uint8_t> last(8 * n);
  enc::CountCoefficientClassesRow(f.setup, coeffs.data(), n, dcBits.data(), counts.data(), last.data());
  int16_t pred[3] = {0, 0, 0};
  int clamped = 0;
  for (int m = 0; m < n; ++m) {
    uint32_t want = 0;
    for (int b = 0; b < 8; ++b) {
      const int16_t dc = coeffs[512 * m + 64 * b];
      int16_t& p = pred[enc::PredictorOfBlock(b)];
      clamped += std::abs(dc - p) > f.dc.limit;
      want += f.dc.centre[enc::NextDCDifference(dc, p, f.dc.limit)] & 0xFF;
    }
    EXPECT_EQ(dcBits[m], want) << m;
  }
  EXPECT_GT(clamped, 0);
}

TEST(BitModel, DCDifferenceBeyondTheTableIsClampedAndTracked) {
  // 8-bit: differences reach +-2048 only with samples at +128; the table ends at 2047.
  int16_t pred = -1024;
  EXPECT_EQ(enc::NextDCDifference(1024, pred, 2047), 2047);
  EXPECT_EQ(pred, 1023);  // the decoder's predictor after the clamped step
  EXPECT_EQ(enc::NextDCDifference(1024, pred, 2047), 1);
  EXPECT_EQ(pred, 1024);
  int16_t p2 = 0;
  EXPECT_EQ(enc::NextDCDifference(-9000, p2, 8191), -8191);
}

TEST(BitModel, LevelCodeBitsOf8And10BitIDs) {
  for (uint32_t cid : {1238u, 1235u}) {
    const CIDTableEntry* e = FindCIDEntry(cid);
    uint8_t lcb[257], rcb[63];
    enc::BuildLevelCodeBits(*e, lcb);
    enc::BuildRunCodeBits(*e, rcb);
    EXPECT_EQ(lcb[0], (e->acEncode[0] & 31) * 8);
    const int E = e->bitDepth - 4;
    EXPECT_EQ(lcb[1], (e->acEncode[1] & 0xFF) + 1);
    EXPECT_EQ(lcb[65], (e->acEncode[65] & 0xFF) + 1 + E);
    EXPECT_EQ(lcb[128], (e->acEncode[128] & 0xFF) + 1 + E);
    EXPECT_EQ(lcb[129], (e->acEncode[129] & 0xFF) + 1);
    EXPECT_EQ(lcb[256], (e->acEncode[256] & 0xFF) + 1 + E);
    EXPECT_EQ(rcb[5], e->runEncode[5] & 15);
  }
  uint8_t lcb[257];
  enc::BuildLevelCodeBits(*FindCIDEntry(1238), lcb);
  EXPECT_EQ(lcb[0], 32);  // end of block 1011
  EXPECT_EQ(lcb[1], 3);   // 00 and the sign
}

// SSE2 magnitude kernels against the reference: random, extreme and realistic blocks.
TEST(BitModelPair, Sse2MatchesReference) {
  TestRng rng(TestSeed() + 7);
  const enc::MagnitudeKernels& ref = enc::ReferenceMagnitudeKernels();
  const enc::MagnitudeKernels& opt = enc::Sse2MagnitudeKernels();
  const int16_t thresholdSets[3][3] = {{0, 2, 32}, {0, 8, 64}, {1, 8, 64}};
  for (int iter = 0; iter < 3000; ++iter) {
    int16_t c[64 + 3], w[64];  // +3: unaligned inputs
    int16_t* in = c + (iter % 4);
    for (int i = 0; i < 64; ++i) {
      switch (iter % 5) {
        case 0: in[i] = -32768; break;
        case 1: in[i] = 32767; break;
        case 2: in[i] = int16_t(i % 2 ? -32768 : 32767); break;
        default: in[i] = int16_t(rng.Range(-32768, 32767)); break;
      }
      if (iter > 10 && iter % 3 == 0) in[i] = int16_t(rng.Range(-1100, 1100));
      w[i] = int16_t(iter % 7 == 0 ? 32767 : rng.Range(-32768, 32767));
    }
    int16_t a[64 + 8], b[64 + 8];
    for (int i = 0; i < 72; ++i) a[i] = b[i] = 0x5A5A;
    enc::WeightedMagnitudesRef(in, w, a + 4);
    enc::WeightedMagnitudesSse2(in, w, b + 4);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof(a))) << "iter " << iter;
    ASSERT_EQ(a[3], 0x5A5A);
    ASSERT_EQ(a[68], 0x5A5A);
    uint16_t ca[3], cb[3];
    ref.countClasses(a + 4, thresholdSets[iter % 3], ca);
    opt.countClasses(a + 4, thresholdSets[iter % 3], cb);
    ASSERT_EQ(0, std::memcmp(ca, cb, sizeof(ca))) << "iter " << iter;
    // The block counts from the coefficients, each forming the block's store in place
    // (between guard words) as the written-out form gives it.
    int16_t store[64];
    for (int i = 0; i < 64; ++i) store[i] = i == 0 ? in[0] : vlcfix::StoreWord(in[i], w[i]);
    for (const enc::MagnitudeKernels* k : {&ref, &opt}) {
      int16_t block[64 + 3 + 8];
      for (int16_t& x : block) x = 0x5A5A;
      int16_t* at = block + 4 + iter % 4;
      std::memcpy(at, in, 64 * sizeof(int16_t));
      k->blockClassCounts(at, w, thresholdSets[iter % 3], cb);
      ASSERT_EQ(0, std::memcmp(ca, cb, sizeof(ca))) << "iter " << iter;
      ASSERT_EQ(0, std::memcmp(at, store, sizeof(store))) << "iter " << iter << (k == &ref ? " reference" : " SSE2");
      ASSERT_EQ(at[-1], 0x5A5A);
      ASSERT_EQ(at[64], 0x5A5A);
    }
    // Quantised magnitudes and their masks at every level a stage uses (0..10, and 16).
    const int shift = iter % 12 == 11 ? 16 : iter % 12;
    uint16_t ua[64], ub[64];
    uint64_t la[3], lb[3];
    const uint32_t largestA = ref.quantiseBlock(store, shift, ua, la);
    const uint32_t largestB = opt.quantiseBlock(store, shift, ub, lb);
    ASSERT_EQ(0, std::memcmp(ua, ub, sizeof(ua))) << "iter " << iter << " shift " << shift;
    ASSERT_EQ(0, std::memcmp(la, lb, sizeof(la))) << "iter " << iter << " shift " << shift;
    ASSERT_EQ(largestA, largestB) << "iter " << iter << " shift " << shift;
    ASSERT_EQ(la[0] & 1, 0u);
    uint32_t largest = 0;  // of the AC positions only
    for (int i = 1; i < 64; ++i) largest = std::max<uint32_t>(largest, ua[i]);
    ASSERT_EQ(largestA, largest) << "iter " << iter;
    for (int i = 1; i < 64; ++i) {
      const int16_t x = a[4 + i];
      const uint32_t want = shift > 15 ? 0 : (x < 0 ? 0x7FFFu : uint32_t(x)) >> shift;
      ASSERT_EQ(ua[i], want) << "iter " << iter << " pos " << i;
      ASSERT_EQ((la[0] >> i) & 1, uint64_t(want >= 1));
      ASSERT_EQ((la[2] >> i) & 1, uint64_t(want >= 4));
    }
    // Stage 3's prefix form against the whole block: the mask up to `last`, u there, and
    // nothing written past the group that holds `last` (none at all for last 0).
    const int last = iter % 64;
    const uint64_t limit = last == 63 ? ~uint64_t(0) : (uint64_t(2) << last) - 1;
    // Keys: min(u, 64) * 128, 64 for a negative coefficient, and the position.
    for (auto* quantisePrefix : {&enc::QuantisePrefixRef, &enc::QuantisePrefixSse2}) {
      uint16_t up[64 + 8], keys[64 + 8];
      for (uint16_t& x : up) x = 0xA5A5;
      for (uint16_t& x : keys) x = 0xA5A5;
      ASSERT_EQ(quantisePrefix(store, shift, last, up, keys), la[0] & limit) << "iter " << iter << " last " << last;
      const int written = last == 0 ? 0 : (last / 16 + 1) * 16;
      for (int i = 1; i <= last; ++i) {
        ASSERT_EQ(up[i], ua[i]) << "iter " << iter << " pos " << i;
        const uint32_t key = (ua[i] < 64 ? ua[i] : 64u) * 128 + (in[i] < 0 ? 64 : 0) + uint32_t(i);
        ASSERT_EQ(keys[i], key) << "iter " << iter << " pos " << i;
      }
      if (quantisePrefix == &enc::QuantisePrefixSse2) {
        for (int i = written; i < 72; ++i) ASSERT_EQ(up[i], 0xA5A5) << "iter " << iter << " pos " << i;
        for (int i = written; i < 72; ++i) ASSERT_EQ(keys[i], 0xA5A5) << "iter " << iter << " pos " << i;
      }
    }
  }
}

// The macroblock form of QuantisePrefix in both kernel sets against eight block calls on
// the store of a record (luma weights for slots 0..3, chroma for 4..7), each block's own
// last (the low 6 bits of its byte), its u, keys and mask in its own 64 entries; the shift
// runs over 0 (no shift) and 1..10.
TEST(BitModelPair, QuantisePrefixMacroblockIsEightBlocks) {
  TestRng rng(TestSeed() + 13);
  alignas(16) int16_t mb[512];
  alignas(16) int16_t weightStore[2][64 + 8];
  for (int iter = 0; iter < 800; ++iter) {
    const int offset = iter % 4 < 2 ? 0 : 1 + iter % 7;  // in int16 lanes: 0 keeps 16-byte alignment
    int16_t* luma = weightStore[0] + offset;
    int16_t* chroma = weightStore[1] + (iter % 4 == 2 ? 0 : offset);
    const int spread = iter % 3 == 0 ? 32767 : iter % 3 == 1 ? 2000 : 40;
    for (int16_t& c : mb) c = int16_t(rng.Range(-spread, spread));
    if (iter % 5 == 0) mb[rng.Range(0, 511)] = -32768;
    for (int i = 0; i < 64; ++i) {
      luma[i] = int16_t(rng.Range(0, 32767));
      chroma[i] = int16_t(rng.Range(0, 32767));
    }
    // Flag bits above the low 6 are ignored; 0, 15, 16 and 63 are the group edges.
    uint8_t last[8];
    const int edges[] = {0, 1, 15, 16, 31, 47, 48, 63};
    for (int b = 0; b < 8; ++b)
      last[b] = uint8_t((iter % 2 ? edges[(b + iter) % 8] : rng.Range(0, 63)) | (rng.Range(0, 3) << 6));
    const int shift = (iter / 4) % 11;
    alignas(16) int16_t store[512];
    const std::vector<int16_t> formed = vlcfix::StoreOf(mb, 1, luma, chroma);
    std::copy(formed.begin(), formed.end(), store);
    for (const enc::MagnitudeKernels* k : {&enc::ReferenceMagnitudeKernels(), &enc::Sse2MagnitudeKernels()}) {
      alignas(16) uint16_t u[512], keys[512];
      uint64_t masks[8];
      k->quantisePrefixMacroblock(store, shift, last, u, keys, masks);
      for (int b = 0; b < 8; ++b) {
        uint16_t bu[64], bk[64];
        const uint64_t mask = enc::QuantisePrefixRef(store + 64 * b, shift, last[b] & 63, bu, bk);
        ASSERT_EQ(masks[b], mask) << "iter " << iter << " block " << b;
        for (int i = 1; i <= (last[b] & 63); ++i) {
          ASSERT_EQ(u[64 * b + i], bu[i]) << "iter " << iter << " block " << b << " pos " << i;
          ASSERT_EQ(keys[64 * b + i], bk[i]) << "iter " << iter << " block " << b << " pos " << i;
        }
      }
      // Without u (stage 3's call): the same keys and masks, and each u the one-coefficient
      // form gives.
      alignas(16) uint16_t keysOnly[512];
      uint64_t masksOnly[8];
      k->quantisePrefixMacroblock(store, shift, last, nullptr, keysOnly, masksOnly);
      for (int b = 0; b < 8; ++b) {
        ASSERT_EQ(masksOnly[b], masks[b]) << "iter " << iter << " block " << b;
        for (int i = 1; i <= (last[b] & 63); ++i) {
          ASSERT_EQ(keysOnly[64 * b + i], keys[64 * b + i]) << "iter " << iter << " block " << b << " pos " << i;
          ASSERT_EQ(enc::QuantisedMagnitude(mb[64 * b + i], (b < 4 ? luma : chroma)[i], shift), u[64 * b + i])
              << "iter " << iter << " block " << b << " pos " << i;
        }
      }
    }
  }
}

// One coefficient's quantised magnitude at the ends of the coefficient and weight ranges
// (-32768 and |c| >= 8192 wrap in 16 bits; a negative weighted magnitude counts as 32767)
// and at every shift, against 32-bit arithmetic written out here.
TEST(BitModelPair, QuantisedMagnitudeAtTheExtremes) {
  const int16_t coefficients[] = {0, 1, -1, 255, -256, 2047, -2048, 8191, -8191, 8192, -8192, 16383, -16384, 32767,
                                  -32767, -32768};
  const int16_t weights[] = {0, 1, 4096, 16384, 32767};
  for (int16_t c : coefficients)
    for (int16_t w : weights)
      for (int shift = 0; shift <= 17; ++shift) {
        const uint32_t a = uint32_t(c < 0 ? -int32_t(c) : int32_t(c)) & 0xFFFF;     // |c| in 16 bits
        const int32_t scaled = int32_t(int16_t(uint16_t((a << 2) & 0xFFFF)));      // << 2, wrapped
        const int32_t v = int32_t(std::floor(double(scaled) * double(w) / 65536.0));  // high half of the product
        const uint32_t x = v < 0 ? 32767u : uint32_t(v);
        const uint32_t want = shift > 15 ? 0 : x / (1u << shift);
        EXPECT_EQ(enc::QuantisedMagnitude(c, w, shift), want) << "c " << c << " w " << w << " shift " << shift;
        // The stored word: that magnitude with the coefficient's sign in bit 15.
        const int16_t stored = enc::StoredACWord(c, w);
        EXPECT_EQ(uint16_t(stored), uint16_t(x | (c < 0 ? 0x8000u : 0u))) << "c " << c << " w " << w;
        EXPECT_EQ(enc::StoredMagnitude(stored), x) << "c " << c << " w " << w;
        EXPECT_EQ(vlcfix::StoreWord(c, w), stored) << "c " << c << " w " << w;
      }
}

// Whole-record class counts: the SSE2 kernel against its reference twin, and both against
// the block-by-block sums, on random, extreme and realistic records and weights, at the
// thresholds of the model records and the ends of the range the kernel serves.
TEST(BitModelPair, MacroblockClassCountsMatchBlockSums) {
  TestRng rng(TestSeed() + 13);
  const int16_t thresholdSets[][3] = {{0, 2, 32}, {0, 8, 64}, {1, 8, 64}, {0, 0, 0}, {126, 126, 125}, {5, 1, 126}};
  const int n = 5;
  alignas(16) int16_t coeffs[512 * n];
  alignas(16) int16_t w[2][64 + 1];  // + 1: weights at an odd address too
  for (int iter = 0; iter < 1200; ++iter) {
    const int spread = iter % 5 == 0 ? 32767 : iter % 5 == 1 ? 2000 : iter % 5 == 2 ? 300 : 12;
    for (int i = 0; i < 512 * n; ++i) {
      coeffs[i] = int16_t(rng.Range(-spread, spread));
      if (iter % 7 == 0 && rng.Range(0, 3) == 0) coeffs[i] = int16_t(rng.Range(0, 1) ? -32768 : 32767);
      if (iter % 9 == 0 && rng.Range(0, 3) == 0) coeffs[i] = int16_t(rng.Range(0, 1) ? 8192 : -8192);
    }
    const int o = iter % 2;
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 64; ++i)
        w[k][o + i] = int16_t(iter % 11 == 0 ? 32767 : iter % 4 == 0 ? rng.Range(-32768, 32767) : rng.Range(0, 9000));
    const int16_t* t = thresholdSets[iter % 6];
    uint16_t want[3 * n], ref[3 * n], opt[3 * n];
    alignas(16) int16_t blocks[512 * n], byRef[512 * n], bySse2[512 * n];
    std::memcpy(blocks, coeffs, sizeof(coeffs));
    std::memcpy(byRef, coeffs, sizeof(coeffs));
    std::memcpy(bySse2, coeffs, sizeof(coeffs));
    for (int m = 0; m < n; ++m)
      for (int j = 0; j < 3; ++j) want[3 * m + j] = 0;
    for (int m = 0; m < n; ++m)
      for (int b = 0; b < 8; ++b) {
        uint16_t c[3];
        enc::BlockClassCountsRef(&blocks[512 * m + 64 * b], w[b < 4 ? 0 : 1] + o, t, c);
        for (int j = 0; j < 3; ++j) want[3 * m + j] = uint16_t(want[3 * m + j] + c[j]);
      }
    enc::MacroblockClassCountsRef(byRef, n, w[0] + o, w[1] + o, t, ref);
    enc::MacroblockClassCountsSse2(bySse2, n, w[0] + o, w[1] + o, t, opt);
    ASSERT_EQ(0, std::memcmp(want, ref, sizeof(want))) << "iter " << iter;
    ASSERT_EQ(0, std::memcmp(want, opt, sizeof(want))) << "iter " << iter;
    // Each forms the records' store in place.
    const std::vector<int16_t> store = vlcfix::StoreOf(coeffs, n, w[0] + o, w[1] + o);
    ASSERT_EQ(0, std::memcmp(store.data(), blocks, sizeof(blocks))) << "iter " << iter;
    ASSERT_EQ(0, std::memcmp(store.data(), byRef, sizeof(byRef))) << "iter " << iter;
    ASSERT_EQ(0, std::memcmp(store.data(), bySse2, sizeof(bySse2))) << "iter " << iter;
  }
  // Every AC position counts at the largest weight, no DC position ever does.
  for (int i = 0; i < 512; ++i) coeffs[i] = int16_t(i % 64 == 0 ? 4000 : -4000);
  for (int i = 0; i < 64; ++i) w[0][i] = w[1][i] = 32767;
  const int16_t t[3] = {0, 64, 126};
  uint16_t c[3];
  enc::MacroblockClassCountsSse2(coeffs, 1, w[0], w[1], t, c);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(c[j], 504) << j;
  EXPECT_TRUE(enc::MacroblockClassCountsServe(t));
  const int16_t outside[2][3] = {{0, 2, 127}, {-1, 2, 32}};
  for (const auto& x : outside) EXPECT_FALSE(enc::MacroblockClassCountsServe(x));
}

// The row with whole-record counting against the block-by-block row, for the SSE2 and
// reference kernels; an unaligned row takes the block path and gives the same.
TEST(BitModelPair, RowByMacroblockMatchesRowByBlock) {
  TestRng rng(TestSeed() + 17);
  for (uint32_t cid : {1238u, 1237u, 1253u, 1235u}) {
    RowFixture f(cid);
    const int n = 7;
    std::vector<int16_t> row(512 * n + 8);
    int16_t* aligned = row.data() + ((16 - reinterpret_cast<uintptr_t>(row.data()) % 16) % 16) / 2;
    for (int i = 0; i < 512 * n; ++i)
      aligned[i] = int16_t(rng.Range(0, 2) == 0 ? rng.Range(-1500, 1500) : rng.Range(-3, 3));
    const std::vector<int16_t> raw(aligned, aligned + 512 * n);
    const std::vector<int16_t> store = vlcfix::StoreOf(raw.data(), n, f.lumaW, f.chromaW);
    const size_t bytes = 512 * n * sizeof(int16_t);
    for (const enc::MagnitudeKernels* k : {&enc::ReferenceMagnitudeKernels(), &enc::Sse2MagnitudeKernels()}) {
      uint16_t dcA[n], dcB[n], cA[3 * n], cB[3 * n];
      uint8_t last[8 * n];
      f.setup.kernels = k;
      f.setup.macroblockClassCounts = nullptr;
      std::memcpy(aligned, raw.data(), bytes);
      enc::CountCoefficientClassesRow(f.setup, aligned, n, dcA, cA, last);
      ASSERT_EQ(0, std::memcmp(aligned, store.data(), bytes)) << cid;
      f.setup.macroblockClassCounts =
          k == &enc::ReferenceMagnitudeKernels() ? &enc::MacroblockClassCountsRef : &enc::MacroblockClassCountsSse2;
      std::memcpy(aligned, raw.data(), bytes);
      enc::CountCoefficientClassesRow(f.setup, aligned, n, dcB, cB, last);
      ASSERT_EQ(0, std::memcmp(dcA, dcB, sizeof(dcA))) << cid;
      ASSERT_EQ(0, std::memcmp(cA, cB, sizeof(cA))) << cid;
      ASSERT_EQ(0, std::memcmp(aligned, store.data(), bytes)) << cid;
      std::memcpy(aligned + 1, raw.data(), bytes);
      enc::CountCoefficientClassesRow(f.setup, aligned + 1, n, dcB, cB, last);
      ASSERT_EQ(0, std::memcmp(dcA, dcB, sizeof(dcA))) << cid;
      ASSERT_EQ(0, std::memcmp(cA, cB, sizeof(cA))) << cid;
      ASSERT_EQ(0, std::memcmp(aligned + 1, store.data(), bytes)) << cid;
    }
  }
}

// The DC walk of a row: the SSE2 form against the reference one, on code tables of every
// width it serves and one past it (reference steps), with DC values whose differences sit
// inside the table, at its ends, one past them, or wrap in 16 bits, so that macroblocks
// with clamped steps fall between ordinary ones.
TEST(BitModelPair, DCBitsRowMatchesReference) {
  TestRng rng(TestSeed() + 23);
  for (int32_t limit : {2047, 8191, 16383, 20000}) {
    std::vector<uint32_t> table(2 * size_t(limit) + 1);
    for (uint32_t& e : table) e = uint32_t(rng.Range(0, 0x7FFFFF));  // bits above the length too
    const enc::DCCodeView codes{table.data() + limit, limit};
    const int n = 12;
    std::vector<int16_t> coeffs(512 * n);
    int resumed = 0;  // ordinary macroblocks after one with a clamped step
    for (int iter = 0; iter < 300; ++iter) {
      const int kind = iter % 4;
      int last[3] = {0, 0, 0};
      for (int k = 0; k < 8 * n; ++k) {
        int& prev = last[enc::PredictorOfBlock(k % 8)];
        int v;
        if (kind == 0) v = rng.Range(-limit / 2, limit / 2);  // never clamped
        else if (kind == 1) v = rng.Range(-32768, 32767);
        else {
          // Small steps, and now and then one of the table's end or one past it.
          const int steps[] = {limit, -limit, limit + 1, -limit - 1, 32767};
          v = prev + (rng.Range(0, kind == 2 ? 40 : 4) == 0 ? steps[rng.Range(0, 4)] : rng.Range(-50, 50));
          v = int16_t(uint16_t(v));
        }
        coeffs[64 * k] = int16_t(v);
        prev = v;
      }
      const int count = 1 + iter % n;
      uint16_t ref[n], opt[n];
      enc::DCBitsRowRef(codes, coeffs.data(), count, ref);
      enc::DCBitsRowSse2(codes, coeffs.data(), count, opt);
      ASSERT_EQ(0, std::memcmp(ref, opt, count * sizeof(uint16_t))) << "limit " << limit << " iter " << iter;
      int16_t p[3] = {0, 0, 0};
      bool after = false;
      for (int m = 0; m < count; ++m) {
        bool clamped = false;
        for (int b = 0; b < 8; ++b) {
          const int16_t dc = coeffs[512 * m + 64 * b];
          int16_t& q = p[enc::PredictorOfBlock(b)];
          clamped |= std::abs(int16_t(uint16_t(dc) - uint16_t(q))) > limit;
          enc::NextDCDifference(dc, q, limit);
        }
        resumed += after && !clamped;
        after |= clamped;
      }
    }
    EXPECT_GT(resumed, 100) << limit;
  }
}

// The macroblock scan of the store for weighted magnitudes above per-position limits: the
// twins agree on random and extreme words and limits; the sign bit and the DC values never
// count, a magnitude at its position's limit does not, one past it does.
TEST(BitModelPair, AnyACMagnitudeAboveTwinsAgree) {
  TestRng rng(TestSeed() + 11);
  alignas(16) int16_t mb[512];
  alignas(16) int16_t limits[2][64];
  int seen[2] = {0, 0};
  for (int iter = 0; iter < 3000; ++iter) {
    const int spread = iter % 4 == 0 ? 32767 : iter % 4 == 1 ? 700 : 64;
    for (int i = 0; i < 512; ++i)
      mb[i] = int16_t(uint16_t(rng.Range(0, spread) | (rng.Range(0, 1) ? 0x8000 : 0)));
    if (iter % 7 == 0) mb[64 * rng.Range(0, 7)] = int16_t(iter % 2 ? -1 : 32767);  // a DC value
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 64; ++i)
        limits[k][i] = int16_t(iter % 5 == 0 ? 32767 : iter % 5 == 1 ? rng.Range(600, 2600) : rng.Range(0, 32767));
    const bool a = enc::AnyACMagnitudeAboveRef(mb, limits[0], limits[1]);
    ASSERT_EQ(a, enc::AnyACMagnitudeAboveSse2(mb, limits[0], limits[1])) << "iter " << iter;
    ++seen[a ? 1 : 0];
  }
  EXPECT_GT(seen[0], 100);
  EXPECT_GT(seen[1], 100);
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 64; ++i) limits[k][i] = int16_t(k ? 900 + i : 400 + 3 * i);
  for (int position : {1, 7, 8, 63, 64 + 9, 256 + 1, 448 + 63}) {
    // DC values at every magnitude, the other AC words 0 or the sign alone.
    for (int i = 0; i < 512; ++i) mb[i] = int16_t(i % 64 == 0 ? -1 : i % 3 ? 0 : -32768);
    const int i = position % 64;
    const int limit = position < 256 ? 400 + 3 * i : 900 + i;
    for (int v : {limit, limit + 1}) {
      for (int sign : {0, 0x8000}) {
        mb[position] = int16_t(uint16_t(v | sign));
        const bool want = v > limit;
        EXPECT_EQ(want, enc::AnyACMagnitudeAboveRef(mb, limits[0], limits[1])) << position << " " << v;
        EXPECT_EQ(want, enc::AnyACMagnitudeAboveSse2(mb, limits[0], limits[1])) << position << " " << v;
      }
    }
  }
}

// The weighting pass of rows without class counts: both twins against the written-out
// store on random, extreme and realistic records and weights, at any alignment, nothing
// written outside the records.
TEST(BitModelPair, StoreWeightedMagnitudesMatchesWrittenOut) {
  TestRng rng(TestSeed() + 29);
  const int n = 3;
  std::vector<int16_t> raw(512 * n);
  int16_t w[2][64];
  for (int iter = 0; iter < 600; ++iter) {
    const int spread = iter % 4 == 0 ? 32767 : iter % 4 == 1 ? 9000 : 1500;
    for (int16_t& c : raw) {
      c = int16_t(rng.Range(-spread, spread));
      if (iter % 5 == 0 && rng.Range(0, 3) == 0) c = int16_t(rng.Range(0, 1) ? -32768 : 32767);
      if (iter % 7 == 0 && rng.Range(0, 3) == 0) c = int16_t(rng.Range(0, 1) ? 8192 : -8192);
    }
    for (int k = 0; k < 2; ++k)
      for (int i = 0; i < 64; ++i)
        w[k][i] = int16_t(iter % 11 == 0 ? 32767 : iter % 3 == 0 ? rng.Range(-32768, 32767) : rng.Range(0, 9000));
    const int count = 1 + iter % n;
    const std::vector<int16_t> want = vlcfix::StoreOf(raw.data(), count, w[0], w[1]);
    for (auto* store : {&enc::StoreWeightedMagnitudesRef, &enc::StoreWeightedMagnitudesSse2}) {
      std::vector<int16_t> buffer(512 * n + 16, 0x5A5A);
      int16_t* at = buffer.data() + 4 + iter % 5;
      std::copy(raw.begin(), raw.begin() + 512 * count, at);
      store(at, count, w[0], w[1]);
      ASSERT_TRUE(std::equal(want.begin(), want.end(), at)) << "iter " << iter;
      ASSERT_EQ(at[-1], 0x5A5A);
      ASSERT_EQ(at[512 * count], 0x5A5A);
    }
  }
}

}  // namespace
