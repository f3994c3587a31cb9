// Quality frame driver: the rows each widened line goes to (row length by format, row
// bytes, the doubled stride of fields in an interleaved frame, the 2-bit plane row), the
// order and number of line-filter calls, the widened and narrowed lines themselves, and
// identical output of the twins.
#include <gtest/gtest.h>

#include <vector>

#include "resampler_support.h"

using namespace resamplertest;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

namespace {

// One macroblock row of the inverse DCT's planar output for 1244: 16 lines of 1440 luma
// and two planes of 720 chroma samples, codes 0..1020.
std::vector<int16_t> DecodePlanes(TestRng& rng) {
  // The planes lie end to end: luma at 0, Cb at 16 x 1440 = 23040 and Cr at 23040 + 16 x 720 =
  // 34560 samples.
  std::vector<int16_t> p(16 * (1440 + 720 + 720));
  for (size_t i = 0; i < p.size(); ++i) p[i] = int16_t(4 * rng.Range(0, 255));
  return p;
}

LineRange Range(uint32_t count, uint8_t* second = kTwoBit) { return FrameRange(0, count, second); }

// Takes the planes by value because the line filters rewrite their source; each run must start
// from untouched samples, or the second class would be fed what the first one left behind.
template <class T>
std::vector<SinkCall> Widen(const ResamplerParams& p, std::vector<int16_t> planes, const LineRange& range) {
  auto r = Configured<T>(p);
  RecordingSink sink(1920, true);
  EXPECT_EQ(0, r->Resample(planes.data(), nullptr, &sink, &range));
  return sink.calls;
}

TEST(QualityDriver, RowsFollowTheFormatTheRowBytesAndTheLayout) {
  // S is the distance between consecutive output lines. It is twice the row for layouts 1, 2 and
  // 64 with frameCoded 0, since the other field's lines lie between, and the row itself for
  // layouts 4, 8 and 16 or frameCoded 1. Format 1 with cc 8 packs 1920 x 2 = 3840 bytes, so its
  // lines are 7680 apart; format 1024 packs 1920 / 48 = 40 groups of 128, or 5120 bytes.
  struct Case { uint32_t pf, cc, rowBytes, layout, frameCoded; int64_t R, S; } cases[] = {
      {1, 8, 0, 1, 0, 3840, 7680},    {64, 8, 0, 1, 0, 3840, 7680},   {4, 8, 0, 1, 0, 7680, 15360},
      {32, 4, 0, 2, 0, 15360, 30720}, {1024, 8, 0, 64, 0, 5120, 10240}, {1, 2, 0, 1, 0, 7680, 15360},
      {4, 2, 0, 1, 0, 15360, 30720},  {1, 8, 8192, 1, 0, 8192, 16384}, {1, 8, 0, 4, 0, 3840, 3840},
      {1, 8, 0, 8, 0, 3840, 3840},    {1, 8, 0, 16, 0, 3840, 3840},   {1, 8, 0, 1, 1, 3840, 3840},
      // Row bytes below 0 (never accepted by the codec) fall back to the packed row.
      {1, 8, uint32_t(-16), 1, 0, 3840, 7680},
  };
  TestRng rng(TestSeed());
  const std::vector<int16_t> planes = DecodePlanes(rng);
  for (const Case& c : cases) {
    ResamplerParams p = CodecParams(true, 1, c.pf, c.cc, c.layout);
    p.rowBytes = c.rowBytes;
    p.frameCoded = c.frameCoded;
    const std::vector<SinkCall> base = Widen<CBaseQualityPolyLine>(p, planes, Range(16));
    const std::vector<SinkCall> opt = Widen<COptQualityPolyLine>(p, planes, Range(16));
    ASSERT_EQ(16u, opt.size()) << c.pf;
    ASSERT_EQ(16u, base.size());
    for (size_t k = 0; k < 16; ++k) {
      EXPECT_EQ(kFrame + c.S * int64_t(k), opt[k].row) << "format " << c.pf << " layout " << c.layout << " line " << k;
      EXPECT_EQ(opt[k].row, base[k].row);
      EXPECT_EQ(0u, opt[k].firstLine);
      EXPECT_EQ(1u, opt[k].lineCount);
      ASSERT_TRUE(opt[k].hasRecord);
      EXPECT_EQ(opt[k].row, opt[k].msbPlaneRow);
      EXPECT_EQ(kTwoBit + c.S * int64_t(k) / 4, opt[k].lsbPlaneRow);
      EXPECT_TRUE(opt[k].restOfRecordClear && base[k].restOfRecordClear) << "the sink sees a defined record";
      EXPECT_EQ(base[k].y, opt[k].y);
      EXPECT_EQ(base[k].cb, opt[k].cb);
      EXPECT_EQ(base[k].cr, opt[k].cr);
    }
  }
  // A v210 row is whole groups of 48 pixels in 128 bytes: 1000 pixels take 21 groups,
  // 2688 bytes (not 1000 x 8 / 3), in both classes.
  ResamplerParams v210 = LineParams(750, 1000, 1);
  v210.pixelFormat = 1024;
  for (const std::vector<SinkCall>& calls : {Widen<CBaseQualityPolyLine>(v210, planes, Range(3)),
                                            Widen<COptQualityPolyLine>(v210, planes, Range(3))}) {
    ASSERT_EQ(3u, calls.size());
    // Line index 2, times 2 for the skipped field, times 2688 bytes gives 10752.
    EXPECT_EQ(kFrame + 2 * 2 * 2688, calls[2].row);
  }
  // Without a 2-bit plane the record's 2-bit row is null.
  const std::vector<SinkCall> none = Widen<COptQualityPolyLine>(CodecParams(true), planes, Range(2, nullptr));
  EXPECT_EQ(nullptr, none[1].lsbPlaneRow);
  EXPECT_EQ(kFrame + 7680, none[1].msbPlaneRow);
}

// Counts the line-filter calls of the SSE2 driver.
class CountingQuality : public COptQualityPolyLine {
 public:
  // Records the component and then runs the real filter, so the sink still gets genuine lines. The
  // count relies on the driver making these calls through the virtual method.
  int32_t UpsampleLine10(int16_t* s, int16_t* d, uint32_t component, const PolyphaseFilterDescriptor* f,
                         uint32_t m) override {
    order.push_back(component);
    // Luma has its own selected filter; Cr and Cb share the second entry.
    EXPECT_EQ(component == kResampleLuma ? selectedUp[0] : selectedUp[1], f);
    return COptQualityPolyLine::UpsampleLine10(s, d, component, f, m);
  }
  int32_t DownsampleLine10(int16_t* s, int16_t* d, uint32_t component, const PolyphaseFilterDescriptor* f,
                           uint32_t m) override {
    order.push_back(component);
    return COptQualityPolyLine::DownsampleLine10(s, d, component, f, m);
  }
  std::vector<uint32_t> order;
};

TEST(QualityDriver, CallsPerLineAndTheLastRowOfAField) {
  TestRng rng(TestSeed() + 5);
  std::vector<int16_t> planes = DecodePlanes(rng);
  // 540 = 33 x 16 + 12, so the last macroblock row of such a field holds only 12 lines.
  for (uint32_t lines : {16u, 12u}) {  // a middle row; the last row of a 540-line field
    CountingQuality r;
    const ResamplerParams p = CodecParams(true);
    ASSERT_EQ(0, r.Configure(&p));
    RecordingSink sink(1920, true, -2);  // a failing sink stops nothing
    const LineRange range = Range(lines);
    EXPECT_EQ(0, r.Resample(planes.data(), nullptr, &sink, &range));
    EXPECT_EQ(lines, sink.calls.size());
    ASSERT_EQ(3 * lines, r.order.size());
    // Components 1, 2, 3 are not in memory order, where Cb lies before Cr, so the driver has to
    // pair each call with the right plane.
    for (size_t i = 0; i < r.order.size(); ++i) EXPECT_EQ(uint32_t(1 + i % 3), r.order[i]) << "Y, Cr, Cb";
    EXPECT_EQ(kFrame + 7680 * (lines - 1), sink.calls.back().row);
  }
  // Narrowing: Y, Cb, Cr for each line.
  CountingQuality n;
  const ResamplerParams np = CodecParams(false);
  ASSERT_EQ(0, n.Configure(&np));
  std::vector<int16_t> wide(16 * 3840, 0), narrow(16 * 2880, 0);
  const LineRange range = Range(16);
  // Narrowing writes straight to the destination planes, so it works with a null sink.
  ASSERT_EQ(0, n.Resample(wide.data(), narrow.data(), nullptr, &range));
  ASSERT_EQ(48u, n.order.size());
  EXPECT_EQ((std::vector<uint32_t>{1, 3, 2}), std::vector<uint32_t>(n.order.begin(), n.order.begin() + 3));
}

TEST(QualityDriver, WidenedLinesAreTheLineFilterOfEachSourceLine) {
  TestRng rng(TestSeed() + 6);
  const std::vector<int16_t> planes = DecodePlanes(rng);
  const std::vector<SinkCall> calls = Widen<COptQualityPolyLine>(CodecParams(true), planes, Range(16));
  // The expected lines come from the reference class and the recorded ones from the SSE2 driver,
  // so a wrong plane offset and a difference between the twins both show here.
  auto one = Configured<CBaseQualityPolyLine>(CodecParams(true));
  for (size_t k = 0; k < 16; ++k) {
    const int16_t* y = planes.data() + 1440 * k;
    const int16_t* cb = planes.data() + 1440 * 16 + 720 * k;
    const int16_t* cr = planes.data() + 1440 * 16 + 720 * 16 + 720 * k;
    // These are copies because UpsampleLine10 overwrites its source and the planes are const.
    std::vector<int16_t> ly(y, y + 1440), lb(cb, cb + 720), lr(cr, cr + 720), oy(1920), ob(960), orr(960);
    one->UpsampleLine10(ly.data(), oy.data(), 1, &g_polyphaseUp4x3, 1);
    one->UpsampleLine10(lb.data(), ob.data(), 3, &g_polyphaseUp4x3, 1);
    one->UpsampleLine10(lr.data(), orr.data(), 2, &g_polyphaseUp4x3, 1);
    EXPECT_EQ(std::vector<int32_t>(oy.begin(), oy.end()), calls[k].y) << k;
    EXPECT_EQ(std::vector<int32_t>(ob.begin(), ob.end()), calls[k].cb) << k;
    EXPECT_EQ(std::vector<int32_t>(orr.begin(), orr.end()), calls[k].cr) << k;
  }
}

TEST(QualityDriver, NarrowingFillsTheDestinationPlanes) {
  TestRng rng(TestSeed() + 7);
  std::vector<int16_t> wide(16 * (1920 + 960 + 960));
  // Narrowing takes signed levels around 0, not codes around 512 as widening does here.
  for (int16_t& v : wide) v = int16_t(rng.Range(-512, 511));
  std::vector<std::vector<int16_t>> results;
  for (int twin = 0; twin < 2; ++twin) {
    std::unique_ptr<CResampler> r;
    if (twin == 0) r = Configured<CBaseQualityPolyLine>(CodecParams(false));
    else r = Configured<COptQualityPolyLine>(CodecParams(false));
    std::vector<int16_t> source = wide;
    GuardedBuffer narrow(16 * (1440 + 720 + 720) * 2, 0xCD);
    RecordingSink unused(1920, true);
    const LineRange range = Range(16);
    ASSERT_EQ(0, r->Resample(source.data(), narrow.data(), &unused, &range));
    EXPECT_TRUE(unused.calls.empty()) << "narrowing hands nothing to a sink";
    EXPECT_TRUE(narrow.GuardsIntact());
    const int16_t* out = reinterpret_cast<const int16_t*>(narrow.data());
    results.emplace_back(out, out + 16 * 2880);
  }
  // With the twins equal, the checks below need to compare only one of the two results with the
  // line filter.
  EXPECT_EQ(results[0], results[1]);
  // Line k of each plane is the line filter of source line k.
  auto one = Configured<CBaseQualityPolyLine>(CodecParams(false));
  for (size_t k : {size_t(0), size_t(9), size_t(15)}) {
    std::vector<int16_t> y(wide.begin() + 1920 * k, wide.begin() + 1920 * (k + 1)), oy(1440);
    // The Cr source starts after 16 luma lines of 1920 and 16 Cb lines of 960, at sample 46080.
    std::vector<int16_t> cr(wide.begin() + 1920 * 16 + 960 * 16 + 960 * k, wide.begin() + 1920 * 16 + 960 * 16 + 960 * (k + 1));
    std::vector<int16_t> ocr(720);
    one->DownsampleLine10(y.data(), oy.data(), 1, &g_polyphaseDown3x4, 1);
    one->DownsampleLine10(cr.data(), ocr.data(), 2, &g_polyphaseDown3x4, 1);
    EXPECT_EQ(oy, std::vector<int16_t>(results[1].begin() + 1440 * k, results[1].begin() + 1440 * (k + 1))) << k;
    const size_t crAt = 1440 * 16 + 720 * 16 + 720 * k;
    EXPECT_EQ(ocr, std::vector<int16_t>(results[1].begin() + crAt, results[1].begin() + crAt + 720)) << k;
  }
}

TEST(QualityDriver, RangesStayInsideThePlanesAndReconfigureTakesEffect) {
  TestRng rng(TestSeed() + 8);
  const std::vector<int16_t> planes = DecodePlanes(rng);
  LineRange late = Range(16);
  late.firstLine = 10;
  const std::vector<SinkCall> tail = Widen<COptQualityPolyLine>(CodecParams(true), planes, late);
  ASSERT_EQ(6u, tail.size()) << "lines 10..15 only";
  EXPECT_EQ(kFrame + 7680 * 15, tail.back().row);
  // A count that is negative when read as signed yields no lines; clipping it as a huge unsigned
  // value would give all 16.
  EXPECT_TRUE(Widen<COptQualityPolyLine>(CodecParams(true), planes, Range(uint32_t(-1))).empty());
  // New row bytes reach the next call.
  COptQualityPolyLine r;
  ResamplerParams p = CodecParams(true);
  ASSERT_EQ(0, r.Configure(&p));
  p.rowBytes = 4096;
  ASSERT_EQ(0, r.Configure(&p));
  std::vector<int16_t> copy = planes;
  RecordingSink sink(1920, true);
  const LineRange range = Range(2);
  ASSERT_EQ(0, r.Resample(copy.data(), nullptr, &sink, &range));
  EXPECT_EQ(kFrame + 8192, sink.calls[1].row);
  EXPECT_EQ(&g_polyphaseUp4x3, r.selectedUp[0]);
}

}  // namespace
