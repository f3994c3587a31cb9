// The exports and the SDK object as a host sees them, through the public header.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

#include "base/status.h"
#include "orvex_codec.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"
#include "sdk_support.h"

namespace {

using sdktest::Sdk;

// Puts the library into the initialised state whatever an earlier test left.
void EnsureInitialised() {
  // A second initialisation returns kErrNoInitialization, so both values mean the library is
  // ready. A failing ASSERT leaves this helper only; the calling test goes on.
  const int32_t r = InitializeQuorOptimizedOrvexCodec();
  ASSERT_TRUE(r == kStatusOk || r == kErrNoInitialization);
}

// An object created after initialisation holds a codec: its last error is 0, where an
// object without one reports -8.
#define CREATE_WITH_CODEC(sdk)                                  \
  Sdk sdk(CreateQuorOptimizedOrvexCodec());                     \
  ASSERT_NE(nullptr, sdk);                                      \
  ASSERT_EQ(kStatusOk, sdk->GetLastError()) << "the object holds no codec"

UnCompInfo Uyvy() {
  return testsupport::UnCompFormat(8, 2, 1, 1, 1);  // 8-bit Cb Y0 Cr Y1, full resolution, layout 1
}

TEST(Exports, InitialiseOnceThenAgainAfterCleanUp) {
  // Cleaning up first gives a known start, since an earlier test may have left the library in
  // either state.
  FinalQuorOptimizedOrvexCleanUp();
  // The maximum is the same before and after initialisation, so a host may size its buffers first.
  // It equals the largest per-ID size in CompressedFrameSizeByStoredId.
  EXPECT_EQ(917504u, GetMaxCompressedBufferSize());
  EXPECT_EQ(kStatusOk, InitializeQuorOptimizedOrvexCodec());
  EXPECT_EQ(kErrNoInitialization, InitializeQuorOptimizedOrvexCodec());
  EXPECT_EQ(917504u, GetMaxCompressedBufferSize());
  FinalQuorOptimizedOrvexCleanUp();
  EXPECT_EQ(kStatusOk, InitializeQuorOptimizedOrvexCodec());
  DeleteQuorOptimizedOrvexCodec(nullptr);  // ignored
}

TEST(Exports, ObjectCreatedBeforeInitialisationHoldsNoCodec) {
  FinalQuorOptimizedOrvexCleanUp();
  // Created directly and not through CREATE_WITH_CODEC, whose last-error check would fail for an
  // object without a codec.
  Sdk sdk(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, sdk);
  uint32_t size = 12345;
  uint8_t buffer[64] = {};
  // The same 64 bytes serve as input and output, far less than a frame. That works because the
  // call is refused before it touches either, and the size keeps its 12345.
  EXPECT_EQ(kErrNoInitialization, sdk->EncodeFrame(buffer, buffer, 0, 0, &size));
  EXPECT_EQ(12345u, size);
  EXPECT_EQ(kErrNoInitialization, sdk->DecodeFrame(buffer, buffer, 0, 0));
  const UnCompInfo f = Uyvy();
  // The ID is kept by the object itself, so storing it succeeds without a codec; the frame size at
  // the end of the test is derived from it.
  EXPECT_EQ(kStatusOk, sdk->SetCompressionID(1237));
  EXPECT_EQ(kErrNoInitialization, sdk->Configure(&f, 2));
  EXPECT_EQ(kErrNoInitialization, sdk->SetDecodeThreadCount(2));
  EXPECT_EQ(kErrNoInitialization, sdk->SetEncodeThreadCount(2));
  EXPECT_EQ(kErrNoInitialization, sdk->GetLastError());
  // The getters return the error code in place of a count, so a host must check for a negative
  // value before using it.
  EXPECT_EQ(kErrNoInitialization, sdk->GetDecodeThreadCount());
  EXPECT_EQ(kErrNoInitialization, sdk->GetEncodeThreadCount());
  // Row bytes and field gaps differ from the thread counts: without a codec they report Ok, even
  // for an odd value such as 7.
  EXPECT_EQ(kStatusOk, sdk->SetDecodeRowBytes(7));
  EXPECT_EQ(kStatusOk, sdk->SetEncodeRowBytes(7));
  EXPECT_EQ(kStatusOk, sdk->SetDecodeFieldGap(7));
  EXPECT_EQ(kStatusOk, sdk->SetEncodeFieldGap(7));
  char text[60];
  EXPECT_EQ(text, sdk->GetErrorString(-8, text, sizeof text));
  EXPECT_STREQ("HDCODEC Error No Initialization\t\t", text);
  EXPECT_EQ(606208u, sdk->GetCompressedFrameSize());  // needs no codec
}

TEST(SdkObject, VersionIsWrittenOnlyWithAllSixPointers) {
  EnsureInitialised();
  Sdk sdk(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, sdk);
  uint32_t v[5] = {7, 7, 7, 7, 7};
  char letter = 'x';
  // One null pointer, last or first, suppresses the whole write; the five numbers and the letter
  // must keep their earlier values.
  sdk->GetVersion(&v[0], &v[1], &v[2], &v[3], &v[4], nullptr);
  for (uint32_t x : v) EXPECT_EQ(7u, x);
  sdk->GetVersion(nullptr, &v[1], &v[2], &v[3], &v[4], &letter);
  EXPECT_EQ('x', letter);
  sdk->GetVersion(&v[0], &v[1], &v[2], &v[3], &v[4], &letter);
  const uint32_t want[5] = {1, 2, 0, 10, 32};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(want[i], v[i]);
  EXPECT_EQ('r', letter);
}

TEST(SdkObject, CompressedFrameSizeByStoredId) {
  EnsureInitialised();
  Sdk sdk(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, sdk);
  EXPECT_EQ(0u, sdk->GetCompressedFrameSize());  // no ID stored yet
  struct Case { uint16_t id; uint32_t bytes; };
  const Case cases[] = {{1235, 917504}, {1238, 917504}, {1241, 917504}, {1243, 917504},
                        {1237, 606208}, {1242, 606208}, {1244, 606208}, {1250, 458752},
                        {1251, 458752}, {1252, 303104}, {1253, 188416},
                        {1254, 218592},  // what EncodeFrame writes for 1254
                        {1236, 0},       // a table-only test ID cannot be configured
                        {1300, 0},       {0, 0}};
  for (const Case& c : cases) {
    // The same object is reused without Configure, which shows that the size follows the latest
    // stored ID at once. IDs that cannot be configured give 0.
    EXPECT_EQ(kStatusOk, sdk->SetCompressionID(c.id));
    EXPECT_EQ(c.bytes, sdk->GetCompressedFrameSize()) << c.id;
  }
}

TEST(SdkObject, ConfigureWithoutDescriptorAndLastErrorRules) {
  EnsureInitialised();
  CREATE_WITH_CODEC(sdk);
  EXPECT_EQ(kStatusOk, sdk->GetLastError());  // a fresh codec
  const UnCompInfo f = Uyvy();
  // Storing an ID does not validate it; 1236 is refused later, by Configure.
  sdk->SetCompressionID(1236);
  EXPECT_EQ(kErrNonHdFormat, sdk->Configure(&f, 2));
  EXPECT_EQ(kErrNonHdFormat, sdk->GetLastError());
  sdk->SetCompressionID(1237);
  EXPECT_EQ(kErrUnCompInfoValidation, sdk->Configure(nullptr, 2));
  EXPECT_EQ(kErrUnCompInfoValidation, sdk->GetLastError());

  // A misaligned encode row-bytes value is remembered; a later good one leaves it.
  EXPECT_EQ(kStatusOk, sdk->SetEncodeRowBytes(7688));
  EXPECT_EQ(kErrEncodeRowBytesUnaligned, sdk->GetLastError());
  // A successful row-bytes call does not clear the last error, unlike a successful thread-count
  // call (see ThreadCountsAndTheirLimits). An old error can therefore outlive the value that
  // caused it.
  EXPECT_EQ(kStatusOk, sdk->SetEncodeRowBytes(0));
  EXPECT_EQ(kErrEncodeRowBytesUnaligned, sdk->GetLastError());

  // Encoding before an encode Configure: -8, size untouched.
  uint32_t size = 99;
  std::unique_ptr<uint8_t[]> in(new uint8_t[64]()), out(new uint8_t[64]());
  EXPECT_EQ(kErrNoInitialization, sdk->EncodeFrame(in.get(), out.get(), 0, 0, &size));
  EXPECT_EQ(99u, size);
  // The codec exists and the library is initialised, so this refusal is recorded and replaces the
  // row-bytes error. After a clean-up the same code is returned but not recorded.
  EXPECT_EQ(kErrNoInitialization, sdk->GetLastError());
}

// Configure takes mode 1 (encode) or 2 (decode) only: any other mode is refused with -41
// before anything changes, so an encoder and a decoder configured before keep working.
TEST(SdkObject, ConfigureRefusesOtherModesAndKeepsTheConfiguration) {
  EnsureInitialised();
  CREATE_WITH_CODEC(encoder);
  CREATE_WITH_CODEC(decoder);
  const UnCompInfo f = Uyvy();
  for (QuorHDCodecSDK* sdk : {encoder.get(), decoder.get()}) ASSERT_EQ(kStatusOk, sdk->SetCompressionID(1252));
  // Set before Configure, which picks the stored count up for the encoder it builds.
  ASSERT_EQ(kStatusOk, encoder->SetEncodeThreadCount(2));
  ASSERT_EQ(kStatusOk, encoder->Configure(&f, 1));
  ASSERT_EQ(kStatusOk, decoder->Configure(&f, 2));
  // Two bytes per pixel: 1280 * 2 * 720 = 1843200. The frame buffer below takes its size from the
  // encoder, so the ID must be set by then.
  const size_t pictureBytes = size_t(1280) * 2 * 720;
  testsupport::GuardedBuffer source(pictureBytes, 128), frame(encoder->GetCompressedFrameSize());
  testsupport::GuardedBuffer picture(pictureBytes);
  // The direct neighbours of the valid modes 1 and 2, then a negative value, a single high bit and
  // the smallest integer.
  for (int32_t mode : {0, 3, -1, 1 << 30, INT32_MIN}) {
    for (QuorHDCodecSDK* sdk : {encoder.get(), decoder.get()}) {
      EXPECT_EQ(kErrInvalidParameterCode, sdk->Configure(&f, mode)) << "mode " << mode;
      EXPECT_EQ(kErrInvalidParameterCode, sdk->GetLastError()) << "mode " << mode;
      // With a valid mode a null format gives kErrUnCompInfoValidation, so this result shows that
      // the mode is checked before the format.
      EXPECT_EQ(kErrInvalidParameterCode, sdk->Configure(nullptr, mode)) << "mode " << mode;
    }
    uint32_t size = 0;
    ASSERT_EQ(kStatusOk, encoder->EncodeFrame(source.data(), frame.data(), 0, 0, &size)) << "mode " << mode;
    EXPECT_EQ(303104u, size);
    // Cleared in each round so that the 128 checked below must come from this decode and not from
    // the previous mode's picture.
    std::memset(picture.data(), 0, pictureBytes);
    ASSERT_EQ(kStatusOk, decoder->DecodeFrame(frame.data(), picture.data(), 0, 0)) << "mode " << mode;
    EXPECT_EQ(128, picture.data()[0]) << "mode " << mode << ": Cb of a grey picture";
    EXPECT_TRUE(source.GuardsIntact() && frame.GuardsIntact() && picture.GuardsIntact());
  }
}

TEST(SdkObject, ThreadCountsAndTheirLimits) {
  EnsureInitialised();
  CREATE_WITH_CODEC(sdk);
  EXPECT_EQ(1, sdk->GetDecodeThreadCount());
  EXPECT_EQ(1, sdk->GetEncodeThreadCount());
  // A refused count is recorded as the last error and leaves the count in force unchanged. The two
  // directions have different limits: 17 is already too many for encoding.
  EXPECT_EQ(kErrMemoryAllocation, sdk->SetDecodeThreadCount(65));
  EXPECT_EQ(kErrMemoryAllocation, sdk->GetLastError());
  EXPECT_EQ(1, sdk->GetDecodeThreadCount());
  EXPECT_EQ(kErrMemoryAllocation, sdk->SetEncodeThreadCount(17));
  EXPECT_EQ(kErrMemoryAllocation, sdk->SetEncodeThreadCount(-1));
  EXPECT_EQ(1, sdk->GetEncodeThreadCount());
  // Before the first encode Configure a count is stored for that Configure.
  EXPECT_EQ(kStatusOk, sdk->SetEncodeThreadCount(4));
  // The earlier refusals have been cleared by the successful call.
  EXPECT_EQ(kStatusOk, sdk->GetLastError());
  EXPECT_EQ(4, sdk->GetEncodeThreadCount());
  // Decoding accepts zero and negative counts and treats them as 1, whereas encoding refused -1
  // above.
  EXPECT_EQ(kStatusOk, sdk->SetDecodeThreadCount(0));
  EXPECT_EQ(kStatusOk, sdk->SetDecodeThreadCount(-3));
  EXPECT_EQ(1, sdk->GetDecodeThreadCount());
}

TEST(SdkObject, ErrorTextsNeedNoCodecAndUnknownCodesGiveNothing) {
  EnsureInitialised();
  Sdk sdk(CreateQuorOptimizedOrvexCodec());
  ASSERT_NE(nullptr, sdk);
  char buffer[80];
  std::memset(buffer, 'z', sizeof buffer);
  EXPECT_EQ(buffer, sdk->GetErrorString(0, buffer, 80));
  // 18 characters, 6 tabs and the terminator make the 25 bytes compared; memcmp is used so that
  // the terminator is checked too.
  EXPECT_EQ(0, std::memcmp(buffer, "HDCODEC SUCCESSFUL\t\t\t\t\t\t\0", 25));
  for (int i = 60; i < 80; ++i) EXPECT_EQ('z', buffer[i]);  // never past 60 bytes
  std::memset(buffer, 'z', sizeof buffer);
  // A size below the text length cuts the text without a terminator: all 10 bytes are characters
  // and byte 10 is untouched. Such a result must not be read as a C string.
  sdk->GetErrorString(-4, buffer, 10);
  EXPECT_EQ(0, std::memcmp(buffer, "HDCODEC Er", 10));
  EXPECT_EQ('z', buffer[10]);
  sdk->GetErrorString(-17, buffer, 60);
  EXPECT_STREQ("HDCODEC Error Encode Buffer Overflow  \t", buffer);
  // An unknown code yields an empty string: one terminator is written and the rest of the buffer
  // is left alone.
  for (int32_t code : {-42, -9999, 1, -43}) {
    std::memset(buffer, 'z', sizeof buffer);
    EXPECT_EQ(buffer, sdk->GetErrorString(code, buffer, 60));
    EXPECT_EQ('\0', buffer[0]) << code;
    EXPECT_EQ('z', buffer[1]) << code;
  }
  EXPECT_EQ(nullptr, sdk->GetErrorString(-4, nullptr, 60));
}

TEST(SdkObject, CleanUpLeavesLiveObjectsUsable) {
  EnsureInitialised();
  CREATE_WITH_CODEC(sdk);
  // The object outlives the clean-up on purpose. Encoding and thread-count calls are now refused
  // by the object, while the codec it holds keeps its last error of 0.
  FinalQuorOptimizedOrvexCleanUp();
  uint32_t size = 5;
  uint8_t buffer[64] = {};
  EXPECT_EQ(kErrNoInitialization, sdk->EncodeFrame(buffer, buffer, 0, 0, &size));
  EXPECT_EQ(kErrNoInitialization, sdk->SetDecodeThreadCount(2));
  EXPECT_EQ(kStatusOk, sdk->GetLastError());  // the codec object's own -8 is not stored
  EXPECT_EQ(kStatusOk, sdk->SetDecodeRowBytes(7));  // skipped: nothing recorded
  EXPECT_EQ(kStatusOk, sdk->GetLastError());
  sdk->SetCompressionID(1236);
  const UnCompInfo f = Uyvy();
  EXPECT_EQ(kErrNonHdFormat, sdk->Configure(&f, 2));  // Configure still runs
  // Deletes the object while the library is still cleaned up, so destruction must not depend on
  // the initialised state. The library is then initialised again for later tests.
  sdk.reset();
  EnsureInitialised();
}

}  // namespace
