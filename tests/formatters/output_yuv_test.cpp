// YCbCr output formatters of pixel formats 1, 4, 8 and 32: sample values, component
// orders, error codes, every SSE2 block writer against its reference twin, the chroma
// pre-pass and the reference line writers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/geometry.h"
#include "formatters/output/yuv_output.h"
#include "transforms/color_conversion.h"
#include "output_info.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

using outputtest::MakeInfo;

// Ties one reference class to the SSE2 class that has to produce the same bytes. The members are
// factories rather than objects, so each test starts from a newly built formatter and no Init,
// row-byte or field state leaks from one test into the next.
struct Twin {
  const char* name;
  uint32_t pixelFormat;
  std::function<std::unique_ptr<CDCTOutputFormatter>()> makeRef;
  std::function<std::unique_ptr<CDCTOutputFormatter>()> makeOpt;
  bool optReduced;  // the SSE2 writer also writes at divisors 2 and 4
};

// The table is a function-local static, built on first use and kept until the program ends, so the
// references that TwinFor hands out stay valid for as long as a test needs them.
const std::vector<Twin>& Twins() {
  static const std::vector<Twin> twins = {
      {"uchar", kPixel8Bit, [] { return std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_UCHAR>(); }, true},
      {"ushort_10_6", kPixel16Bit10, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_10_6>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_10_6>(); }, false},
      {"ushort_2_14", kPixel2_14, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14>(); },
       [] { return std::make_unique<COptDCTOutputFormatterYUV_USHORT_2_14>(); }, false},
      {"float", kPixelFloat, [] { return std::make_unique<CBaseDCTOutputFormatterYUV_FLOAT>(); },
       [] { return std::make_unique<COptDCTOutputFormatter_YUV_FLOAT>(); }, false},
  };
  return twins;
}

const Twin& TwinFor(uint32_t pixelFormat) {
  for (const Twin& t : Twins())
    if (t.pixelFormat == pixelFormat) return t;
  // A format that is not in the table falls back to the 8-bit entry instead of failing, so callers
  // should pass only the four listed formats.
  return Twins()[0];
}

// Writes one macroblock whose luma samples are all `luma` and chroma samples all `chroma`
// (width 16, layout 1, frame) and returns the first pixel pair's four units as bytes.
std::vector<uint8_t> FirstPair(CDCTOutputFormatter& f, uint32_t pixelFormat, uint16_t luma, uint16_t chroma,
                               uint32_t order = 1) {
  // The arguments of MakeInfo run width, height, frame coded, field layout, divisor, component
  // order, and then optionally the component code. With divisor 1 and layout 1 the macroblock
  // lands as 16 consecutive full-width rows.
  FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1, order);
  f.Init(&info);
  MBBlockRecord rec;
  // Blocks 0 to 3 hold the 256 luma samples and blocks 4 to 7 the 256 chroma samples. The cast
  // keeps the bit pattern, so 65535 is stored as -1 and is 65535 again when the formatter reads
  // through its uint16_t pointer.
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 64; ++i) rec.block[b][i] = static_cast<int16_t>(b < 4 ? luma : chroma);
  const size_t row = PackedRowBytes(pixelFormat, kComponentYcbcr709, 16, 1);
  GuardedBuffer out(row * 16, 0xEE);
  FormatCallParams params;
  EXPECT_EQ(0, f.FormatBlocks(reinterpret_cast<uint16_t*>(&rec), out.data(), 0, 1, &params));
  EXPECT_TRUE(out.GuardsIntact());
  // A 4:2:2 pixel averages one luma and one chroma unit, so a unit is half the bytes per pixel.
  // Float takes 8 bytes per pixel, hence 4 per unit, and the four units of the first pair make 16
  // bytes.
  const size_t unit = BytesPerPixelForFormat(pixelFormat, kComponentYcbcr709) / 2;
  return std::vector<uint8_t>(out.data(), out.data() + 4 * unit);
}

template <class T>
T UnitAt(const std::vector<uint8_t>& bytes, int i) {
  // Copying through memcpy avoids reading a uint16_t or float from a byte vector through a pointer
  // of another type. The index counts units of T, not bytes.
  T v;
  std::memcpy(&v, bytes.data() + i * sizeof(T), sizeof(T));
  return v;
}

// Inputs are on the 14-bit scale that the block writers read. The expected values are doubles
// because a double holds each 8-bit, 16-bit and float result exactly, so one table serves all
// formats.
struct ValueCase {
  uint32_t pixelFormat;
  uint16_t luma, chroma;
  double wantLuma, wantChroma;
};

TEST(OutputYuvValues, StatedConversions) {
  // The largest float below 1. Nominal white has to land exactly here, one step short of 1.0.
  const float belowOne = std::nextafter(1.0f, 0.0f);
  // In the inputs, n * 16 is a 10-bit code and n << 6 an 8-bit code. The 8-bit rows pin (v + 32)
  // >> 6: 31 gives 0, 32 and 95 give 1, 96 gives 2, and 16368 would give 256 and is held at 255.
  // The 10.6 rows are v * 4, so 0x3FF0 becomes 0xFFC0. In 2.14, codes 64 and 940 map to 0 and
  // 16384, and values outside that range are kept, not clamped: luma 0 gives -1197.
  const ValueCase cases[] = {
      {kPixel8Bit, 0, 31, 0, 0},         {kPixel8Bit, 32, 95, 1, 1},      {kPixel8Bit, 96, 16368, 2, 255},
      {kPixel8Bit, 65535, 1021 * 16, 255, 255}, {kPixel8Bit, 200 << 6, 1020 * 16, 200, 255},
      {kPixel16Bit10, 0x3FF0, 512 * 16, 0xFFC0, 0x8000}, {kPixel16Bit10, 255 << 6, 64 * 16, 0xFF00, 0x1000},
      {kPixel2_14, 64 * 16, 512 * 16, 0, 0},       {kPixel2_14, 940 * 16, 960 * 16, 16384, 8192},
      {kPixel2_14, 0, 64 * 16, -1197, -8192},      {kPixel2_14, 1023 * 16, 1023 * 16, 17936, 9344},
      {kPixel2_14, 16 << 6, 0, 0, -9362},          {kPixel2_14, 235 << 6, 240 << 6, 16384, 8192},
      {kPixelFloat, 64 * 16, 512 * 16, 0.0, 0.0},  {kPixelFloat, 940 * 16, 960 * 16, belowOne, 0.5},
      {kPixelFloat, 1023 * 16, 64 * 16, 1.0947489f, -0.5},
  };
  for (const ValueCase& c : cases) {
    const Twin& t = TwinFor(c.pixelFormat);
    // Both twins are held to the same stated numbers. The pair tests further down only show that
    // the two agree with each other, so this is where the absolute values are fixed.
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
      const std::vector<uint8_t> pair = FirstPair(*f, c.pixelFormat, c.luma, c.chroma);
      const std::string what = std::string(t.name) + (opt ? " opt" : " ref") + " luma " +
                               std::to_string(c.luma) + " chroma " + std::to_string(c.chroma);
      switch (c.pixelFormat) {
        case kPixel8Bit:
          EXPECT_EQ(c.wantLuma, pair[0]) << what;
          EXPECT_EQ(c.wantChroma, pair[1]) << what;
          break;
        case kPixel16Bit10:
          EXPECT_EQ(c.wantLuma, UnitAt<uint16_t>(pair, 0)) << what;
          EXPECT_EQ(c.wantChroma, UnitAt<uint16_t>(pair, 1)) << what;
          break;
        case kPixel2_14:
          EXPECT_EQ(c.wantLuma, UnitAt<int16_t>(pair, 0)) << what;
          EXPECT_EQ(c.wantChroma, UnitAt<int16_t>(pair, 1)) << what;
          break;
        default:
          EXPECT_FLOAT_EQ(float(c.wantLuma), UnitAt<float>(pair, 0)) << what;
          EXPECT_EQ(float(c.wantChroma), UnitAt<float>(pair, 1)) << what;
          // EXPECT_FLOAT_EQ accepts a few representable steps of difference, so it would also pass
          // for 1.0. Nominal white therefore gets a second, exact comparison.
          if (c.luma == 940 * 16) {
            EXPECT_EQ(belowOne, UnitAt<float>(pair, 0)) << what;
          }
          break;
      }
    }
  }
}

TEST(OutputYuvValues, ComponentOrders) {
  for (const Twin& t : Twins()) {
    for (bool opt : {false, true}) {
      // Order 2 is order 1 with the units of each pair swapped as Cb Y0 Cr Y1.
      for (uint32_t order : {1u, 2u, 0u, 4u, 8u}) {
        std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
        std::unique_ptr<CDCTOutputFormatter> ref = t.makeRef();
        const std::vector<uint8_t> got = FirstPair(*f, t.pixelFormat, 100 << 6, 200 << 6, order);
        // The expected bytes come from a separate reference object run with order 1, so this test
        // checks only how units are arranged. Their values are covered by StatedConversions.
        const std::vector<uint8_t> lumaFirst = FirstPair(*ref, t.pixelFormat, 100 << 6, 200 << 6, 1);
        std::vector<uint8_t> chromaFirst(lumaFirst.size());
        const size_t u = lumaFirst.size() / 4;
        // perm[k] is the position in the luma-first pair of the unit that belongs at slot k: slot
        // 0 takes unit 1 (Cb), slot 1 takes unit 0 (Y0), and likewise for Cr and Y1.
        const int perm[4] = {1, 0, 3, 2};
        for (int k = 0; k < 4; ++k) std::memcpy(&chromaFirst[k * u], &lumaFirst[perm[k] * u], u);
        const std::string what = std::string(t.name) + (opt ? " opt" : " ref") + " order " + std::to_string(order);
        if (order == 2) {
          EXPECT_EQ(chromaFirst, got) << what;
        } else if (!opt || order == 1) {
          // The reference writer treats orders 0, 4 and 8 like order 1, while the SSE2 writer
          // accepts only 1 and 2. Code that switches between the twins must not pass other orders
          // and expect equal output.
          EXPECT_EQ(lumaFirst, got) << what;
        } else {
          EXPECT_EQ(std::vector<uint8_t>(got.size(), 0xEE), got) << what << ": SSE2 stores nothing";
        }
      }
    }
  }
}

TEST(OutputYuvValues, ErrorCodesWriteNothing) {
  for (const Twin& t : Twins()) {
    for (bool opt : {false, true}) {
      std::unique_ptr<CDCTOutputFormatter> f = opt ? t.makeOpt() : t.makeRef();
      MBBlockRecord rec{};
      // 2048 bytes is a 16 x 16 frame in the widest format, float at 8 bytes per pixel, so the
      // same array is large enough for all four twins.
      uint8_t out[2048];
      std::memset(out, 0xEE, sizeof(out));
      FormatCallParams params;
      uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
      EXPECT_EQ(kKernelNotInitialised, f->FormatBlocks(s, out, 0, 1, &params)) << t.name;
      FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1);
      f->Init(&info);
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(nullptr, out, 0, 1, &params)) << t.name;
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(s, nullptr, 0, 1, &params)) << t.name;
      EXPECT_EQ(kKernelNullPointer, f->FormatBlocks(s, out, 0, 1, nullptr)) << t.name;
      // Set to a nonzero value so that the check at the end of the loop can see that FormatBlocks
      // has put it back to 0 in the caller's parameters.
      params.twoPlaneFlag = 2;
      EXPECT_EQ(0, f->FormatBlocks(s, out, 0, 0, &params)) << t.name;
      for (uint8_t b : out) ASSERT_EQ(0xEE, b) << t.name;
      // A count beyond the row's macroblocks (one here) stops at the row.
      info.componentCode = kComponentYcbcr601;
      // With a matrix conversion requested, the call has more work to do per record than just
      // writing pixels. The 0x5A pattern in the second record shows that this work stops at the
      // row's one macroblock too.
      info.rematrixFlag = 1;
      f->Init(&info);
      std::vector<MBBlockRecord> two(2);
      std::memset(&two[1], 0x5A, sizeof(MBBlockRecord));
      // Exactly one float macroblock, 16 rows of 16 pixels at 8 bytes, so in that format a single
      // extra macroblock would run into the guard.
      GuardedBuffer row(16 * 64 * 2, 0xEE);
      EXPECT_EQ(0, f->FormatBlocks(reinterpret_cast<uint16_t*>(two.data()), row.data(), 0, 9, &params)) << t.name;
      EXPECT_TRUE(row.GuardsIntact()) << t.name;
      for (size_t b = 0; b < sizeof(MBBlockRecord); ++b)
        ASSERT_EQ(0x5A, reinterpret_cast<const uint8_t*>(&two[1])[b]) << t.name << ": second record untouched";
      EXPECT_EQ(0, params.twoPlaneFlag);
    }
  }
}

TEST(OutputYuvClasses, InitVariantsFillTheirMember) {
  // Which colour-conversion member each class's Init fills (its componentCode becomes the
  // record's) and whether it allocates the line buffers.
  FormatterInfo_t info = MakeInfo(64, 16, 1, 1, 1, 1, kComponentYcbcr601);
  // The row owns the formatter, and member points inside that same object. Growing the vector
  // moves the unique_ptr but not the object it points to, so the member address stays good.
  struct Row {
    std::unique_ptr<CDCTOutputFormatter> f;
    const Formatter* member;
    bool buffers;
  };
  // Takes the concrete pointer, because the conversion member has to be named before the object is
  // reduced to its base type for storage.
  auto row = [](auto* p, const Formatter* m, bool b) { return Row{std::unique_ptr<CDCTOutputFormatter>(p), m, b}; };
  std::vector<Row> rows;
  { auto* p = new CBaseDCTOutputFormatter_YUV_UCHAR; rows.push_back(row(p, &p->firstConversion, true)); }
  { auto* p = new CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn; rows.push_back(row(p, &p->secondConversion, false)); }
  { auto* p = new CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn; rows.push_back(row(p, &p->firstConversion, true)); }
  { auto* p = new COptDCTOutputFormatter_YUV_UCHAR; rows.push_back(row(p, &p->secondConversion, true)); }
  { auto* p = new COptDCTOutputFormatter_YUV_UCHAR_10BitIn; rows.push_back(row(p, &p->thirdConversion, false)); }
  { auto* p = new COptDCTOutputFormatterYUV_USHORT_10_6; rows.push_back(row(p, &p->firstConversion, true)); }
  { auto* p = new COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn; rows.push_back(row(p, &p->secondConversion, false)); }
  { auto* p = new COptDCTOutputFormatterYUV_USHORT_2_14; rows.push_back(row(p, &p->firstConversion, true)); }
  { auto* p = new COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn; rows.push_back(row(p, &p->secondConversion, true)); }
  { auto* p = new COptDCTOutputFormatter_YUV_FLOAT; rows.push_back(row(p, &p->firstConversion, false)); }
  { auto* p = new COptDCTOutputFormatter_YUV_FLOAT_10BitIn; rows.push_back(row(p, &p->firstConversion, false)); }
  for (size_t i = 0; i < rows.size(); ++i) {
    // Checked before Init, so that finding the code 601 afterwards proves that Init filled this
    // very member.
    EXPECT_EQ(0u, rows[i].member->componentCode) << i;
    EXPECT_EQ(0, rows[i].f->Init(&info)) << i;
    EXPECT_EQ(1u, rows[i].f->initialised) << i;
    EXPECT_EQ(kComponentYcbcr601, rows[i].member->componentCode) << i;
    EXPECT_EQ(64, rows[i].member->width) << i;
    EXPECT_EQ(rows[i].buffers, rows[i].f->LineBuffersUsable()) << i;
  }
  // The plain SSE2 8-bit class leaves its inherited reference member alone.
  COptDCTOutputFormatter_YUV_UCHAR opt;
  opt.Init(&info);
  EXPECT_EQ(0u, opt.firstConversion.componentCode);
}

// ---------------------------------------------------------------------------------
// SSE2 writers against their reference twins.
// ---------------------------------------------------------------------------------
struct PairCase {
  uint32_t layout, frameCoded, divisor, order;
  uint16_t width;
  // 0 stands for tightly packed rows, passed on as SetRowBytes(0). Any other value is added to the
  // packed size as padding that both writers have to leave alone.
  uint32_t extraRowBytes;
  bool lastRow;
  uint32_t componentCode;
  bool split = false;  // fieldPerBlockRow (the float writer ignores it: compared with 0)
};

// Yields 264 cases: 240 from the main grid, 6 with the 601 matrix, 3 single cases with layouts
// 128, 256 and 1024, and 15 with split field rows. Each case runs for all four formats and 24
// sample sets, so another loop level multiplies the run time quickly.
std::vector<PairCase> PairCases() {
  std::vector<PairCase> v;
  for (uint32_t layout : {1u, 4u, 8u, 16u, 32u})
    for (uint32_t fc : {1u, 0u})
      for (uint32_t d : {1u, 2u, 4u})
        for (uint32_t order : {1u, 2u})
          for (bool last : {false, true}) {
            v.push_back({layout, fc, d, order, 64, 0, last, kComponentYcbcr709});
            // Width 56 is three and a half macroblocks, so the writer has to cut the last one
            // short, and the 32 padding bytes show whether it stops in time. The width 64 case
            // above has neither condition.
            v.push_back({layout, fc, d, order, 56, 32, last, kComponentYcbcr709});
          }
  for (uint32_t layout : {1u, 16u})
    for (uint32_t d : {1u, 2u, 4u}) v.push_back({layout, 1, d, 1, 64, 0, false, kComponentYcbcr601});
  v.push_back({128, 1, 1, 1, 64, 0, false, kComponentYcbcr709});
  v.push_back({256, 0, 1, 2, 40, 16, true, kComponentYcbcr709});
  v.push_back({1024, 1, 2, 2, 63, 0, true, kComponentYcbcr709});
  for (uint32_t layout : {1u, 4u, 8u, 16u, 32u})
    for (uint32_t d : {1u, 2u, 4u}) v.push_back({layout, 0, d, 1, 48, 0, true, kComponentYcbcr709, true});
  return v;
}

// Every field of the case goes into the name because gtest requires parameterised test names to be
// unique and made of letters, digits and underscores. A new field in PairCase belongs here too, or
// two cases may collide.
std::string PairName(const PairCase& c) {
  return "layout" + std::to_string(c.layout) + (c.frameCoded ? "_frame" : "_field") + "_d" +
         std::to_string(c.divisor) + "_order" + std::to_string(c.order) + "_w" + std::to_string(c.width) + "_rb" +
         std::to_string(c.extraRowBytes) + (c.lastRow ? "_last" : "") + "_cc" + std::to_string(c.componentCode) +
         (c.split ? "_split" : "");
}

// Iteration 0..3: all 0, all 16383, alternating 0 / 16383, all 16368; then random
// 14-bit-scale samples (every fourth random run uses the full 16-bit range).
void FillSamples(std::vector<MBBlockRecord>& run, int iter, testsupport::TestRng& rng) {
  for (auto& rec : run)
    for (auto& blk : rec.block)
      for (int i = 0; i < 64; ++i) {
        uint16_t v;
        switch (iter) {
          case 0: v = 0; break;
          case 1: v = 16383; break;
          // Neighbouring columns sit at opposite extremes, which exposes lane mix-ups and
          // saturation errors that a flat block would hide.
          case 2: v = (i % 2) ? 16383 : 0; break;
          case 3: v = 16368; break;
          // Of the 24 iterations, 4, 8, 12, 16 and 20 use the full 16-bit range. The other random
          // ones stay within 14 bits.
          default: v = static_cast<uint16_t>(iter % 4 == 0 ? rng.Range(0, 65535) : rng.Range(0, 16383)); break;
        }
        blk[i] = static_cast<int16_t>(v);
      }
}

class OutputYuvPair : public ::testing::TestWithParam<PairCase> {};

// Runs both twins over one macroblock row and compares whole buffers, padding included. The
// formatter objects live through all 24 iterations, so state left behind by one call would show up
// in a later one.
TEST_P(OutputYuvPair, Sse2MatchesReference) {
  const PairCase& c = GetParam();
  const uint16_t height = 32;
  testsupport::TestRng rng(testsupport::TestSeed());
  for (const Twin& t : Twins()) {
    FormatterInfo_t info = MakeInfo(c.width, height, c.frameCoded, c.layout, c.divisor, c.order, c.componentCode);
    // The last-row cases add 8 extra lines below the 32-line picture, which is why the buffers
    // hold 40 rows instead of 32.
    info.padLines = c.lastRow ? 8 : 0;
    std::unique_ptr<CDCTOutputFormatter> ref = t.makeRef(), opt = t.makeOpt();
    ref->Init(&info);
    opt->Init(&info);
    const uint64_t packed = PackedRowBytes(t.pixelFormat, kComponentYcbcr709, c.width, c.divisor);
    // Row bytes are set after Init, because Init puts them back to 0. The local stride repeats the
    // choice, the given value or the packed size when it is 0, so that the buffer is sized the
    // same way.
    const uint32_t rowBytes = c.extraRowBytes ? uint32_t(packed + c.extraRowBytes) : 0;
    ref->SetRowBytes(rowBytes);
    opt->SetRowBytes(rowBytes);
    const uint64_t stride = rowBytes ? rowBytes : packed;
    const size_t bytes = size_t(stride * 40);  // a band of 32 rows plus the second region
    OptColorConversion conversion;
    conversion.SetInfo(&info);
    // At divisors 2 and 4 only the 8-bit SSE2 writer produces output. The three wider ones return
    // 0 without writing, so for them the test expects an untouched buffer instead of a match.
    const bool optWrites = c.divisor == 1 || t.optReduced;
    for (int iter = 0; iter < 24; ++iter) {
      std::vector<MBBlockRecord> run(info.mbColumns), refRun;
      FillSamples(run, iter, rng);
      // Each writer gets its own copy, because a writer may change the records it is given, and
      // the reference copy is also converted ahead of the call.
      refRun = run;
      // The SSE2 writer applies the 601 matrix itself, so the reference has to be fed samples that
      // have already been through it. Source and destination are the same records, meaning that
      // the conversion runs in place.
      if (c.componentCode == kComponentYcbcr601)  // the reference writes the decoded YCbCr unchanged
        conversion.ConvertBlocks10(reinterpret_cast<uint16_t*>(refRun.data()),
                                   reinterpret_cast<uint16_t*>(refRun.data()), info.mbColumns, nullptr);
      // Both buffers start with the same filler. A byte that neither writer touches compares
      // equal, while a byte that only one of them writes shows up as a difference unless it
      // happens to be 0xEE.
      GuardedBuffer want(bytes, 0xEE), got(bytes, 0xEE);
      FormatCallParams p1, p2;
      p1.lastRowFlag = p2.lastRowFlag = c.lastRow ? 1 : 0;
      p2.fieldPerBlockRow = c.split ? 1 : 0;
      // The SSE2 float writer ignores the split flag, so its reference must run without it. For
      // the other three formats both sides get the same flag.
      p1.fieldPerBlockRow = c.split && t.pixelFormat != kPixelFloat ? 1 : 0;
      ASSERT_EQ(0, ref->FormatBlocks(reinterpret_cast<uint16_t*>(refRun.data()), want.data(), 0, info.mbColumns, &p1));
      ASSERT_EQ(0, opt->FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), got.data(), 0, info.mbColumns, &p2));
      ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << t.name << " " << PairName(c);
      if (optWrites) {
        ASSERT_EQ(-1, testsupport::FirstDifference(want.data(), got.data(), bytes))
            << t.name << " " << PairName(c) << " iter " << iter;
      } else {
        for (size_t b = 0; b < bytes; ++b)
          ASSERT_EQ(0xEE, got.data()[b]) << t.name << " " << PairName(c) << ": reduced resolution writes nothing";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllWriters, OutputYuvPair, ::testing::ValuesIn(PairCases()),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return PairName(i.param); });

TEST(OutputYuvSse2, FloatIgnoresSplitFieldRows) {
  FormatterInfo_t info = MakeInfo(32, 32, 1, 4, 1);
  COptDCTOutputFormatter_YUV_FLOAT a, b;
  a.Init(&info);
  b.Init(&info);
  testsupport::TestRng rng(testsupport::TestSeed());
  std::vector<MBBlockRecord> run(2);
  FillSamples(run, 7, rng);
  std::vector<MBBlockRecord> copy = run;
  // Room for the full 32 x 32 picture at 8 bytes per pixel, although only one macroblock row is
  // written: layout 4 puts the second field half a picture further down.
  const size_t bytes = 32 * 32 * 8 + 64;
  GuardedBuffer x(bytes, 0xEE), y(bytes, 0xEE);
  FormatCallParams plain, split;
  split.fieldPerBlockRow = 1;
  ASSERT_EQ(0, a.FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), x.data(), 0, 2, &plain));
  ASSERT_EQ(0, b.FormatBlocks(reinterpret_cast<uint16_t*>(copy.data()), y.data(), 0, 2, &split));
  EXPECT_EQ(-1, testsupport::FirstDifference(x.data(), y.data(), bytes));
}

// ---------------------------------------------------------------------------------
// Chroma pre-pass (modes 32 and 8) of the 8-bit and 2.14 writers.
// ---------------------------------------------------------------------------------
TEST(OutputYuvPrePass, ReferenceHorizontalDoublingWithBlockLayout3) {
  {
    FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1);
    info.blockLayout = 3;  // Cr0 Cr1 Cb0 Cb1 at samples 256, 320, 384, 448
    info.chromaMode = 32;
    std::unique_ptr<CDCTOutputFormatter> f = TwinFor(kPixel8Bit).makeRef();
    // Init runs again and the record is rebuilt on each pass, since the pre-pass overwrites the
    // chroma samples in place and would otherwise double its own output.
    for (uint32_t keepMidpoint : {0u, 1u}) {
      f->Init(&info);
      MBBlockRecord rec{};
      uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
      // Source row 0 of the Cr source block: 680 (10.625 x 64) then 64 x (20, 30, ...).
      for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) s[256 + 8 * r + i] = static_cast<uint16_t>(i == 0 ? 680 : (10 + 10 * i) << 6);
      GuardedBuffer out(16 * 32, 0xEE);
      FormatCallParams params;
      params.keepMidpoint = keepMidpoint;
      ASSERT_EQ(0, f->FormatBlocks(s, out.data(), 0, 1, &params));
      ASSERT_TRUE(out.GuardsIntact());
      // Output samples of row 0: q(s0) h(s0,s1) q(s1) h(s1,s2) ... ; 680 truncates to 10.
      EXPECT_EQ(10 << 6, s[256]);
      // The mean is cut to a whole 8-bit step: (680 + 1280) >> 7 is 15, stored as 15 << 6 = 960.
      // The exact mean, 980, is lost.
      EXPECT_EQ(((680 + (20 << 6)) >> 7) << 6, s[257]);
      // The last sample of the left block lies between s3 = 40 << 6 and s4 = 50 << 6, across the
      // block border. Normally it is their mean, 45 << 6. With keepMidpoint set it repeats s3.
      EXPECT_EQ(keepMidpoint ? (40 << 6) : (45 << 6), s[263]) << "midpoint flag " << keepMidpoint;
      // One source row of 8 samples becomes 16, and the second half goes to the block 64 samples
      // further on. s7 has no right neighbour to average with, so it fills both final places.
      EXPECT_EQ(80 << 6, s[256 + 64 + 6]);  // the right block's last two repeat s7
      EXPECT_EQ(80 << 6, s[256 + 64 + 7]);
      EXPECT_EQ(10, out.data()[3]) << "Cr of the first pair";
    }
    // With chroma mode 1 the same sample rounds to 11.
    info.chromaMode = 1;
    f->Init(&info);
    MBBlockRecord rec{};
    uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
    s[256] = 680;
    GuardedBuffer out(16 * 32, 0xEE);
    FormatCallParams params;
    ASSERT_EQ(0, f->FormatBlocks(s, out.data(), 0, 1, &params));
    // Without the pre-pass the sample reaches the writer whole: (680 + 32) >> 6 = 11. In the
    // pre-pass case it had already been cut to 640, which gives 10.
    EXPECT_EQ(11, out.data()[3]);
  }
}

TEST(OutputYuvPrePass, Sse2ReadsTheInputArrangement) {
  // Row 0 of a source block is samples 0-3 of block lines 0 and 4; means round and lose
  // the low 6 bits; the SSE2 8-bit and 2.14 writers share this pass.
  for (uint32_t pf : {kPixel8Bit, kPixel2_14}) {
    for (uint32_t edge : {0u, 1u}) {
      FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1);
      info.blockLayout = 3;
      info.chromaMode = 32;
      std::unique_ptr<CDCTOutputFormatter> f = TwinFor(pf).makeOpt();
      f->Init(&info);
      MBBlockRecord rec{};
      uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
      // The odd 21 makes a mean with a fraction, and the + 5 on the fifth sample sets low bits
      // that the pass has to drop even where it only copies.
      const uint16_t a[8] = {10 << 6, 21 << 6, 30 << 6, 40 << 6, (50 << 6) + 5, 60 << 6, 70 << 6, 80 << 6};
      for (int i = 0; i < 4; ++i) {
        s[256 + i] = a[i];
        s[256 + 32 + i] = a[4 + i];
      }
      GuardedBuffer out(16 * 16 * 4, 0xEE);
      FormatCallParams params;
      params.keepMidpoint = edge;
      ASSERT_EQ(0, f->FormatBlocks(s, out.data(), 0, 1, &params));
      // Rounds up first and then clears the low 6 bits. For the first two samples, (640 + 1344 +
      // 1) >> 1 = 992, which becomes 960, or 15 << 6.
      auto avg = [](uint16_t x, uint16_t y) { return uint16_t(((x + y + 1) >> 1) & ~63); };
      // Only the last entry depends on the flag, as it is the one mean that reaches across into
      // the right block: avg(a[3], a[4]) = 2883, cut to 2880, against a[3] = 2560.
      const uint16_t first[8] = {a[0], avg(a[0], a[1]), a[1], avg(a[1], a[2]), a[2], avg(a[2], a[3]), a[3],
                                 edge ? a[3] : avg(a[3], a[4])};
      const uint16_t second[8] = {uint16_t(a[4] & ~63), avg(a[4], a[5]), a[5], avg(a[5], a[6]), a[6],
                                  avg(a[6], a[7]), a[7], a[7]};
      for (int i = 0; i < 8; ++i) {
        // The results lie as 8 consecutive samples per block, no longer in the two groups of four
        // that the input used.
        EXPECT_EQ(first[i], s[256 + i]) << i << " edge " << edge;
        EXPECT_EQ(second[i], s[320 + i]) << i << " edge " << edge;
      }
    }
  }
}

TEST(OutputYuvPrePass, VerticalDoublingAndUnsafeLayouts) {
  FormatterInfo_t info = MakeInfo(32, 16, 1, 1, 1);
  info.blockLayout = 3;
  info.chromaMode = 8;
  CBaseDCTOutputFormatterYUV_USHORT_2_14 f;
  f.Init(&info);
  std::vector<MBBlockRecord> run(2);
  for (auto& rec : run) {
    uint16_t* s = reinterpret_cast<uint16_t*>(&rec);
    for (int blockStart : {256, 384})
      for (int r = 0; r < 8; ++r)
        for (int i = 0; i < 8; ++i) s[blockStart + 8 * r + i] = static_cast<uint16_t>((16 * r + 8) << 6);
  }
  GuardedBuffer out(32 * 16 * 4, 0xEE);
  FormatCallParams params;
  ASSERT_EQ(0, f.FormatBlocks(reinterpret_cast<uint16_t*>(run.data()), out.data(), 0, 2, &params));
  for (const auto& rec : run) {  // every record of the run, not just the first
    const uint16_t* s = reinterpret_cast<const uint16_t*>(&rec);
    // First region rows 14 and 15 repeat source rows 6 and 7; second region rows 2 and 3
    // repeat source rows 0 and 1.
    EXPECT_EQ((16 * 6 + 8) << 6, s[256 + 8 * 14]);
    // Rows 8 to 15 of a region lie in its second block, so row 15 is at sample 376. Source rows 6
    // and 7 are the last of their parity, so there is no later row to average with and they are
    // repeated.
    EXPECT_EQ((16 * 7 + 8) << 6, s[256 + 8 * 15]);
    EXPECT_EQ((16 * 0 + 8) << 6, s[384 + 8 * 2]);
    EXPECT_EQ((16 * 1 + 8) << 6, s[384 + 8 * 3]);
    // Doubling pairs rows of the same parity: source rows 0 and 2 hold 8 and 40, with mean 24. Row
    // 1 holds 24 as well, because the ramp is linear.
    EXPECT_EQ((16 * 1 + 8) << 6, s[256 + 8 * 2]);  // h(i0, i2) = row 1's value
  }
  // The identity layout would move samples past the record: nothing is written.
  info.blockLayout = 7;
  for (bool opt : {false, true}) {
    std::unique_ptr<CDCTOutputFormatter> g = opt ? TwinFor(kPixel2_14).makeOpt() : TwinFor(kPixel2_14).makeRef();
    g->Init(&info);
    // Each writer works on a copy, so that run stays as the pattern for the comparison below. It
    // already holds the doubled samples of the first call, which doesn't matter here.
    std::vector<MBBlockRecord> copy = run;
    GuardedBuffer none(32 * 16 * 4, 0xEE);
    ASSERT_EQ(0, g->FormatBlocks(reinterpret_cast<uint16_t*>(copy.data()), none.data(), 0, 2, &params));
    for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xEE, none.data()[b]);
    // The records must be unchanged as well as the output, so the layout has to be rejected before
    // any sample is moved. The call still returns 0 and gives its caller no sign that nothing was
    // drawn.
    EXPECT_EQ(0, std::memcmp(copy.data(), run.data(), sizeof(MBBlockRecord) * 2));
  }
}

// ---------------------------------------------------------------------------------
// Reference line writers (thin-raster sinks).
// ---------------------------------------------------------------------------------
TEST(OutputYuvLines, TenBitToPacked8) {
  CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn f;
  uint16_t y[8] = {0, 1, 2, 5, 6, 1020, 1023, 512};
  uint16_t cb[4] = {0, 2, 6, 1021}, cr[4] = {1, 5, 1020, 512};
  uint8_t dst[16];
  EXPECT_EQ(kKernelNotInitialised, f.FormatLines(y, cb, cr, dst, 0, 1, nullptr));
  FormatterInfo_t info = MakeInfo(8, 16, 1, 4, 1);
  f.Init(&info);
  EXPECT_EQ(kKernelNullPointer, f.FormatLines(y, nullptr, cr, dst, 0, 1, nullptr));
  GuardedBuffer out(16, 0xEE);
  ASSERT_EQ(0, f.FormatLines(y, cb, cr, out.data(), 0, 1, nullptr));
  // Each byte is (v + 2) >> 2, held at 255: 1 gives 0, 2 and 5 give 1, 6 gives 2, and 1023 would
  // give 256. The bytes run Y0 Cb Y1 Cr, so the second group is y[2], cb[1], y[3], cr[1].
  const uint8_t want[16] = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 255, 255, 255, 255, 128, 128};
  EXPECT_EQ(0, std::memcmp(want, out.data(), 16));
  EXPECT_TRUE(out.GuardsIntact());
  EXPECT_EQ(4, f.fieldLayout);  // a call of one line is placed as a frame row; the layout stays
  EXPECT_EQ(16u, f.rowStride);

  // At half resolution (pixel format 2 on the draft resampler's 8-bit lines) nothing.
  info.resolution = 2;
  f.Init(&info);
  GuardedBuffer none(16, 0xEE);
  ASSERT_EQ(0, f.FormatLines(y, cb, cr, none.data(), 5, 1, nullptr));
  for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xEE, none.data()[b]);
  info.resolution = 1;
  f.Init(&info);

  // Several lines with an unknown layout: -3, rowStride 2w.
  f.fieldLayout = 3;
  // Clearing the stride shows that the call works it out again, 2 x 8 = 16, before it looks at the
  // layout. The stride is therefore set even though the call fails.
  f.rowStride = 0;
  EXPECT_EQ(kKernelBadStructure, f.FormatLines(y, cb, cr, out.data(), 0, 2, nullptr));
  EXPECT_EQ(16u, f.rowStride);
}

TEST(OutputYuvLines, TenBitLinePlacement) {
  // Three lines, layout 1: rows at dst, dst + R, dst + 2R; layout 4: pair rows one field
  // apart, and the 2.14 class adds firstLine rows.
  const uint16_t w = 4;
  std::vector<uint16_t> y(3 * w), cb(3 * 2), cr(3 * 2);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint16_t>(100 + 100 * (i / w));
  for (size_t i = 0; i < cb.size(); ++i) cb[i] = cr[i] = 512;
  const uint32_t R = 32;
  for (uint32_t layout : {1u, 4u, 8u}) {
    CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn f;
    FormatterInfo_t info = MakeInfo(w, 8, 1, layout, 1);
    f.Init(&info);
    f.SetRowBytes(R);
    f.SetFieldGap(16);
    GuardedBuffer out(R * 8 + 16, 0xEE);
    // The lines are passed as writable pointers and a call may convert them in place, so each
    // layout starts from fresh copies.
    std::vector<uint16_t> yy = y, cc = cb, rr = cr;
    ASSERT_EQ(0, f.FormatLines(yy.data(), cc.data(), rr.data(), out.data(), 0, 3, nullptr));
    ASSERT_TRUE(out.GuardsIntact());
    // The second field starts half the picture height down plus the field gap: 4 rows of 32 bytes
    // and 16 more, at byte 144.
    const uint32_t field = 4 * R + 16;
    const uint32_t rows[3] = {0, layout == 1 ? R : field, layout == 1 ? 2 * R : R};
    for (int line = 0; line < 3; ++line) {
      uint32_t at = rows[line];
      if (layout == 8) at = line == 0 ? field : line == 1 ? 0 : R + field;
      EXPECT_EQ((100 + 100 * line + 2) >> 2, out.data()[at]) << "layout " << layout << " line " << line;
    }
  }
  CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn g;
  FormatterInfo_t info = MakeInfo(w, 8, 1, 1, 1);
  g.Init(&info);
  GuardedBuffer out(16 * 8, 0xEE);
  std::vector<uint16_t> yy = y, cc = cb, rr = cr;
  ASSERT_EQ(0, g.FormatLines(yy.data(), cc.data(), rr.data(), out.data(), 2, 1, nullptr));
  int16_t first;
  std::memcpy(&first, out.data() + 2 * 16, 2);
  // The 10-bit code 100 is first scaled to 16 bits: 6400 * 1197 - 4900743 = 2760057, and shifting
  // right by 12 gives 673.
  EXPECT_EQ(((100 << 6) * 1197 - 4900743) >> 12, first);  // firstLine 2 moves two rows down
  EXPECT_TRUE(out.GuardsIntact());
}

TEST(OutputYuvLines, FourTwoZeroRows) {
  // Six output rows from the even lines of one field: row r takes luma line 2r and chroma
  // line r (even rows) or a rounded mean (siting 0: odd rows; shifted: even rows); means
  // that would need a chroma line outside the call take the one inside it.
  const uint16_t w = 4;
  std::vector<uint16_t> y(11 * w), cb(6 * 2), cr(6 * 2);
  for (size_t i = 0; i < y.size(); ++i) y[i] = static_cast<uint16_t>(100 + 4 * (i / w));
  for (size_t i = 0; i < cb.size(); ++i) cb[i] = cr[i] = static_cast<uint16_t>(400 + 40 * (i / 2));
  const uint8_t want0[6] = {100, 110, 120, 130, 140, 140}, want1[6] = {100, 100, 110, 120, 130, 140};
  for (uint32_t siting : {0u, 1u}) {
    CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn f;
    FormatterInfo_t info = MakeInfo(w, 16, 1, 1, 1);
    info.chromaMode = 256;
    f.Init(&info);
    FormatCallParams params;
    params.semiPlanarLineStep = 2;
    params.chromaSiting = siting;
    GuardedBuffer out(6 * 16, 0xEE);
    // In this chroma mode the line step and siting come from the parameters, so a null pointer is
    // an error here. The other line tests pass null and succeed.
    EXPECT_EQ(kKernelNullPointer, f.FormatLines(y.data(), cb.data(), cr.data(), out.data(), 0, 6, nullptr));
    ASSERT_EQ(0, f.FormatLines(y.data(), cb.data(), cr.data(), out.data(), 0, 6, &params));
    ASSERT_TRUE(out.GuardsIntact());
    for (int r = 0; r < 6; ++r) {
      EXPECT_EQ(25 + 2 * r, out.data()[16 * r]) << "row " << r;
      EXPECT_EQ(siting ? want1[r] : want0[r], out.data()[16 * r + 1]) << "row " << r << " siting " << siting;
      EXPECT_EQ(0xEE, out.data()[16 * r + 8]) << "rows are two row strides apart";
    }
  }
}

TEST(OutputYuvLines, RematrixChangesCallerLines) {
  CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn f;
  FormatterInfo_t info = MakeInfo(16, 16, 1, 1, 1, 1, kComponentYcbcr601);
  f.Init(&info);
  std::vector<uint16_t> y(16, 512), cb(8, 1023), cr(8, 512);
  std::vector<uint16_t> y0 = y, cb0 = cb;
  GuardedBuffer out(64, 0xEE);
  ASSERT_EQ(0, f.FormatLines(y.data(), cb.data(), cr.data(), out.data(), 0, 1, nullptr));
  EXPECT_NE(y0, y);
  EXPECT_NE(cb0, cb);
  BaseColorConversion c;
  c.SetInfo(&info);
  std::vector<uint16_t> ey(16, 512), ecb(8, 1023), ecr(8, 512);
  // The expected lines come from running the conversion class directly on equal input, which shows
  // that FormatLines leaves exactly the converted samples in the caller's arrays. A caller that
  // needs the originals has to keep a copy.
  ASSERT_EQ(0, c.ConvertLines10(ey.data(), ecb.data(), ecr.data(), ey.data(), ecb.data(), ecr.data()));
  EXPECT_EQ(ey, y);
  EXPECT_EQ((ey[0] + 2) >> 2, out.data()[0]);
  // An odd width cannot be re-matrixed in place: -5, nothing touched.
  info.width = 15;
  f.Init(&info);
  GuardedBuffer none(64, 0xEE);
  // Taken after the first call, so it holds converted samples. All that matters is that the
  // refused call leaves them as they are.
  const std::vector<uint16_t> before = y;
  EXPECT_EQ(kKernelOddWidth, f.FormatLines(y.data(), cb.data(), cr.data(), none.data(), 0, 1, nullptr));
  EXPECT_EQ(before, y);
  for (size_t b = 0; b < none.size(); ++b) ASSERT_EQ(0xEE, none.data()[b]);
}

TEST(OutputYuvLines, EightBitAndContiguousLines) {
  CBaseDCTOutputFormatter_YUV_UCHAR f;
  FormatterInfo_t info = MakeInfo(5, 16, 1, 1, 1);
  f.Init(&info);
  uint8_t y8[16] = {1, 2, 3, 4, 5, 6, 7, 8}, c8[8] = {9, 10, 11, 12};
  uint8_t dst[64];
  EXPECT_EQ(kKernelOddWidth, f.FormatLines(y8, c8, c8, dst, 0, 1, nullptr));
  // The stride, 5 x 2 bytes, is stored even though the odd width makes the call fail.
  EXPECT_EQ(10u, f.rowStride);
  info.width = 4;
  f.Init(&info);
  GuardedBuffer out(2 * 8, 0xEE);
  // Output starts at the buffer's first byte in spite of firstLine 7. The 2.14 ten-bit class
  // differs: there firstLine moves the output down by that many rows.
  ASSERT_EQ(0, f.FormatLines(y8, c8, c8 + 4, out.data(), 7, 2, nullptr));  // firstLine only numbers lines
  const uint8_t want[16] = {1, 9, 2, 0, 3, 10, 4, 0, 5, 11, 6, 0, 7, 12, 8, 0};
  for (int i = 0; i < 16; ++i)
    if (i % 4 != 3) {
      EXPECT_EQ(want[i], out.data()[i]) << i;
    }
  EXPECT_TRUE(out.GuardsIntact());

  // 16-bit lines run on contiguously: width 8, two lines, 64 bytes, rowStride 32.
  CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn g;
  info = MakeInfo(8, 16, 1, 1, 1);
  g.Init(&info);
  std::vector<uint16_t> y(16, 1023), c(8, 512);
  GuardedBuffer lines(64, 0xEE);
  ASSERT_EQ(0, g.FormatLines(y.data(), c.data(), c.data(), lines.data(), 0, 2, nullptr));
  EXPECT_TRUE(lines.GuardsIntact());
  EXPECT_EQ(32u, g.rowStride);
  uint16_t last;
  // Bytes 62 and 63 are the Cr unit of the last pixel pair in the second line: 512 << 6 = 0x8000.
  std::memcpy(&last, lines.data() + 62, 2);
  EXPECT_EQ(0x8000, last);
  // Odd width 5 in float: exactly five pixels (40 bytes).
  CBaseDCTOutputFormatterYUV_FLOAT_10BitIn h;
  info.width = 5;
  h.Init(&info);
  GuardedBuffer odd(40, 0xEE);
  ASSERT_EQ(0, h.FormatLines(y.data(), c.data(), c.data(), odd.data(), 0, 1, nullptr));
  EXPECT_TRUE(odd.GuardsIntact());
  float yl;
  // Byte 32 is the luma of the fifth pixel, the one with no partner. Code 1023 gives (1023 - 64) /
  // 876 = 1.0947489.
  std::memcpy(&yl, odd.data() + 32, 4);
  EXPECT_FLOAT_EQ(1.0947489f, yl);
}

}  // namespace

// ---------------------------------------------------------------------------------
// Semi-planar writers of the reference classes.
// ---------------------------------------------------------------------------------
namespace {

// Luma plane rows hold their row number x 10 + 1, chroma rows their row number x 10 + 2
// (Cb) and + 3 (Cr), so every output pixel names its source rows.
struct SemiPlanes {
  // Both planes get the same number of rows, more than 4:2:0 chroma needs. The tests go up to 16
  // rows, where the largest value is 153, so the row numbers still fit in a byte.
  std::vector<uint8_t> y, c;
  SemiPlanes(size_t rows, size_t pitch) : y(rows * pitch), c(rows * pitch) {
    for (size_t r = 0; r < rows; ++r)
      for (size_t i = 0; i < pitch; ++i) {
        y[r * pitch + i] = static_cast<uint8_t>(10 * r + 1);
        c[r * pitch + i] = static_cast<uint8_t>(10 * r + (i % 2 ? 3 : 2));
      }
  }
};

TEST(OutputYuvSemiPlanar, FloatAndWordChromaRows) {
  // Rows of 16-bit output: B = 32 bytes (8 pixels), source pitch 16. Six lines, 4:2:0:
  // chroma rows 0, 0+1, 1, 1+2, 2, 2 (siting 0) and 0, 0, 0+1, 1, 1+2, 2 (siting 1).
  for (uint32_t siting : {0u, 1u}) {
    CBaseDCTOutputFormatterYUV_USHORT_10_6 f;
    FormatterInfo_t info = MakeInfo(8, 16, 1, 1, 1);
    info.chromaMode = 256;
    f.Init(&info);
    // Has to follow Init, which clears the row bytes. Unlike the block and line writers, the
    // semi-planar path has no default stride and writes nothing while the value is 0.
    f.SetRowBytes(32);
    SemiPlanes planes(8, 16);
    GuardedBuffer out(6 * 32, 0xEE);
    FormatCallParams params;
    params.semiPlanarLineStep = 1;
    params.chromaSiting = siting;
    ASSERT_EQ(0, f.FormatSemiPlanar(planes.y.data(), planes.c.data(), out.data(), 0, 6, &params));
    ASSERT_TRUE(out.GuardsIntact());
    // Each entry names the one or two chroma rows that feed an output line, with -1 for no second
    // row. Six lines have three chroma rows, so the last line of siting 0 repeats row 2 instead of
    // reaching for row 3.
    const int rows0[6][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 2}, {2, -1}, {2, -1}};
    const int rows1[6][2] = {{0, -1}, {0, -1}, {0, 1}, {1, -1}, {1, 2}, {2, -1}};
    for (int j = 0; j < 6; ++j) {
      const int* r = siting ? rows1[j] : rows0[j];
      const int cbA = 10 * r[0] + 2, cbB = r[1] < 0 ? cbA : 10 * r[1] + 2;
      uint16_t y0, cb;
      std::memcpy(&y0, out.data() + 32 * j, 2);
      std::memcpy(&cb, out.data() + 32 * j + 2, 2);
      EXPECT_EQ((10 * j + 1) << 8, y0) << "row " << j;
      // 128 * (a + b) is the mean of two bytes moved up by 8 bits without losing the half. Rows 0
      // and 1 hold 2 and 12, giving 1792, or 7 << 8.
      EXPECT_EQ(128 * (cbA + cbB), cb) << "row " << j << " siting " << siting;
    }
  }
  // Chroma modes 8 and 32, row bytes 0, a null plane or an uninitialised object: nothing.
  CBaseDCTOutputFormatterYUV_FLOAT g;
  SemiPlanes planes(4, 32);
  GuardedBuffer out(4 * 64, 0xEE);
  FormatCallParams params;
  params.semiPlanarLineStep = 1;
  // Before Init the semi-planar call returns 0, whereas FormatBlocks and FormatLines report
  // kKernelNotInitialised. The return value alone doesn't tell whether anything was written.
  EXPECT_EQ(0, g.FormatSemiPlanar(planes.y.data(), planes.c.data(), out.data(), 0, 2, &params));
  FormatterInfo_t info = MakeInfo(8, 16, 1, 1, 1);
  for (uint32_t mode : {8u, 32u}) {
    info.chromaMode = mode;
    g.Init(&info);
    g.SetRowBytes(64);
    EXPECT_EQ(0, g.FormatSemiPlanar(planes.y.data(), planes.c.data(), out.data(), 0, 2, &params));
  }
  info.chromaMode = 1;
  g.Init(&info);
  EXPECT_EQ(0, g.FormatSemiPlanar(planes.y.data(), planes.c.data(), out.data(), 0, 2, &params));  // row bytes 0
  g.SetRowBytes(64);
  EXPECT_EQ(0, g.FormatSemiPlanar(nullptr, planes.c.data(), out.data(), 0, 2, &params));
  for (size_t b = 0; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]);
  // The same object, planes and buffer now produce a row, which shows that the earlier calls
  // stayed silent because of their stated conditions and not because of the setup.
  ASSERT_EQ(0, g.FormatSemiPlanar(planes.y.data(), planes.c.data(), out.data(), 0, 1, &params));
  float y0, cb;
  std::memcpy(&y0, out.data(), 4);
  std::memcpy(&cb, out.data() + 4, 4);
  EXPECT_EQ(yuvout::FloatLumaS(1 << 8), y0);
  EXPECT_EQ(yuvout::FloatChromaS(2 << 8), cb);
}

TEST(OutputYuvSemiPlanar, PackedAndFixedPointRows) {
  // 8-bit, quarter resolution, chroma mode 1, three lines: one row from source row 0,
  // pixels from every fourth luma sample.
  CBaseDCTOutputFormatter_YUV_UCHAR f;
  FormatterInfo_t info = MakeInfo(8, 16, 1, 1, 4, 2);
  f.Init(&info);
  f.SetRowBytes(16);
  SemiPlanes planes(16, 16);
  // Row 0 is otherwise all 1, so this byte shows which luma sample becomes the second pixel. At
  // divisor 4, eight source pixels shrink to one pair, taken from samples 0 and 4.
  planes.y[4] = 77;
  GuardedBuffer out(3 * 16, 0xEE);
  FormatCallParams params;
  params.semiPlanarLineStep = 1;
  ASSERT_EQ(0, f.FormatSemiPlanar(planes.y.data(), planes.c.data(), out.data(), 0, 3, &params));
  ASSERT_TRUE(out.GuardsIntact());
  const uint8_t want[4] = {2, 1, 3, 77};  // order 2: Cb Y0 Cr Y1, Y1 = luma byte 4
  EXPECT_EQ(0, std::memcmp(want, out.data(), 4));
  for (size_t b = 16; b < out.size(); ++b) ASSERT_EQ(0xEE, out.data()[b]) << "only one row";

  // 2.14: an odd line count in the paired 4:2:0 mode leaves the last line unwritten;
  // output row r takes luma line 2r, the shifted siting's first row takes chroma line 0.
  CBaseDCTOutputFormatterYUV_USHORT_2_14 g;
  info = MakeInfo(8, 16, 1, 1, 1);
  info.chromaMode = 256;
  g.Init(&info);
  g.SetRowBytes(32);  // w = 8 pixels, plane pitch 8
  SemiPlanes p8(16, 8);
  GuardedBuffer rows(3 * 32, 0xEE);
  params.chromaSiting = 1;
  ASSERT_EQ(0, g.FormatSemiPlanar(p8.y.data(), p8.c.data(), rows.data(), 0, 3, &params));
  int16_t y0, cb;
  std::memcpy(&y0, rows.data() + 32, 2);
  std::memcpy(&cb, rows.data() + 32 + 2, 2);
  EXPECT_EQ(yuvout::Fixed214LumaS((2 * 10 + 1) << 8), y0);  // row 1 = luma line 2
  EXPECT_EQ(yuvout::Fixed214ChromaS(2 << 8), cb);           // chroma line 0
  std::memcpy(&cb, rows.data() + 2, 2);
  EXPECT_EQ(yuvout::Fixed214ChromaS(2 << 8), cb);
  // Three lines round up to two output rows, 64 bytes, and everything after them must still be
  // filler.
  for (size_t b = 64; b < rows.size(); ++b) ASSERT_EQ(0xEE, rows.data()[b]);
}

}  // namespace
