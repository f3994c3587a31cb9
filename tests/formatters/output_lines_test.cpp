// FormatLines of the SSE2 YCbCr classes of pixel formats 1, 4, 8 and 32 against their
// reference twins: 10-bit lines (the _10BitIn classes) and 8-bit lines (the plain
// classes), 4:2:2 and 4:2:0, every divisor, odd widths and row bytes, random and extreme
// samples between guard bytes. Where the twins differ by design (placement, re-matrixing,
// component orders, 4:2:0 and reduced lines that a reference does not write) the expected
// bytes come from the reference's 4:2:2 packing of the lines that the stated rule selects.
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

// ---------------------------------------------------------------------------------
// 10-bit lines, 4:2:2.
// ---------------------------------------------------------------------------------
struct TenBitTwin {
  const char* name;
  uint32_t pf;
  std::function<std::unique_ptr<CDCTOutputFormatter>()> makeRef, makeOpt;
  enum Rows { kAtDst, kFirstLineRows, kContiguous } refRows;
  bool refConverts;  // the reference class re-matrixes (in place) itself
};

const std::vector<TenBitTwin>& TenBitTwins() {
  static const std::vector<TenBitTwin> twins = {
      {"uchar", kPixel8Bit, [] { return std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>(); }, TenBitTwin::kAtDst, true},
      {"ushort_10_6", kPixel16Bit10, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn>(); }, TenBitTwin::kContiguous,
       false},
      {"ushort_2_14", kPixel2_14, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn>(); }, TenBitTwin::kFirstLineRows,
       true},
      {"float", kPixelFloat, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_FLOAT_10BitIn>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_FLOAT_10BitIn>(); }, TenBitTwin::kContiguous, false},
  };
  return twins;
}

struct Line10Case {
  uint16_t width;
  uint32_t lines, firstLine, layout, extraRowBytes, order, cc;
};

std::vector<Line10Case> Line10Cases() {
  std::vector<Line10Case> v;
  for (uint16_t w : {1920, 64, 40, 33})  // the resampler's one-line call
    for (uint32_t order : {1u, 2u})
      for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601})
        if (w % 2 == 0 || cc == kComponentYcbcr709) v.push_back({w, 1, 0, 4, 0, order, cc});
  // Wider than a stage of the SSE2 pipeline and than the reference's work lines.
  for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601}) v.push_back({4000, 2, 0, 1, 32, 2, cc});
  for (uint32_t lines : {2u, 3u})
    for (uint32_t first : {0u, 5u})
      for (uint32_t layout : {1u, 4u, 8u, 16u})
        for (uint32_t extra : {0u, 32u})
          for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601}) v.push_back({64, lines, first, layout, extra, 1, cc});
  return v;
}

std::string Line10Name(const ::testing::TestParamInfo<Line10Case>& i) {
  const Line10Case& c = i.param;
  return "w" + std::to_string(c.width) + "_n" + std::to_string(c.lines) + "_f" + std::to_string(c.firstLine) +
         "_layout" + std::to_string(c.layout) + "_rb" + std::to_string(c.extraRowBytes) + "_order" +
         std::to_string(c.order) + "_cc" + std::to_string(c.cc);
}

// Row of line i of an SSE2 10-bit call: (firstLine + i) x S, or line pairs one field area
// apart in the stacked layouts (several lines only).
uint64_t Sse2Row(const Line10Case& c, uint64_t S, uint32_t height, uint32_t gap, uint32_t i) {
  const bool stacked = c.lines > 1 && (c.layout == 4 || c.layout == 8);
  if (!stacked) return (uint64_t(c.firstLine) + i) * S;
  const uint64_t G = uint64_t(height / 2) * S + gap;
  const bool second = (i % 2 == 1) == (c.layout == 4);
  return uint64_t(c.firstLine) * S / 2 + uint64_t(i / 2) * S + (second ? G : 0);
}

class TenBitLinesPair : public ::testing::TestWithParam<Line10Case> {};

TEST_P(TenBitLinesPair, Sse2MatchesReference) {
  const Line10Case& c = GetParam();
  TestRng rng(TestSeed());
  const uint32_t height = 8, gap = 16;
  for (const TenBitTwin& t : TenBitTwins()) {
    FormatterInfo_t info = MakeInfo(c.width, height, 1, c.layout, 1, c.order, c.cc);
    auto ref = t.makeRef(), opt = t.makeOpt();
    ref->Init(&info), opt->Init(&info);
    const uint64_t packed = uint64_t(c.width) * PixelBytes(t.pf);
    const uint32_t rowBytes = c.extraRowBytes ? uint32_t(packed + c.extraRowBytes) : 0;
    for (auto* f : {ref.get(), opt.get()}) f->SetRowBytes(rowBytes), f->SetFieldGap(gap);
    const uint64_t S = rowBytes ? rowBytes : packed;
    const size_t bytes = size_t(S * (height + c.firstLine + 4) + gap);
    for (int iter = 0; iter < 8; ++iter) {
      Planes<uint16_t> in(c.width, c.lines);
      FillPlanes(in, iter, rng);
      Planes<uint16_t> forRef = in, forOpt = in;
      if (c.cc == kComponentYcbcr601 && !t.refConverts) {
        for (uint32_t i = 0; i < c.lines; ++i) {
          const Expanded<uint16_t> e = Expand(in, i, i, -1, c.cc, 1);
          std::copy(e.y.begin(), e.y.begin() + c.width, forRef.y.begin() + size_t(i) * c.width);
          std::copy(e.cb.begin(), e.cb.end(), forRef.cb.begin() + i * in.Cw());
          std::copy(e.cr.begin(), e.cr.end(), forRef.cr.begin() + i * in.Cw());
        }
        ref->rematrixFlag = 0;
      }
      GuardedBuffer want(bytes, kFill), got(bytes, kFill);
      ASSERT_EQ(0, ref->FormatLines(forRef.y.data(), forRef.cb.data(), forRef.cr.data(), want.data(), c.firstLine,
                                    c.lines, nullptr));
      ASSERT_EQ(0, opt->FormatLines(forOpt.y.data(), forOpt.cb.data(), forOpt.cr.data(), got.data(), c.firstLine,
                                    c.lines, nullptr));
      ASSERT_TRUE(want.GuardsIntact());
      const std::string what = std::string(t.name) + " " + Line10Name({c, 0}) + " iter " + std::to_string(iter);
      // Each line as the reference wrote it, at the row the SSE2 writer owes it.
      std::vector<Placed> lines;
      const bool stacked = c.lines > 1 && (c.layout == 4 || c.layout == 8);
      for (uint32_t i = 0; i < c.lines; ++i) {
        // The 10-in-16 and float references run on contiguously; the packed 8-bit one
        // writes frame rows from dst whatever firstLine is.
        const uint64_t refAt = t.refRows == TenBitTwin::kContiguous                ? i * packed
                               : t.refRows == TenBitTwin::kAtDst && !stacked ? i * S
                                                                              : Sse2Row(c, S, height, gap, i);
        lines.push_back({Sse2Row(c, S, height, gap, i),
                         std::vector<uint8_t>(want.data() + refAt, want.data() + refAt + packed)});
      }
      ExpectLines(got, lines, what);
      // Re-matrixing replaces the caller's samples, as the reference's in-place conversion does.
      if (c.cc == kComponentYcbcr601) {
        EXPECT_TRUE(forOpt.y == forRef.y && forOpt.cb == forRef.cb) << what;
      }
      EXPECT_EQ(int32_t(c.layout), opt->fieldLayout) << what << ": the layout is the object's to keep";
      EXPECT_EQ(S, opt->rowStride) << what;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(All, TenBitLinesPair, ::testing::ValuesIn(Line10Cases()), Line10Name);

// ---------------------------------------------------------------------------------
// 10-bit lines: reduced resolution and 4:2:0 against the stated line selection.
// ---------------------------------------------------------------------------------
struct Rows420Case {
  uint32_t pf, divisor, lines, step, siting, top, bottom, cc, order;
  uint16_t width;
  uint32_t chromaMode = kChroma420;
};

// Output line j of a 10-bit 4:2:0 call: its luma line and chroma line(s).
std::vector<ModelRow> TenBit420Rows(const Rows420Case& c) {
  std::vector<ModelRow> rows;
  const int64_t n = c.lines;
  const uint32_t P = c.lines / 2;
  if (c.divisor == 4) {
    for (uint32_t j = 0; j < P; ++j) rows.push_back({j, 4 * size_t(j), 2 * int64_t(j), -1});
    return rows;
  }
  for (uint32_t k = 0; k < P; ++k) {
    const int64_t e = 2 * int64_t(k);
    if (c.divisor == 2) {
      rows.push_back({2 * k, 4 * size_t(k), e, -1});
      rows.push_back({2 * k + 1, 4 * size_t(k) + 2, e, -1});
    } else if (!c.siting) {
      rows.push_back({2 * k, 4 * size_t(k), e, -1});
      rows.push_back(Inside(2 * k + 1, 4 * size_t(k) + 2, e, c.bottom && k + 1 == P ? -1 : e + 2, n));
    } else {
      rows.push_back({2 * k + 1, 4 * size_t(k) + 2, e, -1});
      rows.push_back(Inside(2 * k, 4 * size_t(k), e - 2, e, n));
    }
  }
  // The chroma-on-odd-lines edge line of a call without a whole pair.
  if (P == 0 && n >= 1 && c.siting && (c.top || c.divisor == 2)) rows.push_back({0, 0, 0, -1});
  return rows;
}

std::unique_ptr<CDCTOutputFormatter> MakeTenBitOpt(uint32_t pf) {
  for (const TenBitTwin& t : TenBitTwins())
    if (t.pf == pf) return t.makeOpt();
  return nullptr;
}

class TenBitRows420 : public ::testing::TestWithParam<Rows420Case> {};

std::string RowsName(const ::testing::TestParamInfo<Rows420Case>& i) {
  const Rows420Case& c = i.param;
  return "pf" + std::to_string(c.pf) + "_d" + std::to_string(c.divisor) + "_n" + std::to_string(c.lines) + "_m" +
         std::to_string(c.step) + "_odd" + std::to_string(c.siting) + "_top" + std::to_string(c.top) + "_bottom" +
         std::to_string(c.bottom) + "_cc" + std::to_string(c.cc) + "_order" + std::to_string(c.order) + "_w" +
         std::to_string(c.width) + "_mode" + std::to_string(c.chromaMode);
}

TEST_P(TenBitRows420, WritesTheStatedLines) {
  const Rows420Case& c = GetParam();
  TestRng rng(TestSeed());
  FormatterInfo_t info = MakeInfo(c.width, 16, 1, 1, c.divisor, c.order, c.cc);
  info.chromaMode = c.chromaMode;
  auto opt = MakeTenBitOpt(c.pf);
  opt->Init(&info);
  const uint32_t outW = c.divisor > 1 ? c.width / c.divisor : c.width;
  const uint64_t R = (uint64_t(outW) * PixelBytes(c.pf) + 31) / 16 * 16;  // a few bytes past each line
  opt->SetRowBytes(uint32_t(R));
  FormatCallParams p;
  p.semiPlanarLineStep = uint8_t(c.step), p.chromaSiting = c.siting, p.firstRowsWord = c.top, p.lastRowsWord = c.bottom;
  const size_t bytes = size_t(R * c.step * (2 * c.lines + 2));
  for (int iter = 0; iter < 6; ++iter) {
    Planes<uint16_t> in(c.width, 2 * c.lines + 1);  // luma lines up to 2n - 2 are read
    FillPlanes(in, iter, rng);
    const Planes<uint16_t> before = in;
    GuardedBuffer got(bytes, kFill);
    ASSERT_EQ(0, opt->FormatLines(in.y.data(), in.cb.data(), in.cr.data(), got.data(), 0, c.lines, &p));
    std::vector<Placed> want;
    if (c.chromaMode == kChroma420) {
      for (const ModelRow& r : TenBit420Rows(c)) {
        const Expanded<uint16_t> e = Expand(before, r.luma, r.a, r.b, c.cc, c.divisor);
        want.push_back({uint64_t(r.out) * c.step * R, RefLine(c.pf, e.y.data(), e.cb.data(), e.cr.data(), e.w, c.order)});
      }
      EXPECT_TRUE(in.y == before.y && in.cb == before.cb) << "4:2:0 lines are re-matrixed in a stage";
    } else {  // 4:2:2 at a divisor: line n is input line d x n, re-matrixed in place
      for (uint32_t j = 0; j < c.lines / c.divisor; ++j) {
        const Expanded<uint16_t> e = Expand(before, c.divisor * j, c.divisor * j, -1, c.cc, c.divisor);
        want.push_back({uint64_t(j) * R, RefLine(c.pf, e.y.data(), e.cb.data(), e.cr.data(), e.w, c.order)});
      }
    }
    ExpectLines(got, want, RowsName({c, 0}) + " iter " + std::to_string(iter));
  }
}

std::vector<Rows420Case> TenBitRowsCases() {
  std::vector<Rows420Case> v;
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixelFloat})
    for (uint32_t n : {1u, 4u, 5u})
      for (uint32_t siting : {0u, 1u})
        for (uint32_t edge : {0u, 1u}) v.push_back({pf, 1, n, 2, siting, edge, edge, kComponentYcbcr709, 1, 64});
  for (uint32_t d : {2u, 4u})
    for (uint32_t siting : {0u, 1u})
      for (uint32_t n : {1u, 6u}) v.push_back({kPixel8Bit, d, n, 1, siting, 0, 0, kComponentYcbcr709, 2, 64});
  for (uint32_t pf : {kPixel8Bit, kPixel2_14}) v.push_back({pf, 1, 6, 1, 1, 0, 1, kComponentYcbcr601, 1, 1920});
  v.push_back({kPixel8Bit, 2, 6, 1, 0, 0, 0, kComponentYcbcr601, 1, 1920});
  v.push_back({kPixelFloat, 1, 4, 3, 0, 0, 0, kComponentYcbcr601, 2, 40});
  // Lines wider than a stage (processed in pieces), re-matrixed.
  for (uint32_t pf : {kPixel8Bit, kPixel16Bit10, kPixel2_14, kPixelFloat})
    v.push_back({pf, 1, 4, 1, 0, 0, 1, kComponentYcbcr601, 1, 4000});
  v.push_back({kPixel8Bit, 4, 6, 1, 1, 0, 0, kComponentYcbcr601, 2, 4000});
  // 4:2:2 at half and quarter resolution (packed 8-bit only).
  for (uint32_t d : {2u, 4u})
    for (uint32_t n : {1u, 3u, 8u})
      for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601})
        v.push_back({kPixel8Bit, d, n, 1, 0, 0, 0, cc, 1, 64, kChroma422});
  v.push_back({kPixel8Bit, 2, 4, 1, 0, 0, 0, kComponentYcbcr709, 2, 1920, kChroma422});
  return v;
}

INSTANTIATE_TEST_SUITE_P(All, TenBitRows420, ::testing::ValuesIn(TenBitRowsCases()), RowsName);

// The references that write 4:2:0 lines themselves (packed 8-bit and 2.14) give the same
// bytes as their SSE2 twins.
TEST(TenBitLines, FourTwoZeroTwinsAgree) {
  TestRng rng(TestSeed());
  for (uint32_t pf : {kPixel8Bit, kPixel2_14})
    for (uint32_t siting : {0u, 1u})
      for (uint32_t cc : {kComponentYcbcr709, kComponentYcbcr601}) {
        for (const TenBitTwin& t : TenBitTwins()) {
          if (t.pf != pf) continue;
          FormatterInfo_t info = MakeInfo(64, 16, 1, 1, 1, 2, cc);
          info.chromaMode = kChroma420;
          auto ref = t.makeRef(), opt = t.makeOpt();
          ref->Init(&info), opt->Init(&info);
          FormatCallParams p;
          p.semiPlanarLineStep = 2, p.chromaSiting = siting, p.firstRowsWord = 1, p.lastRowsWord = 1;
          Planes<uint16_t> in(64, 13);
          FillPlanes(in, 5, rng);
          Planes<uint16_t> in2 = in;
          GuardedBuffer want(64 * PixelBytes(pf) * 26, kFill), got(64 * PixelBytes(pf) * 26, kFill);
          ASSERT_EQ(0, ref->FormatLines(in.y.data(), in.cb.data(), in.cr.data(), want.data(), 0, 6, &p));
          ASSERT_EQ(0, opt->FormatLines(in2.y.data(), in2.cb.data(), in2.cr.data(), got.data(), 0, 6, &p));
          EXPECT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << t.name << " siting " << siting;
        }
      }
  // A line wider than the references' work lines (3840 pixels): -3, nothing written.
  for (const TenBitTwin& t : TenBitTwins()) {
    if (t.pf != kPixel8Bit && t.pf != kPixel2_14) continue;
    FormatterInfo_t info = MakeInfo(3872, 16, 1, 1, 1);
    info.chromaMode = kChroma420;
    auto ref = t.makeRef();
    ref->Init(&info);
    FormatCallParams p;
    p.semiPlanarLineStep = 1;
    Planes<uint16_t> in(3872, 4);
    GuardedBuffer out(3872 * PixelBytes(t.pf) * 2, kFill);
    EXPECT_EQ(kKernelBadStructure, ref->FormatLines(in.y.data(), in.cb.data(), in.cr.data(), out.data(), 0, 2, &p));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(kFill, out.data()[i]) << t.name;
  }
}

// ---------------------------------------------------------------------------------
// 10-bit lines: stated values, results and fields.
// ---------------------------------------------------------------------------------
TEST(TenBitLines, StatedPackedBytes) {
  COptDCTOutputFormatter_YUV_UCHAR_10BitIn f;
  FormatterInfo_t info = MakeInfo(14, 16, 1, 1, 1);
  f.Init(&info);
  std::vector<uint16_t> y = {0, 1, 2, 512, 1021, 1022, 1023, 0, 1, 2, 512, 1021, 1022, 1023};
  std::vector<uint16_t> c = {0, 1, 2, 512, 1021, 1022, 1023};
  GuardedBuffer out(28, kFill);
  ASSERT_EQ(0, f.FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
  const uint8_t luma[7] = {0, 0, 1, 128, 255, 255, 255};
  for (int i = 0; i < 14; ++i) EXPECT_EQ(luma[i % 7], out.data()[2 * i]) << i;
  EXPECT_EQ(luma[1], out.data()[5]);  // Y0 Cb0 Y1 Cr0 ...: Cb of pair 1
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(TenBitLines, ResultsAndFields) {
  std::vector<uint16_t> y(128, 512), c(64, 512);
  struct Row {
    uint32_t pf;
    int32_t otherMode;   // chroma mode 8
    bool rowsFirst;      // rowStride and -3 also in other chroma modes
  };
  const Row rows[] = {{kPixel8Bit, 0, false}, {kPixel16Bit10, 12, true}, {kPixel2_14, 0, true}, {kPixelFloat, 0, false}};
  for (const Row& r : rows) {
    auto f = MakeTenBitOpt(r.pf);
    GuardedBuffer out(4096, kFill);
    EXPECT_EQ(kKernelNotInitialised, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
    FormatterInfo_t info = MakeInfo(64, 16, 1, 3, 1);
    f->Init(&info);
    EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), c.data(), nullptr, out.data(), 0, 1, nullptr));
    EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), c.data(), c.data(), nullptr, 0, 1, nullptr));
    EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 0, nullptr));
    const uint32_t packed = 64 * PixelBytes(r.pf);
    // Several lines in an unknown layout: -3, the packed row in rowStride, nothing written.
    f->SetRowBytes(packed + 64);
    EXPECT_EQ(kKernelBadStructure, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr)) << r.pf;
    EXPECT_EQ(packed, f->rowStride);
    f->fieldLayout = 0;
    EXPECT_EQ(kKernelBadStructure, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr));
    // Another chroma mode: nothing written; the 16-bit writers address rows first.
    f->fieldLayout = 3;
    f->chromaMode = kChromaHalfHeight;
    f->rowStride = 7;
    EXPECT_EQ(r.otherMode, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr)) << r.pf;
    EXPECT_EQ(r.rowsFirst ? packed + 64 : 7u, f->rowStride) << r.pf;
    EXPECT_EQ(r.rowsFirst ? kKernelBadStructure : r.otherMode,
              f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 2, nullptr));
    // 4:2:0 lines need the call's record.
    f->chromaMode = kChroma420;
    EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr)) << r.pf;
    // Component order 4 stores nothing.
    f->chromaMode = kChroma422;
    f->componentOrder = 4;
    EXPECT_EQ(0, f->FormatLines(y.data(), c.data(), c.data(), out.data(), 0, 1, nullptr));
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(kFill, out.data()[i]) << r.pf << " at " << i;
    EXPECT_EQ(3, f->fieldLayout) << "no write call changes the layout";
  }
  // A one-line call at half resolution stores rowStride S and writes nothing.
  COptDCTOutputFormatter_YUV_UCHAR_10BitIn g;
  FormatterInfo_t info = MakeInfo(64, 16, 1, 4, 2);
  g.Init(&info);
  g.SetRowBytes(256);
  GuardedBuffer none(512, kFill);
  EXPECT_EQ(0, g.FormatLines(y.data(), c.data(), c.data(), none.data(), 3, 1, nullptr));
  EXPECT_EQ(256u, g.rowStride);
  EXPECT_EQ(4, g.fieldLayout);
  for (size_t i = 0; i < none.size(); ++i) ASSERT_EQ(kFill, none.data()[i]);
}

}  // namespace
