// Pixel format 64 input formatters: the stated sample values, the checks, macroblock rows
// and planar lines read as the 16-bit input formatter reads the same samples (every layout
// with both fields, frame and field coding, row bytes 0 and larger, a field gap, the last
// row), and the SSE2 class against its reference with guard bytes around both planes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/field_geometry.h"
#include "base/geometry.h"
#include "base/records.h"
#include "base/status.h"
#include "formatters/input/two_plane_input.h"
#include "formatters/input/yuv_input.h"
#include "support/test_support.h"
#include "support/two_plane_frame.h"

namespace {

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;

struct Shape {
  uint32_t width = 16, height = 32, depth = 10, order = 1, layout = 1, frameCoded = 1, rowBytes = 0, gap = 0;
  uint16_t padLines = 0;
};

template <class T>
std::unique_ptr<T> Ready(const Shape& s) {
  FormatterInfo_t info;
  info.chromaMode = 1;
  info.fieldLayout = s.layout;
  info.componentOrder = s.order;
  info.resolution = 1;
  const uint16_t top = uint16_t((1u << s.depth) - 1);
  info.lumaMin = info.chromaMin = 0;
  info.lumaMax = info.chromaMax = top;
  info.bitDepth = uint16_t(s.depth);
  info.height = uint16_t(s.height);
  info.width = uint16_t(s.width);
  info.padLines = s.padLines;
  info.frameCoded = s.frameCoded;
  info.blockLayout = 7;
  info.componentCode = 8;
  info.mbColumns = uint16_t((s.width + 15) / 16);
  auto f = std::make_unique<T>();
  EXPECT_EQ(0, f->Init(&info));
  f->SetFieldGap(s.gap);
  f->SetRowBytes(s.rowBytes);
  return f;
}

using Base = CBaseInputFormatterYUV_10_2_8;
using Opt = COptInputFormatter_YUV_10Bit_2_8;

// Logical block b of a record (Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1) through the block layout 7 table.
const int16_t* Block(const Formatter& f, const std::vector<MBBlockRecord>& rec, int m, int b) {
  return reinterpret_cast<const int16_t*>(&rec[m]) + 8 * f.BlockOffsetTable[b];
}

TEST(TwoPlaneInput, StatedValuesAndChecks) {
  struct Case {
    uint32_t order, depth;
    uint8_t bytes[4], fields;
    int16_t y0, cb, y1, cr;
  };
  const Case cases[] = {
      {1, 10, {0x10, 0x80, 0xEB, 0x90}, 0xE4, -448, 1, 430, 67},
      {2, 10, {0x80, 0x10, 0x90, 0xEB}, 0xB1, -448, 1, 430, 67},
      {1, 8, {0x10, 0x80, 0xEB, 0x90}, 0xE4, -112, 0, 108, 17},
      {1, 8, {0xFF, 0x80, 0xFF, 0x80}, 0xFF, 127, 1, 127, 1},  // 1023 -> 256, clamped to 255
  };
  for (bool opt : {false, true})
    for (const Case& c : cases) {
      Shape s;
      s.order = c.order, s.depth = c.depth;
      std::unique_ptr<CDCTInputFormatter> f =
          opt ? std::unique_ptr<CDCTInputFormatter>(Ready<Opt>(s)) : std::unique_ptr<CDCTInputFormatter>(Ready<Base>(s));
      std::vector<uint8_t> image(32 * 32), low(8 * 32);
      for (size_t i = 0; i < image.size(); ++i) image[i] = c.bytes[i % 4];
      for (uint8_t& b : low) b = c.fields;
      std::vector<MBBlockRecord> rec(1);
      FormatCallParams p;
      p.msbPlaneRow = image.data();
      p.lsbPlaneRow = low.data();
      ASSERT_EQ(0, f->FormatBlocks(nullptr, reinterpret_cast<int16_t*>(rec.data()), 0, 1, &p));  // src is not read
      const std::string what = std::string(opt ? "sse2" : "reference") + " order " + std::to_string(c.order) +
                               " depth " + std::to_string(c.depth);
      for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(i % 2 ? c.y1 : c.y0, Block(*f, rec, 0, 0)[i]) << what;
        ASSERT_EQ(i % 2 ? c.y1 : c.y0, Block(*f, rec, 0, 3)[i]) << what;
        ASSERT_EQ(c.cb, Block(*f, rec, 0, 4)[i]) << what;
        ASSERT_EQ(c.cr, Block(*f, rec, 0, 7)[i]) << what;
      }
      // -2 for a null destination, record or plane row; -1 before that when not initialised.
      FormatCallParams noLow = p, noImage = p;
      noLow.lsbPlaneRow = nullptr;
      noImage.msbPlaneRow = nullptr;
      int16_t* dst = reinterpret_cast<int16_t*>(rec.data());
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(image.data(), dst, 0, 1, &noLow)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(image.data(), dst, 0, 1, &noImage)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(image.data(), nullptr, 0, 1, &p)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(image.data(), dst, 0, 2, &noLow)) << what;
      EXPECT_EQ(kKernelNullPointer, f->FormatLines(image.data(), dst, 0, 2, nullptr)) << what;
      f->initialised = 0;
      EXPECT_EQ(kKernelNotInitialised, f->FormatBlocks(image.data(), dst, 0, 1, nullptr)) << what;
      EXPECT_EQ(kKernelNotInitialised, f->FormatLines(image.data(), dst, 0, 2, nullptr)) << what;
    }
}

// A host frame of 10-bit codes in host row order, as 16-bit words (row r at r x P, the
// lower stacked area after the gap) and as two planes in the frame layout.
struct Frames {
  std::vector<uint8_t> words, planes;
  uint64_t P = 0, R = 0;
};

Frames MakeFrames(const Shape& s, TestRng& rng, int kind) {
  Frames fr;
  fr.P = s.rowBytes ? 2u * s.rowBytes : 4u * s.width;  // the same row bytes, in words
  fr.R = s.rowBytes ? s.rowBytes : 2u * s.width;
  const bool stacked = IsStackedFieldLayout(s.layout);
  fr.words.assign(fr.P * s.height + (stacked ? s.gap : 0), 0);
  fr.planes.assign(testsupport::TwoPlaneFrameBytes(s.layout, s.height, fr.R, s.gap), 0);
  std::vector<uint16_t> codes(2 * size_t(s.width));
  for (uint64_t r = 0; r < s.height; ++r) {
    for (size_t i = 0; i < codes.size(); ++i)
      codes[i] = uint16_t(kind == 0 ? 1023 : kind == 1 ? (i % 2 ? 1023 : 0) : rng.Range(0, 1023));
    const uint64_t at = r * fr.P + (stacked && r >= s.height / 2 ? s.gap : 0);
    for (size_t i = 0; i < codes.size(); ++i) {
      const uint16_t w = uint16_t(codes[i] << 6);
      std::memcpy(fr.words.data() + at + 2 * i, &w, 2);
    }
    const testsupport::TwoPlaneRow p = testsupport::TwoPlaneRowAt(s.layout, r, s.height, fr.R, s.gap);
    testsupport::PutTwoPlaneRow(codes.data(), codes.size(), fr.planes.data() + p.image, fr.planes.data() + p.low);
  }
  return fr;
}

struct RowCase {
  uint32_t layout, frameCoded, width, rowBytes, gap, depth;
  uint16_t padLines;
};

std::string RowName(const RowCase& c) {
  return "layout " + std::to_string(c.layout) + (c.frameCoded ? " frame" : " field") + " w " + std::to_string(c.width) +
         " rb " + std::to_string(c.rowBytes) + " gap " + std::to_string(c.gap) + " depth " + std::to_string(c.depth) +
         " pad " + std::to_string(c.padLines);
}

// Every macroblock row of the picture (field-coded: the first field) and its planar lines,
// from two planes between guard bytes and from 16-bit words: the same samples, and the
// SSE2 class the same as the reference.
TEST(TwoPlaneInput, ReadsTheSamplesOfSixteenBitInputInEveryLayout) {
  const RowCase cases[] = {
      {1, 1, 1920, 0, 0, 10, 0},      {1, 0, 1280, 2624, 0, 8, 0},   {2, 1, 64, 0, 0, 10, 6},
      {64, 0, 48, 128, 0, 10, 0},     {4, 1, 1920, 0, 96, 10, 0},     {4, 0, 1280, 0, 32, 8, 4},
      {128, 1, 80, 192, 48, 10, 10},  {8, 1, 1280, 2624, 160, 8, 0}, {8, 0, 64, 0, 0, 10, 2},
      {256, 1, 1920, 0, 16, 10, 6},
  };
  TestRng rng(testsupport::TestSeed());
  for (const RowCase& c : cases) {
    Shape s;
    s.width = c.width, s.height = 64, s.depth = c.depth, s.order = 2, s.layout = c.layout;
    s.frameCoded = c.frameCoded, s.rowBytes = c.rowBytes, s.gap = c.gap, s.padLines = c.padLines;
    const FieldGeometry g = DecodeFieldLayout(c.layout, c.frameCoded == 1, 1);
    const uint32_t pictureLines = (c.frameCoded ? s.height : s.height / 2) - c.padLines;
    const uint32_t mbRows = (pictureLines + 15) / 16;
    for (int kind = 0; kind < 3; ++kind) {
      const Frames fr = MakeFrames(s, rng, kind);
      GuardedBuffer planes(fr.planes.size());
      std::memcpy(planes.data(), fr.planes.data(), fr.planes.size());
      const uint64_t areaLines = g.placement == FieldPlacement::kInterleaved ? s.height : s.height / 2;
      const uint8_t* image = planes.data() + areaLines * (fr.R / 4);
      const uint8_t* low = planes.data();
      std::vector<MBBlockRecord> words(mbRows * ((c.width + 15) / 16)), ref(words.size()), opt(words.size());
      Shape ws = s;  // the 16-bit words take twice the row bytes
      ws.rowBytes = s.rowBytes ? 2 * s.rowBytes : 0;
      std::unique_ptr<CDCTInputFormatter> w = Ready<CBaseDCTInputFormatter_YUV_USHORT_10_6>(ws);
      std::unique_ptr<CDCTInputFormatter> fs[2] = {Ready<Base>(s), Ready<Opt>(s)};
      MBBlockRecord* outs[2] = {ref.data(), opt.data()};
      const uint32_t cols = (c.width + 15) / 16;
      for (uint32_t row = 0; row < mbRows; ++row) {
        FormatCallParams p;
        p.lastRowFlag = row + 1 == mbRows ? 1 : 0;
        const uint64_t wordRow = uint64_t(g.rowsPerMacroblockRow) * fr.P * row;
        ASSERT_EQ(0, w->FormatBlocks(fr.words.data() + wordRow, reinterpret_cast<int16_t*>(&words[row * cols]), 0,
                                     cols, &p));
        const uint64_t o = uint64_t(g.rowsPerMacroblockRow) * fr.R * row;
        p.msbPlaneRow = const_cast<uint8_t*>(image + o);
        p.lsbPlaneRow = const_cast<uint8_t*>(low + o / 4);
        for (int k = 0; k < 2; ++k)
          ASSERT_EQ(0, fs[k]->FormatBlocks(nullptr, reinterpret_cast<int16_t*>(&outs[k][row * cols]), 0, cols, &p))
              << RowName(c);
      }
      ASSERT_TRUE(planes.GuardsIntact()) << RowName(c);
      const size_t bytes = words.size() * sizeof(MBBlockRecord);
      const std::string what = RowName(c) + " kind " + std::to_string(kind);
      ASSERT_EQ(-1, FirstDifference(reinterpret_cast<uint8_t*>(words.data()), reinterpret_cast<uint8_t*>(ref.data()),
                                    bytes)) << what << " reference";
      ASSERT_EQ(-1, FirstDifference(reinterpret_cast<uint8_t*>(ref.data()), reinterpret_cast<uint8_t*>(opt.data()),
                                    bytes)) << what << " sse2";

      // The planar lines of the first macroblock row.
      const size_t planar = 64 * size_t(c.width) * s.height;
      std::vector<int16_t> lw(planar, 7), lines[2] = {std::vector<int16_t>(planar, 7), std::vector<int16_t>(planar, 7)};
      FormatCallParams p;
      ASSERT_EQ(0, w->FormatLines(fr.words.data(), lw.data(), 0, 16, &p)) << what;
      p.msbPlaneRow = const_cast<uint8_t*>(image);
      p.lsbPlaneRow = const_cast<uint8_t*>(low);
      for (int k = 0; k < 2; ++k) {
        ASSERT_EQ(0, fs[k]->FormatLines(low, lines[k].data(), 0, 16, &p)) << what;
        EXPECT_EQ(w->rowStride / 2, fs[k]->rowStride) << what;  // the same rows, in bytes of each format
      }
      ASSERT_EQ(lw, lines[0]) << what << " reference lines";
      ASSERT_EQ(lines[0], lines[1]) << what << " sse2 lines";
    }
  }
}

}  // namespace
