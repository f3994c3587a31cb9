// FormatLines of the plain SSE2 YCbCr classes of pixel formats 1, 4 and 8 (planar 8-bit
// lines): 4:2:2 against the reference twins (the plain 10-in-16 reference class writes no
// lines, so its words come from v x 256), 4:2:0 against the stated line selection at every
// divisor, the stated values, and the results that write nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formatters/output/yuv_output.h"
#include "line_support.h"
#include "output_info.h"
#include "support/test_support.h"

namespace {

using namespace linetest;
using outputtest::MakeInfo;
using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// Checks 8-bit planar FormatLines by building the expected bytes separately and comparing whole
// guarded buffers, so a stray byte counts as much as a wrong pixel. A table of factories gives a
// test fresh formatters by pixel format, and two parameterized suites run over lists of cases. The
// 4:2:2 suite compares with a reference class or with RefLine on lines re-matrixed beforehand. The
// 4:2:0 suite first models which luma and chroma rows feed an output line, then builds that line
// with Expand and RefLine and places it with ExpectLines. The closing tests pin literal sample
// words, the order of the argument checks and the results without line buffers.
struct EightBitTwin {
  const char* name;
  uint32_t pf;
  // Factories rather than instances, so fields that a test overwrites, such as chromaMode or
  // initialised, stay with that one formatter. A null makeRef sends Sse2MatchesReference to
  // RefLine for its expected rows.
  std::function<std::unique_ptr<CDCTOutputFormatter>()> makeRef, makeOpt;  // makeRef null: no reference lines
};

const std::vector<EightBitTwin>& EightBitTwins() {
  static const std::vector<EightBitTwin> twins = {
      {"uchar", kPixel8Bit, [] { return std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_UCHAR>(); }},
      {"ushort_10_6", kPixel16Bit10, nullptr, [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_10_6>(); }},
      {"ushort_2_14", kPixel2_14, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_2_14>(); }},
  };
  return twins;
}
// The reference stays valid for the whole run because the table is a function-local static. A
// format that is not in the table gets the first entry, the packed 8-bit twin, rather than an
// error, so a new format needs its own entry before cases use it.
const EightBitTwin& TwinOf(uint32_t pf) {
  for (const EightBitTwin& t : EightBitTwins())
    if (t.pf == pf) return t;
  return EightBitTwins()[0];
}

// Planar 8-bit lines whose chroma rows are re-matrixed as the formatter would (component
// code 4), for a reference that does not re-matrix.
Planes<uint8_t> Converted(const Planes<uint8_t>& in, uint32_t lines, uint32_t cc) {
  Planes<uint8_t> out = in;
  for (uint32_t i = 0; i < lines; ++i) {
    // Chroma row i alone (b = -1) and divisor 1 mean no averaging and no cut: Expand then only
    // copies the line and, for code 4, converts it.
    const Expanded<uint8_t> e = Expand(in, i, i, -1, cc, 1);
    // Copies in.w samples and not all of e.y, because Expand leaves one padding sample at the end
    // of a re-matrixed luma line; copying it would run into the next row, or past the end on the
    // last one.
    std::copy(e.y.begin(), e.y.begin() + in.w, out.y.begin() + size_t(i) * in.w);
    std::copy(e.cb.begin(), e.cb.end(), out.cb.begin() + i * in.Cw());
    std::copy(e.cr.begin(), e.cr.end(), out.cr.begin() + i * in.Cw());
  }
  return out;
}

// One 4:2:2 call. extraRowBytes is the gap after the packed pixels of a row; 0 means
// SetRowBytes(0), for which the test expects rows packed back to back.
struct Line8Case {
  uint16_t width;
  uint32_t lines, firstLine, extraRowBytes, order, cc;
};

class EightBitLinesPair : public ::testing::TestWithParam<Line8Case> {};

std::string Line8Name(const ::testing::TestParamInfo<Line8Case>& i) {
  const Line8Case& c = i.param;
  return "w" + std::to_string(c.width) + "_n" + std::to_string(c.lines) + "_f" + std::to_string(c.firstLine) +
         "_rb" + std::to_string(c.extraRowBytes) + "_order" + std::to_string(c.order) + "_cc" + std::to_string(c.cc);
}

// Expected and actual buffers start with the same fill and are compared over their full size, so
// the gap between rows is tested too. firstLine does not move the output: the buffers hold just
// c.lines rows and row i is expected at i * P even when firstLine is 100.
TEST_P(EightBitLinesPair, Sse2MatchesReference) {
  const Line8Case& c = GetParam();
  TestRng rng(TestSeed());
  for (const EightBitTwin& t : EightBitTwins()) {
    FormatterInfo_t info = MakeInfo(c.width, 16, 1, 1, 1, c.order, c.cc);
    auto opt = t.makeOpt();
    opt->Init(&info);
    const uint64_t packed = uint64_t(c.width) * PixelBytes(t.pf);
    const uint32_t rowBytes = c.extraRowBytes ? uint32_t(packed + c.extraRowBytes) : 0;
    opt->SetRowBytes(rowBytes);
    // An arbitrary marker, set after Init and SetRowBytes so that neither can replace it; it must
    // still be 7 after FormatLines.
    opt->rowStride = 7;
    // The distance between rows that the expected output uses. Width 64 in the 2-byte format packs
    // to 128 bytes, so an extra of 32 gives P = 160, and an extra of 0 gives P = 128.
    const uint64_t P = rowBytes ? rowBytes : packed;
    for (int iter = 0; iter < 6; ++iter) {
      Planes<uint8_t> in(c.width, c.lines);
      FillPlanes(in, iter, rng);
      const Planes<uint8_t> original = in;
      const Planes<uint8_t> converted = Converted(in, c.lines, c.cc);
      GuardedBuffer want(size_t(P * c.lines), kFill), got(size_t(P * c.lines), kFill);
      if (t.makeRef) {  // the reference twin writes the same rows from lines re-matrixed beforehand
        auto ref = t.makeRef();
        ref->Init(&info);
        ref->SetRowBytes(rowBytes);
        // A copy, because the reference takes non-const pointers and converted has to stay as the
        // expected input.
        Planes<uint8_t> r = converted;
        ASSERT_EQ(0, ref->FormatLines(r.y.data(), r.cb.data(), r.cr.data(), want.data(), c.firstLine, c.lines, nullptr));
      } else {
        for (uint32_t i = 0; i < c.lines; ++i) {
          const std::vector<uint8_t> line = RefLine(t.pf, converted.y.data() + size_t(i) * c.width,
                                                    converted.cb.data() + i * in.Cw(), converted.cr.data() + i * in.Cw(),
                                                    c.width, c.order);
          std::memcpy(want.data() + i * P, line.data(), line.size());
        }
      }
      ASSERT_EQ(0, opt->FormatLines(in.y.data(), in.cb.data(), in.cr.data(), got.data(), c.firstLine, c.lines, nullptr));
      ASSERT_TRUE(got.GuardsIntact());
      ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), want.size()))
          << t.name << " " << Line8Name({c, 0}) << " iter " << iter;
      EXPECT_TRUE(in.y == original.y && in.cb == original.cb) << "the caller's lines are not changed";
      EXPECT_EQ(7u, opt->rowStride) << "the 8-bit line writers change no field";
    }
  }
}

std::vector<Line8Case> Line8Cases() {
  std::vector<Line8Case> v;
  // Widths are even because an odd one is refused with kKernelOddWidth. 70 and 20 are not
  // multiples of 16, so their lines do not divide into whole 16-byte SSE2 registers of luma.
  for (uint16_t w : {1920, 960, 70, 20, 64})
    for (uint32_t order : {1u, 2u})
      for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601}) v.push_back({w, 1, 0, 0, order, cc});
  for (uint32_t first : {0u, 100u})
    for (uint32_t extra : {0u, 32u})
      for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601}) v.push_back({64, 3, first, extra, 1, cc});
  // Wider than a stage of the SSE2 pipeline: re-matrixed through the line buffers.
  v.push_back({4000, 2, 0, 32, 2, kComponentYcbcr601});
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, EightBitLinesPair, ::testing::ValuesIn(Line8Cases()), Line8Name);

// ---------------------------------------------------------------------------------
// 4:2:0 lines against the stated selection.
// ---------------------------------------------------------------------------------
struct Rows8Case {
  // One 4:2:0 call. perLine, step, siting, top and bottom go into FormatCallParams.
  // EightBit420Rows reads bottom but not top, so the expected rows are the same for both values of
  // top.
  uint32_t pf, divisor, perLine, lines, step, siting, top, bottom, cc, order;
  uint16_t width;
};

// Output line j: luma row 2j (4j at quarter resolution) and its chroma rows. Paired
// material has field chroma line m at chroma row 2m. A mean that would need a row outside
// the call's n rows takes the one inside.
std::vector<ModelRow> EightBit420Rows(const Rows8Case& c) {
  std::vector<ModelRow> rows;
  const int64_t n = c.lines;
  const bool odd = c.siting != 0;
  auto in = [n](uint32_t out, size_t luma, int64_t a, int64_t b) { return Inside(out, luma, a, b, n); };
  if (c.perLine) {
    // Quarter resolution gives half as many output rows as chroma rows, rounded down: 9 chroma
    // rows give 4 output rows.
    const uint32_t count = c.divisor == 4 ? c.lines / 2 : c.lines;
    for (uint32_t j = 0; j < count; ++j) {
      // With odd siting, row j takes the mean of chroma rows 2j - 1 and 2j. Row 1 averages 1 and
      // 2, while row 0 would need row -1, so Inside leaves it chroma row 0 alone.
      if (c.divisor == 4) rows.push_back(odd ? in(j, 4 * j, 2 * int64_t(j) - 1, 2 * j) : ModelRow{j, 4 * size_t(j), 2 * int64_t(j), -1});
      else if (c.divisor == 2) rows.push_back({j, 2 * size_t(j), odd && j > 0 ? int64_t(j) - 1 : j, -1});
      else if (odd && c.bottom && j + 1 == c.lines) rows.push_back({j, 2 * size_t(j), n - 1, -1});
      else rows.push_back(odd ? in(j, 2 * j, int64_t(j) - 1, j) : ModelRow{j, 2 * size_t(j), j, -1});
    }
    return rows;
  }
  if (c.divisor == 4) {
    // Rows come in pairs from whole groups of four chroma rows, so 9 lines give 4 output rows and
    // 2 lines give none.
    for (uint32_t j = 0; j < 2 * (c.lines / 4); ++j)
      rows.push_back(!odd || j == 0 ? ModelRow{j, 4 * size_t(j), 2 * int64_t(j), -1}
                                    : in(j, 4 * j, 2 * (int64_t(j) - 1), 2 * int64_t(j)));
    return rows;
  }
  // An odd last chroma row makes no pair: 5 lines give h = 2 and four output rows, and 1 line
  // gives no output at all, so the whole buffer must keep its fill.
  const uint32_t h = c.lines / 2;
  for (uint32_t m = 0; m < h; ++m) {
    const int64_t e = 2 * int64_t(m);
    if (c.divisor == 2) {
      rows.push_back({2 * m, 4 * size_t(m), odd && m > 0 ? e - 2 : e, -1});
      rows.push_back({2 * m + 1, 4 * size_t(m) + 2, e, -1});
    } else if (!odd) {
      rows.push_back({2 * m, 4 * size_t(m), e, -1});
      // The bottom flag matters when a row is left over after the last pair. With 5 lines and m =
      // 1, e is 2 and row e + 2 = 4 still belongs to the call, so the mean of 2 and 4 is expected
      // unless the flag holds the row to 2. With 4 lines, row 4 is outside and Inside gives 2
      // either way.
      rows.push_back(c.bottom && m + 1 == h ? ModelRow{2 * m + 1, 4 * size_t(m) + 2, e, -1}
                                            : in(2 * m + 1, 4 * m + 2, e, e + 2));
    } else {
      rows.push_back({2 * m + 1, 4 * size_t(m) + 2, e, -1});
      // The mirror of the even case: the first row of the pair is the averaged one and looks back
      // to e - 2. For m = 0 that row is -2, so chroma row 0 is used alone.
      rows.push_back(in(2 * m, 4 * m, e - 2, e));
    }
  }
  return rows;
}

class EightBitRows420 : public ::testing::TestWithParam<Rows8Case> {};

std::string Rows8Name(const ::testing::TestParamInfo<Rows8Case>& i) {
  const Rows8Case& c = i.param;
  return "pf" + std::to_string(c.pf) + "_d" + std::to_string(c.divisor) + (c.perLine ? "_perline" : "_paired") +
         "_n" + std::to_string(c.lines) + "_m" + std::to_string(c.step) + "_odd" + std::to_string(c.siting) +
         "_top" + std::to_string(c.top) + "_bottom" + std::to_string(c.bottom) + "_cc" + std::to_string(c.cc) +
         "_order" + std::to_string(c.order) + "_w" + std::to_string(c.width);
}

TEST_P(EightBitRows420, WritesTheStatedLines) {
  const Rows8Case& c = GetParam();
  TestRng rng(TestSeed());
  FormatterInfo_t info = MakeInfo(c.width, 16, 1, 1, c.divisor, c.order, c.cc);
  info.chromaMode = kChroma420;
  auto opt = TwinOf(c.pf).makeOpt();
  opt->Init(&info);
  const uint32_t outW = c.divisor > 1 ? c.width / c.divisor : c.width;
  // Rounds up to a multiple of 16 and leaves at least 16 spare bytes after a line, so writing past
  // its end disturbs the fill. A packed line of 128 bytes gives R = 144.
  const uint64_t R = (uint64_t(outW) * PixelBytes(c.pf) + 31) / 16 * 16;
  opt->SetRowBytes(uint32_t(R));
  FormatCallParams p;
  p.interlacedChroma = c.perLine, p.semiPlanarLineStep = uint8_t(c.step), p.chromaSiting = c.siting;
  p.firstRowsWord = c.top, p.lastRowsWord = c.bottom;
  // Room for two more rows than the call has lines; they must stay filled, as must the skipped
  // rows when step is 2.
  const size_t bytes = size_t(R * c.step * (c.lines + 2));
  // Orders other than 1 and 2 are stored as Cb Y0 Cr Y1 by the packed 8-bit writer and not
  // at all by the 16-bit ones.
  const bool stores = c.order == 1 || c.order == 2 || c.pf == kPixel8Bit;
  for (int iter = 0; iter < 6; ++iter) {
    // Two luma rows for a chroma row of the call, plus two. The chroma planes get as many rows, so
    // those past c.lines hold samples too, and a mean that wrongly reached for one can show up as
    // a difference.
    Planes<uint8_t> in(c.width, 2 * c.lines + 2);
    FillPlanes(in, iter, rng);
    GuardedBuffer got(bytes, kFill);
    ASSERT_EQ(0, opt->FormatLines(in.y.data(), in.cb.data(), in.cr.data(), got.data(), 3, c.lines, &p));
    std::vector<Placed> want;
    // When nothing is stored the list stays empty, and ExpectLines then requires an untouched
    // buffer although the call returned 0.
    if (stores) {
      for (const ModelRow& r : EightBit420Rows(c)) {
        const Expanded<uint8_t> e = Expand(in, r.luma, r.a, r.b, c.cc, c.divisor);
        want.push_back({uint64_t(r.out) * c.step * R,
                        RefLine(c.pf, e.y.data(), e.cb.data(), e.cr.data(), e.w, c.order == 1 ? 1 : 2)});
      }
    }
    ExpectLines(got, want, Rows8Name({c, 0}) + " iter " + std::to_string(iter));
  }
}

std::vector<Rows8Case> Rows8Cases() {
  std::vector<Rows8Case> v;
  // 1, 4 and 5 lines cover no whole pair, whole pairs only and pairs with a row left over. Step 2
  // leaves a gap row between output rows.
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14})
    for (uint32_t perLine : {1u, 0u})
      for (uint32_t n : {1u, 4u, 5u})
        for (uint32_t siting : {0u, 1u})
          for (uint32_t edge : {0u, 1u}) v.push_back({pf, 1, perLine, n, 2, siting, edge, edge, kComponentYcbcr709, 1, 64});
  for (uint32_t d : {2u, 4u})
    for (uint32_t perLine : {1u, 0u})
      for (uint32_t n : {2u, 8u, 9u})
        for (uint32_t siting : {0u, 1u}) v.push_back({kPixel8Bit, d, perLine, n, 1, siting, 1, 0, kComponentYcbcr709, 2, 64});
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14})
    for (uint32_t perLine : {1u, 0u}) v.push_back({pf, 1, perLine, 6, 1, 1, 0, 1, kComponentYcbcr601, 2, 1920});
  v.push_back({kPixel8Bit, 2, 0, 8, 1, 0, 0, 0, kComponentYcbcr601, 1, 1920});
  v.push_back({kPixel8Bit, 4, 1, 8, 1, 1, 0, 0, kComponentYcbcr601, 1, 96});
  v.push_back({kPixel8Bit, 1, 0, 4, 1, 0, 0, 0, kComponentYcbcr709, 4, 40});
  v.push_back({kPixel2_14, 1, 0, 4, 1, 0, 0, 0, kComponentYcbcr709, 4, 40});
  // Lines wider than a stage, re-matrixed.
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14})
    for (uint32_t perLine : {1u, 0u}) v.push_back({pf, 1, perLine, 4, 1, 1, 0, 1, kComponentYcbcr601, 1, 4000});
  v.push_back({kPixel8Bit, 4, 1, 8, 1, 1, 0, 0, kComponentYcbcr601, 2, 4000});
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, EightBitRows420, ::testing::ValuesIn(Rows8Cases()), Rows8Name);

// ---------------------------------------------------------------------------------
// Stated values and results.
// ---------------------------------------------------------------------------------
TEST(EightBitLines, StatedWords) {
  struct Case {
    uint32_t pf;
    uint8_t y, c;
    int32_t wantY, wantC;
  };
  const Case cases[] = {
      {kPixel16Bit10, 255, 128, 0xFF00, 0x8000}, {kPixel16Bit10, 16, 0, 0x1000, 0},
      {kPixel2_14, 16, 16, 0, -8192},            {kPixel2_14, 235, 128, 16384, 0},
      {kPixel2_14, 0, 240, -1197, 8192},         {kPixel2_14, 255, 0, 17880, -9362},
      {kPixel2_14, 128, 255, 8379, 9289},
  };
  for (const Case& c : cases) {
    auto f = TwinOf(c.pf).makeOpt();
    FormatterInfo_t info = MakeInfo(2, 16, 1, 1, 1);
    f->Init(&info);
    const uint8_t y[2] = {c.y, c.y}, cb[1] = {c.c}, cr[1] = {c.c};
    GuardedBuffer out(8, kFill);
    ASSERT_EQ(0, f->FormatLines(const_cast<uint8_t*>(y), const_cast<uint8_t*>(cb), const_cast<uint8_t*>(cr),
                                out.data(), 0, 1, nullptr));
    // Two pixels make one group of four words, with luma first and Cb second in order 1. Words are
    // read as signed for the negative 2.14 values; the 10.6 format needs the cast back to
    // unsigned, as 0xFF00 would otherwise read as -256.
    int16_t w[4];
    std::memcpy(w, out.data(), 8);
    EXPECT_EQ(c.wantY, c.pf == kPixel16Bit10 ? int32_t(uint16_t(w[0])) : w[0]) << c.pf << " luma " << int(c.y);
    EXPECT_EQ(c.wantC, c.pf == kPixel16Bit10 ? int32_t(uint16_t(w[1])) : w[1]) << c.pf << " chroma " << int(c.c);
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// Inputs here are wrong in more than one way at once, so the result also shows which check comes
// first. One sweep at the end covers all the calls on a buffer.
TEST(EightBitLines, WidthOrderAndModeTestedBeforeWriting) {
  std::vector<uint8_t> y(256, 100), c(128, 120);
  for (const EightBitTwin& t : EightBitTwins()) {
    const int32_t otherMode = t.pf == kPixel16Bit10 ? 12 : 0;
    for (uint16_t w : {65, 31}) {  // an odd width: -5, nothing written (not even whole groups)
      FormatterInfo_t info = MakeInfo(w, 16, 1, 1, 1);
      auto f = t.makeOpt();
      // The output pointer is null as well, so the missing Init has to be reported ahead of the
      // null pointer.
      EXPECT_EQ(kKernelNotInitialised, f->FormatLines(y.data(), c.data(), c.data(), nullptr, 0, 1, nullptr));
      f->Init(&info);
      GuardedBuffer out(1024, kFill);
      // The width is odd here too: a null plane is reported before the width.
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), nullptr, c.data(), out.data(), 0, 1, nullptr));
      EXPECT_EQ(kKernelOddWidth, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr)) << t.name;
      // No lines is a success even at an odd width, so the line count is tested before the width.
      EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 0, nullptr));
      // The first line plus 2 wraps round 32 bits to 1; the expected result is 0 with nothing
      // written, again ahead of the width check.
      EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0xFFFFFFFFu, 2, nullptr));
      info.width = 64;
      f->Init(&info);
      // In 4:2:2 an order of 4 writes nothing in any of the three formats, unlike 4:2:0, where the
      // packed 8-bit writer still stores it.
      f->componentOrder = 4;
      EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
      f->componentOrder = 1;
      f->chromaMode = kChromaHalfHeight;
      EXPECT_EQ(otherMode, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr)) << t.name;
      f->chromaMode = kChroma420;
      // 4:2:0 needs the FormatCallParams, so a null pointer for them is refused even though the
      // planes and the output are given.
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr));
      for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(kFill, out.data()[i]) << t.name << " w " << w << " at " << i;
    }
  }
}

TEST(EightBitLines, WithoutLineBuffersReMatrixingAndMeansFail) {
  // A formatter whose Init could not size its line buffers (initialised without them).
  for (const EightBitTwin& t : EightBitTwins()) {
    FormatterInfo_t info = MakeInfo(64, 16, 1, 1, 1, 1, kComponentYcbcr601);
    auto f = t.makeOpt();
    f->SetInfo(&info);
    f->initialised = 1;
    // The failures below mean something only if this setup really leaves the formatter without
    // buffers, so the test stops here if it does not.
    ASSERT_FALSE(f->LineBuffersUsable());
    std::vector<uint8_t> y(256, 100), c(128, 120);
    GuardedBuffer out(1024, kFill);
    FormatCallParams p;
    p.semiPlanarLineStep = 1;
    EXPECT_EQ(kKernelNoLineBuffer, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr)) << t.name;
    f->chromaMode = kChroma420;
    EXPECT_EQ(kKernelNoLineBuffer, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, &p)) << t.name;
    // Has to run before the 4:2:2 call below, which succeeds and writes into the same buffer.
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(kFill, out.data()[i]);
    // Without re-matrixing the 4:2:2 lines need no buffer.
    f->chromaMode = kChroma422;
    f->rematrixFlag = 0;
    EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
    const std::vector<uint8_t> line = RefLine(t.pf, y.data(), c.data(), c.data(), 64, 1);
    EXPECT_EQ(0, std::memcmp(line.data(), out.data(), line.size())) << t.name;
  }
}

}  // namespace
