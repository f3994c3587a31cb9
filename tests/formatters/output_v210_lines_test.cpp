// v210 line writers: the SSE2 10-bit writer (the quality resampler's sink) and 8-bit writer
// with their row rules, row clearing, 4:2:0 rows and re-matrixing, the reference line
// writers, and each SSE2 writer against its reference twin with the stated differences.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/v210_output.h"
#include "output_info.h"
#include "support/test_support.h"
#include "support/v210_rows.h"
#include "transforms/color_conversion.h"

using testsupport::GuardedBuffer;

namespace {

using testsupport::V210Component;
using testsupport::V210Word;

using outputtest::MakeInfo;

uint32_t RowBytes(uint32_t width) { return uint32_t(PackedRowBytes(kPixelV210, 8, width, 1)); }
// Bytes of the words that `pixels` pixels reach.
size_t PackedBytes(uint32_t pixels) { return (size_t(pixels) * 2 + 2) / 3 * 4; }

// Planar lines of one sample type: `lines` lines of w luma and w / 2 chroma samples.
template <class T>
struct Lines {
  std::vector<T> y, cb, cr;
  Lines(uint32_t w, uint32_t lines, testsupport::TestRng& rng, int kind, uint32_t max) {
    y.resize(size_t(w) * lines + 64);
    cb.resize(size_t(w / 2) * lines + 64);
    cr.resize(size_t(w / 2) * lines + 64);
    auto value = [&](size_t i) -> T {
      switch (kind) {
        case 0: return 0;
        case 1: return T(max);
        case 2: return T(i % 2 ? max : 0);
        default: return T(rng.Range(0, int32_t(max)));
      }
    };
    for (size_t i = 0; i < y.size(); ++i) y[i] = value(i);
    for (size_t i = 0; i < cb.size(); ++i) cb[i] = value(i + 1), cr[i] = value(i + 2);
  }
};

// The component stream of line j of `l` (2 x pixels codes; 8-bit values x 4, 10-bit & 1023).
template <class T>
std::vector<uint32_t> Stream(const Lines<T>& l, uint32_t, size_t lumaAt, size_t chromaAt, uint32_t pixels) {
  std::vector<uint32_t> s;
  auto code = [](T v) { return sizeof(T) == 1 ? uint32_t(v) << 2 : uint32_t(v) & 1023; };
  for (uint32_t j = 0; j < pixels / 2; ++j) {
    s.push_back(code(l.cb[chromaAt + j]));
    s.push_back(code(l.y[lumaAt + 2 * j]));
    s.push_back(code(l.cr[chromaAt + j]));
    s.push_back(code(l.y[lumaAt + 2 * j + 1]));
  }
  return s;
}

// The row holds `want` from its start, zeros in the rest of its last word and bits 30-31,
// and `fill` in every byte after that word up to `end`.
void ExpectRow(const uint8_t* row, const std::vector<uint32_t>& want, size_t end, int fill, const std::string& what) {
  for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(want[i], V210Component(row, i)) << what << " component " << i;
  const size_t words = (want.size() + 2) / 3;
  for (size_t i = want.size(); i < 3 * words; ++i) ASSERT_EQ(0u, V210Component(row, i)) << what << " open slot " << i;
  for (size_t wd = 0; wd < words; ++wd) ASSERT_EQ(0u, V210Word(row, wd) >> 30) << what << " bits 30-31 of " << wd;
  for (size_t b = 4 * words; b < end; ++b) ASSERT_EQ(fill, row[b]) << what << " byte " << b;
}

template <class F>
std::unique_ptr<F> Ready(uint16_t width, uint32_t rowBytes = 0, uint32_t componentCode = kComponentYcbcr709,
                         uint32_t layout = 1, uint32_t chromaMode = 1) {
  FormatterInfo_t info = MakeInfo(width, 32, 1, layout, 1, 1, componentCode);
  info.chromaMode = chromaMode;
  auto f = std::make_unique<F>();
  f->Init(&info);
  f->SetRowBytes(rowBytes);
  return f;
}

using Sse2Ten = COptDCTOutputFormatterYUV_V210_10BitIn;
using Sse2Eight = COptDCTOutputFormatterYUV_V210;
using RefTen = CBaseDCTOutputFormatterYUV_V210_10BitIn;
using RefEight = CBaseDCTOutputFormatterYUV_V210;

// ---------------------------------------------------------------------------------
// SSE2 10-bit line writer.
// ---------------------------------------------------------------------------------
TEST(OutputV210TenBitLines, OneLineFillsItsRowClearsItsTailKeepsThePadding) {
  testsupport::TestRng rng(testsupport::TestSeed());
  struct Case { uint16_t width; uint32_t rowBytes, stride; };
  const Case cases[] = {{1920, 0, 5120}, {1920, 5376, 5376}, {1928, 0, 5248}, {64, 0, 256}, {1280, 2048, 3456}};
  for (const Case& c : cases)
    for (int kind : {1, 2, 3}) {
      auto f = Ready<Sse2Ten>(c.width, c.rowBytes);
      Lines<uint16_t> l(c.width, 1, rng, kind, 1023);
      GuardedBuffer out(c.stride, 0xFF);
      ASSERT_EQ(0, f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), out.data(), 0, 1, nullptr));
      ASSERT_TRUE(out.GuardsIntact()) << c.width;
      const std::string what = "width " + std::to_string(c.width) + " row bytes " + std::to_string(c.rowBytes);
      ExpectRow(out.data(), Stream(l, c.width, 0, 0, c.width), RowBytes(c.width), 0, what);
      for (size_t b = RowBytes(c.width); b < c.stride; ++b) ASSERT_EQ(0xFF, out.data()[b]) << what << " padding " << b;
    }
  // 1928 pixels: the last group holds 8 pixels, five whole words and a sixth with the last
  // pixel's luma alone; 64: the second group's eleventh word holds Cr7 and Y15.
  auto f = Ready<Sse2Ten>(1928);
  Lines<uint16_t> l(1928, 1, rng, 1, 1023);
  GuardedBuffer out(5248, 0xFF);
  ASSERT_EQ(0, f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), out.data(), 0, 1, nullptr));
  EXPECT_EQ(0x3FFFFFFFu, V210Word(out.data() + 5120, 4));
  EXPECT_EQ(1023u, V210Word(out.data() + 5120, 5));
  EXPECT_EQ(0u, V210Word(out.data() + 5120, 6));
  EXPECT_EQ(0u, f->rowStride) << "the call changes no field";
}

TEST(OutputV210TenBitLines, RematrixesTheCallersLinesInPlace) {
  testsupport::TestRng rng(testsupport::TestSeed());
  for (uint16_t width : {uint16_t(1920), uint16_t(1282), uint16_t(38)}) {
    auto f = Ready<Sse2Ten>(width, 0, kComponentYcbcr601);
    Lines<uint16_t> l(width, 2, rng, 3, 1023), converted = l;
    const FormatterInfo_t info = MakeInfo(width, 32, 1, 1, 1, 1, kComponentYcbcr601);
    for (uint32_t line = 0; line < 2; ++line) {  // the reference conversion, on a copy
      BaseColorConversion k;
      k.SetInfo(&info);
      k.width = uint16_t(width & ~1u);
      uint16_t* y = converted.y.data() + line * width;
      uint16_t* b = converted.cb.data() + line * (width / 2);
      uint16_t* c = converted.cr.data() + line * (width / 2);
      ASSERT_EQ(0, k.ConvertLines10(y, b, c, y, b, c));
    }
    const uint32_t R = RowBytes(width);
    GuardedBuffer out(2 * R, 0xFF);
    ASSERT_EQ(0, f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), out.data(), 0, 2, nullptr));
    for (uint32_t line = 0; line < 2; ++line)
      ExpectRow(out.data() + line * R, Stream(converted, width, line * width, line * (width / 2), width), R, 0,
                "width " + std::to_string(width));
    const size_t luma = size_t(width) * 2, chroma = size_t(width / 2) * 2;
    EXPECT_TRUE(std::equal(l.y.begin(), l.y.begin() + luma, converted.y.begin())) << width;
    EXPECT_TRUE(std::equal(l.cb.begin(), l.cb.begin() + chroma, converted.cb.begin())) << width;
    EXPECT_TRUE(std::equal(l.y.begin() + luma, l.y.end(), converted.y.begin() + luma)) << "nothing past the lines";
  }
}

// Where several lines go: the row offset of each input line, or -3.
struct PlacementCase {
  uint32_t layout, chromaMode, firstLine, lines;
  int32_t result;
  std::vector<int64_t> rows;  // in bytes / S, with F = S x height / 2 + gap as 1000 + rows
};

TEST(OutputV210TenBitLines, SeveralLinesArePlacedByTheLayout) {
  const uint16_t width = 96;
  const uint32_t S = 256, height = 32, gap = 512;
  const PlacementCase cases[] = {
      {1, 1, 4, 3, 0, {4, 5, 6}},         {4, 1, 2, 2, 0, {1, 1001}},      {8, 1, 2, 2, 0, {1001, 1}},
      {128, 1, 0, 3, 0, {0, 1000, 1}},    {4, 256, 2, 2, 0, {1, 2}},       {32, 256, 0, 3, 0, {0, 2, 4}},
      {0, 1, 0, 2, -3, {}},               {3, 1, 0, 2, -3, {}},            {4, 1, 1, 2, -3, {}},
      {0, 1, 5, 1, 0, {5}},
  };
  testsupport::TestRng rng(testsupport::TestSeed());
  for (const PlacementCase& c : cases) {
    auto f = Ready<Sse2Ten>(width, S, kComponentYcbcr709, c.layout, c.chromaMode);
    f->SetFieldGap(gap);
    FormatCallParams params;
    params.lastRowsWord = 1;  // 4:2:0: the last row takes its own chroma line
    Lines<uint16_t> l(width, 8, rng, 3, 1023);
    const size_t F = size_t(S) * (height / 2) + gap;
    GuardedBuffer out(F + size_t(S) * 16, 0xEE);
    const std::string what = "layout " + std::to_string(c.layout) + " mode " + std::to_string(c.chromaMode) +
                             " first " + std::to_string(c.firstLine);
    ASSERT_EQ(c.result, f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), out.data(), c.firstLine, c.lines,
                                       &params))
        << what;
    if (c.result != 0) {
      for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]) << what;
      continue;
    }
    for (size_t i = 0; i < c.rows.size(); ++i) {
      const size_t at = c.rows[i] >= 1000 ? F + size_t(c.rows[i] - 1000) * S : size_t(c.rows[i]) * S;
      // Mode 1 and other modes read line i; 4:2:0 reads luma line 2i (rows 4p, 4p + 2).
      const size_t luma = c.chromaMode == 256 ? 2 * i : i;
      if (c.chromaMode == 256) {
        EXPECT_EQ(l.y[luma * width] & 1023, V210Component(out.data() + at, 1)) << what << " line " << i;
      } else {
        ExpectRow(out.data() + at, Stream(l, width, i * width, i * (width / 2), width), S, 0, what);
      }
    }
  }
}

TEST(OutputV210TenBitLines, FourTwoZeroChromaAndItsEdges) {
  const uint16_t width = 48;
  testsupport::TestRng rng(testsupport::TestSeed());
  // Chroma line k is `width` samples after the start (k = -1 lies before it); luma rows of
  // the pair p are 4p and 4p + 2.
  std::vector<uint16_t> y(width * 16), cb(width * 6), cr(width * 6);
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint16_t(100 + i / width);
  for (size_t k = 0; k < 6; ++k)
    for (size_t j = 0; j < width; ++j) cb[k * width + j] = uint16_t(200 + 10 * k), cr[k * width + j] = uint16_t(600 + 10 * k);
  const uint16_t* cb0 = cb.data() + width;  // chroma line 0, with line -1 before it
  const uint16_t* cr0 = cr.data() + width;
  struct Case { uint32_t phase, first, last, lines; std::vector<uint32_t> chromaA; };
  // Expected Cb of each output row (200 + 10 k for line k - 1 of the buffer, means rounded
  // up). The call's chroma lines are one per pair of rows; a mean that would need a line
  // outside them takes the line inside.
  const Case cases[] = {
      {0, 0, 1, 2, {210, 210}},            // lastBand: row B takes line 0 alone
      {0, 0, 0, 2, {210, 210}},            // line 1 is not the call's
      {0, 0, 0, 4, {210, 215, 220, 220}},  // row B averages lines p and p + 1
      {1, 0, 0, 2, {210, 210}},            // line -1 is not the call's
      {1, 0, 0, 4, {210, 210, 215, 220}},  // row A averages lines p - 1 and p
      {1, 1, 0, 4, {210, 210, 215, 220}},
  };
  for (const Case& c : cases) {
    auto f = Ready<Sse2Ten>(width, 128, kComponentYcbcr709, 1, 256);
    FormatCallParams params;
    params.chromaSiting = c.phase;
    params.firstRowsWord = c.first;
    params.lastRowsWord = c.last;
    GuardedBuffer out(128 * 8, 0xEE);
    std::vector<uint16_t> yy = y;
    ASSERT_EQ(0, f->FormatLines(yy.data(), const_cast<uint16_t*>(cb0), const_cast<uint16_t*>(cr0), out.data(), 0,
                                c.lines, &params));
    for (uint32_t i = 0; i < c.lines; ++i) {
      const uint8_t* row = out.data() + 128 * 2 * size_t(i);  // frame rule: rows 0, 2, 4, 6
      EXPECT_EQ(c.chromaA[i], V210Component(row, 0)) << "phase " << c.phase << " row " << i;
      EXPECT_EQ(c.chromaA[i] + 400, V210Component(row, 2)) << "phase " << c.phase << " row " << i;
      EXPECT_EQ(100u + 2 * i, V210Component(row, 1)) << "luma line " << 2 * i;
    }
  }
  auto f = Ready<Sse2Ten>(width, 128, kComponentYcbcr709, 1, 256);
  GuardedBuffer out(128, 0xEE);
  EXPECT_EQ(kKernelNullPointer, f->FormatLines(y.data(), cb.data(), cr.data(), out.data(), 0, 1, nullptr));
  EXPECT_EQ(0xEE, out.data()[0]);
}

TEST(OutputV210TenBitLines, Errors) {
  Sse2Ten fresh;
  uint16_t line[64] = {};
  uint8_t out[256];
  EXPECT_EQ(kKernelNotInitialised, fresh.FormatLines(line, line, line, out, 0, 1, nullptr));
  auto f = Ready<Sse2Ten>(16);
  EXPECT_EQ(kKernelNullPointer, f->FormatLines(line, nullptr, line, out, 0, 1, nullptr));
  EXPECT_EQ(kKernelNullPointer, f->FormatLines(line, line, line, nullptr, 0, 1, nullptr));
  std::memset(out, 0xEE, sizeof out);
  EXPECT_EQ(0, f->FormatLines(line, line, line, out, 0, 0, nullptr));
  EXPECT_EQ(0xEE, out[0]) << "no lines, nothing written";
}

// ---------------------------------------------------------------------------------
// SSE2 8-bit line writer.
// ---------------------------------------------------------------------------------
TEST(OutputV210EightBitLines, RowLengthDefaultPackingAndClearing) {
  testsupport::TestRng rng(testsupport::TestSeed());
  struct Case { uint16_t width; uint32_t wantRowBytes, pixels; };
  const Case cases[] = {{1920, 5120, 1920}, {1280, 3456, 1280}, {16, 128, 16}, {8, 128, 0}, {50, 256, 48}, {33, 128, 32}};
  for (const Case& c : cases) {
    auto f = Ready<Sse2Eight>(c.width);
    Lines<uint8_t> l(c.width, 1, rng, 3, 255);
    GuardedBuffer out(c.wantRowBytes, 0xFF);
    ASSERT_EQ(0, f->FormatLines(l.y.data(), l.cb.data(), l.cr.data(), out.data(), 9, 1, nullptr));
    EXPECT_EQ(c.wantRowBytes, f->decodeRowBytes) << c.width;
    ASSERT_TRUE(out.GuardsIntact());
    ExpectRow(out.data(), Stream(l, c.width, 0, 0, c.pixels), c.wantRowBytes, 0, "width " + std::to_string(c.width));
  }
  // 0, 16, 128, 235, 255 pack as 0, 64, 512, 940, 1020; several lines lie R apart and take
  // source rows 16 x floor(width / 16) apart; chroma mode 8 writes nothing.
  auto f = Ready<Sse2Eight>(24, 512);
  std::vector<uint8_t> y(48), cb(24), cr(24);
  const uint8_t v[5] = {0, 16, 128, 235, 255};
  for (size_t i = 0; i < y.size(); ++i) y[i] = v[i % 5];
  GuardedBuffer out(1024, 0xFF);
  ASSERT_EQ(0, f->FormatLines(y.data(), cb.data(), cr.data(), out.data(), 7, 2, nullptr));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(uint32_t(v[i]) * 4, V210Component(out.data(), 4 * (i / 2) + 1 + 2 * (i % 2))) << i;
  EXPECT_EQ(uint32_t(y[16]) * 4, V210Component(out.data() + 512, 1)) << "line 1 from luma row 16";
  FormatterInfo_t info = MakeInfo(24, 32, 1, 1, 1);
  info.chromaMode = 8;
  Sse2Eight g;
  g.Init(&info);
  GuardedBuffer none(128, 0xFF);
  ASSERT_EQ(0, g.FormatLines(y.data(), cb.data(), cr.data(), none.data(), 0, 1, nullptr));
  EXPECT_EQ(128u, g.decodeRowBytes);
  for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xFF, none.data()[b]);
}

TEST(OutputV210EightBitLines, RematrixesIntoItsOwnBuffers) {
  auto f = Ready<Sse2Eight>(32, 0, kComponentYcbcr601);
  std::vector<uint8_t> y(32, 100), cb(16, 228), cr(16, 128);
  GuardedBuffer out(128, 0xFF);
  ASSERT_EQ(0, f->FormatLines(y.data(), cb.data(), cr.data(), out.data(), 0, 1, nullptr));
  EXPECT_EQ(908u, V210Component(out.data(), 0));  // 227 x 4
  EXPECT_EQ(440u, V210Component(out.data(), 1));  // 110 x 4
  EXPECT_EQ(484u, V210Component(out.data(), 2));  // 121 x 4
  EXPECT_EQ(std::vector<uint8_t>(32, 100), y) << "the caller's lines are not changed";
}

// 4:2:0 rows: each output line's luma row and chroma (a row or the mean of two), by branch.
struct Case420 {
  uint32_t perLine, onOdd, topEdge, bottomEdge, lines, step;
  std::vector<std::vector<int>> rows;  // per output line: dest row, luma row, chroma rows (1 or 2)
};

TEST(OutputV210EightBitLines, FourTwoZeroRows) {
  const uint16_t width = 48;
  const Case420 cases[] = {
      {1, 0, 0, 0, 3, 1, {{0, 0, 0}, {1, 2, 1}, {2, 4, 2}}},
      {1, 1, 0, 0, 2, 1, {{0, 0, 0}, {1, 2, 0, 1}}},  // row -1 is not the call's
      {1, 1, 0, 1, 2, 1, {{0, 0, 0}, {1, 2, 1}}},
      {0, 0, 0, 1, 4, 2, {{0, 0, 0}, {2, 2, 0, 2}, {4, 4, 2}, {6, 6, 2}}},
      {0, 0, 0, 0, 4, 2, {{0, 0, 0}, {2, 2, 0, 2}, {4, 4, 2}, {6, 6, 2}}},  // row 4 is not the call's
      {0, 0, 0, 0, 6, 1, {{0, 0, 0}, {1, 2, 0, 2}, {2, 4, 2}, {3, 6, 2, 4}, {4, 8, 4}, {5, 10, 4}}},
      {0, 1, 1, 0, 4, 1, {{0, 0, 0}, {1, 2, 0}, {2, 4, 0, 2}, {3, 6, 2}}},
      {0, 1, 0, 0, 5, 1, {{0, 0, 0}, {1, 2, 0}, {2, 4, 0, 2}, {3, 6, 2}}},
  };
  // Luma row r holds 10 + r; chroma rows (24 bytes apart) from row -2 on hold 80, 90, 100,
  // 101, 120, 130, ...: the mean of rows 0 and 1 rounds up to 101.
  std::vector<uint8_t> y(width * 12), chroma(24 * 10);
  const uint8_t rowValue[10] = {80, 90, 100, 101, 120, 130, 140, 150, 160, 170};
  for (size_t i = 0; i < y.size(); ++i) y[i] = uint8_t(10 + i / width);
  for (size_t i = 0; i < chroma.size(); ++i) chroma[i] = rowValue[i / 24];
  const uint8_t* c0 = chroma.data() + 2 * 24;  // chroma row 0, rows -2 and -1 before it
  for (const Case420& c : cases) {
    auto f = Ready<Sse2Eight>(width, 256, kComponentYcbcr709, 1, 256);
    FormatCallParams params;
    params.interlacedChroma = c.perLine;
    params.chromaSiting = c.onOdd;
    params.firstRowsWord = c.topEdge;
    params.lastRowsWord = c.bottomEdge;
    params.semiPlanarLineStep = uint8_t(c.step);
    GuardedBuffer out(256 * 10, 0xEE);
    ASSERT_EQ(0, f->FormatLines(y.data(), const_cast<uint8_t*>(c0), const_cast<uint8_t*>(c0), out.data(), 0,
                                c.lines, &params));
    std::vector<bool> written(10, false);
    for (const auto& r : c.rows) {
      const uint8_t* row = out.data() + 256 * size_t(r[0]);
      written[r[0]] = true;
      const uint32_t a = c0[24 * r[2]];
      const uint32_t want = r.size() == 3 ? a : (a + c0[24 * r[3]] + 1) / 2;
      EXPECT_EQ(4u * (10 + r[1]), V210Component(row, 1)) << "line at row " << r[0];
      EXPECT_EQ(4 * want, V210Component(row, 0)) << "line at row " << r[0];
      for (size_t b = 128; b < 256; ++b) ASSERT_EQ(0xEE, row[b]) << "the row padding stays";
    }
    for (size_t r = 0; r < 10; ++r) {
      if (!written[r]) {
        EXPECT_EQ(0xEE, out.data()[256 * r]) << "row " << r << " stays";
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// Reference line writers.
// ---------------------------------------------------------------------------------
TEST(OutputV210ReferenceLines, GroupsRemaindersAndOddWidths) {
  testsupport::TestRng rng(testsupport::TestSeed());
  // Width 14: two groups, then Cb0 Y0 Cr0 and a word with Y1 alone; the bytes after stay.
  auto eight = Ready<RefEight>(14);
  Lines<uint8_t> l8(14, 1, rng, 3, 255);
  GuardedBuffer out(128, 0xFF);
  ASSERT_EQ(0, eight->FormatLines(l8.y.data(), l8.cb.data(), l8.cr.data(), out.data(), 0, 1, nullptr));
  ExpectRow(out.data(), Stream(l8, 14, 0, 0, 14), 128, 0xFF, "width 14");
  EXPECT_EQ(128u, eight->rowStride);
  auto odd = Ready<RefEight>(15);
  odd->rowStride = 0;
  GuardedBuffer none(128, 0xFF);
  EXPECT_EQ(kKernelOddWidth, odd->FormatLines(l8.y.data(), l8.cb.data(), l8.cr.data(), none.data(), 0, 1, nullptr));
  EXPECT_EQ(128u, odd->rowStride);
  for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xFF, none.data()[b]);
  // 10-bit width 15: two groups; the last three pixels are not written.
  auto ten = Ready<RefTen>(15);
  Lines<uint16_t> l10(15, 1, rng, 3, 1023);
  ASSERT_EQ(0, ten->FormatLines(l10.y.data(), l10.cb.data(), l10.cr.data(), none.data(), 0, 1, nullptr));
  ExpectRow(none.data(), Stream(l10, 15, 0, 0, 12), 128, 0xFF, "width 15");
}

// ---------------------------------------------------------------------------------
// SSE2 line writers against their references. Equal through the reference's last word,
// the SSE2 rows cleared after it up to the v210 row length; the caller's lines equal afterwards.
// ---------------------------------------------------------------------------------
struct LinePair {
  uint16_t width;
  uint32_t lines, componentCode;
  bool tenBit;
};

class OutputV210LinePair : public ::testing::TestWithParam<LinePair> {};

template <class T, class Ref, class Opt>
void CompareLines(const LinePair& c, uint32_t max) {
  testsupport::TestRng rng(testsupport::TestSeed());
  auto ref = Ready<Ref>(c.width, 0, c.componentCode);
  auto opt = Ready<Opt>(c.width, 0, c.componentCode);
  const uint32_t R = RowBytes(c.width);
  // Odd 10-bit widths: the reference leaves out an odd last part of a six-pixel group, the
  // SSE2 writer only the unpaired pixel.
  const uint32_t rest = c.width % 6;
  const uint32_t refPixels = c.tenBit && rest % 2 ? c.width - rest : c.width;
  const uint32_t optPixels = c.width & ~1u;
  for (int iter = 0; iter < 8; ++iter) {
    Lines<T> a(c.width, c.lines, rng, iter, max), b = a;
    GuardedBuffer want(size_t(R) * c.lines, 0xFF), got(size_t(R) * c.lines, 0xFF);
    ASSERT_EQ(0, ref->FormatLines(a.y.data(), a.cb.data(), a.cr.data(), want.data(), 0, c.lines, nullptr));
    ASSERT_EQ(0, opt->FormatLines(b.y.data(), b.cb.data(), b.cr.data(), got.data(), 0, c.lines, nullptr));
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact());
    const std::string what = "width " + std::to_string(c.width) + " cc " + std::to_string(c.componentCode) +
                             " iter " + std::to_string(iter) + " seed " + std::to_string(testsupport::TestSeed());
    for (uint32_t line = 0; line < c.lines; ++line) {
      const uint8_t* w = want.data() + size_t(line) * R;
      const uint8_t* g = got.data() + size_t(line) * R;
      const size_t common = PackedBytes(refPixels);
      ASSERT_EQ(-1, testsupport::FirstDifference(w, g, common)) << what << " line " << line;
      for (size_t at = common; at < R; ++at) {
        ASSERT_EQ(0xFF, w[at]) << what << ": the reference leaves the rest of its row";
        if (at >= PackedBytes(optPixels)) {
          ASSERT_EQ(0, g[at]) << what << ": the SSE2 writer clears it";
        }
      }
    }
    ASSERT_TRUE(a.y == b.y && a.cb == b.cb && a.cr == b.cr) << what << ": the caller's lines";
  }
}

TEST_P(OutputV210LinePair, Sse2MatchesReference) {
  const LinePair& c = GetParam();
  if (c.tenBit) CompareLines<uint16_t, RefTen, Sse2Ten>(c, 1023);
  else CompareLines<uint8_t, RefEight, Sse2Eight>(c, 255);
}

INSTANTIATE_TEST_SUITE_P(
    Widths, OutputV210LinePair,
    ::testing::Values(LinePair{1920, 1, 8, true}, LinePair{1920, 3, 4, true}, LinePair{1440, 2, 8, true},
                      LinePair{1280, 1, 4, true}, LinePair{1282, 2, 4, true}, LinePair{15, 1, 8, true},
                      LinePair{45, 2, 4, true}, LinePair{1920, 2, 8, false}, LinePair{1440, 1, 4, false},
                      LinePair{1280, 3, 4, false}, LinePair{96, 2, 8, false}, LinePair{16, 1, 4, false}),
    [](const ::testing::TestParamInfo<LinePair>& i) {
      return std::string(i.param.tenBit ? "ten" : "eight") + "_w" + std::to_string(i.param.width) + "_lines" +
             std::to_string(i.param.lines) + "_cc" + std::to_string(i.param.componentCode);
    });

}  // namespace
