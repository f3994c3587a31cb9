// The frame decode driver: output identical across thread counts, field placement by
// layout, the frame checks, and failures that leave the host buffer alone.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "base/cid_table.h"
#include "codec/host_frame.h"
#include "base/status.h"
#include "core_test_support.h"
#include "support/frame_writer.h"

namespace {

using coretest::UnCompFormat;
using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

const CIDTableEntry& Entry(uint32_t id) { return *FindCIDEntry(id); }

// A random frame of `id` (both fields for field coding).
std::vector<uint8_t> RandomFrame(uint32_t id, TestRng& rng) {
  const CIDTableEntry& e = Entry(id);
  std::vector<testsupport::PictureSpec> pictures;
  for (int p = 0; p < testsupport::PicturesPerFrame(e); ++p)
    pictures.push_back(testsupport::RandomPicture(e, rng, 3, 40, 300, 8));
  std::vector<uint8_t> frame = testsupport::WriteFrame(e, pictures);
  EXPECT_EQ(e.frameSize, frame.size()) << id;
  return frame;
}

// A core configured for decoding `format` of `id`.
class Decoding {
 public:
  Decoding(uint32_t id, const UnCompInfo& format, int threads, uint32_t rowBytes = 0,
           uint32_t gap = 0) {
    coretest::MarkCodecReady();
    EXPECT_EQ(kStatusOk, core_.SetDecodeThreadCount(threads));
    EXPECT_EQ(kStatusOk, core_.Configure(&format, FindCompInfo(id), kModeDecode));
    core_.SetDecodeRowBytes(rowBytes);
    core_.SetDecodeFieldGap(gap);
    EXPECT_EQ(kStatusOk, core_.GetLastError());
    layout_ = ComputeHostFrameLayout(format.pixelFormatCode, format.componentCode,
                                     core_.RasterWidth(), core_.RasterLines(),
                                     format.resolutionCode, rowBytes, gap, format.fieldLayoutCode);
  }
  // Decodes into a guarded buffer of exactly the host frame, pre-filled with `fill`.
  int32_t Decode(const std::vector<uint8_t>& frame, GuardedBuffer* out) {
    const int32_t r = core_.DecodeFrame(frame.data(), out->data(), 0, 0);
    EXPECT_EQ(r, core_.GetLastError());
    EXPECT_TRUE(out->GuardsIntact()) << "write outside the host frame";
    return r;
  }
  size_t FrameBytes() const { return static_cast<size_t>(layout_.totalBytes); }
  const HostFrameLayout& Layout() const { return layout_; }
  HDCodecCore& Core() { return core_; }

 private:
  HDCodecCore core_;
  HostFrameLayout layout_;
};

// Byte offset of frame line `line` (counted within the field areas of stacked layouts).
uint64_t LineOffset(const HostFrameLayout& l, uint32_t layout, uint64_t line) {
  if (!IsStackedFieldLayout(layout) || line < l.lines / 2) return line * l.rowBytes;
  return l.stackedSecondField + (line - l.lines / 2) * l.rowBytes;
}

struct ThreadCase {
  uint32_t id;
  uint32_t layout;
  uint32_t rowPad;  // bytes added to the packed row
  uint32_t gap;
  uint32_t resolution = 1;
};

class AcrossThreads : public ::testing::TestWithParam<ThreadCase> {};

// Rows are independent: 1, 2, 3, 8 and 16 workers and the calling thread give the
// same bytes, the frame is written completely (two fills agree wherever rows are
// packed) and nothing outside it.
TEST_P(AcrossThreads, OutputIsIdenticalForEveryThreadCount) {
  const ThreadCase& c = GetParam();
  const UnCompInfo format = UnCompFormat(8, 2, c.resolution, 1, c.layout);
  ASSERT_HAS_WRITER(format, false);
  TestRng rng(TestSeed() ^ c.id);
  const std::vector<uint8_t> frame = RandomFrame(c.id, rng);
  const uint32_t rowBytes =
      c.rowPad == 0 ? 0 : Entry(c.id).frameWidth * 2 / c.resolution + c.rowPad;

  Decoding single(c.id, format, 1, rowBytes, c.gap);
  GuardedBuffer want(single.FrameBytes(), 0x00), other(single.FrameBytes(), 0xFF);
  ASSERT_EQ(kStatusOk, single.Decode(frame, &want));
  ASSERT_EQ(kStatusOk, single.Decode(frame, &other));
  if (c.rowPad == 0 && c.gap == 0) {
    EXPECT_EQ(-1, FirstDifference(want.data(), other.data(), want.size())) << "unwritten byte";
  }

  if (c.rowPad != 0 || c.gap != 0) {
    // Every line holds what the packed, gap-free frame holds at the same line.
    Decoding packed(c.id, format, 1);
    GuardedBuffer plain(packed.FrameBytes());
    ASSERT_EQ(kStatusOk, packed.Decode(frame, &plain));
    const HostFrameLayout& a = single.Layout();
    const HostFrameLayout& b = packed.Layout();
    ASSERT_EQ(a.lines, b.lines);
    for (uint64_t line = 0; line < a.lines; ++line) {
      ASSERT_EQ(0, std::memcmp(want.data() + LineOffset(a, c.layout, line),
                               plain.data() + LineOffset(b, c.layout, line), b.rowBytes))
          << "line " << line;
    }
  }
  for (int threads : {2, 3, 8, 16}) {
    Decoding multi(c.id, format, threads, rowBytes, c.gap);
    GuardedBuffer got(multi.FrameBytes(), 0x00);
    ASSERT_EQ(kStatusOk, multi.Decode(frame, &got)) << threads;
    EXPECT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << threads << " threads";
    ASSERT_EQ(kStatusOk, multi.Decode(frame, &got)) << "second frame, " << threads;
    EXPECT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << threads << " threads";
    for (int i = 0; i < threads; ++i) EXPECT_FALSE(multi.Core().WorkerDoneSet(i));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, AcrossThreads,
    ::testing::Values(ThreadCase{1237, 1, 0, 0},    // progressive, 68 rows
                      ThreadCase{1250, 1, 64, 0},   // 720 lines, padded rows
                      ThreadCase{1242, 1, 0, 0},    // fields interleaved
                      ThreadCase{1243, 1, 128, 0},  // fields interleaved, padded rows
                      ThreadCase{1242, 4, 0, 0},    // fields stacked
                      ThreadCase{1243, 8, 32, 4096},
                      ThreadCase{1237, 4, 0, 0},    // a progressive frame split in two areas
                      ThreadCase{1238, 8, 16, 2048},
                      ThreadCase{1237, 16, 0, 0, 2},   // half resolution
                      ThreadCase{1238, 512, 0, 0, 4},  // quarter resolution
                      ThreadCase{1242, 16, 0, 0, 2},
                      ThreadCase{1242, 32, 0, 0, 4}),
    [](const ::testing::TestParamInfo<ThreadCase>& i) {
      return "Id" + std::to_string(i.param.id) + "Layout" + std::to_string(i.param.layout) +
             "Res" + std::to_string(i.param.resolution);
    });

// More workers than macroblock rows: the leading ranges are empty.
TEST(DecodeDriver, MoreThreadsThanRows) {
  const UnCompInfo format = UnCompFormat(8, 2, 1, 1, 1);
  ASSERT_HAS_WRITER(format, false);
  TestRng rng(TestSeed());
  const std::vector<uint8_t> frame = RandomFrame(1250, rng);  // 45 rows
  Decoding single(1250, format, 1), wide(1250, format, 64);
  GuardedBuffer a(single.FrameBytes()), b(wide.FrameBytes());
  ASSERT_EQ(kStatusOk, single.Decode(frame, &a));
  ASSERT_EQ(kStatusOk, wide.Decode(frame, &b));
  EXPECT_EQ(-1, FirstDifference(a.data(), b.data(), a.size()));
}

// Field placement: 8 is 4 with the fields swapped; 2 writes only the first field's lines
// of 1; 32 decodes the second coded field where 16 puts the first.
TEST(DecodeDriver, FieldLayoutsPlaceTheCodedFields) {
  ASSERT_HAS_WRITER(UnCompFormat(8, 2, 1, 1, 4), false);
  const CIDTableEntry& e = Entry(1242);
  TestRng rng(TestSeed() + 7);
  const testsupport::PictureSpec p1 = testsupport::RandomPicture(e, rng, 3, 40, 300, 8);
  const testsupport::PictureSpec p2 = testsupport::RandomPicture(e, rng, 3, 40, 300, 8);
  const std::vector<uint8_t> frame = testsupport::WriteFrame(e, {p1, p2});
  const std::vector<uint8_t> swapped = testsupport::WriteFrame(e, {p2, p1});
  auto decode = [](const std::vector<uint8_t>& f, uint32_t layout, uint8_t fill) {
    Decoding d(1242, UnCompFormat(8, 2, 1, 1, layout), 2);
    GuardedBuffer out(d.FrameBytes(), fill);
    EXPECT_EQ(kStatusOk, d.Decode(f, &out)) << layout;
    return std::vector<uint8_t>(out.data(), out.data() + out.size());
  };
  EXPECT_EQ(decode(frame, 4, 0), decode(swapped, 8, 0));
  EXPECT_EQ(decode(frame, 16, 0), decode(swapped, 32, 0));

  const std::vector<uint8_t> both = decode(frame, 1, 0);
  const std::vector<uint8_t> first = decode(frame, 2, 0x5A);
  const size_t row = 1920 * 2;
  for (size_t line = 0; line < 1080; ++line) {
    const uint8_t* got = first.data() + line * row;
    if (line % 2 == 0) {
      ASSERT_EQ(0, std::memcmp(got, both.data() + line * row, row)) << "line " << line;
    } else {
      for (size_t i = 0; i < row; ++i) ASSERT_EQ(0x5A, got[i]) << "line " << line;
    }
  }
}

// Pixel format 64 stacked: each field area is a 2-bit plane then the 8-bit image, so
// the second field starts at (R x L) / 2 + (R x L) / 8 + gap.
TEST(DecodeDriver, TwoPlaneFormatStaysInsideItsFrame) {
  const UnCompInfo format = UnCompFormat(8, 1, 1, 64, 4);
  ASSERT_HAS_WRITER(format, false);
  TestRng rng(TestSeed() + 3);
  const std::vector<uint8_t> frame = RandomFrame(1241, rng);
  Decoding d(1241, format, 3, 0, 1024);
  const size_t R = 1920u * 2;  // the 8-bit image row: 4:2:2 bytes
  EXPECT_EQ(R * 540 + R * 1080 / 8 + 1024, d.Layout().stackedSecondField);
  GuardedBuffer a(d.FrameBytes(), 0), b(d.FrameBytes(), 0xFF);
  ASSERT_EQ(kStatusOk, d.Decode(frame, &a));
  ASSERT_EQ(kStatusOk, d.Decode(frame, &b));
  // Everything but the gap is written.
  const size_t gapStart = R * 540 + R * 1080 / 8;
  for (size_t i = 0; i < a.size(); ++i)
    if (i < gapStart || i >= gapStart + 1024) {
      ASSERT_EQ(a.data()[i], b.data()[i]) << i;
    }
}

TEST(DecodeDriver, ChecksComeBeforeAnyWrite) {
  const UnCompInfo format = UnCompFormat(8, 2, 1, 1, 1);
  ASSERT_HAS_WRITER(format, false);
  TestRng rng(TestSeed() + 11);
  std::vector<uint8_t> frame = RandomFrame(1237, rng);
  Decoding d(1237, format, 1);
  GuardedBuffer out(d.FrameBytes() + 16, 0x33);
  auto untouched = [&] {
    for (size_t i = 0; i < out.size(); ++i)
      if (out.data()[i] != 0x33) return false;
    return out.GuardsIntact();
  };
  HDCodecCore& core = d.Core();
  EXPECT_EQ(kErrOutputBufferUnaligned, core.DecodeFrame(frame.data(), out.data() + 8, 0, 0));
  EXPECT_EQ(kErrMemoryAllocation, core.DecodeFrame(nullptr, out.data(), 0, 0));
  EXPECT_EQ(kErrMemoryAllocation, core.DecodeFrame(frame.data(), nullptr, 0, 0));
  EXPECT_EQ(kErrMemoryAllocation, core.GetLastError());

  struct Damage { const char* what; uint32_t id; uint8_t structure; };
  const Damage cases[] = {
      {"ID outside the table", 1300, 1},
      {"10-bit frame into an 8-bit configuration", 1235, 1},
      {"720-line frame into a 1080-line configuration", 1251, 1},
      {"field-coded frame into a frame-coded configuration", 1242, 2},
      {"structure byte 2 on a frame-coded ID", 1237, 2},
      {"structure byte 0", 1237, 0},
      {"structure byte 4", 1237, 4},
  };
  for (const Damage& c : cases) {
    std::vector<uint8_t> bad = frame;
    testsupport::WriteBe32(bad.data() + 0x28, c.id);
    bad[5] = c.structure;
    EXPECT_EQ(kErrNonHdFormat, core.DecodeFrame(bad.data(), out.data(), 0, 0)) << c.what;
    EXPECT_EQ(kErrNonHdFormat, core.GetLastError()) << c.what;
    EXPECT_TRUE(untouched()) << c.what;
  }
  // Same raster, another ID with a larger frame (917504 bytes): it would be read past the
  // 606208 bytes that the host holds for a 1237 frame.
  TestRng rng2(TestSeed() + 12);
  const std::vector<uint8_t> larger = RandomFrame(1238, rng2);
  EXPECT_EQ(kErrNonHdFormat, core.DecodeFrame(larger.data(), out.data(), 0, 0));
  EXPECT_TRUE(untouched());
  // The other way round a frame fits: decoded with its own ID's tables.
  Decoding wide(1238, format, 2);
  GuardedBuffer wideOut(wide.FrameBytes());
  EXPECT_EQ(kStatusOk, wide.Decode(frame, &wideOut));
  GuardedBuffer ownOut(d.FrameBytes());
  ASSERT_EQ(kStatusOk, d.Decode(frame, &ownOut));
  EXPECT_EQ(-1, FirstDifference(ownOut.data(), wideOut.data(), ownOut.size()));
}

TEST(DecodeDriver, NeedsADecodeConfigure) {
  coretest::MarkCodecReady();
  const UnCompInfo format = UnCompFormat(8, 2, 1, 1, 1);
  TestRng rng(TestSeed() + 13);
  const std::vector<uint8_t> frame = RandomFrame(1237, rng);
  GuardedBuffer out(1920 * 1080 * 2);
  HDCodecCore fresh;
  EXPECT_EQ(kErrNoInitialization, fresh.DecodeFrame(frame.data(), out.data(), 0, 0));
  EXPECT_EQ(kErrNoInitialization, fresh.GetLastError());
  ASSERT_HAS_WRITER(format, false);
  HDCodecCore core;
  ASSERT_EQ(kStatusOk, core.SetDecodeThreadCount(4));
  ASSERT_EQ(kStatusOk, core.Configure(&format, FindCompInfo(1237), kModeDecode));
  EXPECT_EQ(kStatusOk, core.DecodeFrame(frame.data(), out.data(), 0, 0));
  (void)core.Configure(&format, FindCompInfo(1237), kModeEncode);  // workers stay
  EXPECT_EQ(kErrNoInitialization, core.DecodeFrame(frame.data(), out.data(), 0, 0));
  ASSERT_EQ(kStatusOk, core.Configure(&format, FindCompInfo(1237), kModeDecode));
  EXPECT_EQ(kStatusOk, core.DecodeFrame(frame.data(), out.data(), 0, 0));
  EXPECT_TRUE(out.GuardsIntact());
}

// A row whose offset points past its picture fails with -5 on every thread count; the
// second field is never reached.
TEST(DecodeDriver, RowFailureStopsBeforeTheSecondField) {
  const UnCompInfo format = UnCompFormat(8, 2, 1, 1, 4);
  ASSERT_HAS_WRITER(format, false);
  TestRng rng(TestSeed() + 17);
  std::vector<uint8_t> frame = RandomFrame(1242, rng);
  const CIDTableEntry& e = Entry(1242);
  // Row 20 of the first field starts beyond the picture.
  testsupport::WriteBe32(frame.data() + 0x170 + 4 * 20, e.frameSize);
  for (int threads : {1, 4}) {
    Decoding d(1242, format, threads);
    GuardedBuffer out(d.FrameBytes(), 0x77);
    EXPECT_EQ(kErrHuffmanDecode, d.Decode(frame, &out)) << threads;
    const size_t second = static_cast<size_t>(d.Layout().stackedSecondField);
    for (size_t i = second; i < out.size(); ++i)
      ASSERT_EQ(0x77, out.data()[i]) << threads << " threads, byte " << i;
  }
}

// Workers take rows from a shared counter: with two damaged rows every worker count
// reports the row failure, and every other row holds what the undamaged frame gives
// (the workers decode all rows; a failing row writes nothing, so its lines keep the fill).
TEST(DecodeDriver, DamagedRowsOnWorkersKeepEveryOtherRow) {
  const UnCompInfo format = UnCompFormat(8, 2, 1, 1, 1);
  ASSERT_HAS_WRITER(format, false);
  TestRng rng(TestSeed() + 23);
  const std::vector<uint8_t> clean = RandomFrame(1237, rng);  // 68 rows
  std::vector<uint8_t> frame = clean;
  const CIDTableEntry& e = Entry(1237);
  for (int row : {5, 40}) testsupport::WriteBe32(frame.data() + 0x170 + 4 * row, e.frameSize);
  Decoding reference(1237, format, 1);
  GuardedBuffer want(reference.FrameBytes(), 0x5A);
  ASSERT_EQ(kStatusOk, reference.Decode(clean, &want));
  EXPECT_EQ(kErrHuffmanDecode, reference.Decode(frame, &want));
  const size_t rowBytes = static_cast<size_t>(reference.Layout().rowBytes) * 16;
  for (int threads : {2, 3, 8, 16}) {
    Decoding multi(1237, format, threads);
    GuardedBuffer got(multi.FrameBytes(), 0x5A);
    EXPECT_EQ(kErrHuffmanDecode, multi.Decode(frame, &got)) << threads;
    for (size_t row = 0; row < 68; ++row) {
      const size_t begin = row * rowBytes, end = std::min(got.size(), begin + rowBytes);
      if (row == 5 || row == 40) {
        for (size_t i = begin; i < end; ++i)
          ASSERT_EQ(0x5A, got.data()[i]) << threads << " threads, row " << row;
      } else {
        ASSERT_EQ(-1, FirstDifference(want.data() + begin, got.data() + begin, end - begin))
            << threads << " threads, row " << row;
      }
    }
    for (int i = 0; i < threads; ++i) EXPECT_FALSE(multi.Core().WorkerDoneSet(i));
  }
}

// Thin raster: 1440-wide coded fields widened to the 1920-wide host frame (and at half
// resolution 720 to 960); the row bytes and gap reach the resampler, every row of the
// frame is written, and rows stay independent of the thread that decodes them.
void CheckThinRasterAcrossThreads(const UnCompInfo& format, uint32_t rowBytes, uint32_t gap,
                                  uint64_t frameBytes) {
  TestRng rng(TestSeed() + 1244);
  const std::vector<uint8_t> frame = RandomFrame(1244, rng);
  Decoding single(1244, format, 1, rowBytes, gap);
  ASSERT_EQ(1u, single.Core().ThinRaster());
  EXPECT_EQ(frameBytes, single.Layout().totalBytes);
  GuardedBuffer want(single.FrameBytes(), 0x5A);
  ASSERT_EQ(kStatusOk, single.Decode(frame, &want));
  const uint64_t packed = PackedRowBytes(format.pixelFormatCode, format.componentCode, 1920,
                                         format.resolutionCode);
  for (uint64_t line = 0; line < single.Layout().lines; ++line) {
    const uint64_t row = LineOffset(single.Layout(), format.fieldLayoutCode, line);
    bool written = false;
    for (uint64_t i = row; i < row + packed && !written; ++i) written = want.data()[i] != 0x5A;
    ASSERT_TRUE(written) << "line " << line << " left as it was";
  }
  for (int threads : {2, 5}) {
    Decoding multi(1244, format, threads, rowBytes, gap);
    GuardedBuffer got(multi.FrameBytes(), 0x5A);
    ASSERT_EQ(kStatusOk, multi.Decode(frame, &got)) << threads;
    EXPECT_EQ(-1, FirstDifference(want.data(), got.data(), want.size())) << threads;
  }
}

TEST(DecodeDriver, ThinRasterAcrossThreads) {
  // Half resolution, first field only: 540 rows of 960 pixels.
  CheckThinRasterAcrossThreads(UnCompFormat(8, 2, 2, 1, 16, 1), 2048, 0, 2048u * 540);
}

TEST(DecodeDriver, ThinRasterAcrossThreadsAtFullResolution) {
  const UnCompInfo full = UnCompFormat(8, 2, 1, 1, 4, 1);
  CheckThinRasterAcrossThreads(full, 4096, 2048, 4096u * 1080 + 2048);
}

}  // namespace

namespace {

// A decoder set that cannot be completed is not kept in part: the frame driver then
// refuses with -8 instead of meeting missing workers, and a later Configure recovers.
// Configure refuses a format without a writer, so the records come from a records-only
// Configure (mode 3) and the thread-count setter rebuilds the decoders from them.
TEST(DecodeDriver, FailedDecoderCreationLeavesNoPartialSet) {
  const UnCompInfo missing = UnCompFormat(8, 1, 1, 2, 1);  // planar samples: no writer decodes to them
  ASSERT_FALSE(coretest::OutputFormatterAvailable(missing, false))
      << "planar samples gained a writer: this test needs a format without one";
  const UnCompInfo good = UnCompFormat(8, 2, 1, 1, 1);
  ASSERT_HAS_WRITER(good, false);
  coretest::MarkCodecReady();
  TestRng rng(TestSeed() + 19);
  const std::vector<uint8_t> frame = RandomFrame(1237, rng);
  GuardedBuffer out(1920 * 1080 * 3);
  HDCodecCore core;
  EXPECT_EQ(kErrUnCompInfoValidation, core.Configure(&missing, FindCompInfo(1237), kModeDecode));
  ASSERT_EQ(kStatusOk, core.Configure(&missing, FindCompInfo(1237), 3));
  EXPECT_EQ(kErrMemoryAllocation, core.SetDecodeThreadCount(3));
  EXPECT_EQ(0u, core.DecoderCount());
  EXPECT_EQ(-1, core.Status());
  EXPECT_EQ(kErrNoInitialization, core.DecodeFrame(frame.data(), out.data(), 0, 0));
  ASSERT_EQ(kStatusOk, core.Configure(&good, FindCompInfo(1237), kModeDecode));
  EXPECT_EQ(3u, core.DecoderCount());
  EXPECT_EQ(kStatusOk, core.DecodeFrame(frame.data(), out.data(), 0, 0));
  EXPECT_TRUE(out.GuardsIntact());
}

}  // namespace
