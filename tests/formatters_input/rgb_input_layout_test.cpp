// RGB input formatters: where lines come from and where samples go. Line addressing
// against a model of the field layouts (blocks and planar lines), and the six-block
// arrangements (half-height chroma, 32-pixel macroblocks) of each class against the 4:2:2
// records of the same lines, with the records kept inside themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "formatters_input/rgb_input_fixture.h"

namespace {

using namespace rgbtest;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// ---------------------------------------------------------------------------------
// Line addressing. Host row k of the frame holds grey 64 + 4k (labels the classes read
// back exactly). The model: picture line n of a frame is row n / 2 of field n % 2, a
// field-coded picture is one field; interleaved layouts keep field row r of field f as
// host row 2r + f, stacked layouts each field as an area of h / 2 rows, field 1's area
// first for 4 and 128 and field 2's for 8 and 256, the second area a field gap further.
// ---------------------------------------------------------------------------------
struct Addressed {
  uint32_t layout, frameCoded;
};

// The label index of the host row holding line `line` of the picture that starts at
// picture line `first` (frame coding) or is field `field` (field coding).
int ModelRow(const Addressed& a, int line, int field) {
  const bool interleaved = a.layout == 1 || a.layout == 2 || a.layout == 64;
  const bool secondFirst = a.layout == 8 || a.layout == 256;
  const int f = a.frameCoded ? line % 2 : field, r = a.frameCoded ? line / 2 : line;
  if (interleaved) return 2 * r + f;
  return 40 * ((f == 1) != secondFirst ? 1 : 0) + r;  // area 1 labels start at 40
}

TEST(RgbInputLayout, LinesComeFromTheRowsOfTheModel) {
  for (int c = 0; c < 8; ++c)
    for (uint32_t layout : {1u, 2u, 64u, 4u, 128u, 8u, 256u})
      for (uint32_t frameCoded : {1u, 0u}) {
        const Addressed a{layout, frameCoded};
        const bool interleaved = layout == 1 || layout == 2 || layout == 64;
        Geometry s;
        s.layout = layout, s.frameCoded = frameCoded, s.height = 32, s.fieldGap = 48;
        s.rowBytes = uint32_t(16 * PixelBytes(c) + 32);  // wider than the packed row
        const size_t pitch = s.rowBytes, area = pitch * 16 + s.fieldGap;
        std::vector<uint8_t> frame(interleaved ? pitch * 32 : area + pitch * 16);
        const Source src = kClasses[c].source;
        for (int row = 0; row < 32; ++row) {
          const int label = interleaved ? row : 40 * (row / 16) + row % 16;
          const size_t at = interleaved ? pitch * row : (row / 16) * area + pitch * (row % 16);
          const uint32_t v = HostUnits(src, uint32_t(64 + 4 * label));
          for (int x = 0; x < 16; ++x) PutPixel(frame, at + PixelBytes(c) * x, src, 8, v, v, v);
        }
        // As the encoder passes it: frame coding, macroblock row 1 (picture lines 16 to
        // 31); field coding, row 0 of the second field.
        size_t start = 0;
        if (frameCoded) start = interleaved ? 16 * pitch : 8 * pitch;
        else if (interleaved) start = pitch;
        else start = layout == 4 || layout == 128 ? area : 0;
        const int firstLine = frameCoded ? 16 : 0;
        const std::string what = std::string(kClasses[c].name) + " layout " + std::to_string(layout) +
                                 " frameCoded " + std::to_string(frameCoded);

        auto f = Ready(c, s);
        std::vector<int16_t> rec(512);
        FormatCallParams params;
        ASSERT_EQ(0, f->FormatBlocks(frame.data() + start, rec.data(), 0, 1, &params)) << what;
        std::vector<int16_t> planes(32 * 32);
        ASSERT_EQ(0, f->FormatLines(frame.data() + start, planes.data(), 0, 16, &params)) << what;
        EXPECT_EQ(frameCoded ? pitch : 2 * pitch, f->rowStride) << what;
        for (int line = 0; line < 16; ++line) {
          const int want = 64 + 4 * ModelRow(a, firstLine + line, 1) - 512;
          ASSERT_EQ(want, At(rec.data(), 0, line < 8 ? 0 : 2, line % 8, 3)) << what << " block line " << line;
          ASSERT_EQ(want, planes[16 * size_t(line) + 9]) << what << " planar line " << line;
        }
      }
}

// Planar lines from a first line below the top (a frame-coded picture of 32 lines, host
// row k of the buffer, field gap rows included, holding grey 64 + 8k): plane lines
// firstLine .. endLine - 1 (pairs from firstLine / 2 to endLine / 2 - 1) come from the
// rows listed, the other lines of every plane stay as they were.
TEST(RgbInputLayout, PlanarLinesFromAFirstLineBelowTheTop) {
  struct Case {
    uint32_t layout, gapRows, firstLine, endLine;
    std::vector<int> rows;
  };
  const Case cases[] = {
      {8, 4, 4, 12, {22, 2, 23, 3, 24, 4, 25, 5}},  // second field stored first, a gap of 4 rows
      {4, 0, 4, 8, {2, 18, 3, 19}},
      {8, 0, 4, 8, {18, 2, 19, 3}},
      {1, 0, 3, 12, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},  // an odd first line: five pairs
      {1, 0, 14, 15, {}},
  };
  for (int c = 0; c < 8; ++c)
    for (const Case& t : cases) {
      Geometry s;
      s.height = 32, s.layout = t.layout;
      const size_t pitch = 16 * PixelBytes(c);
      s.fieldGap = uint32_t(t.gapRows * pitch);
      const Source src = kClasses[c].source;
      std::vector<uint8_t> frame(pitch * (32 + t.gapRows));
      for (size_t k = 0; k < 32 + t.gapRows; ++k) {
        const uint32_t v = HostUnits(src, uint32_t(64 + 8 * k));
        for (size_t x = 0; x < 16; ++x) PutPixel(frame, pitch * k + PixelBytes(c) * x, src, 8, v, v, v);
      }
      auto f = Ready(c, s);
      std::vector<int16_t> planes(32 * 32, 0x7777);
      FormatCallParams params;
      ASSERT_EQ(0, f->FormatLines(frame.data(), planes.data(), t.firstLine, t.endLine, &params));
      for (uint32_t line = 0; line < 32; ++line) {
        const bool written = line >= t.firstLine && line < t.firstLine + t.rows.size();
        const std::string what = std::string(kClasses[c].name) + " layout " + std::to_string(t.layout) +
                                 " first " + std::to_string(t.firstLine) + " line " + std::to_string(line);
        const int luma = written ? 64 + 8 * t.rows[line - t.firstLine] - 512 : 0x7777;
        for (size_t x = 0; x < 16; ++x) ASSERT_EQ(luma, planes[16 * line + x]) << what;
        for (size_t k = 0; k < 16; ++k)  // the Cb and the Cr line
          ASSERT_EQ(written ? 0 : 0x7777, planes[512 + 8 * line + (k < 8 ? k : 256 + k - 8)]) << what;
      }
    }
}

// ---------------------------------------------------------------------------------
// Six-block records: 768 bytes each, luma as in the 4:2:2 record, chroma per the class.
// ---------------------------------------------------------------------------------

// A frame of random in-gamut pixels, `width` by 16, packed.
std::vector<uint8_t> RandomFrame(int c, uint32_t width, TestRng& rng) {
  const Source src = kClasses[c].source;
  std::vector<uint8_t> frame(PixelBytes(c) * width * 16);
  for (size_t i = 0; i < size_t(width) * 16; ++i)
    PutPixel(frame, PixelBytes(c) * i, src, 8, HostUnits(src, rng.Range(64, 940)),
             HostUnits(src, rng.Range(64, 940)), HostUnits(src, rng.Range(64, 940)));
  return frame;
}

std::vector<int16_t> Records(int c, Geometry s, const std::vector<uint8_t>& frame, uint32_t mbCount,
                             FormatCallParams params, int32_t* result = nullptr) {
  auto f = Ready(c, s);
  GuardedBuffer out(1024 * mbCount, 0x77);
  const int32_t r = f->FormatBlocks(frame.data(), reinterpret_cast<int16_t*>(out.data()), 0, mbCount, &params);
  if (result) *result = r;
  EXPECT_TRUE(out.GuardsIntact());
  const int16_t* d = reinterpret_cast<const int16_t*>(out.data());
  return std::vector<int16_t>(d, d + 512 * mbCount);
}

// Classes whose six-block Cb lies at table entry 4 (block layout 5 fits them) rather than
// at entry 4 minus 8 (block layout 3).
bool CbAtEntry(int c) { return c == 1 || c == 5 || c == 6; }
// Half-height chroma from alternate line pairs, or (the SSE2 10-bit-word and 2.14 classes)
// from even and odd lines.
bool ByParity(int c) { return c == 5 || c == 6; }

TEST(RgbInputLayout, HalfHeightChromaTakesEachClassLines) {
  TestRng rng(TestSeed());
  for (int c = 0; c < 8; ++c) {
    const std::vector<uint8_t> frame = RandomFrame(c, 32, rng);
    Geometry s;
    s.width = 32;
    const std::vector<int16_t> full = Records(c, s, frame, 2, FormatCallParams());
    // The codec's identity table puts six-block chroma outside the record (on the next
    // record, past the run for the last): nothing written, not even a pad fill.
    for (uint32_t mode : {8u, 32u})
      for (uint16_t pad : {0, 16}) {
        s.chromaMode = mode, s.padLines = pad;
        FormatCallParams lastRow;
        lastRow.lastRowFlag = 1;
        int32_t result = -1;
        const std::vector<int16_t> refused = Records(c, s, frame, mode == 8 ? 2 : 1, lastRow, &result);
        EXPECT_EQ(0, result);
        for (int16_t v : refused) ASSERT_EQ(0x7777, uint16_t(v)) << kClasses[c].name << " mode " << mode;
      }
    s.chromaMode = 8, s.padLines = 0;

    s.blockLayout = CbAtEntry(c) ? 5 : 3;
    const std::vector<int16_t> six = Records(c, s, frame, 2, FormatCallParams());
    const size_t cbAt = CbAtEntry(c) ? 256 : 320, crAt = CbAtEntry(c) ? 320 : 256;
    for (int m = 0; m < 2; ++m) {
      const int16_t* rec = six.data() + 384 * m;
      for (int b = 0; b < 4; ++b)
        for (int i = 0; i < 64; ++i) ASSERT_EQ(full[512 * m + 64 * b + i], rec[64 * b + i]) << kClasses[c].name;
      for (int j = 0; j < 8; ++j) {
        const int crLine = ByParity(c) ? 2 * j : (j / 2) * 4 + j % 2;
        const int cbLine = ByParity(c) ? 2 * j + 1 : crLine + 2;
        for (int k = 0; k < 8; ++k) {
          ASSERT_EQ(At(full.data(), m, crLine < 8 ? 6 : 7, crLine % 8, k), rec[crAt + 8 * j + k])
              << kClasses[c].name << " Cr row " << j;
          ASSERT_EQ(At(full.data(), m, cbLine < 8 ? 4 : 5, cbLine % 8, k), rec[cbAt + 8 * j + k])
              << kClasses[c].name << " Cb row " << j;
        }
      }
    }
    for (size_t i = 768; i < 1024; ++i) ASSERT_EQ(0x7777, uint16_t(six[i])) << "past the run";
  }
}

// 32-pixel macroblocks (filter off): Y0 Y1 from the first 16 pixels of line r, Y2 Y3 from
// the next 16 pixels (switch 0) or from line r + 8 (switch set); chroma row r the even
// samples of both halves. Classes differ in the macroblock step and (the reference) in how
// far down the lower half lies; in a partial last row lines below the picture repeat its
// last line (line 11 with 4 pad lines).
TEST(RgbInputLayout, WideMacroblocksTakeEachClassRows) {
  TestRng rng(TestSeed());
  for (int c = 0; c < 8; ++c)
    for (int variant = 0; variant < 4; ++variant) {
      const bool placement = variant % 2 == 1, partial = variant >= 2;
      const std::vector<uint8_t> frame = RandomFrame(c, 64, rng);
      Geometry s;
      s.width = 64;
      const std::vector<int16_t> full = Records(c, s, frame, 4, FormatCallParams());
      s.chromaMode = 32;
      s.blockLayout = CbAtEntry(c) ? 5 : 3;
      s.padLines = partial ? 4 : 0;
      FormatCallParams params;
      params.lastRowFlag = partial ? 1 : 0;
      if (placement) (c == 7 ? params.twoPlaneFlag : params.blockRowPlacement) = 1;  // either byte sets it
      const std::vector<int16_t> wide = Records(c, s, frame, 2, params);
      const int step = c == 2 || c == 3 ? 1 : 2;  // macroblocks of 16 pixels apart, or 32
      const size_t cbAt = CbAtEntry(c) ? 256 : 320, crAt = CbAtEntry(c) ? 320 : 256;
      for (int m = 0; m < 2; ++m) {
        const int a = m * step;  // the 16-pixel record of the first half
        const int16_t* rec = wide.data() + 384 * m;
        for (int r = 0; r < 8; ++r) {
          const std::string what = std::string(kClasses[c].name) + " variant " + std::to_string(variant) +
                                   " mb " + std::to_string(m) + " row " + std::to_string(r);
          // The row of the lower block row that gives the second half with the switch set.
          const int lower = partial ? std::min(r + 8, 11) - 8 : r;
          for (int k = 0; k < 8; ++k) {
            ASSERT_EQ(At(full.data(), a, 0, r, k), rec[8 * r + k]) << what;
            ASSERT_EQ(At(full.data(), a, 1, r, k), rec[64 + 8 * r + k]) << what;
            const int y2 = placement ? At(full.data(), a, 2, lower, k) : At(full.data(), a + 1, 0, r, k);
            const int y3 = placement ? At(full.data(), a, 3, lower, k) : At(full.data(), a + 1, 1, r, k);
            const int j = 2 * (k % 4);
            const int lowerCb = placement ? At(full.data(), a, 5, lower, j) : At(full.data(), a + 1, 4, r, j);
            const int lowerCr = placement ? At(full.data(), a, 7, lower, j) : At(full.data(), a + 1, 6, r, j);
            const int cb = k < 4 ? At(full.data(), a, 4, r, j) : lowerCb;
            const int cr = k < 4 ? At(full.data(), a, 6, r, j) : lowerCr;
            ASSERT_EQ(y2, rec[128 + 8 * r + k]) << what << " Y2";
            ASSERT_EQ(y3, rec[192 + 8 * r + k]) << what << " Y3";
            ASSERT_EQ(cb, rec[cbAt + 8 * r + k]) << what << " Cb";
            ASSERT_EQ(cr, rec[crAt + 8 * r + k]) << what << " Cr";
          }
        }
      }
    }
}

// ---------------------------------------------------------------------------------
// The SSE2 classes' byte planes (line-step code 1): luma the 16-bit form's samples
// saturated to bytes, chroma reduced to 8 bits after an optional average of two lines
// (lines 0 and 2, 1 and 3 of a group of four; 0 and 1, 2 and 3 for layout 64).
// ---------------------------------------------------------------------------------
TEST(RgbInputLayout, BytePlanesFollowTheSixteenBitSamples) {
  TestRng rng(TestSeed());
  for (int c = 4; c < 8; ++c)
    for (uint32_t filter : {0u, 1u})
      for (uint32_t mode : {1u, 256u, 512u})
        for (uint32_t layout : {1u, 64u}) {
          const std::string what = std::string(kClasses[c].name) + " filter " + std::to_string(filter) + " mode " +
                                   std::to_string(mode) + " layout " + std::to_string(layout);
          const std::vector<uint8_t> frame = RandomFrame(c, 32, rng);  // 16 lines of 32 pixels
          Geometry s;
          s.width = 32, s.height = 8, s.filter = filter, s.layout = layout;
          FormatCallParams params;
          params.keepMidpoint = 1;
          auto f = Ready(c, s);
          std::vector<int16_t> words(32 * 8 * 2);
          ASSERT_EQ(0, f->FormatLines(frame.data(), words.data(), 0, 8, &params)) << what;
          f->planarSampleCode = 1;
          f->chromaMode = mode;
          GuardedBuffer bytes(512, 0x77);
          ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(bytes.data()), 0, 7, &params)) << what;
          const uint8_t* b = bytes.data();
          const int16_t* cbWords = words.data() + 256;  // Cb plane of the 16-bit form: 8 lines of 16
          const size_t chromaRows = mode == 1 ? 8 : 4, crAt = 256 + 16 * chromaRows;
          for (size_t i = 0; i < 256; ++i)  // one group of four lines; the next is not asked for
            ASSERT_EQ(i < 128 ? std::min(255, std::max(0, int(words[i]))) : 0x77, b[i]) << what << " luma " << i;
          for (size_t row = 0; row < chromaRows; ++row)
            for (size_t k = 0; k < 16; ++k) {
              const bool written = row < (mode == 1 ? 4u : 2u);
              for (int plane = 0; plane < 2; ++plane) {
                const int16_t* cw = cbWords + plane * 128;
                int v = cw[16 * row + k];
                if (mode != 1) {
                  const size_t first = layout == 64 ? 2 * row : row, second = layout == 64 ? 2 * row + 1 : row + 2;
                  v = (cw[16 * first + k] + cw[16 * second + k] + 1) >> 1;
                }
                ASSERT_EQ(written ? (v + 2) >> 2 : 0x77, b[(plane == 0 ? 256 : crAt) + 16 * row + k])
                    << what << " row " << row << " " << k;
              }
            }
          EXPECT_TRUE(bytes.GuardsIntact()) << what;
        }
}

// Grey with the midpoint kept: luma bytes are the level at depth 8 and saturate at depth
// 10 (4 v), chroma bytes 128 at both.
TEST(RgbInputLayout, BytePlanesOfGrey) {
  for (int c = 4; c < 8; ++c)
    for (uint8_t depth : {8, 10}) {
      Geometry s;
      s.depth = depth, s.height = 4;
      auto f = Ready(c, s);
      f->planarSampleCode = 1;
      const Source src = kClasses[c].source;
      std::vector<uint8_t> frame(PixelBytes(c) * 16 * 4);
      const uint32_t v = HostUnits(src, 4 * 100);  // 8-bit level 100
      for (size_t i = 0; i < 64; ++i) PutPixel(frame, PixelBytes(c) * i, src, 8, v, v, v);
      std::vector<uint8_t> planes(128);
      FormatCallParams params;
      params.keepMidpoint = 1;
      ASSERT_EQ(0, f->FormatLines(frame.data(), reinterpret_cast<int16_t*>(planes.data()), 0, 4, &params));
      for (size_t i = 0; i < 64; ++i) ASSERT_EQ(depth == 8 ? 100 : 255, planes[i]) << kClasses[c].name;
      for (size_t i = 64; i < 128; ++i) ASSERT_EQ(128, planes[i]) << kClasses[c].name;
    }
}

}  // namespace
