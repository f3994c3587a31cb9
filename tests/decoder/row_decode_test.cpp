// Macroblock-row decoding: scan order, dequantisation, the bounded bit reader, and rows
// written by the test frame writer decoded back to exact coefficients.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/row_decode.h"
#include "decoder/scan_order.h"
#include "support/frame_writer.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const CIDTableEntry& Entry(uint32_t id) {
  const CIDTableEntry* e = FindCIDEntry(id);
  EXPECT_NE(e, nullptr) << id;
  return *e;
}

// The dequantisation steps written out once more, in 64-bit arithmetic with explicit
// 16-bit wrapping, as the model the decoders are compared with.
int ModelDequant(bool sse2, int64_t L, int64_t w, int64_t q, bool neg, int s) {
  auto wrap = [](int64_t v) { v &= 0xFFFF; return v >= 0x8000 ? v - 0x10000 : v; };
  const int64_t e = wrap(w * q);
  int64_t r = int64_t(1) << (s - 1);
  if (sse2 ? (q == 1 && w == (int64_t(1) << s)) : (e == (int64_t(1) << s))) r = 0;
  const int64_t t = wrap(L * e + (e >= 0 ? e / 2 : -((-e + 1) / 2)) + r);
  int64_t v;
  if (sse2) {
    v = t >= 0 ? t >> s : -((-t + (int64_t(1) << s) - 1) >> s);  // floor
  } else {
    v = t >= 0 ? t / (int64_t(1) << s) : -((-t) / (int64_t(1) << s));  // toward zero
  }
  return int(wrap(neg ? -v : v));
}

// Expected records of one row: DC predictors summed per component, AC dequantised by the
// model and placed at IdctScanOrder positions.
std::vector<MBBlockRecord> ModelRow(const CIDTableEntry& e, const MacroblockLevels* mbs, int n,
                                    const uint16_t* luma, const uint16_t* chroma, bool sse2) {
  std::vector<MBBlockRecord> out(n);
  std::memset(static_cast<void*>(out.data()), 0, sizeof(MBBlockRecord) * n);
  const int s = 13 - e.bitDepth;
  for (int i = 0; i < n; ++i)
    for (int b = 0; b < 8; ++b) {
      out[i].block[b][0] = mbs[i].level[b][0];
      const uint16_t* w = b < 4 ? luma : chroma;
      for (int p = 1; p < 64; ++p) {
        const int v = mbs[i].level[b][p];
        if (v == 0) continue;
        out[i].block[b][IdctScanOrder[p]] =
            int16_t(ModelDequant(sse2, v < 0 ? -v : v, w[p], mbs[i].q, v < 0, s));
      }
    }
  return out;
}

void ZigzagWeights(const uint32_t* raster, uint16_t* out) {
  for (int i = 0; i < 64; ++i) out[kRasterToZigzag[i]] = uint16_t(raster[i]);
}

// One row in a buffer laid out like a picture: header-less, payload at 0, table at the end.
struct RowPicture {
  std::vector<uint8_t> bytes;
  RowSource src;
};

RowPicture MakeRowPicture(const std::vector<uint8_t>& row, size_t tail = 0) {
  RowPicture rp;
  rp.bytes.assign(4, 0);  // the row table: one entry, 0
  rp.bytes.insert(rp.bytes.end(), row.begin(), row.end());
  rp.bytes.resize(rp.bytes.size() + tail, 0);
  rp.src.picture = rp.bytes.data();
  rp.src.pictureBytes = rp.bytes.size();
  rp.src.payloadOffset = 4;
  rp.src.rowTableOffset = 0;
  return rp;
}

struct RowBuffer {
  explicit RowBuffer(int count) : n(count), records(count + 1) {}
  int n;
  std::vector<MBBlockRecord> records;  // one spare record to catch writes past the row
  MBBlockRecord* data() { return records.data(); }
};

}  // namespace

TEST(ScanOrder, IdctScanOrderStartAndEnd) {
  const uint16_t head[12] = {0, 32, 4, 2, 36, 16, 48, 20, 34, 6, 1, 38};
  const uint16_t tail[6] = {47, 27, 61, 59, 31, 63};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(IdctScanOrder[i], head[i]) << i;
  for (int i = 0; i < 6; ++i) EXPECT_EQ(IdctScanOrder[58 + i], tail[i]) << i;
  std::vector<bool> seen(64, false);
  for (int p = 0; p < 64; ++p) seen[IdctScanOrder[p]] = true;
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(seen[i]) << "IdctScanOrder is a permutation";
  EXPECT_EQ(kZigzagToRaster[3], 16);  // position 3 is (2, 0)
  EXPECT_EQ(kRasterToZigzag[kZigzagToRaster[40]], 40);
}

// One macroblock of levels through the production dequantisation: coded by the test
// frame writer, decoded by DecodeMacroblockRow with the variant of one decoder class, and
// each block's coefficients read back by zigzag position.
struct DecodedLevels {
  int16_t at[8][64];
};

DecodedLevels DecodeLevels(const CIDTableEntry& e, const MacroblockLevels& mb, const uint16_t* luma,
                           const uint16_t* chroma, DequantVariant variant) {
  DecodedLevels d = {};
  const std::vector<uint8_t> row = EncodeRow(e, &mb, 1);
  EXPECT_FALSE(row.empty());
  RowPicture rp = MakeRowPicture(row);
  RowBuffer got(1);
  EXPECT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, luma, chroma, variant, got.data(), got.n));
  for (int b = 0; b < 8; ++b)
    for (int p = 0; p < 64; ++p) d.at[b][p] = got.records[0].block[b][IdctScanOrder[p]];
  return d;
}

// One AC level L at weight w and scale q, decoded as a coefficient (8 bits: s = 5, 10: s = 3).
int DequantOne(DequantVariant variant, uint32_t L, uint32_t w, uint32_t q, bool negative, int s) {
  MacroblockLevels mb;
  mb.q = uint16_t(q);
  mb.level[0][1] = int16_t(negative ? -int(L) : int(L));
  uint16_t weights[64];
  for (uint16_t& x : weights) x = uint16_t(w);
  return DecodeLevels(Entry(s == 5 ? 1238 : 1235), mb, weights, weights, variant).at[0][1];
}

constexpr DequantVariant kSse2 = DequantVariant::kSse2, kPlain = DequantVariant::kPlain;

TEST(Dequantise, WorkedExamples) {
  // L = 3, w = 40, q = 1 at 8 bits: e = 40, t = 120 + 20 + 16 = 156, v = 4.
  EXPECT_EQ(DequantOne(kSse2, 3, 40, 1, true, 5), -4);
  EXPECT_EQ(DequantOne(kPlain, 3, 40, 1, true, 5), -4);
  EXPECT_EQ(DequantOne(kSse2, 3, 40, 1, false, 5), 4);
  for (uint32_t L : {1u, 2u, 7u, 63u, 500u}) {
    // A unit step (q = 1, w = 32) returns the level; q = 2, w = 32 gives (64L + 48) >> 5.
    EXPECT_EQ(DequantOne(kSse2, L, 32, 1, false, 5), int(L));
    EXPECT_EQ(DequantOne(kPlain, L, 32, 1, false, 5), int(L));
    EXPECT_EQ(DequantOne(kSse2, L, 32, 2, false, 5), int(2 * L + 1));
    EXPECT_EQ(DequantOne(kSse2, L, 8, 1, false, 3), int(L));  // 10-bit unit step
    // q = 0: every AC coefficient is 0.
    EXPECT_EQ(DequantOne(kSse2, L, 40, 0, true, 5), 0);
    EXPECT_EQ(DequantOne(kPlain, L, 40, 0, false, 3), 0);
    // Header weight 16 with q = 2 at 8 bits: the plain class gives L, the SSE2 class L + 1.
    EXPECT_EQ(DequantOne(kPlain, L, 16, 2, false, 5), int(L));
    EXPECT_EQ(DequantOne(kSse2, L, 16, 2, false, 5), int(L + 1));
  }
}

// Random levels, weights and scales, a macroblock of 504 ACs at a time, through both
// variants of the production row decode against the model.
TEST(Dequantise, BothVariantsMatchTheModelEverywhere) {
  TestRng rng(TestSeed());
  for (int s : {5, 3}) {
    const CIDTableEntry& e = Entry(s == 5 ? 1238 : 1235);
    const int maxL = s == 5 ? 1024 : 4096;
    for (int i = 0; i < 400; ++i) {
      MacroblockLevels mb;
      mb.q = uint16_t(rng.Range(0, i % 3 == 0 ? 2047 : 64));
      uint16_t weights[2][64];
      for (auto& kind : weights)
        for (uint16_t& w : kind) w = uint16_t(rng.Range(i & 1 ? 1 : 31, i & 1 ? 255 : 134));
      if (i % 5 == 0) weights[0][1 + i % 63] = uint16_t(1u << s);  // a unit step among them
      for (int b = 0; b < 8; ++b)
        for (int p = 1; p < 64; ++p) {
          const int L = rng.Range(1, maxL);
          mb.level[b][p] = int16_t(rng.Range(0, 1) != 0 ? -L : L);
        }
      for (DequantVariant v : {kSse2, kPlain}) {
        const DecodedLevels got = DecodeLevels(e, mb, weights[0], weights[1], v);
        for (int b = 0; b < 8; ++b)
          for (int p = 1; p < 64; ++p) {
            const int level = mb.level[b][p];
            const uint32_t L = uint32_t(level < 0 ? -level : level), w = weights[b < 4 ? 0 : 1][p];
            ASSERT_EQ(got.at[b][p], ModelDequant(v == kSse2, L, w, mb.q, level < 0, s))
                << "L " << L << " w " << w << " q " << mb.q << " s " << s << " sse2 " << (v == kSse2);
            // Within 16 bits: (2L + 1) w q / 2^(s+1) rounded, halves up, for even w q (the
            // unit step gives L itself).
            const int64_t wq = int64_t(w) * mb.q;
            if (v == kSse2 && level > 0 && wq % 2 == 0 && wq > 0 && L * wq + wq / 2 + 16 < 32768 &&
                !(mb.q == 1 && w == (1u << s))) {
              const int64_t num = (2 * int64_t(L) + 1) * wq;
              const int64_t den = int64_t(1) << (s + 1);
              ASSERT_EQ(got.at[b][p], int((2 * num + den) / (2 * den))) << "L " << L << " w " << w << " q " << mb.q;
            }
          }
      }
    }
  }
}

TEST(BitReader, ReadsBigEndianAndZerosPastTheEnd) {
  const std::vector<uint8_t> data = {0xA5, 0x0F, 0xFF, 0x00, 0x81};
  BitReader br(data.data(), data.size(), 0);
  EXPECT_EQ(br.Peek(16), 0xA50Fu);
  EXPECT_EQ(br.Read(4), 0xAu);
  EXPECT_EQ(br.Read(12), 0x50Fu);
  br.Fill();
  EXPECT_EQ(br.Read(24), 0xFF0081u);
  EXPECT_FALSE(br.Overrun());  // all 40 bits consumed, none past the end
  br.Fill();
  EXPECT_EQ(br.Peek(32), 0u);  // peeking past the end sees zeros
  EXPECT_FALSE(br.Overrun());
  br.Skip(1);
  EXPECT_TRUE(br.Overrun());
  BitReader late(data.data(), data.size(), 4);
  EXPECT_EQ(late.Read(8), 0x81u);
  EXPECT_FALSE(late.Overrun());
  // A long stream through the fast path gives the same bits as byte-wise reading.
  TestRng rng(TestSeed());
  std::vector<uint8_t> buf(1000);
  for (uint8_t& b : buf) b = rng.Byte();
  BitReader fast(buf.data(), buf.size(), 3);
  uint64_t bit = 24;
  while (bit + 20 < buf.size() * 8) {
    fast.Fill();
    const int n = rng.Range(1, 20);
    uint32_t want = 0;
    for (int i = 0; i < n; ++i, ++bit) want = (want << 1) | ((buf[bit / 8] >> (7 - bit % 8)) & 1);
    ASSERT_EQ(fast.Read(n), want) << "bit " << bit;
  }
}

TEST(RowEncoding, ZeroMacroblockOf1238MatchesTheKnownBytes) {
  MacroblockLevels mb;
  mb.q = 1;
  const std::vector<uint8_t> row = EncodeRow(Entry(1238), &mb, 1);
  const std::vector<uint8_t> want = {0x00, 0x21, 0x62, 0xC5, 0x8B, 0x16,
                                     0x2C, 0x58, 0xB0, 0x00, 0x00, 0x00};
  EXPECT_EQ(row, want);
}

class RowRoundTrip : public ::testing::TestWithParam<uint32_t> {};

TEST_P(RowRoundTrip, WrittenRowsDecodeToTheModelCoefficients) {
  const CIDTableEntry& e = Entry(GetParam());
  const int cols = MacroblockColumns(e);
  const int maxLevel = e.bitDepth == 8 ? 1024 : 4096;
  const int dcRange = e.bitDepth == 8 ? 1023 : 4095;
  uint16_t luma[64], chroma[64];
  ZigzagWeights(e.lumaWeights, luma);
  ZigzagWeights(e.chromaWeights, chroma);
  TestRng rng(TestSeed() ^ e.compressionID);
  for (int iter = 0; iter < 6; ++iter) {
    PictureSpec pic = RandomPicture(e, rng, iter * 6 + 1, maxLevel, dcRange, iter < 3 ? 8 : 2047);
    const MacroblockLevels* mbs = pic.macroblocks.data();
    const std::vector<uint8_t> row = EncodeRow(e, mbs, cols);
    ASSERT_FALSE(row.empty());
    RowPicture rp = MakeRowPicture(row);
    for (bool sse2 : {true, false}) {
      RowBuffer got(cols);
      std::memset(static_cast<void*>(got.data()), 0x5A, sizeof(MBBlockRecord) * (cols + 1));
      ASSERT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, luma, chroma,
                                               sse2 ? DequantVariant::kSse2 : DequantVariant::kPlain,
                                               got.data(), got.n));
      const std::vector<MBBlockRecord> want = ModelRow(e, mbs, cols, luma, chroma, sse2);
      const long diff = FirstDifference(reinterpret_cast<const uint8_t*>(want.data()),
                                        reinterpret_cast<const uint8_t*>(got.data()),
                                        sizeof(MBBlockRecord) * cols);
      ASSERT_EQ(diff, -1) << "cid " << e.compressionID << " iter " << iter << " sse2 " << sse2
                          << " macroblock " << diff / 1024 << " block " << (diff % 1024) / 128;
      const uint8_t* spare = reinterpret_cast<const uint8_t*>(&got.records[cols]);
      for (int i = 0; i < 1024; ++i) ASSERT_EQ(spare[i], 0x5A) << "wrote past the row";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllCodeSets, RowRoundTrip,
                         ::testing::Values(1235u, 1237u, 1238u, 1250u, 1251u, 1252u, 1233u, 1244u),
                         [](const ::testing::TestParamInfo<uint32_t>& i) {
                           return "cid" + std::to_string(i.param);
                         });

TEST(RowDecode, EscapesAndPlain64) {
  for (uint32_t id : {1238u, 1235u}) {
    const CIDTableEntry& e = Entry(id);
    const int maxLevel = e.bitDepth == 8 ? 1024 : 4096;
    MacroblockLevels mb;
    mb.q = 1;
    // 64 as escape 64 + 0 and as the plain code, 65 = e1 + 1, 128 = e64 + 1, up to the
    // largest escape. With a unit step the level comes back unchanged, except the largest
    // (1024 / 4096), whose product 2^15 wraps in the 16-bit arithmetic to the negative.
    const int values[] = {64, -65, 128, maxLevel - 1, -(maxLevel - 1), 63, maxLevel};
    const int expect[] = {64, -65, 128, maxLevel - 1, -(maxLevel - 1), 63, -maxLevel};
    for (int i = 0; i < 7; ++i) mb.level[i][1 + 9 * i] = int16_t(values[i]);
    uint16_t unit[64];
    for (uint16_t& w : unit) w = uint16_t(1u << (13 - e.bitDepth));  // unit step: level back
    for (bool plain64 : {false, true}) {
      const std::vector<uint8_t> row = EncodeRow(e, &mb, 1, plain64);
      RowPicture rp = MakeRowPicture(row);
      RowBuffer got(1);
      ASSERT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, unit, unit, DequantVariant::kSse2, got.data(), got.n));
      for (int i = 0; i < 7; ++i)
        EXPECT_EQ(got.records[0].block[i][IdctScanOrder[1 + 9 * i]], expect[i]) << id << " " << i;
    }
    MacroblockLevels tooBig = mb;
    tooBig.level[0][1] = int16_t(maxLevel + 1);
    EXPECT_TRUE(EncodeRow(e, &tooBig, 1).empty()) << "no code beyond the escape maximum";
  }
}

TEST(RowDecode, DcPredictorsPerComponentAndSizes) {
  const CIDTableEntry& e = Entry(1235);  // 10-bit: DC sizes up to 13
  MacroblockLevels mbs[2];
  const int16_t dcs[2][8] = {{0, 4095, -4096, 1, 7, -7, 100, -100},
                             {8191 - 4096, -4095, 0, 0, -1, 1, 0, 3}};
  for (int m = 0; m < 2; ++m)
    for (int b = 0; b < 8; ++b) mbs[m].level[b][0] = dcs[m][b];
  const std::vector<uint8_t> row = EncodeRow(e, mbs, 2);
  ASSERT_FALSE(row.empty());
  RowPicture rp = MakeRowPicture(row);
  uint16_t w[64] = {};
  RowBuffer got(2);
  ASSERT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kPlain, got.data(), got.n));
  for (int m = 0; m < 2; ++m)
    for (int b = 0; b < 8; ++b) EXPECT_EQ(got.records[m].block[b][0], dcs[m][b]) << m << " " << b;
}

TEST(RowDecode, PositionsUpTo63AndFailuresPastIt) {
  const CIDTableEntry& e = Entry(1237);
  MacroblockLevels mb;
  mb.level[0][63] = 5;  // the longest run (62) to position 63, then end of block
  mb.level[3][1] = 1;
  mb.level[3][63] = -2;
  std::vector<uint8_t> row = EncodeRow(e, &mb, 1);
  RowPicture rp = MakeRowPicture(row, 64);
  uint16_t w[64];
  for (uint16_t& x : w) x = 32;
  RowBuffer got(1);
  ASSERT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
  EXPECT_EQ(got.records[0].block[0][63], 5);
  EXPECT_EQ(got.records[0].block[3][63], -2);

  // After position 63 only end of block is accepted: 64 plain level-1 codes run to
  // position 64 and fail; so does a level with run 62 from position 2.
  auto block = [&](const std::vector<uint32_t>& acIndices, int run) {
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int n = 0;
    auto put = [&](uint32_t v, int len) {
      for (int i = len - 1; i >= 0; --i) {
        acc = (acc << 1) | ((v >> i) & 1);
        if (++n == 8) { out.push_back(uint8_t(acc)); acc = 0; n = 0; }
      }
    };
    put(1, 11);
    put(0, 1);
    put(e.dcEncode[0] >> 8, e.dcEncode[0] & 255);
    for (uint32_t idx : acIndices) {
      put(e.acEncode[idx] >> 8, e.acEncode[idx] & 255);
      put(0, 1);
      if (idx > 128) put(e.runEncode[run] >> 4, e.runEncode[run] & 15);
    }
    while (n != 0) put(0, 1);
    out.resize(out.size() + 64, 0);
    return out;
  };
  const std::vector<std::vector<uint32_t>> failing = {std::vector<uint32_t>(64, 1), {1, 129}};
  for (const std::vector<uint32_t>& codes : failing) {
    RowPicture rb = MakeRowPicture(block(codes, 62));
    RowBuffer bad(1);
    EXPECT_EQ(kErrHuffmanDecode,
              DecodeMacroblockRow(rb.src, 0, e, w, w, DequantVariant::kSse2, bad.data(), bad.n));
  }
}

TEST(RowDecode, RowsOutsideThePictureFail) {
  const CIDTableEntry& e = Entry(1252);
  const int cols = MacroblockColumns(e);
  TestRng rng(TestSeed());
  PictureSpec pic = RandomPicture(e, rng, 4, 200, 1000, 8);
  const std::vector<uint8_t> row = EncodeRow(e, pic.macroblocks.data(), cols);
  uint16_t w[64];
  for (uint16_t& x : w) x = 40;
  // Exact fit decodes; every shorter picture (the codes run to its end) fails with -5.
  {
    RowPicture rp = MakeRowPicture(row);
    RowBuffer got(cols);
    EXPECT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
  }
  for (size_t cut : {size_t(4), size_t(1), row.size() / 2, row.size() - 1}) {
    std::vector<uint8_t> shorter(row.begin(), row.begin() + long(row.size() - cut));
    // The writer pads to whole words with zeros; cutting only padding bits can still fit.
    RowPicture rp = MakeRowPicture(shorter);
    RowBuffer got(cols);
    std::memset(static_cast<void*>(got.data()), 0x5A, sizeof(MBBlockRecord) * cols);
    const int32_t r = DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n);
    if (cut >= 4) {
      EXPECT_EQ(r, kErrHuffmanDecode) << "cut " << cut;
    }
    // Records are cleared as the walk reaches them, and those after a failure as well:
    // none keeps the old fill (levels <= 200 at weight 40 never dequantise to 0x5A5A).
    const int16_t* words = got.data()->block[0];
    for (int i = 0; i < cols * 512; ++i)
      ASSERT_NE(words[i], int16_t(0x5A5A)) << "cut " << cut << " word " << i;
  }
  // A row start at or past the picture end, and a table entry outside the picture.
  RowPicture rp = MakeRowPicture(row);
  WriteBe32(rp.bytes.data(), uint32_t(row.size()));
  RowBuffer got(cols);
  EXPECT_EQ(kErrHuffmanDecode, DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
  WriteBe32(rp.bytes.data(), 0xFFFFFFFCu);
  EXPECT_EQ(kErrHuffmanDecode, DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
  WriteBe32(rp.bytes.data(), 0);
  RowSource far = rp.src;
  far.payloadOffset = 0xFFFFFFFCull;  // a huge header size word
  EXPECT_EQ(kErrHuffmanDecode, DecodeMacroblockRow(far, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
  RowSource tableOutside = rp.src;
  tableOutside.rowTableOffset = rp.src.pictureBytes - 2;
  EXPECT_EQ(kErrHuffmanDecode,
            DecodeMacroblockRow(tableOutside, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
}

// A row decoded in runs of macroblocks (the DC predictors, bit position and factors carried
// from run to run) gives the model's records for every run length, on scales that share
// the factor slots of one another (q up to 2047), for both variants.
TEST(RowWalker, RunsOfAnyLengthGiveTheModelRow) {
  for (uint32_t id : {1237u, 1235u, 1252u}) {
    const CIDTableEntry& e = Entry(id);
    const int cols = MacroblockColumns(e);
    uint16_t luma[64], chroma[64];
    ZigzagWeights(e.lumaWeights, luma);
    ZigzagWeights(e.chromaWeights, chroma);
    TestRng rng(TestSeed() ^ (e.compressionID * 7));
    PictureSpec pic = RandomPicture(e, rng, 5, e.bitDepth == 8 ? 1024 : 4096, 900, 2047);
    const MacroblockLevels* mbs = pic.macroblocks.data();
    RowPicture rp = MakeRowPicture(EncodeRow(e, mbs, cols));
    for (bool sse2 : {true, false}) {
      const std::vector<MBBlockRecord> want = ModelRow(e, mbs, cols, luma, chroma, sse2);
      for (int run : {1, 3, 8, cols - 1, cols}) {
        MacroblockRowWalker walker;
        ASSERT_EQ(kStatusOk, walker.Start(rp.src, 0, e, luma, chroma,
                                          sse2 ? DequantVariant::kSse2 : DequantVariant::kPlain));
        for (int first = 0; first < cols; first += run) {
          const int n = std::min(run, cols - first);
          RowBuffer got(n);
          std::memset(static_cast<void*>(got.data()), 0x5A, sizeof(MBBlockRecord) * (n + 1));
          ASSERT_EQ(kStatusOk, walker.Next(got.data(), n)) << id << " run " << run << " at " << first;
          ASSERT_EQ(-1, FirstDifference(reinterpret_cast<const uint8_t*>(&want[first]),
                                        reinterpret_cast<const uint8_t*>(got.data()),
                                        sizeof(MBBlockRecord) * n))
              << id << " sse2 " << sse2 << " run " << run << " at macroblock " << first;
          const uint8_t* spare = reinterpret_cast<const uint8_t*>(&got.records[n]);
          for (int i = 0; i < 1024; ++i) ASSERT_EQ(spare[i], 0x5A) << "wrote past the run";
        }
      }
    }
  }
}

// The factors follow the weights of each row: one row decoded with two weight sets in turn
// (same scales, same thread) matches the model each time.
TEST(RowWalker, FactorsFollowTheWeightsOfEachRow) {
  const CIDTableEntry& e = Entry(1238);
  const int cols = MacroblockColumns(e);
  TestRng rng(TestSeed() + 5);
  PictureSpec pic = RandomPicture(e, rng, 4, 600, 900, 8);
  RowPicture rp = MakeRowPicture(EncodeRow(e, pic.macroblocks.data(), cols));
  uint16_t a[64], b[64];
  ZigzagWeights(e.lumaWeights, a);
  for (int p = 0; p < 64; ++p) b[p] = uint16_t(a[p] + 1 + p % 5);
  for (const uint16_t* w : {a, b, a, b}) {
    RowBuffer got(cols);
    ASSERT_EQ(kStatusOk, DecodeMacroblockRow(rp.src, 0, e, w, w, DequantVariant::kSse2, got.data(), got.n));
    const std::vector<MBBlockRecord> want = ModelRow(e, pic.macroblocks.data(), cols, w, w, true);
    ASSERT_EQ(-1, FirstDifference(reinterpret_cast<const uint8_t*>(want.data()),
                                  reinterpret_cast<const uint8_t*>(got.data()), sizeof(MBBlockRecord) * cols))
        << (w == a ? "first" : "second") << " weights";
  }
}

// A failure inside a later run is that run's -5 (its records cleared past the failure);
// a row that starts outside the picture fails at Start and every Next.
TEST(RowWalker, FailuresInALaterRun) {
  const CIDTableEntry& e = Entry(1252);
  const int cols = MacroblockColumns(e);
  TestRng rng(TestSeed() + 9);
  PictureSpec pic = RandomPicture(e, rng, 4, 200, 1000, 8);
  const std::vector<uint8_t> row = EncodeRow(e, pic.macroblocks.data(), cols);
  uint16_t w[64];
  for (uint16_t& x : w) x = 40;
  RowPicture rp = MakeRowPicture(std::vector<uint8_t>(row.begin(), row.begin() + long(row.size() / 2)));
  MacroblockRowWalker walker;
  ASSERT_EQ(kStatusOk, walker.Start(rp.src, 0, e, w, w, DequantVariant::kSse2));
  int32_t status = kStatusOk;
  int first = 0;
  for (; first < cols && status == kStatusOk; first += 8) {
    RowBuffer got(8);
    std::memset(static_cast<void*>(got.data()), 0x5A, sizeof(MBBlockRecord) * 8);
    status = walker.Next(got.data(), std::min(8, cols - first));
    if (status != kStatusOk) {
      const int16_t* words = got.data()->block[0];
      for (int i = 0; i < std::min(8, cols - first) * 512; ++i) ASSERT_NE(words[i], int16_t(0x5A5A)) << i;
    }
  }
  EXPECT_EQ(kErrHuffmanDecode, status);
  EXPECT_GT(first, 8) << "the first run of a half row decodes";
  RowPicture outside = MakeRowPicture(row);
  WriteBe32(outside.bytes.data(), uint32_t(row.size()));
  EXPECT_EQ(kErrHuffmanDecode, walker.Start(outside.src, 0, e, w, w, DequantVariant::kSse2));
  RowBuffer got(2);
  std::memset(static_cast<void*>(got.data()), 0x5A, sizeof(MBBlockRecord) * 2);
  EXPECT_EQ(kErrHuffmanDecode, walker.Next(got.data(), 2));
  EXPECT_EQ(0, got.records[1].block[7][63]);
}
