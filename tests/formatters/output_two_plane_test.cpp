// Pixel format 64 output formatters: the stated values of the block and line writers, the
// record's plane rows, the SSE2 block and line writers against their reference twins (guard
// bytes around each plane, every field layout, row bytes 0 and larger, a field gap), and the
// semi-planar writers' 8-bit image.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/field_geometry.h"
#include "base/geometry.h"
#include "formatters/output/two_plane_output.h"
#include "formatters/output/yuv_output.h"
#include "output_info.h"
#include "support/test_support.h"

namespace {

using outputtest::MakeInfo;
using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;

// Views the records as one flat run of 16-bit samples, the form the block writers take. The
// pointer is into the vector's own storage, so the vector must outlive the call and must not be
// resized meanwhile.
uint16_t* Samples(std::vector<MBBlockRecord>& run) { return reinterpret_cast<uint16_t*>(run.data()); }

std::unique_ptr<CDCTOutputFormatter> MakeBlocks(bool opt) {
  if (opt) return std::make_unique<COptOutputFormatter_YUV_10Bit_2_8>();
  return std::make_unique<CBaseOutputFormatter_YUV_10Bit_2_8>();
}

// Every sample of a record's luma blocks `y0`/`y1` alternately, chroma `cb`, `cr` (14-bit scale).
void FillPair(const Formatter& f, MBBlockRecord& rec, uint16_t y0, uint16_t cb, uint16_t y1, uint16_t cr) {
  // Entries of the offset table count groups of 8 samples, so 8 * t[b] is the first sample of
  // block b. The callers run Init on the formatter before they fill a record through its table.
  const uint16_t* t = f.BlockOffsetTable;
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 64; ++i) {
      // Blocks 0 to 3 are luma, 4 and 5 Cb, 6 and 7 Cr. A block row has 8 samples, so the parity
      // of i is the parity of the column: even columns get y0, odd ones y1, and every pixel pair
      // of the macroblock holds the same four values.
      const uint16_t v = b < 4 ? (i % 2 ? y1 : y0) : b < 6 ? cb : cr;
      reinterpret_cast<uint16_t*>(&rec)[8 * t[b] + i] = v;
    }
}

// Writes one macroblock of a repeated pixel pair and compares every byte of both planes with
// hand-worked values. Since all 16 lines and all 8 pairs of a line must be alike, a block put in
// the wrong place or a skipped line shows up as well.
TEST(OutputTwoPlaneBlocks, StatedValuesOrdersAndRecordRows) {
  struct Case {
    uint32_t order;
    uint16_t y0, cb, y1, cr;  // 10-bit codes
    uint8_t bytes[4], fields;
  };
  // An image byte is the code >> 2, and the low two bits of the four codes share one byte, the
  // first sample in output order lying in the lowest bits. Third row: 1023 and 514 give 255 and
  // 128 with remainders 3 and 2, so the byte is 10 11 10 11 in binary, 0xBB. The first two rows
  // give bytes that read the same with the fields reversed, so it is the third that pins down this
  // direction.
  const Case cases[] = {
      {1, 1023, 341, 1, 683, {255, 85, 0, 170}, 0xD7},
      {2, 1023, 341, 1, 683, {85, 255, 170, 0}, 0x7D},
      {1, 1023, 514, 1023, 514, {255, 128, 255, 128}, 0xBB},
      {2, 64, 512, 940, 960, {128, 16, 240, 235}, 0x00},
  };
  for (bool opt : {false, true})
    for (const Case& c : cases) {
      FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1, c.order);
      std::unique_ptr<CDCTOutputFormatter> f = MakeBlocks(opt);
      ASSERT_EQ(0, f->Init(&info));
      std::vector<MBBlockRecord> run(1);
      // A 10-bit code becomes a 14-bit sample by a shift of 4, so 1023 turns into 16368. The four
      // bits below the code are zero, which leaves no rounding to influence the stated bytes.
      FillPair(*f, run[0], uint16_t(c.y0 << 4), uint16_t(c.cb << 4), uint16_t(c.y1 << 4), uint16_t(c.cr << 4));
      // A line of 16 pixels takes 32 image bytes and 8 bytes of low bits, one for each pixel pair.
      // Each buffer has its own fill value, and dst is passed only to show that the writers leave
      // it alone.
      GuardedBuffer image(16 * 32, 0x11), low(16 * 8, 0x22), dst(64, 0x33);
      FormatCallParams p;
      p.msbPlaneRow = image.data();
      p.lsbPlaneRow = low.data();
      ASSERT_EQ(0, f->FormatBlocks(Samples(run), dst.data(), 0, 1, &p));
      const std::string what = std::string(opt ? "sse2" : "reference") + " order " + std::to_string(c.order);
      for (int line = 0; line < 16; ++line)
        for (int pair = 0; pair < 8; ++pair) {
          ASSERT_EQ(0, std::memcmp(image.data() + 32 * line + 4 * pair, c.bytes, 4)) << what << " line " << line;
          ASSERT_EQ(c.fields, low.data()[8 * line + pair]) << what << " line " << line;
        }
      EXPECT_TRUE(image.GuardsIntact() && low.GuardsIntact() && dst.GuardsIntact()) << what;
      for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(0x33, dst.data()[i]) << what << ": dst is not written";
      // The reference moves the record's rows past the run (32 and 8 bytes a macroblock);
      // the SSE2 writer leaves them.
      EXPECT_EQ(image.data() + (opt ? 0 : 32), p.msbPlaneRow) << what;
      EXPECT_EQ(low.data() + (opt ? 0 : 8), p.lsbPlaneRow) << what;
      EXPECT_EQ(1, p.twoPlaneFlag);
    }
}

// Checks the error returns, then 8-bit content, then the settings for which the SSE2 writer
// succeeds without output. The low plane starts at 0xFF so that both outcomes are visible: it must
// still be 0xFF after the rejected calls and 0 after the good one.
TEST(OutputTwoPlaneBlocks, EightBitSamplesErrorsAndWhatIsNotWritten) {
  FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1, 1);
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> f = MakeBlocks(opt);
    std::vector<MBBlockRecord> run(1);
    ASSERT_EQ(0, f->Init(&info));
    // An 8-bit value shifted by 6 is the 10-bit code 4x on the 14-bit scale: 235 << 6 is 15040,
    // which is 940 << 4. The two low bits of 4x are 0, hence the zero plane expected further down.
    FillPair(*f, run[0], 235 << 6, 16 << 6, 17 << 6, 240 << 6);  // 8-bit depth: x << 6
    // Init has already succeeded, so the flag is cleared by hand to reach the not-initialised
    // return. The second Init below restores it; without that the null pointer checks would not be
    // reached.
    f->initialised = 0;
    GuardedBuffer image(16 * 32, 0), low(16 * 8, 0xFF);
    FormatCallParams p;
    p.msbPlaneRow = image.data();
    p.lsbPlaneRow = low.data();
    EXPECT_EQ(kKernelNotInitialised, f->FormatBlocks(Samples(run), image.data(), 0, 1, &p));
    ASSERT_EQ(0, f->Init(&info));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, image.data(), 0, 1, &p));
    // A null dst is refused although this format puts its output in the record's plane rows, so
    // callers have to pass some non-null pointer.
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(Samples(run), nullptr, 0, 1, &p));
    FormatCallParams noLow = p;
    noLow.lsbPlaneRow = nullptr;
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(Samples(run), image.data(), 0, 1, &noLow));
    for (size_t i = 0; i < low.size(); ++i) ASSERT_EQ(0xFF, low.data()[i]) << "written before the checks";
    ASSERT_EQ(0, f->FormatBlocks(Samples(run), image.data(), 0, 1, &p));
    const uint8_t want[4] = {235, 16, 17, 240};
    EXPECT_EQ(0, std::memcmp(image.data(), want, 4));
    for (size_t i = 0; i < low.size(); ++i) ASSERT_EQ(0, low.data()[i]) << "an 8-bit sample has no low bits";
  }
  // The SSE2 writer: nothing for an order other than 1 and 2, nothing at half resolution.
  for (uint32_t divisor : {1u, 2u}) {
    // Each pass departs from the supported settings in one respect: divisor 1 runs at full
    // resolution with order 4, divisor 2 runs with order 1 at half resolution and layout 16. Both
    // calls return 0, so only the untouched 0x77 fill shows that nothing was written.
    FormatterInfo_t other = MakeInfo(16, 16, 1, divisor == 1 ? 1 : 16, divisor, divisor == 1 ? 4 : 1);
    COptOutputFormatter_YUV_10Bit_2_8 f;
    ASSERT_EQ(0, f.Init(&other));
    std::vector<MBBlockRecord> run(1);
    FillPair(f, run[0], 100, 200, 300, 400);
    GuardedBuffer image(16 * 32, 0x77), low(16 * 8, 0x77);
    FormatCallParams p;
    p.msbPlaneRow = image.data();
    p.lsbPlaneRow = low.data();
    ASSERT_EQ(0, f.FormatBlocks(Samples(run), image.data(), 0, 1, &p));
    for (size_t i = 0; i < image.size(); ++i) ASSERT_EQ(0x77, image.data()[i]) << divisor;
    for (size_t i = 0; i < low.size(); ++i) ASSERT_EQ(0x77, low.data()[i]) << divisor;
  }
}

// ---------------------------------------------------------------------------------
// SSE2 block writer against the reference.
// ---------------------------------------------------------------------------------
struct BlockCase {
  // One picture setup for the comparison. extraRowBytes is added to the packed row of 2 * width
  // bytes, with 0 selecting the formatter's default stride; gap is the field gap in bytes; lastRow
  // makes the test set padLines to 6.
  uint32_t layout, frameCoded;
  uint16_t width;
  uint32_t extraRowBytes, gap;
  bool lastRow;
  uint32_t componentCode, order;
};

// Serves both as the test name generator and as failure text. googletest accepts only letters,
// digits and underscores here and wants distinct names; layout, coding and width already differ
// between any two cases.
std::string BlockName(const ::testing::TestParamInfo<BlockCase>& i) {
  const BlockCase& c = i.param;
  return "layout" + std::to_string(c.layout) + (c.frameCoded ? "_frame" : "_field") + "_w" + std::to_string(c.width) +
         "_rb" + std::to_string(c.extraRowBytes) + "_gap" + std::to_string(c.gap) + (c.lastRow ? "_last" : "") +
         "_cc" + std::to_string(c.componentCode) + "_o" + std::to_string(c.order);
}

std::vector<BlockCase> BlockCases() {
  std::vector<BlockCase> v;
  int n = 0;
  // Layout values are single bits, so doubling visits each one up to the last constant.
  for (uint32_t layout = 1; layout <= kLayoutSecondFieldOnly1024; layout <<= 1)
    for (uint32_t fc : {1u, 0u})
      for (uint16_t width : {uint16_t(1920), uint16_t(1280), uint16_t(88)}) {
        ++n;
        // The running count spreads the other settings over the cases instead of multiplying them
        // out. Odd cases have the default stride and order 1, even ones 80 extra bytes and order
        // 2; every fourth case, starting with the first, uses component code 601. With three
        // widths, n % 3 == 0 always lands on width 88, so adding or removing a width changes which
        // settings occur together.
        v.push_back({layout, fc, width, n % 2 ? 0u : 80u, IsStackedFieldLayout(layout) ? 48u : 0u, n % 3 == 0,
                     n % 4 == 1 ? kComponentYcbcr601 : kComponentYcbcr709, n % 2 ? 1u : 2u});
      }
  return v;
}

class OutputTwoPlanePair : public ::testing::TestWithParam<BlockCase> {};

// Every macroblock row of one picture, placed as the decoder places rows (the row's
// lines x S apart, the 2-bit plane a quarter of that), into planes between guard bytes.
// With component code 4 the SSE2 writer re-matrixes; its bytes are then the reference's on
// the samples after the same conversion.
TEST_P(OutputTwoPlanePair, Sse2MatchesReference) {
  const BlockCase& c = GetParam();
  const uint16_t height = 64;
  FormatterInfo_t info = MakeInfo(c.width, height, c.frameCoded, c.layout, 1, c.order, c.componentCode);
  // The reference is set up with component code 709 in every case. For 601 cases its input is
  // converted beforehand in the row loop, so only the SSE2 writer's own setup carries the tested
  // code.
  FormatterInfo_t plain = MakeInfo(c.width, height, c.frameCoded, c.layout, 1, c.order, kComponentYcbcr709);
  if (c.lastRow) info.padLines = plain.padLines = 6;
  CBaseOutputFormatter_YUV_10Bit_2_8 ref;
  COptOutputFormatter_YUV_10Bit_2_8 opt;
  ASSERT_EQ(0, ref.Init(&plain));
  ASSERT_EQ(0, opt.Init(&info));
  // S is the image plane's stride in bytes and S / 4 that of the 2-bit plane, so S has to stay a
  // multiple of 4. Width 88 with 80 extra bytes gives 256 and 64.
  const uint64_t S = 2u * c.width + c.extraRowBytes;
  for (CDCTOutputFormatter* f : {static_cast<CDCTOutputFormatter*>(&ref), static_cast<CDCTOutputFormatter*>(&opt)}) {
    f->SetRowBytes(c.extraRowBytes ? uint32_t(S) : 0);
    f->SetFieldGap(c.gap);
  }
  // In a stacked layout the second field starts one area after the first, an area being half the
  // picture's lines of both planes plus the gap. At width 88 with no extra bytes and a gap of 48
  // that is 32 * (176 + 44) + 48 = 7088 bytes. Each plane has its own buffer here, so each must
  // reach one area plus half its lines: 12720 bytes for the image and 8496 for the low bits.
  const uint64_t half = height / 2, area = half * (S + S / 4) + c.gap;
  const bool stacked = IsStackedFieldLayout(c.layout);
  const size_t imageBytes = stacked ? area + half * S : height * S;
  const size_t lowBytes = stacked ? area + half * (S / 4) : height * (S / 4);
  const uint32_t rowLines = DecodeFieldLayout(c.layout, c.frameCoded == 1, 1).rowsPerMacroblockRow;
  TestRng rng(testsupport::TestSeed());
  for (int iter = 0; iter < 6; ++iter) {
    // Both writers start from the same fill, so bytes that neither touches compare equal, while a
    // byte written by only one differs unless it happens to match the fill. Alternating 0x00 and
    // 0xFF makes such a match less likely to hide anything.
    const uint8_t fill = iter % 2 ? 0xFF : 0x00;
    GuardedBuffer wantImage(imageBytes, fill), wantLow(lowBytes, fill), gotImage(imageBytes, fill),
        gotLow(lowBytes, fill);
    for (uint32_t row = 0; row < info.mbRows; ++row) {
      std::vector<MBBlockRecord> run(info.mbColumns);
      for (MBBlockRecord& rec : run)
        for (int i = 0; i < 512; ++i) {
          uint16_t& v = reinterpret_cast<uint16_t*>(&rec)[i];
          // Pass 0 is all zero, pass 1 the 14-bit maximum, pass 2 draws from the whole 16-bit
          // range to exercise samples beyond 14 bits, and later passes stay within 0 to 16383.
          v = iter == 0 ? 0 : iter == 1 ? 16383 : static_cast<uint16_t>(rng.Range(0, iter == 2 ? 65535 : 16383));
        }
      // The conversion runs in place, so it works on a copy: the SSE2 writer must still receive
      // the unconverted samples, or they would be converted twice.
      std::vector<MBBlockRecord> converted = run;
      if (c.componentCode == kComponentYcbcr601) {
        FormatCallParams walk;
        opt.firstConversion.ConvertBlocks10(Samples(converted), Samples(converted), uint16_t(run.size()), &walk);
      }
      // Byte offset of this macroblock row in the image plane, and a quarter of it in the 2-bit
      // plane. If rowLines is 16 and S is 3840, row 1 starts at 61440 and 15360.
      const uint64_t o = uint64_t(rowLines) * S * row;
      // The parameter records are made anew for each row because the reference advances the plane
      // pointers it is given; reusing them would start the next row at the wrong place.
      FormatCallParams pr, po;
      pr.lastRowFlag = po.lastRowFlag = row + 1 == info.mbRows ? 1 : 0;
      pr.msbPlaneRow = wantImage.data() + o, pr.lsbPlaneRow = wantLow.data() + o / 4;
      po.msbPlaneRow = gotImage.data() + o, po.lsbPlaneRow = gotLow.data() + o / 4;
      ASSERT_EQ(0, ref.FormatBlocks(Samples(converted), wantImage.data(), 0, info.mbColumns, &pr));
      ASSERT_EQ(0, opt.FormatBlocks(Samples(run), gotImage.data(), 0, info.mbColumns, &po));
    }
    const std::string what = BlockName({c, 0}) + " iter " + std::to_string(iter) + " seed " +
                             std::to_string(testsupport::TestSeed());
    ASSERT_TRUE(wantImage.GuardsIntact() && wantLow.GuardsIntact()) << what;
    ASSERT_TRUE(gotImage.GuardsIntact() && gotLow.GuardsIntact()) << what;
    ASSERT_EQ(-1, FirstDifference(wantImage.data(), gotImage.data(), imageBytes)) << what << " (image)";
    ASSERT_EQ(-1, FirstDifference(wantLow.data(), gotLow.data(), lowBytes)) << what << " (2-bit plane)";
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OutputTwoPlanePair, ::testing::ValuesIn(BlockCases()), BlockName);

// ---------------------------------------------------------------------------------
// Line writers.
// ---------------------------------------------------------------------------------
template <class T>
struct Lines {
  std::vector<T> y, cb, cr;
  // An odd width ends in half a pixel pair, which still has its chroma sample.
  Lines(uint32_t w, uint32_t n) : y(size_t(w) * n), cb((size_t(w) + 1) / 2 * n), cr((size_t(w) + 1) / 2 * n) {}
};

// Builds one set of test lines: zeros, then the maximum, then alternating extremes, then random
// values. The chroma indices are shifted by 1 and 2, so in the alternating pass Cb and Cr of a
// pair are at opposite extremes and swapping them would be noticed. The generator is drawn from
// only when iter is 3 or more.
template <class T>
Lines<T> RandomLines(uint32_t w, uint32_t n, int iter, TestRng& rng) {
  Lines<T> l(w, n);
  const int top = sizeof(T) == 2 ? 1023 : 255;
  auto v = [&](size_t i) { return T(iter == 0 ? 0 : iter == 1 ? top : iter == 2 ? (i % 2 ? top : 0) : rng.Range(0, top)); };
  for (size_t i = 0; i < l.y.size(); ++i) l.y[i] = v(i);
  for (size_t i = 0; i < l.cb.size(); ++i) l.cb[i] = v(i + 1), l.cr[i] = v(i + 2);
  return l;
}

// Lines of 10-bit samples have their own formatter classes, while 8-bit lines go through the same
// classes as the blocks.
std::unique_ptr<CDCTOutputFormatter> MakeLines(bool opt, bool tenBit) {
  if (tenBit) {
    if (opt) return std::make_unique<COptOutputFormatter_YUV_10Bit_2_8_10BitIn>();
    return std::make_unique<CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn>();
  }
  return MakeBlocks(opt);
}

TEST(OutputTwoPlaneLines, StatedValuesRowsAndErrors) {
  // Pairs: (1, 2, 3, 0) then (1023, 514, 0, 1023), the rest 0.
  Lines<uint16_t> l(16, 1);
  const uint16_t y[4] = {1, 3, 1023, 0}, cb[2] = {2, 514}, cr[2] = {0, 1023};
  std::memcpy(l.y.data(), y, sizeof(y)), std::memcpy(l.cb.data(), cb, sizeof(cb)), std::memcpy(l.cr.data(), cr, sizeof(cr));
  for (bool opt : {false, true})
    for (uint32_t order : {1u, 2u}) {
      FormatterInfo_t info = MakeInfo(16, 16, 1, 4, 1, order);
      std::unique_ptr<CDCTOutputFormatter> f = MakeLines(opt, true);
      ASSERT_EQ(0, f->Init(&info));
      GuardedBuffer image(32, 0x11), low(8, 0x22), dst(32, 0x33);
      FormatCallParams p;
      p.msbPlaneRow = image.data();
      p.lsbPlaneRow = low.data();
      Lines<uint16_t> c = l;
      ASSERT_EQ(0, f->FormatLines(c.y.data(), c.cb.data(), c.cr.data(), dst.data(), 0, 1, &p));
      const uint8_t want1[2][4] = {{0, 0, 0, 0}, {255, 128, 0, 255}}, want2[2][4] = {{0, 0, 0, 0}, {128, 255, 255, 0}};
      // For the first pair the low bits are Y 1, Cb 2, Y 3, Cr 0. Order 1 packs them from the
      // lowest bits up as 00 11 10 01, 0x39; order 2 takes Cb first and gives 11 00 01 10, 0xC6.
      // All four codes are below 4, so the image bytes are 0 and the values survive only in this
      // plane.
      const uint8_t fields1[2] = {0x39, 0xCB}, fields2[2] = {0xC6, 0x3E};
      const std::string what = std::string(opt ? "sse2" : "reference") + " order " + std::to_string(order);
      for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(0, std::memcmp(image.data() + 4 * k, order == 1 ? want1[k] : want2[k], 4)) << what << " pair " << k;
        EXPECT_EQ(order == 1 ? fields1[k] : fields2[k], low.data()[k]) << what << " pair " << k;
      }
      for (size_t i = 0; i < dst.size(); ++i) ASSERT_EQ(0x33, dst.data()[i]) << what;
      EXPECT_TRUE(image.GuardsIntact() && low.GuardsIntact()) << what;
      EXPECT_EQ(32u, f->rowStride) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(c.y.data(), c.cb.data(), c.cr.data(), dst.data(), 0, 1, nullptr));
      // Several lines in a layout with no placement: -3 with the stride left at S.
      f->SetRowBytes(64);
      f->fieldLayout = 3;
      // The planes in this test hold a single 32-byte line, so the two-line call has to fail
      // before it writes anything.
      Lines<uint16_t> two(16, 2);
      EXPECT_EQ(kKernelBadStructure, f->FormatLines(two.y.data(), two.cb.data(), two.cr.data(), dst.data(), 0, 2, &p));
      EXPECT_EQ(64u, f->rowStride) << what;
    }
}

// One setup for the line writers. Unlike in BlockCase, rowBytes is the whole stride handed to
// SetRowBytes, with 0 for the default.
struct LineCase {
  bool tenBit;
  uint32_t width, lines, layout, rowBytes, componentCode, order;
};

std::string LineName(const LineCase& c) {
  return std::string(c.tenBit ? "10bit" : "8bit") + " w" + std::to_string(c.width) + " lines " +
         std::to_string(c.lines) + " layout " + std::to_string(c.layout) + " rb " + std::to_string(c.rowBytes) +
         " cc " + std::to_string(c.componentCode) + " order " + std::to_string(c.order);
}

// Both planes between guard bytes; the lines of a stacked layout one field area apart.
TEST(OutputTwoPlaneLines, Sse2MatchesReference) {
  const LineCase cases[] = {
      {true, 1920, 1, 1, 0, kComponentYcbcr709, 1},    {true, 1920, 1, 4, 4096, kComponentYcbcr601, 2},
      {true, 1920, 4, 1, 2048, kComponentYcbcr709, 2}, {true, 1280, 4, 4, 0, kComponentYcbcr709, 1},
      {true, 1280, 4, 8, 2624, kComponentYcbcr601, 1}, {true, 64, 6, 128, 0, kComponentYcbcr709, 2},
      {true, 64, 3, 2, 192, kComponentYcbcr709, 1},    {false, 1920, 1, 1, 0, kComponentYcbcr709, 2},
      {false, 1920, 3, 1, 4096, kComponentYcbcr709, 1}, {false, 40, 3, 1, 0, kComponentYcbcr709, 2},
      // Odd widths end in half a pixel pair, whose 2-bit byte is still written (10-bit lines:
      // the 8-bit lines and re-matrixing take even widths only).
      {true, 41, 2, 1, 96, kComponentYcbcr709, 1},     {true, 23, 3, 4, 64, kComponentYcbcr709, 2},
  };
  const uint16_t height = 16;
  const uint32_t gap = 32;
  TestRng rng(testsupport::TestSeed());
  for (const LineCase& c : cases) {
    // The stride the test expects: 10-bit lines use rowBytes only when it exceeds the packed row,
    // 8-bit lines use any non-zero value. Width 1920 with 2048 row bytes therefore still has S =
    // 3840, while width 41 with 96 has S = 96 and 24 bytes of low bits for its 21 pairs.
    const uint64_t S = c.rowBytes > 2u * c.width || !c.tenBit ? (c.rowBytes ? c.rowBytes : 2u * c.width) : 2u * c.width;
    const bool stacked = c.tenBit && c.lines > 1 && IsStackedFieldLayout(c.layout);
    const uint64_t area = uint64_t(height / 2) * (S + S / 4) + gap;
    // A field holds every second line, so the area past the first field needs half the line count,
    // rounded up for an odd count.
    const size_t imageBytes = stacked ? area + (c.lines + 1) / 2 * S : c.lines * S;
    const size_t lowBytes = stacked ? area + (c.lines + 1) / 2 * (S / 4) : c.lines * (S / 4);
    for (int iter = 0; iter < 5; ++iter) {
      std::vector<uint8_t> planes[2][2];
      for (bool opt : {false, true}) {
        FormatterInfo_t info = MakeInfo(uint16_t(c.width), height, 1, c.layout, 1, c.order, c.componentCode);
        std::unique_ptr<CDCTOutputFormatter> f = MakeLines(opt, c.tenBit);
        ASSERT_EQ(0, f->Init(&info));
        f->SetRowBytes(c.rowBytes);
        f->SetFieldGap(gap);
        GuardedBuffer image(imageBytes, 0xC3), low(lowBytes, 0xC3), dst(16);
        FormatCallParams p;
        p.msbPlaneRow = image.data();
        p.lsbPlaneRow = low.data();
        TestRng same(rng);  // both twins get the same lines
        int32_t r;
        if (c.tenBit) {
          Lines<uint16_t> l = RandomLines<uint16_t>(c.width, c.lines, iter, same);
          r = f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), dst.data(), 0, c.lines, &p);
        } else {
          Lines<uint8_t> l = RandomLines<uint8_t>(c.width, c.lines, iter, same);
          r = f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), dst.data(), 0, c.lines, &p);
        }
        ASSERT_EQ(0, r) << LineName(c);
        ASSERT_TRUE(image.GuardsIntact() && low.GuardsIntact()) << LineName(c) << (opt ? " sse2" : " reference");
        // Index 0 is the reference and 1 the SSE2 writer. The bytes are copied out because the
        // guarded buffers end with this pass, before the two results can be compared.
        planes[opt][0].assign(image.data(), image.data() + imageBytes);
        planes[opt][1].assign(low.data(), low.data() + lowBytes);
        // The shared generator moves on only after the second writer has used its copy. Advancing
        // it after the reference would give the twins different random lines; not advancing it
        // would repeat the same ones in every later pass.
        if (opt) rng = same;
      }
      const std::string what = LineName(c) + " iter " + std::to_string(iter);
      ASSERT_EQ(-1, FirstDifference(planes[0][0].data(), planes[1][0].data(), imageBytes)) << what << " (image)";
      ASSERT_EQ(-1, FirstDifference(planes[0][1].data(), planes[1][1].data(), lowBytes)) << what << " (2-bit plane)";
      if (!c.tenBit) {  // 8-bit lines carry no low bits
        // Only the width / 2 bytes that belong to pixel pairs are checked, as the rest of a padded
        // row keeps its fill: with S = 4096 and width 1920 that is 960 of 1024 bytes. Testing the
        // reference is enough, since the two planes have just been found equal.
        for (size_t k = 0; k < c.lines; ++k)
          for (size_t j = 0; j < c.width / 2; ++j) ASSERT_EQ(0, planes[0][1][k * (S / 4) + j]) << what;
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// Semi-planar writers: the packed 8-bit image at dst, at full resolution, nothing else.
// ---------------------------------------------------------------------------------
TEST(OutputTwoPlaneSemiPlanar, WritesThePackedEightBitImageAtFullResolution) {
  const uint32_t w = 64, lines = 4;
  TestRng rng(testsupport::TestSeed());
  std::vector<uint8_t> yPlane(2 * size_t(w) * lines), cbcr(2 * size_t(w) * lines);  // planes of pitch 2 w
  for (uint8_t& b : yPlane) b = uint8_t(rng.Range(0, 255));
  for (uint8_t& b : cbcr) b = uint8_t(rng.Range(0, 255));
  for (bool opt : {false, true})
    for (uint32_t divisor : {1u, 2u}) {
      // Only the two-plane formatter gets the tested divisor; the 8-bit one stays at full
      // resolution. Equal images at divisor 2 thus show that the two-plane writer ignores the
      // reduction here.
      FormatterInfo_t info = MakeInfo(uint16_t(w), 16, 1, 1, divisor, 2), full = MakeInfo(uint16_t(w), 16, 1, 1, 1, 2);
      std::unique_ptr<CDCTOutputFormatter> two = MakeBlocks(opt), packed;
      if (opt) packed = std::make_unique<COptDCTOutputFormatter_YUV_UCHAR>();
      else packed = std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR>();
      ASSERT_EQ(0, two->Init(&info));
      ASSERT_EQ(0, packed->Init(&full));
      two->SetRowBytes(2 * w);
      packed->SetRowBytes(2 * w);
      GuardedBuffer a(2 * w * lines, 0x44), b(2 * w * lines, 0x44), low(w, 0x55);
      FormatCallParams p;
      p.semiPlanarLineStep = 1;
      // The low plane is supplied with a fill of its own so that any write to it by the
      // semi-planar path would be seen.
      p.lsbPlaneRow = low.data();
      p.msbPlaneRow = a.data();
      ASSERT_EQ(0, two->FormatSemiPlanar(yPlane.data(), cbcr.data(), a.data(), 0, lines, &p));
      ASSERT_EQ(0, packed->FormatSemiPlanar(yPlane.data(), cbcr.data(), b.data(), 0, lines, &p));
      const std::string what = std::string(opt ? "sse2" : "reference") + " divisor " + std::to_string(divisor);
      EXPECT_EQ(-1, FirstDifference(a.data(), b.data(), a.size())) << what;
      EXPECT_NE(0x44, a.data()[0]) << what << ": nothing written";
      for (size_t i = 0; i < low.size(); ++i) ASSERT_EQ(0x55, low.data()[i]) << what;
      EXPECT_TRUE(a.GuardsIntact() && low.GuardsIntact()) << what;
    }
}

}  // namespace
