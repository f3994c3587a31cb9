// Packed YCbCr input formatters (pixel formats 1 and 4): stated sample values, line
// addressing against a model of the field layouts, the partial last row, and every SSE2
// twin against its reference on random and extreme frames between guard bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/records.h"
#include "base/status.h"
#include "formatters/input/pad_fill.h"
#include "formatters/input/yuv_input.h"
#include "factory/kernel_factory.h"
#include "support/test_support.h"
#include "yuv_input_fixture.h"

namespace {

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

enum class Kind { kUcharBase, kUcharOpt, kUshortBase, kUshortOpt };

std::unique_ptr<CDCTInputFormatter> Make(Kind k) {
  switch (k) {
    case Kind::kUcharBase: return std::make_unique<CBaseDCTInputFormatter_YUV_UCHAR>();
    case Kind::kUcharOpt: return std::make_unique<COptDCTInputFormatter_YUV_UCHAR>();
    case Kind::kUshortBase: return std::make_unique<CBaseDCTInputFormatter_YUV_USHORT_10_6>();
    case Kind::kUshortOpt: return std::make_unique<COptDCTInputFormatter_YUV_USHORT_10_6>();
  }
  return nullptr;
}
bool IsWords(Kind k) { return k == Kind::kUshortBase || k == Kind::kUshortOpt; }
const char* Name(Kind k) {
  switch (k) {
    case Kind::kUcharBase: return "UCHAR base";
    case Kind::kUcharOpt: return "UCHAR opt";
    case Kind::kUshortBase: return "USHORT_10_6 base";
    case Kind::kUshortOpt: return "USHORT_10_6 opt";
  }
  return "";
}
const Kind kAllKinds[] = {Kind::kUcharBase, Kind::kUcharOpt, Kind::kUshortBase, Kind::kUshortOpt};

using yuvinputtest::FillPixels;
using yuvinputtest::FrameBytes;
using yuvinputtest::Geometry;
using yuvinputtest::Info;
using yuvinputtest::RowSource;
using yuvinputtest::SweptGeometry;

std::unique_ptr<CDCTInputFormatter> Ready(Kind k, const Geometry& s) { return yuvinputtest::Configured(Make(k), s); }

// One host pixel pair in Y0 Cb Y1 Cr order, as 10-bit values; written in the host form.
struct Pair {
  uint16_t y0, cb, y1, cr;
};

void PutPair(std::vector<uint8_t>& frame, size_t at, const Pair& p, uint32_t order, bool words) {
  const uint16_t c[4] = {p.y0, p.cb, p.y1, p.cr};
  const int pos[4] = {order == 2 ? 1 : 0, order == 2 ? 0 : 1, order == 2 ? 3 : 2, order == 2 ? 2 : 3};
  for (int k = 0; k < 4; ++k) {
    if (words) {
      const uint16_t w = uint16_t(c[k]);  // already the full 16-bit word
      frame[at + 2 * pos[k]] = uint8_t(w), frame[at + 2 * pos[k] + 1] = uint8_t(w >> 8);
    } else {
      frame[at + pos[k]] = uint8_t(c[k]);
    }
  }
}

// Block b, row r, column c of record m (identity block table).
int16_t At(const int16_t* dst, int m, int b, int r, int c) { return dst[512 * m + 64 * b + 8 * r + c]; }

// ---------------------------------------------------------------------------------
// Stated values.
// ---------------------------------------------------------------------------------
TEST(YuvInputUchar, StatedSamplesBothOrdersAndDepths) {
  struct Case {
    uint8_t depth;
    uint32_t order;
    uint32_t keep;
    int y0, y1, cb, cr;
  };
  const Case cases[] = {
      {8, 1, 0, -112, 107, 0, 16},   {10, 1, 0, -448, 428, 0, 64}, {8, 2, 0, -112, 107, 0, 16},
      {8, 4, 0, -112, 107, 0, 16},   {8, 1, 1, 16, 235, 128, 144}, {10, 2, 3, 64, 940, 512, 576},
  };
  for (Kind k : {Kind::kUcharBase, Kind::kUcharOpt}) {
    for (const Case& c : cases) {
      Geometry s;
      s.depth = c.depth, s.order = c.order;
      auto f = Ready(k, s);
      std::vector<uint8_t> frame(32 * 16);
      for (int line = 0; line < 16; ++line)
        for (int p = 0; p < 8; ++p) PutPair(frame, 32 * line + 4 * p, Pair{0x10, 0x80, 0xEB, 0x90}, c.order, false);
      GuardedBuffer out(1024);
      FormatCallParams params;
      params.keepMidpoint = c.keep;
      ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
      const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
      SCOPED_TRACE(std::string(Name(k)) + " depth " + std::to_string(c.depth) + " order " + std::to_string(c.order));
      EXPECT_EQ(c.y0, At(d, 0, 0, 0, 0));
      EXPECT_EQ(c.y1, At(d, 0, 0, 0, 1));
      EXPECT_EQ(c.cb, At(d, 0, 4, 0, 0));
      EXPECT_EQ(c.cr, At(d, 0, 6, 0, 0));
      EXPECT_EQ(c.y1, At(d, 0, 3, 7, 7));  // last luma of the last line
      EXPECT_TRUE(out.GuardsIntact());
    }
  }
}

TEST(YuvInputUshort, StatedWordConversions) {
  struct Case {
    uint16_t word;
    uint8_t depth;
    int stored;  // centred
  };
  const Case cases[] = {{0xFFC0, 10, 1023 - 512}, {0xFFFF, 10, 1023 - 512}, {0xFFC0, 8, 255 - 128},
                        {0xFFFF, 8, 255 - 128},   {0x0040, 10, 1 - 512},    {0x007F, 10, 1 - 512},
                        {0x0040, 8, -128},        {0x007F, 8, -128},        {0x8000, 10, 0}};
  for (Kind k : {Kind::kUshortBase, Kind::kUshortOpt}) {
    for (const Case& c : cases) {
      Geometry s;
      s.depth = c.depth;
      auto f = Ready(k, s);
      std::vector<uint8_t> frame(64 * 16);
      for (int i = 0; i < 64 * 8; ++i) frame[2 * i] = uint8_t(c.word), frame[2 * i + 1] = uint8_t(c.word >> 8);
      GuardedBuffer out(1024);
      FormatCallParams params;
      params.keepMidpoint = 1;  // never honoured by this FormatBlocks
      ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
      const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
      for (int i = 0; i < 512; ++i) ASSERT_EQ(c.stored, d[i]) << Name(k) << " word " << c.word << " at " << i;
    }
  }
}

TEST(YuvInput, CrossedLimitsFollowEachTwinsRule) {
  for (Kind k : kAllKinds) {
    Geometry s;
    auto f = Ready(k, s);
    f->lumaMin = 200, f->lumaMax = 100;  // crossed
    std::vector<uint8_t> frame(IsWords(k) ? 64 * 16 : 32 * 16, 0);
    GuardedBuffer out(1024);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
    const bool opt = k == Kind::kUcharOpt || k == Kind::kUshortOpt;
    // SSE2: min(max(v, lo), hi) gives the maximum; reference: below the minimum gives it.
    EXPECT_EQ((opt ? 100 : 200) - 128, reinterpret_cast<const int16_t*>(out.data())[0]) << Name(k);
  }
}

TEST(YuvInput, ArgumentAndSettingFailuresWriteNothing) {
  for (Kind k : kAllKinds) {
    SCOPED_TRACE(Name(k));
    std::vector<uint8_t> frame(64 * 16, 0x55);
    FormatCallParams params;
    GuardedBuffer out(1024, 0x77);
    int16_t* dst = reinterpret_cast<int16_t*>(out.data());
    auto fresh = Make(k);
    EXPECT_EQ(kKernelNotInitialised, fresh->FormatBlocks(nullptr, nullptr, 0, 1, &params));
    EXPECT_EQ(kKernelNotInitialised, fresh->FormatLines(nullptr, nullptr, 0, 16, &params));
    EXPECT_EQ(kKernelNullPointer, fresh->Init(nullptr));

    Geometry s;
    s.padLines = 8;
    s.rowBytes = IsWords(k) ? 128 : 64;
    auto f = Ready(k, s);
    params.lastRowFlag = 1;
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, dst, 0, 1, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(frame.data(), nullptr, 0, 1, &params));
    EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(frame.data(), dst, 0, 1, nullptr));
    EXPECT_EQ(kKernelNullPointer, f->FormatLines(frame.data(), nullptr, 0, 16, &params));
    for (int32_t layout : {0, -1, 3, 16, 32, 512, 1024}) {
      f->fieldLayout = layout;
      EXPECT_EQ(kKernelBadStructure, f->FormatBlocks(frame.data(), dst, 0, 1, &params)) << layout;
      EXPECT_EQ(kKernelBadStructure, f->FormatLines(frame.data(), dst, 0, 16, &params)) << layout;
      EXPECT_EQ(uint32_t(IsWords(k) ? 64 : 32), f->rowStride) << "packed length, row bytes ignored";
    }
    f->fieldLayout = 1;
    f->chromaMode = 8;  // six blocks would not fit the identity block layout: nothing formatted
    EXPECT_EQ(0, f->FormatBlocks(frame.data(), dst, 0, 1, &params));
    EXPECT_EQ(12, f->FormatLines(frame.data(), dst, 0, 16, &params));
    f->chromaMode = 1;
    f->planarSampleCode = 3;
    EXPECT_EQ(-6, f->FormatLines(frame.data(), dst, 0, 16, &params));
    EXPECT_EQ(s.rowBytes, f->rowStride);  // set before the code is examined
    f->planarSampleCode = 2;
    EXPECT_EQ(0, f->FormatBlocks(frame.data(), dst, 0, 0, &params));  // mbCount 0: not even the fill
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(0x77, out.data()[i]) << i;
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// ---------------------------------------------------------------------------------
// Partial last row and block layouts.
// ---------------------------------------------------------------------------------
// Picture line `line` of the frames below holds one value in every component: 0x40 plus
// 4 per line, so every line is told apart. Stored, centred: 4b - 512 at depth 10, b - 128 at 8.
uint8_t LineValue(int line) { return uint8_t(0x40 + 4 * line); }
int StoredLineValue(int line, uint8_t depth) {
  return depth == 10 ? 4 * LineValue(line) - 512 : LineValue(line) - 128;
}

TEST(YuvInput, PartialLastRowRepeatsTheLastPictureLine) {
  struct Case {
    uint16_t pad;
    uint32_t lastRow;
    uint32_t frameCoded;
    int lines;  // picture lines of the row; the rest repeat the last of them
  };
  const Case cases[] = {{4, 1, 0, 12}, {8, 1, 0, 8}, {10, 1, 0, 6}, {5, 1, 0, 11}, {0, 1, 0, 16},
                        {8, 0, 0, 16}, {8, 1, 1, 8},  {15, 1, 1, 1}};
  for (Kind k : kAllKinds) {
    for (uint8_t depth : {8, 10}) {
      for (const Case& c : cases) {
        Geometry s;
        s.depth = depth, s.padLines = c.pad, s.frameCoded = c.frameCoded, s.height = 64;
        auto f = Ready(k, s);
        const bool words = IsWords(k);
        // Only the picture's lines exist: a frame buffer of exactly those lines. A field-coded
        // interleaved row takes every other frame line, a frame-coded one every line.
        const size_t pitch = words ? 64 : 32;
        const int step = c.frameCoded ? 1 : 2;
        const int frameLines = step * (c.lines - 1) + 1;
        std::vector<uint8_t> frame(pitch * size_t(frameLines));
        for (int line = 0; line < frameLines; ++line)
          for (int p = 0; p < 8; ++p) {
            const uint16_t v = uint16_t(words ? LineValue(line / step) << 8 : LineValue(line / step));
            PutPair(frame, pitch * line + (words ? 8 : 4) * p, Pair{v, v, v, v}, 1, words);
          }
        GuardedBuffer out(1024);
        FormatCallParams params;
        params.lastRowFlag = c.lastRow;
        ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
        const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
        for (int line = 0; line < 16; ++line) {
          const int want = StoredLineValue(line < c.lines ? line : c.lines - 1, depth);
          ASSERT_NE(want, padfill::SaturatedFill(depth));
          const int b = line < 8 ? 0 : 2, r = line % 8;
          SCOPED_TRACE(std::string(Name(k)) + " pad " + std::to_string(c.pad) + " line " + std::to_string(line));
          ASSERT_EQ(want, At(d, 0, b, r, 0));
          ASSERT_EQ(want, At(d, 0, b + 1, r, 7));
          ASSERT_EQ(want, At(d, 0, line < 8 ? 4 : 5, r, 3));
          ASSERT_EQ(want, At(d, 0, line < 8 ? 6 : 7, r, 5));
        }
        EXPECT_TRUE(out.GuardsIntact());
      }
    }
  }
}

TEST(YuvInput, PlanarLastRowRepeatsTheLastPictureLine) {
  // A 12-line picture with 4 pad lines: planes of 16 lines. The call that ends at the
  // last picture line of the last row also fills the pad lines; any other leaves them.
  for (Kind k : kAllKinds) {
    Geometry s;
    s.height = 12, s.padLines = 4, s.frameCoded = 1;
    auto f = Ready(k, s);
    const bool words = IsWords(k);
    const size_t pitch = words ? 64 : 32;
    std::vector<uint8_t> frame(pitch * 12);
    for (int line = 0; line < 12; ++line)
      for (int p = 0; p < 8; ++p) {
        const uint16_t v = uint16_t(words ? LineValue(line) << 8 : LineValue(line));
        PutPair(frame, pitch * line + (words ? 8 : 4) * p, Pair{v, v, v, v}, 1, words);
      }
    const size_t widths[3] = {16, 8, 8};
    for (uint32_t lastRow : {1u, 0u}) {
      for (uint32_t endLine : {12u, 10u}) {
        GuardedBuffer planes(2 * 32 * 16, 0x77);
        FormatCallParams params;
        params.lastRowFlag = lastRow;
        ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, endLine, &params));
        const int16_t* plane = reinterpret_cast<const int16_t*>(planes.data());
        const bool filled = lastRow == 1 && endLine == 12;
        for (size_t w : widths) {
          for (uint32_t line = endLine; line < 16; ++line) {
            SCOPED_TRACE(std::string(Name(k)) + " end " + std::to_string(endLine) + " line " + std::to_string(line));
            if (filled) {
              ASSERT_EQ(StoredLineValue(11, 8), plane[line * w]);
              ASSERT_EQ(StoredLineValue(11, 8), plane[line * w + w - 1]);
            } else {
              ASSERT_EQ(int16_t(0x7777), plane[line * w]);
            }
          }
          plane += 16 * w;
        }
        EXPECT_TRUE(planes.GuardsIntact());
      }
    }
  }
}

TEST(YuvInput, FourBlockLayoutWritesUpperRowsOnly) {
  for (Kind k : kAllKinds) {
    Geometry s;
    s.blockLayout = 2, s.width = 32;
    auto f = Ready(k, s);
    const bool words = IsWords(k);
    std::vector<uint8_t> frame((words ? 128 : 64) * 16, 0);
    GuardedBuffer out(2048, 0x77);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, 2, &params));
    // Table 0, 8, -, -, 24, -, 16, -: Y0 at 0, Y1 at 64, Cr0 at 128, Cb0 at 192 samples.
    const size_t recordBytes = words ? 512 : 1024;
    for (size_t m = 0; m < 2; ++m)
      for (size_t i = 0; i < 1024; ++i) {
        const size_t byte = m * recordBytes + i;
        const bool written = i < 512;
        if (written) {
          ASSERT_NE(0x77, out.data()[byte]) << Name(k) << " byte " << byte;
        } else if (byte >= recordBytes * 2) {
          ASSERT_EQ(0x77, out.data()[byte]) << Name(k) << " byte " << byte;
        }
      }
    EXPECT_TRUE(out.GuardsIntact());
  }
}

// ---------------------------------------------------------------------------------
// Line addressing: every macroblock line against a model of where each field lies.
// ---------------------------------------------------------------------------------

// The model: frame line n of a frame-coded picture is row n / 2 of field n % 2; a
// field-coded picture is one field. Interleaved layouts store row r of field f as host
// row 2r + f; separated layouts store each field as a block of rows, field 1 first for
// 4 and 128, field 2 first for 8 and 256, the second block starting h / 2 rows plus the
// field gap after the first. Returns the label of the host row that supplies the line.
int ModelLabel(const Geometry& s, int pictureLine, int field) {
  const bool interleaved = s.layout == 1 || s.layout == 2 || s.layout == 64;
  const bool twoFirst = s.layout == 8 || s.layout == 256;
  int f = field, r = pictureLine;
  if (s.frameCoded == 1) f = pictureLine % 2, r = pictureLine / 2;
  if (interleaved) return 2 * r + f + 1;             // host row index + 1
  const int block = (f == 1) != twoFirst ? 1 : 0;
  return 100 * block + r + 1;
}

TEST(YuvInput, LineAddressingMatchesFieldModel) {
  const uint32_t layouts[] = {1, 2, 64, 4, 128, 8, 256};
  for (Kind k : kAllKinds) {
    const bool words = IsWords(k);
    for (uint32_t layout : layouts) {
      for (uint32_t frameCoded : {1u, 0u}) {
        Geometry s;
        s.layout = layout, s.frameCoded = frameCoded, s.height = 32;
        s.depth = words ? 10 : 8;
        s.rowBytes = words ? 96 : 48;  // wider than the packed 64 / 32 bytes
        s.fieldGap = 32;
        const bool interleaved = layout == 1 || layout == 2 || layout == 64;
        const size_t pitch = s.rowBytes, fieldBytes = pitch * 16 + s.fieldGap;
        const size_t frameBytes = interleaved ? pitch * 32 : fieldBytes + pitch * 16;
        std::vector<uint8_t> frame(frameBytes, 0);
        auto label = [&](size_t at, int id) {
          const uint16_t v = uint16_t(words ? id << 6 : id);
          for (int p = 0; p < 8; ++p) PutPair(frame, at + (words ? 8 : 4) * p, Pair{v, v, v, v}, 1, words);
        };
        for (int row = 0; row < 32; ++row) {
          if (interleaved) label(pitch * row, row + 1);
          else label((row >= 16 ? fieldBytes : 0) + pitch * (row % 16), 100 * (row / 16) + row % 16 + 1);
        }
        // What the encoder passes: frame coding, macroblock row 1 (picture line 16);
        // field coding, row 0 of the second field.
        size_t src = 0;
        if (frameCoded == 1) src = interleaved ? 16 * pitch : 8 * pitch;
        else if (interleaved) src = pitch;
        else src = (layout == 4 || layout == 128) ? fieldBytes : 0;
        const int firstLine = frameCoded == 1 ? 16 : 0;

        auto f = Ready(k, s);
        GuardedBuffer out(1024);
        FormatCallParams params;
        params.keepMidpoint = 1;
        ASSERT_EQ(0, f->FormatBlocks(frame.data() + src, reinterpret_cast<int16_t*>(out.data()), 0, 1, &params));
        const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
        const int centre = words ? 512 : 0;  // this FormatBlocks always centres 10-bit words
        for (int line = 0; line < 16; ++line) {
          const int want = ModelLabel(s, firstLine + line, 1) - centre;
          ASSERT_EQ(want, d[64 * (line < 8 ? 0 : 2) + 8 * (line % 8)])
              << Name(k) << " layout " << layout << " frameCoded " << frameCoded << " line " << line;
        }

        // The planar lines read the same rows, line after line.
        const size_t planeSamples = size_t(16 * 2) * 16;  // Y 16 x 16, Cb and Cr 8 x 16 each
        GuardedBuffer planes(planeSamples * 2);
        s.height = 16;  // the planes hold one macroblock row (the thin-raster set-up)
        f->height = 16;
        f->padLines = 0;
        if (frameCoded == 1 && !interleaved) continue;  // separated frames need the picture height
        params.keepMidpoint = 1;
        ASSERT_EQ(0, f->FormatLines(frame.data() + src, reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
        const int16_t* y = reinterpret_cast<const int16_t*>(planes.data());
        for (int line = 0; line < 16; ++line)
          ASSERT_EQ(ModelLabel(s, firstLine + line, 1), y[16 * line + 5])
              << Name(k) << " lines layout " << layout << " line " << line;
        EXPECT_EQ(uint32_t(frameCoded == 1 ? pitch : 2 * pitch), f->rowStride);
        EXPECT_TRUE(planes.GuardsIntact());
      }
    }
  }
}

// ---------------------------------------------------------------------------------
// Planar lines.
// ---------------------------------------------------------------------------------
TEST(YuvInput, ThinRasterLinesFillExactlyThePlanes) {
  for (Kind k : kAllKinds) {
    Geometry s;
    s.width = 1920, s.height = 16, s.frameCoded = 0, s.layout = 1, s.depth = 10;
    auto f = Ready(k, s);
    const size_t pitch = IsWords(k) ? 7680 : 3840;
    std::vector<uint8_t> frame(pitch * 31 + pitch, 0x80);  // field lines 0..15 of an interleaved frame
    GuardedBuffer planes(122880, 0x77);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 16, &params));
    const int16_t* p = reinterpret_cast<const int16_t*>(planes.data());
    const int16_t want = IsWords(k) ? int16_t((0x8080 >> 6) - 512) : int16_t(0x80 * 4 - 512);
    for (size_t i = 0; i < 61440; ++i) ASSERT_EQ(want, p[i]) << Name(k) << " sample " << i;
    EXPECT_TRUE(planes.GuardsIntact()) << Name(k);

    // 15 lines: 14 converted, the 16th line of every plane untouched.
    GuardedBuffer partial(122880, 0x77);
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(partial.data()), 0, 15, &params));
    const uint8_t* b = partial.data();
    EXPECT_NE(0x77, b[2 * (1920 * 14 - 1)]);
    EXPECT_EQ(0x77, b[2 * 1920 * 14]);                   // Y line 14
    EXPECT_EQ(0x77, b[61440 + 2 * 960 * 14]);            // Cb line 14
    EXPECT_EQ(0x77, b[92160 + 2 * 960 * 14]);            // Cr line 14
    EXPECT_NE(0x77, b[92160 + 2 * 960 * 14 - 1]);
    // Keep-midpoint 1 leaves lines uncentred, 2 does not.
    params.keepMidpoint = 2;
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 2, &params));
    EXPECT_EQ(want, p[0]);
    params.keepMidpoint = 1;
    ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 2, &params));
    EXPECT_EQ(want + 512, p[0]);
  }
}

TEST(YuvInput, WordLinesRoundInTheReferenceAndTruncateInSse2) {
  // Stated difference of the 10-bit-word twins at depth 10: (w + 32) >> 6 against w >> 6.
  for (uint16_t word : {uint16_t(0x0020), uint16_t(0xFFE0), uint16_t(0x801F)}) {
    Geometry s;
    s.depth = 10;
    auto base = Ready(Kind::kUshortBase, s);
    auto opt = Ready(Kind::kUshortOpt, s);
    std::vector<uint8_t> frame(64 * 2);
    for (size_t i = 0; i < frame.size() / 2; ++i) frame[2 * i] = uint8_t(word), frame[2 * i + 1] = uint8_t(word >> 8);
    std::vector<int16_t> a(512), b(512);
    FormatCallParams params;
    params.keepMidpoint = 1;
    ASSERT_EQ(0, base->FormatLines(frame.data(), a.data(), 0, 2, &params));
    ASSERT_EQ(0, opt->FormatLines(frame.data(), b.data(), 0, 2, &params));
    const int rounded = (word + 32) >> 6;
    EXPECT_EQ(rounded > 1023 ? 1023 : rounded, a[0]) << word;
    EXPECT_EQ(word >> 6, b[0]) << word;
  }
}

// ---------------------------------------------------------------------------------
// SSE2 twins against their references.
// ---------------------------------------------------------------------------------
struct PairCase {
  Kind base, opt;
};
const PairCase kPairs[] = {{Kind::kUcharBase, Kind::kUcharOpt}, {Kind::kUshortBase, Kind::kUshortOpt}};

TEST(YuvInputPairs, Sse2MatchesReference) {
  TestRng rng(TestSeed());
  int cases = 0;
  for (const PairCase& pc : kPairs) {
    const bool words = IsWords(pc.base);
    for (int iter = 0; iter < 240; ++iter) {
      Geometry s = SweptGeometry(iter);
      const uint16_t widths[] = {16, 32, 48, 40, 24, 8, 2, 64};
      s.width = widths[rng.Range(0, 7)];
      const uint16_t packed = uint16_t(s.width * (words ? 4 : 2));
      s.rowBytes = rng.Range(0, 2) == 0 ? 0 : uint32_t(packed + 16 * rng.Range(0, 3));
      s.fieldGap = rng.Range(0, 1) ? 0 : 16 * uint32_t(rng.Range(1, 3));
      // A picture of 1 or 2 macroblock rows whose last row has `pad` lines below it.
      const int pad = rng.Range(0, 3) == 0 ? 0 : rng.Range(1, 15);
      const int rows = rng.Range(1, 2);
      const int pictureLines = 16 * rows - pad;
      s.height = uint16_t(s.frameCoded == 1 ? pictureLines : 2 * pictureLines);
      if (s.frameCoded == 1 && s.height % 2) s.height += 1, --s.padLines;  // keep whole field pairs
      s.padLines = uint16_t(pad);
      const size_t pitch = s.rowBytes ? s.rowBytes : packed;

      auto a = Ready(pc.base, s);
      auto b = Ready(pc.opt, s);
      for (CDCTInputFormatter* f : {a.get(), b.get()}) {
        const int lo = rng.Range(0, 300), hi = rng.Range(lo, 1023);
        f->lumaMin = f->chromaMin = 0;
        if (iter % 3 == 0) f->lumaMin = uint16_t(lo), f->lumaMax = uint16_t(hi);
        if (iter % 5 == 0) f->chromaMin = uint16_t(lo / 2), f->chromaMax = uint16_t(hi);
        if (f == b.get()) {  // same limits in both
          b->lumaMin = a->lumaMin, b->lumaMax = a->lumaMax, b->chromaMin = a->chromaMin, b->chromaMax = a->chromaMax;
        }
      }
      // The host frame at any alignment, sized exactly: a read past it is an error.
      const size_t misalign = size_t(rng.Range(0, 15));
      std::vector<uint8_t> frame(misalign + FrameBytes(s, pitch, packed));
      FillPixels(rng, frame, misalign, words, iter % 8 < 4 ? iter % 8 : 0);
      const uint8_t* host = frame.data() + misalign;

      // The last macroblock row of the picture.
      const bool interleaved = s.layout == 1 || s.layout == 2 || s.layout == 64;
      const size_t src = RowSource(s, pitch, size_t(rows - 1));

      const uint32_t mbCount = uint32_t((s.width + 15) / 16);
      FormatCallParams params;
      params.lastRowFlag = 1;
      params.keepMidpoint = uint32_t(rng.Range(0, 2));
      GuardedBuffer want(1024 * mbCount), got(1024 * mbCount);
      const std::string what = std::string(Name(pc.opt)) + " iter " + std::to_string(iter) + " layout " +
                               std::to_string(s.layout) + " frame " + std::to_string(s.frameCoded) + " width " +
                               std::to_string(s.width) + " pad " + std::to_string(pad);
      ASSERT_EQ(0, a->FormatBlocks(host + src, reinterpret_cast<int16_t*>(want.data()), 0, mbCount, &params)) << what;
      ASSERT_EQ(0, b->FormatBlocks(host + src, reinterpret_cast<int16_t*>(got.data()), 0, mbCount, &params)) << what;
      ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << what;
      ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << what;

      // Lines of the same row: 16 - pad lines into planes of one macroblock row. The
      // 10-bit-word twins differ at depth 10 (rounding), so compare them at depth 8.
      if (words && s.depth == 10) continue;
      if (s.width % 2) continue;
      for (CDCTInputFormatter* f : {a.get(), b.get()}) f->height = 16, f->padLines = 0;
      if (s.frameCoded == 1 && !interleaved) {
        // Separated fields of a frame: the field offset follows the picture height.
        a->height = b->height = s.height;
        a->padLines = b->padLines = s.padLines;
      }
      const uint32_t planeLines = a->height + a->padLines;
      const size_t planeBytes = size_t(planeLines) * s.width * 4;
      GuardedBuffer wantLines(planeBytes, 0x33), gotLines(planeBytes, 0x33);
      const uint32_t endLine = uint32_t(16 - pad);
      ASSERT_EQ(0, a->FormatLines(host + src, reinterpret_cast<int16_t*>(wantLines.data()), 0, endLine, &params));
      ASSERT_EQ(0, b->FormatLines(host + src, reinterpret_cast<int16_t*>(gotLines.data()), 0, endLine, &params));
      ASSERT_TRUE(wantLines.GuardsIntact() && gotLines.GuardsIntact()) << what;
      ASSERT_EQ(-1, FirstDifference(wantLines.data(), gotLines.data(), planeBytes)) << what << " lines";
      ++cases;
    }
  }
  EXPECT_GT(cases, 200);
}

// The SSE2 8-bit reader's plain row walk (every macroblock of the call inside the picture)
// against its general walk: the same formatter over a call with one more macroblock, which
// ends in the partial one at the right edge and so takes the general walk, must give the
// same records for the macroblocks both calls hold. Both orders and depths, wide limits
// (no clamp), narrow and crossed ones, every eight-block layout, field layouts, last rows
// with pad lines, row bytes and any host alignment.
TEST(YuvInputPairs, UcharRowWalkMatchesGeneralWalk) {
  TestRng rng(TestSeed() + 5);
  for (int iter = 0; iter < 224; ++iter) {
    // A partial macroblock after the n whole ones; n up to 9 reaches the unrolled body of
    // the plain walk (four macroblocks a step) and each count it leaves over.
    const Geometry s = yuvinputtest::RandomWalkGeometry(rng, iter, true);
    const int n = s.width / 16, pad = s.padLines;
    const uint16_t packed = uint16_t(s.width * 2);
    const size_t pitch = s.rowBytes ? s.rowBytes : packed;
    auto f = Ready(Kind::kUcharOpt, s);
    const int limits = iter % 4;
    yuvinputtest::SetWalkLimits(rng, f.get(), s.depth, limits);

    // The host frame at any alignment, sized exactly (a read past it is an error); its
    // first macroblock row.
    const size_t misalign = size_t(rng.Range(0, 15));
    std::vector<uint8_t> frame(misalign + FrameBytes(s, pitch, packed));
    FillPixels(rng, frame, misalign, false, iter % 8 < 4 ? iter % 8 : 0);
    const uint8_t* host = frame.data() + misalign;
    const size_t src = RowSource(s, pitch, 0);
    FormatCallParams params;
    params.lastRowFlag = uint32_t(rng.Range(0, 1));
    params.keepMidpoint = uint32_t(rng.Range(0, 2));
    GuardedBuffer general(1024 * size_t(n + 1)), plain(1024 * size_t(n));
    const std::string what = "iter " + std::to_string(iter) + " layout " + std::to_string(s.layout) + " blocks " +
                             std::to_string(s.blockLayout) + " width " + std::to_string(s.width) + " pad " +
                             std::to_string(pad);
    ASSERT_EQ(0, f->FormatBlocks(host + src, reinterpret_cast<int16_t*>(general.data()), 0, uint32_t(n + 1), &params))
        << what;
    ASSERT_EQ(0, f->FormatBlocks(host + src, reinterpret_cast<int16_t*>(plain.data()), 0, uint32_t(n), &params))
        << what;
    ASSERT_TRUE(general.GuardsIntact() && plain.GuardsIntact()) << what;
    ASSERT_EQ(-1, FirstDifference(general.data(), plain.data(), plain.size())) << what;
  }
}

TEST(YuvInput, FactoryBuildsEachTwinForBothYcbcrCodes) {
  CKernelFactory ref, opt;
  ref.SetUseReferenceKernels(1);
  opt.SetUseReferenceKernels(0);
  for (uint32_t component : {4u, 8u}) {
    std::unique_ptr<CDCTInputFormatter> a(ref.CreateInputFormatter(1, component));
    std::unique_ptr<CDCTInputFormatter> b(opt.CreateInputFormatter(1, component));
    std::unique_ptr<CDCTInputFormatter> c(ref.CreateInputFormatter(4, component));
    std::unique_ptr<CDCTInputFormatter> d(opt.CreateInputFormatter(4, component));
    EXPECT_NE(nullptr, dynamic_cast<CBaseDCTInputFormatter_YUV_UCHAR*>(a.get()));
    EXPECT_EQ(nullptr, dynamic_cast<COptDCTInputFormatter_YUV_UCHAR*>(a.get()));
    EXPECT_NE(nullptr, dynamic_cast<COptDCTInputFormatter_YUV_UCHAR*>(b.get()));
    EXPECT_NE(nullptr, dynamic_cast<CBaseDCTInputFormatter_YUV_USHORT_10_6*>(c.get()));
    EXPECT_NE(nullptr, dynamic_cast<COptDCTInputFormatter_YUV_USHORT_10_6*>(d.get()));
    ASSERT_NE(nullptr, b);
    EXPECT_EQ(0u, b->initialised);
    EXPECT_EQ(1u, b->frameCoded);
    EXPECT_EQ(2u, b->planarSampleCode);
  }
}

}  // namespace
