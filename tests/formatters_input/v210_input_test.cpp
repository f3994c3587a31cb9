// v210 input formatters (pixel format 1024): the run unpacker's stated runs and values,
// macroblock rows read as the 16-bit input formatter reads the same samples (every layout,
// partial last row, fields), single-macroblock phases, line conversion, errors, and the
// SSE2 class against its reference on random and extreme rows between guard bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "base/records.h"
#include "base/status.h"
#include "formatters/input/v210_input.h"
#include "formatters/input/yuv_input.h"
#include "formatters_input/geometry_info.h"
#include "support/test_support.h"
#include "support/v210_rows.h"

namespace {

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// A v210 row from a component stream (Cb0 Y0 Cr0 Y1 ...): component i in word i / 3 at
// bit 10 (i mod 3); `high` goes into bits 30-31 of every word.
void PutComponent(uint8_t* row, size_t i, uint32_t v, uint32_t high = 0) {
  // The word is cleared when its first component arrives, because the others are merged in by OR.
  // Components must therefore be written in ascending order from 0. Component 4 lands in word 1 at
  // bit 10, and only components 0, 3, 6 and so on apply `high`.
  if (i % 3 == 0) {
    const uint32_t w = high << 30;
    std::memcpy(row + 4 * (i / 3), &w, 4);
  }
  testsupport::OrV210Component(row, i, v);
}

// A picture held as its component streams, one per line, and written as v210 or as
// 10-bit values in 16-bit words (Cb Y0 Cr Y1, component order 2).
struct Picture {
  uint32_t width = 0, lines = 0;
  // For pixel pair j, entry 4j is Cb, 4j + 1 is Y0, 4j + 2 is Cr and 4j + 3 is Y1, so odd entries
  // are luma and even ones chroma. The expected values in the tests index the stream this way.
  std::vector<std::vector<uint16_t>> stream;  // 2 x width components per line

  // Kinds 0 to 3 fill the picture with 0, with 1023, with luma 1023 over chroma 0, and with 2. Any
  // higher kind draws each component from the 10-bit range.
  static Picture Random(uint32_t width, uint32_t lines, TestRng& rng, int kind) {
    Picture p;
    p.width = width;
    p.lines = lines;
    p.stream.assign(lines, std::vector<uint16_t>(2 * width));
    for (auto& line : p.stream)
      for (size_t i = 0; i < line.size(); ++i) {
        const int32_t extremes[4] = {0, 1023, int32_t(i % 2 ? 1023 : 0), 2};
        // The generator is used only for kinds of 4 and up, so the fixed pictures leave its
        // sequence where it was.
        line[i] = static_cast<uint16_t>(kind < 4 ? extremes[kind] : rng.Range(0, 1023));
      }
    return p;
  }
  // rowBytes is the distance between lines and must hold at least the packed components of one
  // line. Bytes past them stay zero. With highBits, bits 30-31 of the words hold random values
  // that a reader has to ignore.
  std::vector<uint8_t> V210(uint64_t rowBytes, TestRng& rng, bool highBits) const {
    std::vector<uint8_t> out(rowBytes * lines, 0);
    for (uint32_t r = 0; r < lines; ++r)
      for (size_t i = 0; i < stream[r].size(); ++i)
        PutComponent(out.data() + r * rowBytes, i, stream[r][i], highBits ? uint32_t(rng.Range(0, 3)) : 0);
    return out;
  }
  std::vector<uint8_t> Words(uint64_t rowBytes) const {
    std::vector<uint8_t> out(rowBytes * lines, 0);
    for (uint32_t r = 0; r < lines; ++r)
      for (size_t i = 0; i < stream[r].size(); ++i) {
        // The 10-bit value sits in the top of the word with six zero bits below, so 1023 is stored
        // as 65472.
        const uint16_t w = static_cast<uint16_t>(stream[r][i] << 6);
        std::memcpy(out.data() + r * rowBytes + 2 * i, &w, 2);
      }
    return out;
  }
};

struct Geometry {
  uint16_t width = 1920, height = 32, padLines = 0;
  uint8_t depth = 10;
  // A rowBytes of 0 lets the formatter work out the row length from the width; the line tests
  // check that it equals PackedRowBytes.
  uint32_t layout = 1, frameCoded = 1, rowBytes = 0, fieldGap = 0, blockLayout = 7;
  uint32_t chromaMode = 1, order = 2;  // v210 is 4:2:2 in Cb Y Cr Y order
  uint16_t lumaMin = 0, lumaMax = 0, chromaMin = 0, chromaMax = 0;  // 0, 0: 0 .. 2^depth - 1
};

template <class T>
std::unique_ptr<T> Ready(const Geometry& s) {
  FormatterInfo_t info = inputtest::GeometryInfo(s, 8);
  // Four zeros leave the limits as GeometryInfo set them. One non-zero limit is enough to copy all
  // four, so a zero beside it is then a real limit.
  if (s.lumaMax != 0 || s.chromaMax != 0 || s.lumaMin != 0 || s.chromaMin != 0) {
    info.lumaMin = s.lumaMin;
    info.lumaMax = s.lumaMax;
    info.chromaMin = s.chromaMin;
    info.chromaMax = s.chromaMax;
  }
  auto f = std::make_unique<T>();
  // A failed Init is reported here without stopping the test, and the formatter is still returned
  // to the caller.
  EXPECT_EQ(0, f->Init(&info));
  f->SetFieldGap(s.fieldGap);
  f->SetRowBytes(s.rowBytes);
  return f;
}

using Base = CBaseInputFormatterYUV_V210;
using Opt = COptDCTInputFormatter_YUV_V210;

// ---------------------------------------------------------------------------------
// The run unpacker.
// ---------------------------------------------------------------------------------
struct RunOut {
  // With midpoint 0 and minimum 0 no converted sample can be negative, so an entry that still
  // holds -1 was never written. The arrays hold one run of at most 16 pixels with its 8 chroma
  // pairs.
  std::vector<int16_t> y = std::vector<int16_t>(16, -1), cb = std::vector<int16_t>(8, -1),
                       cr = std::vector<int16_t>(8, -1);
  uint32_t phase = 99;
};

// Luma and chroma share one maximum and a minimum of 0. The pointer must address the word that
// holds the run's first component, and the phase is that component's bit position in the word.
RunOut Unpack(const uint8_t* src, uint32_t phase, uint32_t count, uint8_t depth = 10, uint16_t midpoint = 0,
           uint16_t max = 1023) {
  RunOut o;
  o.phase = Base::UnpackV210Run(src, phase, o.y.data(), o.cb.data(), o.cr.data(), count, midpoint, depth, 0, max,
                                0, max);
  return o;
}

// Six pixels are 12 components in four words, 16 bytes. A pixel pair can therefore start only at
// bit 0, 10 or 20 of a word, which are the phases used here: component 4 is at bit 10 of word 1,
// component 8 at bit 20 of word 2, and component 12 at bit 0 of word 4.
TEST(V210Unpack, RunsEndAtTheStatedPhaseAndChain) {
  // Component i of the stream holds i (so pixel p's luma is 4 (p / 2) + 1 + 2 (p % 2)).
  std::vector<uint8_t> row(128, 0);
  // 96 components fill the 128 bytes exactly, three to a word. The 3 sets both unused top bits, so
  // a missing mask would spoil the third component of a word.
  for (size_t i = 0; i < 96; ++i) PutComponent(row.data(), i, uint32_t(i), 3);
  // Pixel 3 is the second of pair 1, giving 4 + 1 + 2 = 7, the index of that pair's Y1.
  auto luma = [](uint32_t pixel) { return int16_t(4 * (pixel / 2) + 1 + 2 * (pixel % 2)); };
  auto cb = [](uint32_t pair) { return int16_t(4 * pair); };
  // Three chained runs of eight from phase 0 cover 24 pixels, 64 bytes.
  const uint8_t* at = row.data();
  uint32_t phase = 0;
  // Eight pixels are 16 components. The runs end before component 16 (word 5, bit 10), component
  // 32 (word 10, bit 20) and component 48 (word 16, bit 0).
  const uint32_t want[3] = {10, 20, 0};
  for (int k = 0; k < 3; ++k) {
    const RunOut o = Unpack(at, phase, 8);
    ASSERT_EQ(want[k], o.phase) << k;
    for (uint32_t p = 0; p < 8; ++p) ASSERT_EQ(luma(8 * k + p), o.y[p]) << k << " pixel " << p;
    for (uint32_t j = 0; j < 4; ++j) {
      ASSERT_EQ(cb(4 * k + j), o.cb[j]) << k;
      ASSERT_EQ(cb(4 * k + j) + 2, o.cr[j]) << k;
    }
    // The next run starts in the word where this one stopped, so the byte step depends on the
    // phase: words 0 to 5 and 5 to 10 are 20 bytes apart, words 10 to 16 are 24.
    at += o.phase == 0 ? 24 : 20;
    phase = o.phase;
  }
  EXPECT_EQ(row.data() + 64, at);
  // Two pixels from phase 10 are pixels 2 and 3 of the group and end at 20; four from
  // phase 10 end at 0; six from phase 0 are one group; none converts nothing.
  RunOut o = Unpack(row.data() + 4, 10, 2);
  EXPECT_EQ(20u, o.phase);
  EXPECT_EQ(luma(2), o.y[0]);
  EXPECT_EQ(luma(3), o.y[1]);
  // The entry after the run must still be -1: a short run may not store the rest of its group of
  // six.
  EXPECT_EQ(-1, o.y[2]);
  EXPECT_EQ(cb(1), o.cb[0]);
  EXPECT_EQ(-1, o.cb[1]);
  // These are components 4 to 11, the rest of the first group, so the run stops on a group
  // boundary and the phase returns to 0.
  o = Unpack(row.data() + 4, 10, 4);
  EXPECT_EQ(0u, o.phase);
  EXPECT_EQ(luma(5), o.y[3]);
  EXPECT_EQ(-1, o.y[4]);
  o = Unpack(row.data(), 0, 6);
  EXPECT_EQ(0u, o.phase);
  EXPECT_EQ(luma(5), o.y[5]);
  EXPECT_EQ(-1, o.y[6]);
  o = Unpack(row.data(), 0, 0);
  EXPECT_EQ(0u, o.phase);
  EXPECT_EQ(std::vector<int16_t>(16, -1), o.y);
}

TEST(V210Unpack, DepthClampAndMidpoint) {
  std::vector<uint8_t> row(16, 0);
  const uint32_t values[4] = {1023, 0, 2, 1};
  for (size_t i = 0; i < 4; ++i) PutComponent(row.data(), i, values[i]);  // Cb Y0 Cr Y1
  // Depth 8: (1023 + 2) >> 2 = 256, clamped to 255; 0 stays 0; 2 becomes 1, 1 becomes 0.
  RunOut o = Unpack(row.data(), 0, 2, 8, 128, 255);
  // The midpoint comes off after the clamp: 255 - 128 = 127. Taken off first, 256 - 128 = 128
  // would pass the limit of 255 unchanged.
  EXPECT_EQ(127, o.cb[0]);
  EXPECT_EQ(-128, o.y[0]);
  EXPECT_EQ(-127, o.cr[0]);
  EXPECT_EQ(-128, o.y[1]);
  // At depth 10 the samples are not scaled, so 1023 - 512 gives 511.
  o = Unpack(row.data(), 0, 2, 10, 512, 1023);
  EXPECT_EQ(511, o.cb[0]);
  EXPECT_EQ(-512, o.y[0]);
  // Limits that cross: above the maximum gives the maximum, else below the minimum the minimum.
  int16_t y[2], b[1], c[1];
  Base::UnpackV210Run(row.data(), 0, y, b, c, 2, 0, 10, 600, 500, 600, 500);
  EXPECT_EQ(500, b[0]);  // 1023 > 500
  // The order of the two tests shows here: raising 0 to 600 first and then applying the maximum
  // would give 500.
  EXPECT_EQ(600, y[0]);  // 0 < 600
}

// ---------------------------------------------------------------------------------
// Macroblock rows: the same samples as the 16-bit input formatter gives.
// ---------------------------------------------------------------------------------
struct BlockCase {
  uint32_t layout, frameCoded;
  uint16_t width, padLines;
  uint8_t depth;
  uint32_t extraRowBytes, fieldGap;
};

// The 16-bit formatter serves as the model: both classes get the same samples in different
// packings and the same call parameters, so their records must match byte for byte.
TEST(V210InputBlocks, ReadAsTheSixteenBitFormatterReadsTheSameSamples) {
  const BlockCase cases[] = {
      {1, 1, 1920, 0, 10, 0, 0},   {1, 1, 1280, 8, 10, 0, 0},  {1, 0, 1440, 4, 8, 0, 0},
      {4, 1, 1920, 8, 10, 64, 32}, {4, 0, 1280, 12, 10, 0, 0}, {8, 1, 1280, 0, 8, 0, 16},
      {8, 0, 48, 4, 10, 16, 0},    {2, 1, 1282, 0, 10, 0, 0},  {128, 1, 46, 3, 8, 0, 0},
  };
  TestRng rng(TestSeed());
  for (const BlockCase& c : cases)
    for (int kind : {1, 5}) {
      Geometry s;
      s.width = c.width;
      s.layout = c.layout;
      s.frameCoded = c.frameCoded;
      s.padLines = c.padLines;
      s.depth = c.depth;
      s.fieldGap = c.fieldGap;
      // The extra bytes make the rows longer than the packed length, which the formatter can learn
      // only through SetRowBytes.
      const uint64_t v210Row = PackedRowBytes(kPixelV210, 8, c.width, 1) + c.extraRowBytes;
      const uint64_t wordRow = PackedRowBytes(kPixel16Bit10, 8, c.width, 1);
      // The picture has 16 lines more than the height of 32.
      const uint32_t lines = 48;
      const Picture pic = Picture::Random(c.width, lines, rng, kind);
      // Only the v210 copy carries random bits 30-31, so the records can match only if those bits
      // are dropped.
      const std::vector<uint8_t> v = pic.V210(v210Row, rng, true), w = pic.Words(wordRow);
      // The second field area of a stacked layout lies half the lines plus the gap in.
      auto hosted = [&](const std::vector<uint8_t>& rows, uint64_t row) {
        std::vector<uint8_t> out(rows.size() + c.fieldGap, 0);
        // Half the height is 16 rows. The first 16 are copied to the start and the remainder goes
        // in after the gap, so the gap bytes stay zero and reading them as samples would show.
        const size_t half = size_t(row) * (s.height / 2);
        std::memcpy(out.data(), rows.data(), half);
        std::memcpy(out.data() + half + c.fieldGap, rows.data() + half, rows.size() - half);
        return out;
      };
      const std::vector<uint8_t> hv = IsStackedFieldLayout(c.layout) ? hosted(v, v210Row) : v;
      const std::vector<uint8_t> hw = IsStackedFieldLayout(c.layout) ? hosted(w, wordRow) : w;
      // The copy is taken before s.rowBytes is set below, because a v210 row length would be wrong
      // for 16-bit words. The field gap is shared by both.
      Geometry sw = s;
      auto words = Ready<CBaseDCTInputFormatter_YUV_USHORT_10_6>(sw);
      s.rowBytes = c.extraRowBytes ? uint32_t(v210Row) : 0;
      // Rounded up, so a width that ends inside a macroblock still counts it: 1282 gives 81 and 46
      // gives 3.
      const uint32_t mbs = (c.width + 15) / 16;
      for (uint32_t last : {0u, 1u}) {
        FormatCallParams params;
        params.lastRowFlag = last;
        std::vector<MBBlockRecord> want(mbs);
        ASSERT_EQ(0, words->FormatBlocks(hw.data(), reinterpret_cast<int16_t*>(want.data()), 0, mbs, &params));
        for (bool opt : {false, true}) {
          std::unique_ptr<CDCTInputFormatter> f;
          if (opt) f = Ready<Opt>(s);
          else f = Ready<Base>(s);
          std::vector<MBBlockRecord> got(mbs);
          // The expected records start as zeros and these as 0x5A, so a sample that the formatter
          // leaves unwritten cannot match by chance.
          std::memset(got.data(), 0x5A, got.size() * sizeof(MBBlockRecord));
          ASSERT_EQ(0, f->FormatBlocks(hv.data(), reinterpret_cast<int16_t*>(got.data()), 0, mbs, &params));
          ASSERT_EQ(-1, FirstDifference(reinterpret_cast<const uint8_t*>(want.data()),
                                        reinterpret_cast<const uint8_t*>(got.data()), mbs * sizeof(MBBlockRecord)))
              << "layout " << c.layout << " width " << c.width << " depth " << int(c.depth) << " last " << last
              << (opt ? " opt" : " ref") << " kind " << kind;
        }
      }
    }
}

// Pixel 16 is component 32, at word 10 and bit 20, hence byte 40 with phase 20. Pixel 32 is
// component 64, at word 21 and bit 10, hence byte 84 with phase 10.
TEST(V210InputBlocks, SingleMacroblockStartsAtItsPhase) {
  // src at byte 40 of a line with phase 20 is macroblock 1: pixels 16..31.
  TestRng rng(TestSeed());
  Geometry s;
  s.width = 48;
  const Picture pic = Picture::Random(48, 16, rng, 5);
  const std::vector<uint8_t> v = pic.V210(128, rng, false);
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTInputFormatter> f;
    if (opt) f = Ready<Opt>(s);
    else f = Ready<Base>(s);
    std::vector<MBBlockRecord> all(3), one(1);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(v.data(), reinterpret_cast<int16_t*>(all.data()), 0, 3, &params));
    for (uint32_t phase : {20u, 10u}) {
      const int k = phase == 20 ? 1 : 2;
      // For v210 input the chromaSiting parameter carries the start phase of the first macroblock.
      params.chromaSiting = phase;
      ASSERT_EQ(0, f->FormatBlocks(v.data() + (k == 1 ? 40 : 84), reinterpret_cast<int16_t*>(one.data()), 0, 1,
                                   &params));
      EXPECT_EQ(0, std::memcmp(&all[k], &one[0], sizeof(MBBlockRecord))) << "macroblock " << k;
    }
    // Any other phase is 0.
    params.chromaSiting = 7;
    ASSERT_EQ(0, f->FormatBlocks(v.data(), reinterpret_cast<int16_t*>(one.data()), 0, 1, &params));
    EXPECT_EQ(0, std::memcmp(&all[0], &one[0], sizeof(MBBlockRecord)));
    // Row 3 of the first luma block begins at sample 24. Its value is centred by 512, since the
    // depth is 10 and the midpoint is not kept.
    EXPECT_EQ(pic.stream[3][1] - 512, one[0].block[0][8 * 3]) << "Y0 of line 3";
  }
}

TEST(V210InputBlocks, KeepMidpointAndErrors) {
  TestRng rng(TestSeed());
  Geometry s;
  s.width = 32;
  const Picture pic = Picture::Random(32, 16, rng, 5);
  const std::vector<uint8_t> v = pic.V210(128, rng, false);
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTInputFormatter> f;
    // Built without Init, so the first call must be refused although both of its pointers are
    // valid.
    if (opt) f = std::make_unique<Opt>();
    else f = std::make_unique<Base>();
    std::vector<MBBlockRecord> recs(2);
    FormatCallParams params;
    int16_t* d = reinterpret_cast<int16_t*>(recs.data());
    EXPECT_EQ(kKernelNotInitialised, f->FormatBlocks(v.data(), d, 0, 2, &params));
    f = opt ? std::unique_ptr<CDCTInputFormatter>(Ready<Opt>(s)) : std::unique_ptr<CDCTInputFormatter>(Ready<Base>(s));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, d, 0, 2, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(v.data(), nullptr, 0, 2, &params));
    params.keepMidpoint = 2;  // blocks keep the midpoint for any non-zero flag
    ASSERT_EQ(0, f->FormatBlocks(v.data(), d, 0, 2, &params));
    EXPECT_EQ(pic.stream[0][1], recs[0].block[0][0]);
    // Block 4 starts with the first Cb sample in this block layout, stored uncentred like the
    // luma.
    EXPECT_EQ(pic.stream[0][0], recs[0].block[4][0]);
  }
}

// ---------------------------------------------------------------------------------
// Lines.
// ---------------------------------------------------------------------------------
TEST(V210InputLines, ConvertWholeLinesAndTheirRemainders) {
  TestRng rng(TestSeed());
  // Past the last whole group of six pixels these widths leave 0, 2, 4, 2 and 2, so both possible
  // remainders are covered.
  for (uint16_t width : {uint16_t(1920), uint16_t(1280), uint16_t(1924), uint16_t(1922), uint16_t(50)}) {
    Geometry s;
    s.width = width;
    s.height = 16;
    const uint64_t row = PackedRowBytes(kPixelV210, 8, width, 1);
    const Picture pic = Picture::Random(width, 16, rng, 5);
    const std::vector<uint8_t> v = pic.V210(row, rng, true);
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTInputFormatter> f;
      if (opt) f = Ready<Opt>(s);
      else f = Ready<Base>(s);
      // This is exactly 16 lines of two 16-bit components per pixel, so a write past the end of
      // the Cr plane hits the guard bytes.
      const size_t planeBytes = size_t(width) * 16 * 2 * 2;
      GuardedBuffer planes(planeBytes, 0xEE);
      FormatCallParams params;
      params.keepMidpoint = 2;  // lines keep the midpoint only for 1
      ASSERT_EQ(0, f->FormatLines(v.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
      ASSERT_TRUE(planes.GuardsIntact());
      EXPECT_EQ(row, f->rowStride);
      const int16_t* y = reinterpret_cast<const int16_t*>(planes.data());
      // The planes follow one another without gaps: at width 50, luma takes 800 samples, Cb starts
      // at 800 and Cr at 1200, each with 25 samples a line.
      const int16_t* cb = y + size_t(width) * 16;
      const int16_t* cr = cb + size_t(width / 2) * 16;
      for (uint32_t r = 0; r < 16; ++r)
        for (uint32_t j = 0; j < width / 2u; ++j) {
          const std::vector<uint16_t>& c = pic.stream[r];
          ASSERT_EQ(c[4 * j] - 512, cb[r * (width / 2) + j]) << width << " row " << r << " pair " << j;
          ASSERT_EQ(c[4 * j + 1] - 512, y[r * width + 2 * j]) << width << " row " << r << " pair " << j;
          ASSERT_EQ(c[4 * j + 2] - 512, cr[r * (width / 2) + j]) << width << " row " << r << " pair " << j;
          ASSERT_EQ(c[4 * j + 3] - 512, y[r * width + 2 * j + 1]) << width << " row " << r << " pair " << j;
        }
      // Errors: not initialised, null, an unaddressable layout (-3 with the v210 row length
      // in rowStride), an odd width.
      Geometry bad = s;
      bad.layout = 16;
      auto g = Ready<Opt>(bad);
      // Zeroed so that the check after the failing call proves that this call stored the row
      // length before it returned.
      g->rowStride = 0;
      EXPECT_EQ(kKernelBadStructure, g->FormatLines(v.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
      EXPECT_EQ(row, g->rowStride);
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(nullptr, reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
      Opt fresh;
      EXPECT_EQ(kKernelNotInitialised, fresh.FormatLines(v.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
    }
  }
}

// ---------------------------------------------------------------------------------
// SSE2 against the reference: lines (the SSE2 path) and blocks, random and extreme rows,
// both depths, the keep flag, limits that cut (and cross), guard bytes around the planes.
// ---------------------------------------------------------------------------------
struct PairCase {
  uint16_t width;
  uint8_t depth;
  uint32_t layout, frameCoded, keep;
  // Four zeros keep the default limits. Values such as 40000 and 65535 do not fit a signed 16-bit
  // sample, so a signed comparison would misread them; 65535 would count as -1.
  uint16_t lumaMin, lumaMax, chromaMin, chromaMax;
};

class V210InputPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(V210InputPair, Sse2MatchesReference) {
  const PairCase& c = GetParam();
  Geometry s;
  s.width = c.width;
  s.height = 32;
  s.depth = c.depth;
  s.layout = c.layout;
  s.frameCoded = c.frameCoded;
  // With crossing limits such as luma 700 to 300, a sample of 1023 must give 300 and one of 200
  // must give 700. The SSE2 class has to apply the maximum and minimum with the same outcome as
  // the reference.
  s.lumaMin = c.lumaMin, s.lumaMax = c.lumaMax, s.chromaMin = c.chromaMin, s.chromaMax = c.chromaMax;
  auto ref = Ready<Base>(s);
  auto opt = Ready<Opt>(s);
  const uint64_t row = PackedRowBytes(kPixelV210, 8, c.width, 1);
  TestRng rng(TestSeed());
  const std::string name = "width " + std::to_string(c.width) + " depth " + std::to_string(c.depth) + " layout " +
                           std::to_string(c.layout) + " keep " + std::to_string(c.keep);
  for (int iter = 0; iter < 12; ++iter) {
    // The iteration number doubles as the kind: 0 to 3 are the fixed pictures and 4 to 11 random
    // ones. Odd iterations also set random top bits.
    const Picture pic = Picture::Random(c.width, 32, rng, iter);
    const std::vector<uint8_t> v = pic.V210(row, rng, iter % 2 == 1);
    FormatCallParams params;
    params.keepMidpoint = c.keep;
    const size_t planeBytes = size_t(c.width) * 32 * 2 * 2;
    // The planes have room for all 32 lines although the call passes 0 and 16. Both start as 0xEE,
    // so bytes neither class writes compare equal, and a stray write by one of them shows as a
    // difference.
    GuardedBuffer want(planeBytes, 0xEE), got(planeBytes, 0xEE);
    const int32_t a = ref->FormatLines(v.data(), reinterpret_cast<int16_t*>(want.data()), 0, 16, &params);
    const int32_t b = opt->FormatLines(v.data(), reinterpret_cast<int16_t*>(got.data()), 0, 16, &params);
    // The results only have to agree here; neither is required to be 0.
    ASSERT_EQ(a, b) << name;
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << name;
    ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), planeBytes))
        << name << " iter " << iter << " seed " << TestSeed();
    const uint32_t mbs = (c.width + 15) / 16;
    std::vector<MBBlockRecord> x(mbs), y(mbs);
    ASSERT_EQ(ref->FormatBlocks(v.data(), reinterpret_cast<int16_t*>(x.data()), 0, mbs, &params),
              opt->FormatBlocks(v.data(), reinterpret_cast<int16_t*>(y.data()), 0, mbs, &params));
    ASSERT_EQ(0, std::memcmp(x.data(), y.data(), mbs * sizeof(MBBlockRecord))) << name << " blocks";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Widths, V210InputPair,
    ::testing::Values(PairCase{1920, 10, 1, 1, 0, 0, 0, 0, 0}, PairCase{1920, 8, 1, 1, 1, 0, 0, 0, 0},
                      PairCase{1440, 10, 4, 1, 0, 0, 0, 0, 0}, PairCase{1280, 8, 8, 0, 0, 0, 0, 0, 0},
                      PairCase{1280, 10, 1, 0, 1, 64, 940, 64, 960}, PairCase{1924, 10, 1, 1, 0, 0, 0, 0, 0},
                      PairCase{1922, 8, 1, 1, 0, 16, 235, 16, 240}, PairCase{50, 10, 1, 1, 0, 700, 300, 900, 100},
                      PairCase{96, 10, 1, 1, 0, 0, 65535, 40000, 65535}, PairCase{46, 8, 4, 0, 1, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<PairCase>& i) {
      // The index keeps names distinct even for cases that share width, depth and layout, as the
      // test framework requires. The first case becomes w1920_d10_layout1_0.
      return "w" + std::to_string(i.param.width) + "_d" + std::to_string(i.param.depth) + "_layout" +
             std::to_string(i.param.layout) + "_" + std::to_string(i.index);
    });

}  // namespace
