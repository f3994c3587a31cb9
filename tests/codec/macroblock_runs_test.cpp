// Rows decoded in runs of macroblocks (walk, inverse DCT and formatter run by run) against
// the whole-row path: the same bytes for every format that takes runs, both kernel sets,
// every resolution and a choice of field layouts and row bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "codec/host_frame.h"
#include "core_test_support.h"
#include "decoder/hd_decoder.h"
#include "support/frame_writer.h"

namespace {

using coretest::UnCompFormat;
using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

// The second line of fields is in the argument order of UnCompFormat; the same values also feed
// the host layout computation, so buffer size and configuration agree.
struct RunCase {
  const char* name;
  uint32_t id;
  uint32_t component, order, resolution, pixelFormat, layout;
  uint32_t rowPad;  // bytes added to the packed row (0: packed)
};

const RunCase kCases[] = {
    {"uyvy 1237", 1237, 8, 2, 1, 1, 1, 0},
    {"yuy2 1238 padded rows", 1238, 8, 1, 1, 1, 1, 64},
    {"uyvy 601 re-matrixed 1235", 1235, 4, 2, 1, 1, 1, 0},
    {"16-bit 1243 stacked fields", 1243, 8, 2, 1, 4, 4, 0},
    {"2.14 1250", 1250, 8, 2, 1, 8, 1, 0},
    {"float 1251", 1251, 8, 2, 1, 32, 1, 0},
    {"argb 1237", 1237, 2, 4, 1, 1, 1, 0},
    {"bgra 1242 fields", 1242, 2, 8, 1, 1, 2, 0},
    {"rgb16 1251", 1251, 2, 4, 1, 4, 1, 0},
    {"rgbs 1238", 1238, 2, 4, 1, 16, 1, 0},
    {"uyvy half 1237", 1237, 8, 2, 2, 1, 16, 0},
    {"uyvy quarter 1241", 1241, 8, 2, 4, 1, 32, 0},
    {"yuy2 half 1250", 1250, 8, 1, 2, 1, 512, 0},
    // 90 macroblocks a row: the last run is shorter than the others.
    {"uyvy 1244 fields", 1244, 8, 2, 1, 1, 1, 0},
    {"rgb16 1244 padded rows", 1244, 2, 4, 1, 4, 2, 32},
    {"yuy2 quarter 1244", 1244, 8, 1, 4, 1, 16, 0},
};

std::vector<uint8_t> RandomFrame(const CIDTableEntry& e, TestRng& rng) {
  std::vector<testsupport::PictureSpec> pictures;
  for (int p = 0; p < testsupport::PicturesPerFrame(e); ++p)
    pictures.push_back(testsupport::RandomPicture(e, rng, 3, 60, 400, 12));
  return testsupport::WriteFrame(e, pictures);
}

}  // namespace

TEST(MacroblockRuns, SameBytesAsTheWholeRowPath) {
  for (const RunCase& c : kCases) {
    const UnCompInfo format = UnCompFormat(c.component, c.order, c.resolution, c.pixelFormat, c.layout);
    // A format the factory has no writer for is skipped here, where ASSERT_HAS_WRITER would fail
    // the test.
    if (!coretest::OutputFormatterAvailable(format)) continue;
    const CIDTableEntry& e = *FindCIDEntry(c.id);
    // Mixing the ID into the seed gives each ID its own content. The frame is built outside the
    // kernel-set loop, so both sets decode the same bytes.
    TestRng rng(TestSeed() ^ c.id);
    const std::vector<uint8_t> frame = RandomFrame(e, rng);
    ASSERT_EQ(e.frameSize, frame.size()) << c.name;
    for (bool reference : {false, true}) {
      coretest::MarkCodecReady();
      HDCodecCore core;
      core.SetUseReferenceKernels(reference);
      // With a single thread the core holds one decoder, so the switch on Decoder(0) below covers
      // the whole frame.
      ASSERT_EQ(kStatusOk, core.SetDecodeThreadCount(1));
      ASSERT_EQ(kStatusOk, core.Configure(&format, FindCompInfo(c.id), kModeDecode)) << c.name;
      const uint32_t packed = static_cast<uint32_t>(
          PackedRowBytes(c.pixelFormat, c.component, core.RasterWidth(), c.resolution));
      // Zero asks the core for packed rows. The padded 1238 case passes 1920 * 2 + 64 = 3904
      // bytes.
      const uint32_t rowBytes = c.rowPad == 0 ? 0 : packed + c.rowPad;
      core.SetDecodeRowBytes(rowBytes);
      const HostFrameLayout layout =
          ComputeHostFrameLayout(c.pixelFormat, c.component, core.RasterWidth(), core.RasterLines(),
                                 c.resolution, rowBytes, 0, c.layout);
      // Both buffers start with the same fill, so bytes that neither path writes, such as row
      // padding or the lines layout 2 leaves out, compare equal. A byte written by only one path
      // shows up unless its value happens to be 0x3C.
      GuardedBuffer runs(static_cast<size_t>(layout.totalBytes), 0x3C);
      GuardedBuffer whole(static_cast<size_t>(layout.totalBytes), 0x3C);
      ASSERT_EQ(kStatusOk, core.DecodeFrame(frame.data(), runs.data(), 0, 0)) << c.name;
      ASSERT_EQ(1u, core.DecoderCount());
      // The first decode used runs, which are on without any call. The setting belongs to the
      // decoder object, and switching the kernel set rebuilds decoders, so it is made after all
      // configuration and directly before the second decode.
      core.Decoder(0)->SetMacroblockRuns(false);
      ASSERT_EQ(kStatusOk, core.DecodeFrame(frame.data(), whole.data(), 0, 0)) << c.name;
      EXPECT_TRUE(runs.GuardsIntact()) << c.name;
      // FirstDifference gives -1 when the buffers match, otherwise a position that helps locate
      // the row at fault.
      EXPECT_EQ(-1, FirstDifference(whole.data(), runs.data(), whole.size()))
          << c.name << (reference ? " reference" : " sse2");
    }
  }
}
