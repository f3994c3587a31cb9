// Macroblock walk of the output formatters: set-up values, the line placement of every
// field layout against a model of the picture geometry, and whole pictures written into
// exact-size guarded frames at every divisor, layout and format.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/output_formatter.h"
#include "formatters/output/yuv_output.h"
#include "output_info.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

using outputtest::MakeInfo;

// A test double exposing the walk with a chosen unitsPerPixel.
class WalkProbe : public CDCTOutputFormatter {
 public:
  explicit WalkProbe(uint32_t pixelFormat = 0) { outputPixelFormat_ = pixelFormat; }
};

TEST(OutputWalk, SetupValues) {
  WalkProbe f(kPixel16Bit10);
  FormatterInfo_t info = MakeInfo(32, 32, 1, 4, 1);
  ASSERT_EQ(0, f.Init(&info));
  f.unitsPerPixel = 2;
  FormatCallParams params;
  f.SetupMacroblockWalk(&params, 2);
  EXPECT_EQ(64u, f.rowStride);
  EXPECT_EQ(32u, f.walk.mbAdvance);
  EXPECT_EQ(1024u, f.secondFieldOffset);
  f.SetFieldGap(64);
  f.SetupMacroblockWalk(&params, 2);
  EXPECT_EQ(1056u, f.secondFieldOffset);

  // Row bytes are divided by the unit size at every divisor, with truncation.
  for (uint32_t d : {1u, 2u, 4u}) {
    info.resolution = d;
    f.Init(&info);
    f.SetRowBytes(256);
    f.SetupMacroblockWalk(&params, 2);
    EXPECT_EQ(128u, f.rowStride) << d;
    f.SetRowBytes(3842);
    f.SetupMacroblockWalk(&params, 4);
    EXPECT_EQ(960u, f.rowStride) << d;
    // Row bytes 0: the packed row of the reduced picture (geometry.h), in units.
    f.SetRowBytes(0);
    f.SetupMacroblockWalk(&params, 2);
    EXPECT_EQ(PackedRowBytes(kPixel16Bit10, kComponentYcbcr709, 32, d) / 2, f.rowStride) << d;
    EXPECT_EQ(2u * (d == 1 ? 16 : d == 2 ? 8 : 4), f.walk.mbAdvance) << d;
  }

  // The two-plane second field counts the 2-bit plane rows too (flag exactly 1).
  info.resolution = 1;
  f.Init(&info);
  f.SetRowBytes(64);
  params.twoPlaneFlag = 1;
  f.SetupMacroblockWalk(&params, 1);
  EXPECT_EQ(16u * 80, f.secondFieldOffset);
  params.twoPlaneFlag = 2;
  f.SetupMacroblockWalk(&params, 1);
  EXPECT_EQ(16u * 64, f.secondFieldOffset);
  params.twoPlaneFlag = 0;

  info.height = 1081;
  f.Init(&info);
  f.SetRowBytes(64);
  f.SetupMacroblockWalk(&params, 1);
  EXPECT_EQ(540u * 64, f.secondFieldOffset);

  // Unknown layouts keep the reset table: split at (height >> 1) rows, no gap.
  for (uint32_t layout : {0u, 3u}) {
    info = MakeInfo(32, 32, 1, layout, 1);
    f.Init(&info);
    f.SetFieldGap(64);
    f.SetupMacroblockWalk(&params, 2);
    EXPECT_EQ(1024u, f.secondFieldOffset);
    EXPECT_EQ(2, f.walk.parityBias);
    EXPECT_EQ(2, f.walk.lineDivisor);
    EXPECT_FALSE(f.WalkIsValid(&params));
  }
  // Divisor 3: no stride shift, mbAdvance x 4, never valid.
  info = MakeInfo(32, 32, 1, 16, 3);
  WalkProbe plain;
  plain.Init(&info);
  plain.unitsPerPixel = 2;
  plain.SetupMacroblockWalk(&params, 2);
  EXPECT_EQ(64u, plain.rowStride);
  EXPECT_EQ(8, plain.walk.mbAdvance);
  EXPECT_FALSE(plain.WalkIsValid(&params));
}

TEST(OutputWalk, LastRowAndBlockLayout) {
  WalkProbe f;
  FormatterInfo_t info = MakeInfo(32, 32, 1, 1, 1);
  FormatCallParams params;
  const struct { uint16_t pad; int lines; } cases[] = {{0, 16}, {4, 12}, {8, 8}, {9, 7}, {12, 4}, {16, 0}, {40, 0}};
  for (const auto& c : cases) {
    info.padLines = c.pad;
    f.Init(&info);
    f.SetupMacroblockWalk(&params, 1);
    params.lastRowFlag = 1;
    f.ApplyLastRow(&params);
    EXPECT_EQ(c.lines, f.walk.upperLines + f.walk.lowerLines) << c.pad;
    params.lastRowFlag = 2;  // only exactly 1 counts
    f.SetupMacroblockWalk(&params, 1);
    f.ApplyLastRow(&params);
    EXPECT_EQ(16, f.walk.upperLines + f.walk.lowerLines);
    params.lastRowFlag = 0;
  }
  for (uint32_t layout : {2u, 8u}) {
    info.blockLayout = layout;
    info.padLines = 4;
    f.Init(&info);
    f.SetupMacroblockWalk(&params, 1);
    EXPECT_EQ(0, f.walk.lowerLines);
    params.lastRowFlag = 1;  // a four-block record has no lower row to bring back
    f.ApplyLastRow(&params);
    EXPECT_EQ(0, f.walk.lowerLines);
    EXPECT_EQ(8, f.walk.upperLines);
    params.lastRowFlag = 0;
  }
}

TEST(OutputFormatterBase, InitBuffersAndSlots) {
  FormatterInfo_t info = MakeInfo(0, 32, 1, 1, 1);
  WalkProbe f;
  EXPECT_EQ(0u, f.initialised);
  EXPECT_EQ(1u, f.frameCoded);
  EXPECT_EQ(1, f.walk.lineStep);
  uint16_t samples[512] = {};
  uint8_t out[64] = {};
  FormatCallParams params;
  EXPECT_EQ(0, f.FormatBlocks(samples, out, 0, 1, &params));
  EXPECT_EQ(0, f.FormatLines(samples, samples, samples, out, 0, 1, &params));
  EXPECT_EQ(0, f.Reserved(0, 0, 0, 0, 0));
  ASSERT_EQ(0, f.Init(&info));
  EXPECT_EQ(1u, f.initialised);
  EXPECT_TRUE(f.LineBuffersUsable());
  EXPECT_GE(f.LineBufferBytes(0), 80u);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(f.alignedLineY) % 16);
  info.width = 1920;
  ASSERT_EQ(0, f.Init(&info));
  // Room for a 16-bit work line of the width rounded up to 32 samples, past the aligned start.
  EXPECT_GE(f.LineBufferBytes(0), 1920u * 2 + 16 + 15);
  EXPECT_GE(f.LineBufferBytes(1), 1920u + 16 + 15);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(f.alignedLineCr) % 16);

  // SetRowBytes sets both words; a later Init restores the record's values.
  info.decodeRowBytes = 4096;
  info.encodeRowBytes = 2048;
  f.Init(&info);
  f.SetRowBytes(512);
  EXPECT_EQ(512u, f.decodeRowBytes);
  EXPECT_EQ(512u, f.encodeRowBytes);
  f.Init(&info);
  EXPECT_EQ(4096u, f.decodeRowBytes);
  EXPECT_EQ(2048u, f.encodeRowBytes);

  for (uint32_t order : {0u, 1u, 3u, 4u, 8u}) {
    f.componentOrder = order;
    f.SetYcbcrSlots();
    EXPECT_EQ(0, f.slotY0);
    EXPECT_EQ(1, f.slotCb);
    EXPECT_EQ(2, f.slotY1);
    EXPECT_EQ(3, f.slotCr);
  }
  f.componentOrder = 2;
  f.SetYcbcrSlots();
  EXPECT_EQ(1, f.slotY0);
  EXPECT_EQ(0, f.slotCb);
  EXPECT_EQ(3, f.slotY1);
  EXPECT_EQ(2, f.slotCr);

  // Block offset tables: 2 and 8 set only some entries of a fresh object.
  Formatter a, b, c;
  FormatterInfo_t layoutInfo;
  layoutInfo.blockLayout = 2;
  a.SetInfo(&layoutInfo);
  const uint16_t want2[8] = {0, 8, 0, 0, 24, 0, 16, 0};
  layoutInfo.blockLayout = 8;
  b.SetInfo(&layoutInfo);
  const uint16_t want8[8] = {0, 8, 0, 0, 16, 0, 24, 0};
  layoutInfo.blockLayout = 4;
  c.SetInfo(&layoutInfo);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(want2[i], a.BlockOffsetTable[i]);
    EXPECT_EQ(want8[i], b.BlockOffsetTable[i]);
    EXPECT_EQ(8 * i, c.BlockOffsetTable[i]);
  }
}

// ---------------------------------------------------------------------------------
// Placement model: which picture line of a macroblock row lands on which destination row,
// stated from the picture geometry (not from the walk table).
// ---------------------------------------------------------------------------------
struct PlacedLine {
  int blockRow;      // 0 upper (Y0 Y1 Cb0 Cr0), 1 lower (Y2 Y3 Cb1 Cr1)
  int sampleOffset;  // first sample of the line inside each of its blocks
  int row;           // destination row
  bool region2;      // in the second field's region
};

bool IsAny(uint32_t v, std::initializer_list<uint32_t> codes) {
  for (uint32_t c : codes)
    if (v == c) return true;
  return false;
}

// Lines of one macroblock as the picture geometry places them; `visible` is 16 - padLines
// on a last row (full-resolution line count), else 16.
std::vector<PlacedLine> ModelLines(uint32_t layout, bool frame, uint32_t d, int visible, bool split = false) {
  std::vector<PlacedLine> out;
  if (split) {
    // Each macroblock carries 8 lines of each field: the upper block row field 1, the
    // lower block row field 2.
    if (d == 1) {
      if (!IsAny(layout, {1, 2, 64, 4, 128, 8, 256})) return out;
      for (int n = 0; n < visible; ++n) {
        const int l = n % 8;
        PlacedLine p{n / 8, l * 8, 0, false};
        if (IsAny(layout, {1, 2, 64})) p.row = n < 8 ? 2 * l : 2 * l + 1;
        else p.row = l, p.region2 = (n >= 8) == IsAny(layout, {4, 128});
        out.push_back(p);
      }
      return out;
    }
    if (!IsAny(layout, {16, 512, 32, 1024})) return out;
    // One block row (upper for 16/512, lower for 32/1024) as a field block: even lines,
    // then odd lines 16 (half) or 8 (quarter) samples later.
    const int rows = 16 / int(d), lineSamples = 8 / int(d), oddStart = d == 2 ? 16 : 8;
    const int blockRow = IsAny(layout, {32, 1024}) ? 1 : 0;
    for (int t = 0; t < rows; ++t) {
      const int fullLine = (t & ~1) * (d == 2 ? 1 : 2);
      if (fullLine >= visible) continue;
      out.push_back({blockRow, t % 2 == 0 ? (t / 2) * lineSamples : oddStart + (t / 2) * lineSamples, t, false});
    }
    return out;
  }
  const bool oneField = IsAny(layout, {16, 512, 32, 1024});
  if (!IsAny(layout, {1, 2, 64, 4, 128, 8, 256, 16, 512, 32, 1024})) return out;
  if (d == 1) {
    for (int n = 0; n < visible; ++n) {
      PlacedLine p{n / 8, (n % 8) * 8, n, false};
      if (IsAny(layout, {1, 2, 64})) {
        p.row = frame ? n : 2 * n;
      } else if (!frame) {
        p.row = n;  // the caller places each field picture
      } else if (IsAny(layout, {4, 128, 8, 256})) {
        const bool upperFirst = IsAny(layout, {4, 128});
        p.row = n / 2;
        p.region2 = (n % 2 == 1) == upperFirst;
      } else if (IsAny(layout, {16, 512})) {
        if (n % 2 != 0) continue;
        p.row = n / 2;
      } else {
        if (n % 2 != 1) continue;
        p.row = n / 2;
      }
      out.push_back(p);
    }
    return out;
  }
  if (!oneField) return out;  // reduced resolution needs a one-field layout
  const int lineSamples = 8 / int(d);
  if (frame) {
    // A reduced block of lineSamples x lineSamples in raster order, upper blocks first.
    const int rows = 16 / int(d);
    for (int j = 0; j < rows; ++j) {
      const int fullLine = j * int(d);
      if (fullLine >= visible) continue;
      const int half = rows / 2;
      out.push_back({j / half, (j % half) * lineSamples, j, false});
    }
  } else {
    // Field pictures keep twice the lines: even block lines first, odd lines after them
    // (16 samples later at half resolution, 8 at quarter).
    const int rows = 32 / int(d);
    const int half = rows / 2;
    const int oddStart = d == 2 ? 16 : 8;
    for (int t = 0; t < rows; ++t) {
      const int tb = t % half;
      const int fullLine = (t & ~1) * (d == 2 ? 1 : 2);
      if (fullLine >= visible) continue;
      const int offset = tb % 2 == 0 ? (tb / 2) * lineSamples : oddStart + (tb / 2) * lineSamples;
      out.push_back({t / half, offset, t, false});
    }
  }
  return out;
}

struct PlacementCase {
  uint32_t layout;
  uint32_t frameCoded;
  uint32_t divisor;
};

std::string CaseName(const PlacementCase& c) {
  return "layout" + std::to_string(c.layout) + (c.frameCoded ? "_frame" : "_field") + "_d" +
         std::to_string(c.divisor);
}

std::vector<PlacementCase> AllPlacementCases() {
  std::vector<PlacementCase> v;
  for (uint32_t layout : {0u, 1u, 2u, 3u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u})
    for (uint32_t fc : {1u, 0u})
      for (uint32_t d : {1u, 2u, 4u, 3u}) v.push_back({layout, fc, d});
  return v;
}

// Writes one macroblock row (two macroblocks, width `width`) through `f` (16-bit words:
// each sample v appears as v << 2, and every sample of the run is distinct) and compares
// every unit of the band with the model.
void CheckPlacement(CDCTOutputFormatter& f, const PlacementCase& c, bool writesReduced, uint16_t width,
                    uint32_t rowBytes, uint32_t gap, bool lastRow, bool split = false) {
  const uint16_t height = 32;
  FormatterInfo_t info = MakeInfo(width, height, c.frameCoded, c.layout, c.divisor);
  info.padLines = lastRow ? 4 : 0;
  ASSERT_EQ(0, f.Init(&info)) << CaseName(c);
  f.SetRowBytes(rowBytes);
  f.SetFieldGap(gap);
  const uint32_t d = c.divisor;
  const uint64_t stride = EffectiveRowBytes(rowBytes, kPixel16Bit10, kComponentYcbcr709, width, d);
  const uint64_t region2 = (height >> 1) * stride + gap;
  const size_t bytes = size_t(region2 + 32 * stride);
  GuardedBuffer out(bytes, 0xEE);
  std::vector<uint16_t> samples(1024);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(i * 7 % 16384);
  std::vector<uint16_t> copy = samples;
  FormatCallParams params;
  params.lastRowFlag = lastRow ? 1 : 0;
  params.fieldPerBlockRow = split ? 1 : 0;
  ASSERT_EQ(0, f.FormatBlocks(samples.data(), out.data(), 0, 2, &params)) << CaseName(c);
  ASSERT_TRUE(out.GuardsIntact()) << CaseName(c);

  std::vector<uint8_t> want(bytes, 0xEE);
  const bool reducedOk = d == 1 || writesReduced;
  const int visible = lastRow ? 12 : 16;
  const int picWidth = int(WidthAtResolution(width, d == 3 ? 1 : d));
  if (reducedOk && d != 3) {
    const int full = 16 / int(d);
    for (int m = 0; m < 2; ++m) {
      for (const PlacedLine& p : ModelLines(c.layout, c.frameCoded == 1, d, visible, split)) {
        const size_t rowStart = size_t((p.region2 ? region2 : 0) + uint64_t(p.row) * stride);
        for (int x = 0; x < full; ++x) {
          const int px = m * full + x;
          if (px >= picWidth) break;
          const int lumaBlock = 2 * p.blockRow + (x < full / 2 ? 0 : 1);
          const int lumaIndex = m * 512 + lumaBlock * 64 + p.sampleOffset + x % (full / 2);
          const int chromaIndex = m * 512 + p.sampleOffset + x / 2;
          const uint16_t y = static_cast<uint16_t>(copy[lumaIndex] << 2);
          const uint16_t chroma = static_cast<uint16_t>(
              copy[(x % 2 == 0 ? (4 + p.blockRow) * 64 : (6 + p.blockRow) * 64) + chromaIndex] << 2);
          uint16_t units[2] = {y, chroma};
          std::memcpy(&want[rowStart + size_t(px) * 4], units, 4);
        }
      }
    }
  }
  const long diff = testsupport::FirstDifference(want.data(), out.data(), bytes);
  EXPECT_EQ(-1, diff) << CaseName(c) << " width " << width << " rowBytes " << rowBytes << " gap " << gap
                      << " lastRow " << lastRow << " split " << split << " (stride " << stride << ", row " << (diff / long(stride))
                      << ", byte " << (diff % long(stride)) << ")";
}

class OutputPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(OutputPlacement, ReferenceMatchesModel) {
  const PlacementCase& c = GetParam();
  for (uint16_t width : {32, 24, 23})
    for (uint32_t rowBytes : {0u, 160u})
      for (uint32_t gap : {0u, 48u})
        for (bool lastRow : {false, true}) {
          CBaseDCTOutputFormatterYUV_USHORT_10_6 ref;
          CheckPlacement(ref, c, true, width, rowBytes, gap, lastRow);
        }
}

// Split-field macroblocks (fieldPerBlockRow): the reference and the SSE2 16-bit writer.
TEST_P(OutputPlacement, SplitFieldRowsMatchModel) {
  const PlacementCase& c = GetParam();
  for (uint16_t width : {32, 23})
    for (uint32_t gap : {0u, 48u})
      for (bool lastRow : {false, true}) {
        CBaseDCTOutputFormatterYUV_USHORT_10_6 ref;
        CheckPlacement(ref, c, true, width, 0, gap, lastRow, true);
        COptDCTOutputFormatterYUV_USHORT_10_6 opt;
        CheckPlacement(opt, c, false, width, 160, gap, lastRow, true);
      }
}

TEST_P(OutputPlacement, Sse2MatchesModel) {
  const PlacementCase& c = GetParam();
  for (uint16_t width : {32, 24, 23})
    for (uint32_t rowBytes : {0u, 160u})
      for (uint32_t gap : {0u, 48u})
        for (bool lastRow : {false, true}) {
          COptDCTOutputFormatterYUV_USHORT_10_6 opt;
          CheckPlacement(opt, c, false, width, rowBytes, gap, lastRow);
        }
}

INSTANTIATE_TEST_SUITE_P(AllLayouts, OutputPlacement, ::testing::ValuesIn(AllPlacementCases()),
                         [](const ::testing::TestParamInfo<PlacementCase>& i) { return CaseName(i.param); });

// ---------------------------------------------------------------------------------
// Whole pictures: every macroblock row of every coded picture, placed as the row decoder
// places them, into a frame of exactly the size the format, row bytes and gap describe.
// ---------------------------------------------------------------------------------
struct WriterKind {
  const char* name;
  uint32_t pixelFormat;
  std::function<std::unique_ptr<CDCTOutputFormatter>()> make;
  bool reducedRes;
};

std::vector<WriterKind> Writers() {
  return {
      {"ref8", kPixel8Bit, [] { return std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR>(); }, true},
      {"opt8", kPixel8Bit, [] { return std::make_unique<COptDCTOutputFormatter_YUV_UCHAR>(); }, true},
      {"ref16", kPixel16Bit10, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_10_6>(); }, true},
      {"opt16", kPixel16Bit10, [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_10_6>(); }, false},
      {"ref214", kPixel2_14, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14>(); }, true},
      {"opt214", kPixel2_14, [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_2_14>(); }, false},
      {"refFloat", kPixelFloat, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_FLOAT>(); }, true},
      {"optFloat", kPixelFloat, [] { return std::make_unique<COptDCTOutputFormatter_YUV_FLOAT>(); }, false},
  };
}

// Frame rows the picture occupies, destination rows one macroblock row covers, and where
// each coded picture starts (bytes).
struct FrameGeometry {
  uint32_t rows;
  uint32_t rowsPerMbRow;
  std::vector<uint64_t> pictureStarts;
  uint64_t bytes;
};

FrameGeometry Geometry(uint32_t layout, bool frame, uint32_t d, uint32_t height, uint64_t stride, uint32_t gap) {
  FrameGeometry g;
  const bool separated = IsAny(layout, {4, 128, 8, 256});
  const bool oneField = IsAny(layout, {16, 512, 32, 1024});
  g.bytes = 0;
  if (d != 1) {
    g.rows = height / d;
    g.rowsPerMbRow = (frame ? 16 : 32) / d;
    g.pictureStarts = {0};
  } else if (frame) {
    g.rows = oneField ? height / 2 : height;
    g.rowsPerMbRow = oneField || separated ? 8 : 16;
    g.pictureStarts = {0};
  } else if (separated) {
    g.rows = height;
    g.rowsPerMbRow = 16;
    g.pictureStarts = {0, (height >> 1) * stride + gap};
  } else if (oneField) {
    g.rows = height / 2;
    g.rowsPerMbRow = 16;
    g.pictureStarts = {0};
  } else {
    g.rows = height;
    g.rowsPerMbRow = 32;
    g.pictureStarts = {0, stride};
  }
  g.bytes = g.rows * stride + (separated && d == 1 ? gap : 0);
  return g;
}

TEST(OutputFrames, WholePicturesStayInsideTheFrame) {
  const uint16_t height = 40;
  for (const WriterKind& w : Writers()) {
    for (uint16_t width : {40, 39})
      for (uint32_t layout : {1u, 2u, 4u, 8u, 16u, 32u, 64u, 128u, 256u, 512u, 1024u, 3u})
        for (uint32_t fc : {1u, 0u})
          for (uint32_t d : {1u, 2u, 4u})
            for (uint32_t gap : {0u, 32u})
              for (uint32_t extraRowBytes : {0u, 16u}) {
                const bool valid = d == 1 ? layout != 3 : IsAny(layout, {16, 512, 32, 1024});
                if (layout == 3 && (d != 1 || gap != 0)) continue;
                const uint64_t packed = PackedRowBytes(w.pixelFormat, kComponentYcbcr709, width, d);
                const uint32_t rowBytes = extraRowBytes ? uint32_t(packed + extraRowBytes) : 0;
                const uint64_t stride = rowBytes ? rowBytes : packed;
                FormatterInfo_t info = MakeInfo(width, height, fc, layout, d);
                const FrameGeometry g = Geometry(layout, fc == 1, d, height, stride, gap);
                std::unique_ptr<CDCTOutputFormatter> f = w.make();
                f->Init(&info);
                f->SetRowBytes(rowBytes);
                f->SetFieldGap(gap);
                const size_t frameBytes = valid ? size_t(g.bytes) : size_t(stride * height);
                const uint8_t fill = 0xEE;
                GuardedBuffer frame(frameBytes, fill);
                testsupport::TestRng rng(testsupport::TestSeed());
                std::vector<MBBlockRecord> run(info.mbColumns);
                for (uint32_t pic = 0; pic < g.pictureStarts.size(); ++pic) {
                  for (uint32_t r = 0; r < info.mbRows; ++r) {
                    for (auto& rec : run)
                      for (auto& blk : rec.block)
                        for (auto& s : blk) s = static_cast<uint16_t>(rng.Range(0, 16383) & ~3);
                    FormatCallParams params;
                    params.lastRowFlag = r + 1 == info.mbRows && info.padLines != 0 ? 1 : 0;
                    uint8_t* dst = frame.data() + g.pictureStarts[pic] + uint64_t(r) * g.rowsPerMbRow * stride;
                    ASSERT_EQ(0, f->FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), dst, 0, info.mbColumns,
                                                 &params));
                  }
                }
                const std::string what = std::string(w.name) + " w" + std::to_string(width) + " layout" +
                                         std::to_string(layout) + (fc ? " frame" : " field") + " d" +
                                         std::to_string(d) + " gap" + std::to_string(gap) + " rb" +
                                         std::to_string(rowBytes);
                ASSERT_TRUE(frame.GuardsIntact()) << what;
                // 16-bit words from samples with clear low bits never equal the fill; every
                // pixel of every row must have been written (and only the pixels, not the
                // row padding or the gap).
                if (w.pixelFormat == kPixel16Bit10 && valid && (d == 1 || w.reducedRes)) {
                  const size_t pixelBytes = size_t(packed);
                  for (uint32_t row = 0; row < g.rows; ++row) {
                    uint64_t start = uint64_t(row) * stride;
                    if (IsAny(layout, {4, 128, 8, 256}) && d == 1 && row >= height / 2u) start += gap;
                    for (size_t b = 0; b < pixelBytes; b += 2) {
                      const bool untouched = frame.data()[start + b] == fill && frame.data()[start + b + 1] == fill;
                      ASSERT_FALSE(untouched) << what << " row " << row << " byte " << b;
                    }
                    for (size_t b = pixelBytes; b < stride; ++b)
                      ASSERT_EQ(fill, frame.data()[start + b]) << what << " row " << row << " pad byte " << b;
                  }
                } else if (!valid || (d != 1 && !w.reducedRes)) {
                  for (size_t b = 0; b < frameBytes; ++b) ASSERT_EQ(fill, frame.data()[b]) << what;
                }
              }
  }
}

}  // namespace
