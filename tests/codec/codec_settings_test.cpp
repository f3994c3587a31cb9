// Row bytes, field gaps, thread counts and parameter 3 on the codec core.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/status.h"
#include "core_test_support.h"
#include "decoder/hd_decoder.h"

namespace {

using coretest::UnCompFormat;
using coretest::Uyvy;

// The pointers stay owned by the core and hold only until it rebuilds its decoders. Tests use them
// to reach each formatter and, by comparing two lists, to tell whether a rebuild took place.
std::vector<HDDecoder*> Decoders(const HDCodecCore& core) {
  std::vector<HDDecoder*> out;
  for (size_t i = 0; i < core.DecoderCount(); ++i) out.push_back(core.Decoder(i));
  return out;
}

// The parameter is the decode thread count. Each test starts from a fresh core that is configured
// to decode 1237 and holds one HDDecoder per thread.
class DecodeSettings : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    ASSERT_HAS_WRITER(Uyvy(4), false);
    // Set ahead of Configure, so the decoders built there already match the count. A fatal failure
    // in SetUp makes gtest skip the test body.
    ASSERT_EQ(kStatusOk, core_.SetDecodeThreadCount(GetParam()));
    const UnCompInfo f = Uyvy(4);
    ASSERT_EQ(kStatusOk, core_.Configure(&f, FindCompInfo(1237), kModeDecode));
    ASSERT_EQ(static_cast<size_t>(GetParam()), core_.DecoderCount());
  }
  HDCodecCore core_;
};

TEST_P(DecodeSettings, RowBytesReachEveryFormatterAndBadValuesChangeNothing) {
  core_.SetDecodeRowBytes(7680);
  EXPECT_EQ(kStatusOk, core_.GetLastError());
  // Each decoder has an output formatter of its own, so a value that reached only the first would
  // pass with one thread and fail with three.
  for (HDDecoder* d : Decoders(core_)) EXPECT_EQ(7680u, d->OutputFormatter()->decodeRowBytes);
  // Misaligned, shorter than one packed row (1920 x 2 bytes), or 2^31 and more.
  for (uint32_t bad : {7688u, 3824u, 16u, 0x80000000u, 0xFFFFFFF0u}) {
    // 7688 is 480 x 16 + 8. 3824 is 239 x 16, so it is aligned and fails only for being 16 bytes
    // short of the 3840-byte row.
    core_.SetDecodeRowBytes(bad);
    EXPECT_EQ(kErrDecodeRowBytesUnaligned, core_.GetLastError()) << bad;
    EXPECT_EQ(7680u, core_.DecodeRowBytes());
    for (HDDecoder* d : Decoders(core_)) EXPECT_EQ(7680u, d->OutputFormatter()->decodeRowBytes);
  }
  core_.SetDecodeRowBytes(3840);  // exactly one packed row
  EXPECT_EQ(kErrDecodeRowBytesUnaligned, core_.GetLastError());  // success leaves it
  for (HDDecoder* d : Decoders(core_)) EXPECT_EQ(3840u, d->OutputFormatter()->decodeRowBytes);
}

TEST_P(DecodeSettings, FieldGapReachesEveryFormatterAndBadValuesChangeNothing) {
  // 24 is 16 + 8, so it is refused as unaligned and the gap stays 0.
  core_.SetDecodeFieldGap(24);
  EXPECT_EQ(kErrDecodeFieldGapUnaligned, core_.GetLastError());
  for (HDDecoder* d : Decoders(core_)) EXPECT_EQ(0u, d->OutputFormatter()->fieldGap);
  core_.SetDecodeFieldGap(0x80000000u);
  EXPECT_EQ(0u, core_.DecodeFieldGap());
  core_.SetDecodeFieldGap(4096);
  EXPECT_EQ(4096u, core_.DecodeFieldGap());
  for (HDDecoder* d : Decoders(core_)) EXPECT_EQ(4096u, d->OutputFormatter()->fieldGap);
  // The encode gap is a separate word: it is what FormatterInfo_t carries.
  EXPECT_EQ(0u, core_.FormatterInfo().fieldGap);
}

// Decoders built later (a new thread count) take the decode values in force.
TEST_P(DecodeSettings, RebuiltDecodersKeepTheDecodeRowBytesAndGap) {
  core_.SetDecodeRowBytes(8192);
  core_.SetDecodeFieldGap(256);
  core_.SetEncodeFieldGap(512);
  // Picks a count that differs from the current one, since an unchanged count keeps the old
  // decoders and would prove nothing. The two parameters go from 1 to 2 and from 3 to 1, so both
  // growing and shrinking are covered.
  ASSERT_EQ(kStatusOk, core_.SetDecodeThreadCount(GetParam() == 1 ? 2 : 1));
  for (HDDecoder* d : Decoders(core_)) {
    EXPECT_EQ(8192u, d->OutputFormatter()->decodeRowBytes);
    EXPECT_EQ(256u, d->OutputFormatter()->fieldGap);
  }
}

TEST_P(DecodeSettings, ThreadCountChangesOnlyForANewValidCount) {
  const std::vector<HDDecoder*> before = Decoders(core_);
  // For decoding, 0 and -1 succeed without any effect, just like the current count. The encode
  // setter differs: there 0 stops the workers.
  for (int32_t same : {0, -1, GetParam()}) {
    EXPECT_EQ(kStatusOk, core_.SetDecodeThreadCount(same)) << same;
    EXPECT_EQ(before, Decoders(core_)) << same;
  }
  EXPECT_EQ(kErrMemoryAllocation, core_.SetDecodeThreadCount(kMaxDecodeThreads + 1));
  EXPECT_EQ(kErrMemoryAllocation, core_.GetLastError());
  EXPECT_EQ(before, Decoders(core_));
  uint32_t count = 0;
  core_.GetDecodeThreadCount(&count);
  EXPECT_EQ(static_cast<uint32_t>(GetParam()), count);

  // 4 differs from both parameters, so this always rebuilds.
  ASSERT_EQ(kStatusOk, core_.SetDecodeThreadCount(4));
  EXPECT_EQ(4u, core_.DecoderCount());
  for (size_t i = 0; i < 4; ++i) EXPECT_FALSE(core_.WorkerDoneSet(i));  // idle
}

INSTANTIATE_TEST_SUITE_P(Threads, DecodeSettings, ::testing::Values(1, 3),
                         [](const ::testing::TestParamInfo<int>& i) { return "t" + std::to_string(i.param); });

TEST(EncodeSettings, RowBytesAndGapGoToTheRecordAndTheEngine) {
  HDCodecCore core;
  const UnCompInfo f = UnCompFormat(8, 1, 1, 4, 4);  // 10 bits in 16: 4 bytes per pixel
  // Mode 3 only records the settings, which is enough here: the setters need the format to work
  // out the shortest row, 1920 x 4 = 7680 bytes.
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1241), 3));
  // 7664 is 479 x 16, so alignment is fine and the length alone is at fault.
  core.SetEncodeRowBytes(7664);  // shorter than 1920 x 4
  EXPECT_EQ(kErrEncodeRowBytesUnaligned, core.GetLastError());
  EXPECT_EQ(0u, core.EncodeRowBytes());
  core.SetEncodeRowBytes(7680);
  EXPECT_EQ(7680u, core.EncodeRowBytes());
  EXPECT_EQ(7680u, core.FormatterInfo().encodeRowBytes);
  core.SetEncodeFieldGap(40);
  EXPECT_EQ(kErrEncodeFieldGapUnaligned, core.GetLastError());
  // 48 is 3 x 16, while the refused 40 leaves 8 over.
  core.SetEncodeFieldGap(48);
  EXPECT_EQ(48u, core.EncodeFieldGap());
  EXPECT_EQ(48u, core.FormatterInfo().fieldGap);
}

TEST(EncodeSettings, ThreadCountLimitsAndTheStoredCount) {
  HDCodecCore core;
  uint32_t count = 0;
  EXPECT_EQ(kErrMemoryAllocation, core.SetEncodeThreadCount(kMaxEncodeThreads + 1));
  // Neither refusal touches the stored count, which is still the initial 1 below.
  EXPECT_EQ(kErrMemoryAllocation, core.SetEncodeThreadCount(-2));
  core.GetEncodeThreadCount(&count);
  EXPECT_EQ(1u, count);
  EXPECT_EQ(kStatusOk, core.SetEncodeThreadCount(kMaxEncodeThreads));
  // Success here resets the last error, unlike the row byte setters, which leave an earlier code
  // standing.
  EXPECT_EQ(kStatusOk, core.GetLastError());
  core.GetEncodeThreadCount(&count);
  EXPECT_EQ(16u, count);
}

TEST(Parameter3, ZeroOrOneOnly) {
  HDCodecCore core;
  EXPECT_EQ(0u, core.GetParameter3());
  EXPECT_EQ(kStatusOk, core.SetParameter3(1));
  EXPECT_EQ(1u, core.GetParameter3());
  // The parameter is handed on to the formatters through this field of the record.
  EXPECT_EQ(1u, core.FormatterInfo().chromaFilterFlag);
  EXPECT_EQ(kErrMetaDataInsertion, core.SetParameter3(2));
  EXPECT_EQ(kErrMetaDataInsertion, core.GetLastError());
  EXPECT_EQ(1u, core.GetParameter3());
  EXPECT_EQ(kStatusOk, core.SetParameter3(0));
  EXPECT_EQ(kStatusOk, core.GetLastError());
}

TEST(EncodeFront, RefusesBeforeAnEncodeConfigureAndNullPointers) {
  coretest::MarkCodecReady();
  HDCodecCore core;
  std::vector<uint8_t> in(64), out(64);
  // 77 is a marker: a refusal at this stage leaves the size alone, whereas a failure inside the
  // engine sets it to 0.
  uint32_t size = 77;
  EXPECT_EQ(kErrNoInitialization, core.EncodeFrame(in.data(), out.data(), 0, 0, &size));
  EXPECT_EQ(77u, size);
  EXPECT_EQ(kErrNoInitialization, core.InsertMetadata(out.data(), in.data()));
  const UnCompInfo f = Uyvy();
  // An entry is now selected, yet encoding is still refused because mode 3 sets up no encoder.
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1237), 3));  // records only
  EXPECT_EQ(kErrNoInitialization, core.EncodeFrame(in.data(), out.data(), 0, 0, &size));
  EXPECT_EQ(kErrNoInitialization, core.GetLastError());
}

}  // namespace

namespace {

// The encoder's workers: a count stored before the first encode Configure starts them at
// that Configure (the host order exports -> thread counts -> Configure encodes); a count
// set afterwards starts them at once; with no count ever set there are none and the
// engine reports its missing-job code.
TEST(EncodeFront, WorkersFollowTheHostsThreadCount) {
  coretest::MarkCodecReady();
  const UnCompInfo f = Uyvy();
  std::vector<uint8_t> source(1920 * 1080 * 2, 0x80), frame(606208);
  // Order 0 sets the count before Configure, order 1 after it, and order 2 not at all. Each pass
  // uses a new core, so no workers carry over.
  for (int order = 0; order < 3; ++order) {
    HDCodecCore core;
    if (order == 0) {
      ASSERT_EQ(kStatusOk, core.SetEncodeThreadCount(2));
    }
    ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1237), kModeEncode)) << order;
    if (order == 1) {
      ASSERT_EQ(kStatusOk, core.SetEncodeThreadCount(2));
    }
    // Starts at 1, a value neither outcome gives, so both the 606208 and the 0 below must have
    // been written.
    uint32_t size = 1;
    const int32_t result = core.EncodeFrame(source.data(), frame.data(), 0, 0, &size);
    EXPECT_EQ(result, core.GetLastError());
    if (order < 2) {
      EXPECT_EQ(kStatusOk, result) << order;
      EXPECT_EQ(606208u, size) << order;
      // The size pointer is optional; encoding succeeds without it.
      EXPECT_EQ(kStatusOk, core.EncodeFrame(source.data(), frame.data(), 0, 0, nullptr));
    } else {
      EXPECT_EQ(kErrInFile, result);
      EXPECT_EQ(0u, size);
    }
    // The null source is caught before the engine runs: even order 2, which has no workers, gives
    // this code and not kErrInFile.
    EXPECT_EQ(kErrMemoryAllocation, core.EncodeFrame(nullptr, frame.data(), 0, 0, &size));
  }
}

// Stopping the workers (count 0) stores 0; encoding then fails with the engine's code.
TEST(EncodeFront, CountZeroStopsTheWorkers) {
  coretest::MarkCodecReady();
  const UnCompInfo f = Uyvy();
  std::vector<uint8_t> source(1920 * 1080 * 2, 0x80), frame(606208);
  HDCodecCore core;
  ASSERT_EQ(kStatusOk, core.SetEncodeThreadCount(3));
  ASSERT_EQ(kStatusOk, core.Configure(&f, FindCompInfo(1237), kModeEncode));
  // Unlike on the decode side, 0 is a real request here, and it is stored as the count.
  EXPECT_EQ(kStatusOk, core.SetEncodeThreadCount(0));
  uint32_t count = 9;
  core.GetEncodeThreadCount(&count);
  EXPECT_EQ(0u, count);
  EXPECT_NE(kStatusOk, core.EncodeFrame(source.data(), frame.data(), 0, 0, nullptr));
  // New workers start at once on the core that is already configured, so encoding works again
  // without another Configure.
  EXPECT_EQ(kStatusOk, core.SetEncodeThreadCount(1));
  EXPECT_EQ(kStatusOk, core.EncodeFrame(source.data(), frame.data(), 0, 0, nullptr));
}

}  // namespace
