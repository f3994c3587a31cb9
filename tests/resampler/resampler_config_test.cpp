// Resampler framework: the tables Configure chooses per mode and resolution, what a
// refused Configure leaves, and the Resample contract every class keeps (missing
// arguments, an object never configured, empty ranges, missing destinations).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "resampler_support.h"

using namespace resamplertest;

namespace {

struct TableCase {
  uint32_t mode;
  const PolyphaseFilterDescriptor *upLuma, *upChroma, *downLuma, *downChroma;
  const int16_t* draft;  // at resolutions 2 and 4; null: left as it was
};

TEST(ResamplerConfigure, ChoosesTheTablesOfTheMode) {
  const TableCase cases[] = {
      {1, &g_polyphaseUp4x3, &g_polyphaseUp4x3, &g_polyphaseDown3x4, &g_polyphaseDown3x4, g_draftTaps4x3},
      {3, &g_polyphaseUp4x3, &g_polyphaseUp4x3, &g_polyphaseDown3x4, &g_polyphaseDown3x4, g_draftTaps4x3},
      {2, &g_polyphaseUp3x2Luma, &g_polyphaseUp3x2Chroma, &g_polyphaseDown2x3Luma, &g_polyphaseDown2x3Chroma,
       g_draftTaps3x2},
      {4, &g_polyphaseUp4x1, &g_polyphaseUp4x1, &g_polyphaseDown1x4, &g_polyphaseDown1x4, nullptr},
  };
  for (const TableCase& c : cases)
    for (uint32_t res : {1u, 2u, 4u}) {
      COptiDraftPolyLine r;
      ResamplerParams p = CodecParams(true, res);
      p.filterMode = c.mode;
      ASSERT_EQ(0, r.Configure(&p)) << c.mode;
      EXPECT_EQ(1, r.configured);
      ASSERT_EQ(r.upPair, r.selectedUp);
      ASSERT_EQ(r.downPair, r.selectedDown);
      EXPECT_EQ(c.upLuma, r.upPair[0]) << c.mode;
      EXPECT_EQ(c.upChroma, r.upPair[1]) << c.mode;
      EXPECT_EQ(c.downLuma, r.downPair[0]) << c.mode;
      EXPECT_EQ(c.downChroma, r.downPair[1]) << c.mode;
      EXPECT_EQ(res == 1 ? nullptr : c.draft, r.draftTable) << c.mode << " at resolution " << res;
    }
  // The 4:3 and 3:4 tables the codec selects, as stated.
  EXPECT_EQ(1834, g_polyphaseUp4x3.coefficients[11]);
  EXPECT_EQ(1538, g_polyphaseDown3x4.coefficients[7]);
  EXPECT_EQ(1667, g_draftTaps4x3[8 + 3]);
}

TEST(ResamplerConfigure, CopiesTheRecord) {
  ResamplerParams p = CodecParams(false, 1, 1024, 4, 64);
  p.rowBytes = 8192;
  p.fieldGap = 32;
  p.frameCoded = 1;
  COptQualityPolyLine r;
  ASSERT_EQ(0, r.Configure(&p));
  EXPECT_EQ(0, r.direction);
  EXPECT_EQ(1920, r.sourceWidth);
  EXPECT_EQ(16, r.planeLines);
  EXPECT_EQ(1024u, r.pixelFormat);
  EXPECT_EQ(4u, r.componentCode);
  EXPECT_EQ(8192, r.rowBytes);
  EXPECT_EQ(32, r.fieldGap);
  EXPECT_EQ(1u, r.mode);
  EXPECT_EQ(1440, r.destinationWidth);
  EXPECT_EQ(64u, r.fieldLayout);
  EXPECT_EQ(4, r.outputsPerGroup);
  EXPECT_EQ(3, r.inputsPerGroup);
  EXPECT_EQ(2048, r.normaliser);
  EXPECT_EQ(1u, r.frameCoded);
  EXPECT_EQ(1u, r.offsetBinary);
  EXPECT_EQ(8, r.tapCount);
}

// A refused record is copied all the same, the tables chosen before stay, and the object
// counts as not configured until a Configure succeeds.
TEST(ResamplerConfigure, RefusedRecordsLeaveTheObjectUnconfigured) {
  std::vector<uint8_t> planes(1440 * 16 * 4, 0);
  RecordingSink sink(1920, true);
  LineRange range;
  range.lineCount = 16;
  range.destination = planes.data();
  COptQualityPolyLine fresh;
  ResamplerParams five = CodecParams(true);
  five.filterMode = 5;
  EXPECT_EQ(3, fresh.Configure(&five));
  EXPECT_EQ(5u, fresh.mode);
  EXPECT_EQ(nullptr, fresh.selectedUp);
  EXPECT_EQ(nullptr, fresh.selectedDown);
  EXPECT_EQ(nullptr, fresh.draftTable);
  EXPECT_EQ(3, fresh.Resample(planes.data(), nullptr, &sink, &range));
  EXPECT_TRUE(sink.calls.empty());

  auto refused = [](ResamplerParams p) {
    COptiDraftPolyLine r;
    const ResamplerParams good = CodecParams(true, 2);
    EXPECT_EQ(0, r.Configure(&good));
    const int32_t result = r.Configure(&p);
    EXPECT_EQ(&g_polyphaseUp4x3, r.upPair[0]);
    EXPECT_EQ(g_draftTaps4x3, r.draftTable);
    EXPECT_EQ(0, r.configured);
    return result;
  };
  ResamplerParams p = CodecParams(true, 2);
  p.filterMode = 0;
  EXPECT_EQ(3, refused(p));
  p = CodecParams(true, 2);
  p.resolution = 3;  // the draft lengths and the codec's widths would disagree
  EXPECT_EQ(3, refused(p));
  p = CodecParams(true, 2);
  p.sourceWidth = -2;
  EXPECT_EQ(3, refused(p));
  p = CodecParams(true, 2);
  p.destinationWidth = 8193;  // buffers are sized from the widths; far wider lines are refused
  EXPECT_EQ(3, refused(p));
  // A later good record configures again.
  COptQualityPolyLine again;
  EXPECT_EQ(3, again.Configure(&five));
  const ResamplerParams good = CodecParams(true);
  EXPECT_EQ(0, again.Configure(&good));
  EXPECT_EQ(0, again.Resample(planes.data(), nullptr, &sink, &range));
  EXPECT_EQ(16u, sink.calls.size());
  EXPECT_EQ(1, again.Configure(nullptr));
}

// Widths beyond the first buffers' reach get buffers of their own size.
TEST(ResamplerConfigure, BuffersFollowTheWidths) {
  COptQualityPolyLine r;
  ResamplerParams p = LineParams(4000, 5332, 1);
  ASSERT_EQ(0, r.Configure(&p));
  EXPECT_GE(r.QualityLinesBytes(), size_t(4 * 5332));
  EXPECT_GE(r.PaddedLineBytes(), size_t(2 * 4000));
  std::vector<int16_t> line(4000, 600), out(5334, -1);
  EXPECT_EQ(0, r.UpsampleLine10(line.data(), out.data(), 1, r.upPair[0], 1));
  EXPECT_EQ(600, out[5331]);
  EXPECT_EQ(-1, out[5332]) << "no more than the destination line holds";
}

// ---------------------------------------------------------------------------------
// The Resample contract, for all four classes and both directions.
// ---------------------------------------------------------------------------------
template <class T>
class ResampleContract : public ::testing::Test {};
using AllClasses = ::testing::Types<CBaseQualityPolyLine, COptQualityPolyLine, CBaseDraftPolyLine, COptiDraftPolyLine>;
TYPED_TEST_SUITE(ResampleContract, AllClasses);

bool IsDraft(const CResampler* r) { return dynamic_cast<const CBaseDraftPolyLine*>(r) != nullptr; }

TYPED_TEST(ResampleContract, ArgumentsAndState) {
  std::vector<uint8_t> planes(1920 * 16 * 4, 0), frame(64, 0);
  uint8_t* const stale = reinterpret_cast<uint8_t*>(0x1234);
  TypeParam r;
  const bool draft = IsDraft(&r);
  RecordingSink sink(960, !draft);  // the draft classes hand 8-bit lines
  LineRange range;
  range.lineCount = 16;
  range.destination = frame.data();
  const ResamplerParams params = CodecParams(true, draft ? 2 : 1);
  // Missing source or range: 1, configured or not.
  EXPECT_EQ(1, r.Resample(nullptr, nullptr, &sink, &range));
  EXPECT_EQ(1, r.Resample(planes.data(), nullptr, &sink, nullptr));
  // Never configured: 3, nothing touched, the destination not stored.
  r.destination = stale;
  EXPECT_EQ(3, r.Resample(planes.data(), nullptr, &sink, &range));
  EXPECT_EQ(stale, r.destination);
  // The draft classes test the sink with the other arguments, before the configuration.
  EXPECT_EQ(draft ? 1 : 3, r.Resample(planes.data(), nullptr, nullptr, &range));
  ASSERT_EQ(0, r.Configure(&params));
  EXPECT_EQ(1, r.Resample(nullptr, nullptr, &sink, &range));
  // Widening without a sink: 1, the destination already stored (quality classes).
  EXPECT_EQ(1, r.Resample(planes.data(), nullptr, nullptr, &range));
  EXPECT_EQ(draft ? stale : frame.data(), r.destination);
  // No rows to write to: 1 (rows would be formed from address 0).
  LineRange nowhere = range;
  nowhere.destination = nullptr;
  EXPECT_EQ(1, r.Resample(planes.data(), nullptr, &sink, &nowhere));
  // An empty range: 0, no line, the destination stored.
  LineRange empty = range;
  empty.lineCount = 0;
  empty.destination = frame.data() + 16;
  EXPECT_EQ(0, r.Resample(planes.data(), nullptr, &sink, &empty));
  EXPECT_EQ(frame.data() + 16, r.destination);
  EXPECT_TRUE(sink.calls.empty());
  EXPECT_EQ(0, r.Resample(planes.data(), nullptr, &sink, &range));
  EXPECT_EQ(16u, sink.calls.size());
  if (!draft) {  // narrowing writes planes: a missing destination is refused
    const ResamplerParams narrow = CodecParams(false);
    ASSERT_EQ(0, r.Configure(&narrow));
    EXPECT_EQ(1, r.Resample(planes.data(), nullptr, nullptr, &range));
  }
}

}  // namespace
