// The codec object: library flags, the forwarders' flag tests, numbered parameters.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/status.h"
#include "base/cid_table.h"
#include "core_test_support.h"
#include "support/frame_writer.h"

namespace {

using coretest::Uyvy;

// The initialise status is dropped on purpose: only the first call after a finalize returns
// kStatusOk, so a test that runs while the library is already up gets another code and can still
// create its codec.
std::unique_ptr<QuorHDCodec> MakeCodec() {
  (void)InitializeCodecLibrary();
  return CreateHDCodec();
}

TEST(LibraryFlags, ExactlyOneConcurrentInitialiseWins) {
  // Clears the flag an earlier test in this process may have left set; otherwise all eight threads
  // would lose.
  FinalizeCodecLibrary();
  std::atomic<int> winners{0}, losers{0};
  std::vector<std::thread> threads;
  // The conditional picks one of the two atomics and increments it in place, so no count is lost
  // and the two totals add up to 8.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&] {
      (InitializeCodecLibrary() == kStatusOk ? winners : losers)++;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(1, winners.load());
  EXPECT_EQ(7, losers.load());
  EXPECT_EQ(1, g_libraryInitialised.load());
}

TEST(LibraryFlags, NoCodecWhileNotInitialisedAndReadyStaysSet) {
  // Creation depends on the initialised flag, so it yields null here and succeeds once MakeCodec
  // has set the flag again.
  FinalizeCodecLibrary();
  EXPECT_EQ(nullptr, CreateHDCodec());
  auto codec = MakeCodec();
  ASSERT_NE(nullptr, codec);
  EXPECT_EQ(1, g_codecReady.load());
  codec.reset();
  EXPECT_EQ(1, g_codecReady.load());  // never cleared
}

TEST(CodecObject, VersionAndNumberedParameters) {
  auto codec = MakeCodec();
  ASSERT_NE(nullptr, codec);
  // Both start values differ from the expected 1 and 0, so a GetVersion that left either one
  // unwritten would fail.
  uint32_t major = 0, minor = 9;
  codec->GetVersion(&major, &minor);
  EXPECT_EQ(1u, major);
  EXPECT_EQ(0u, minor);

  // Parameter 3 takes 0 or 1 only. The refused 7 also plants the error code that the GetLastError
  // check further down expects to find still in place.
  ASSERT_EQ(kErrMetaDataInsertion, codec->SetParameter(3, 7));
  // 55 is a marker: an unknown number must leave the caller's variable as it was.
  uint32_t value = 55;
  EXPECT_EQ(kErrUnknownParameter, codec->GetParameter(2, &value));
  EXPECT_EQ(55u, value);
  EXPECT_EQ(kErrUnknownParameter, codec->SetParameter(4, 1));
  EXPECT_EQ(kErrMetaDataInsertion, codec->GetLastError());  // -42 is not recorded
  EXPECT_EQ(kStatusOk, codec->SetParameter(3, 1));
  EXPECT_EQ(kStatusOk, codec->GetParameter(3, &value));
  EXPECT_EQ(1u, value);
}

TEST(CodecObject, AfterCleanUpOnlyConfigureAndQueriesWork) {
  auto codec = MakeCodec();
  ASSERT_NE(nullptr, codec);
  const UnCompInfo f = Uyvy();
  // Configure runs before the finalize, so the refusals below come from the cleared library flag
  // and not from a codec that was never set up.
  ASSERT_EQ(kStatusOk, codec->Configure(&f, FindCompInfo(1237), kModeDecode));
  FinalizeCodecLibrary();
  // 64 bytes could hold neither a picture nor a frame; the calls have to refuse before they touch
  // the buffers.
  std::vector<uint8_t> frame(606208), out(64);
  uint32_t size = 3;
  EXPECT_EQ(kErrNoInitialization, codec->EncodeFrame(frame.data(), out.data(), 0, 0, &size));
  EXPECT_EQ(3u, size);
  EXPECT_EQ(kErrNoInitialization, codec->DecodeFrame(frame.data(), out.data(), 0, 0));
  EXPECT_EQ(kErrNoInitialization, codec->SetDecodeThreadCount(2));
  EXPECT_EQ(kErrNoInitialization, codec->SetEncodeThreadCount(2));
  EXPECT_EQ(kErrNoInitialization, codec->InsertMetadata(out.data(), frame.data(), 0, 0, 0));
  EXPECT_EQ(kErrNoInitialization, codec->ExtractMetadata(frame.data(), out.data()));
  // With the library down this setter returns kStatusOk but never reaches the core, whose value
  // stays 0. That is also why 7688, which a working core refuses as unaligned, leaves no error
  // behind.
  EXPECT_EQ(kStatusOk, codec->SetDecodeRowBytes(7680));
  EXPECT_EQ(0u, codec->Core()->DecodeRowBytes());
  EXPECT_EQ(kStatusOk, codec->SetDecodeRowBytes(7688));
  EXPECT_EQ(kStatusOk, codec->GetLastError());  // skipped setters record nothing
  // Moving from 1237 to 1238 shows that Configure really selects a new entry in this state and
  // does not merely return success.
  EXPECT_EQ(kStatusOk, codec->Configure(&f, FindCompInfo(1238), kModeDecode));
  EXPECT_EQ(1238u, codec->Core()->SelectedEntry()->compressionID);
  // Still 1, because the request for 2 above was refused.
  EXPECT_EQ(1, codec->GetDecodeThreadCount());
  char text[60];
  // The return value is the caller's own buffer, so the call can be used directly as a string
  // expression.
  EXPECT_EQ(text, codec->GetErrorString(-36, text, 60));
  EXPECT_STREQ("HDCODEC Error In UnCompInfo Validation", text);
  (void)InitializeCodecLibrary();
}

}  // namespace

namespace {

// Validation and extraction reach the decoder folder's walk and reader through the core.
TEST(CodecObject, ValidateAndExtractThroughTheCore) {
  auto codec = MakeCodec();
  ASSERT_NE(nullptr, codec);
  const CIDTableEntry& e = *FindCIDEntry(1237);
  testsupport::TestRng rng(testsupport::TestSeed());
  std::vector<uint8_t> frame =
      testsupport::WriteFrame(e, {testsupport::RandomPicture(e, rng, 2, 20, 200, 4)});
  ASSERT_EQ(e.frameSize, frame.size());
  // No Configure has run on this codec: ValidateFrame gets its ID as an argument, and the
  // extraction below works without a selected entry too.
  EXPECT_EQ(kStatusOk, codec->ValidateFrame(1237, frame.data()));
  EXPECT_EQ(kStatusOk, codec->GetLastError());
  EXPECT_EQ(kErrCidNotInList, codec->ValidateFrame(1300, frame.data()));
  EXPECT_EQ(kErrCidNotInList, codec->GetLastError());
  EXPECT_EQ(kErrMemoryAllocation, codec->ValidateFrame(1237, nullptr));
  // The 0xEE fill makes the zeros checked below provably written by the call.
  std::vector<uint8_t> out(256, 0xEE);
  EXPECT_EQ(kStatusOk, codec->ExtractMetadata(frame.data(), out.data()));
  for (uint8_t b : out) ASSERT_EQ(0, b);  // no packets: zero fill
  // The same buffers were accepted just above, so this one changed byte alone accounts for the
  // refusal.
  frame[5] = 9;
  EXPECT_EQ(kErrNonHdFormat, codec->ExtractMetadata(frame.data(), out.data()));
  EXPECT_EQ(kErrNonHdFormat, codec->GetLastError());
}

// Codec objects built, used and destroyed on several threads at once, each with decoder
// threads and encoder workers of its own: what they share (library flags, version,
// tables, processor features) is constant or set up once, so every object gives the
// same pictures and frames.
TEST(CodecObject, ObjectsOnSeveralThreadsAtOnce) {
  (void)InitializeCodecLibrary();
  const CIDTableEntry& e = *FindCIDEntry(1252);
  testsupport::TestRng rng(testsupport::TestSeed());
  // Built once before the threads start and only read by them, so it needs no lock.
  const std::vector<uint8_t> frame =
      testsupport::WriteFrame(e, {testsupport::RandomPicture(e, rng, 2, 20, 200, 4)});
  ASSERT_EQ(e.frameSize, frame.size());
  const UnCompInfo f = Uyvy();
  constexpr int kObjects = 4;
  struct Result {
    std::vector<uint8_t> picture, frame;
  };
  // Sized before the threads start: each thread writes its own element only, and the vector never
  // reallocates under them.
  std::vector<Result> results(kObjects);
  std::atomic<int> arrived{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kObjects; ++i)
    threads.emplace_back([&, i] {
      // Each thread counts itself in and then spins until all four have arrived, so that creation,
      // the likeliest moment for a clash over shared set-up, overlaps.
      ++arrived;
      while (arrived.load() < kObjects) std::this_thread::yield();  // start together
      std::unique_ptr<QuorHDCodec> codec = CreateHDCodec();
      // A failed ASSERT in this lambda leaves only this thread's function. Its results stay empty,
      // and the other threads and the joins carry on.
      ASSERT_NE(nullptr, codec);
      uint32_t major = 0, minor = 9;
      codec->GetVersion(&major, &minor);
      EXPECT_EQ(1u, major);
      EXPECT_EQ(0u, minor);
      // Two bytes a pixel: 1280 x 720 x 2 = 1843200 bytes for this ID.
      testsupport::GuardedBuffer picture(size_t(e.frameWidth) * e.frameHeight * 2);
      ASSERT_EQ(kStatusOk, codec->SetDecodeThreadCount(2));
      ASSERT_EQ(kStatusOk, codec->Configure(&f, FindCompInfo(1252), kModeDecode));
      ASSERT_EQ(kStatusOk, codec->DecodeFrame(frame.data(), picture.data(), 0, 0));
      testsupport::GuardedBuffer encoded(e.frameSize);
      uint32_t size = 0;
      ASSERT_EQ(kStatusOk, codec->SetEncodeThreadCount(2));
      // The same object is switched from decoding to encoding, and its source is the picture it
      // has just decoded. A difference in decoding can therefore show up in the frames as well.
      ASSERT_EQ(kStatusOk, codec->Configure(&f, FindCompInfo(1252), kModeEncode));
      ASSERT_EQ(kStatusOk, codec->EncodeFrame(picture.data(), encoded.data(), 0, 0, &size));
      EXPECT_EQ(e.frameSize, size);
      EXPECT_TRUE(picture.GuardsIntact() && encoded.GuardsIntact());
      results[i].picture.assign(picture.data(), picture.data() + picture.size());
      results[i].frame.assign(encoded.data(), encoded.data() + encoded.size());
    });
  // The results may be read only after every thread has been joined.
  for (std::thread& t : threads) t.join();
  for (int i = 1; i < kObjects; ++i) {
    EXPECT_TRUE(results[i].picture == results[0].picture) << "object " << i;
    EXPECT_TRUE(results[i].frame == results[0].frame) << "object " << i;
  }
}

// A frame in a buffer of the configured ID's size that names a two-field ID with larger
// frames: extraction refuses it instead of reading the second header past the buffer.
TEST(CodecObject, ExtractionStaysInsideTheConfiguredFrameSize) {
  auto codec = MakeCodec();
  ASSERT_NE(nullptr, codec);
  UnCompInfo f = Uyvy();
  ASSERT_EQ(kStatusOk, codec->Configure(&f, FindCompInfo(1252), kModeDecode));
  const CIDTableEntry& small = *FindCIDEntry(1252);
  const CIDTableEntry& large = *FindCIDEntry(1243);
  // Two pictures, one for each field of this ID; the second is what the resize below cuts off.
  std::vector<uint8_t> frame = testsupport::WriteFrame(large, {testsupport::FlatPicture(large, 0, 0, 1),
                                                               testsupport::FlatPicture(large, 0, 0, 1)});
  frame.resize(small.frameSize);  // exactly the host's buffer: the second field is not in it
  // Asks for an allocation that ends with the frame, so that a memory checker can catch a read
  // past it instead of the read landing in spare capacity.
  frame.shrink_to_fit();
  std::vector<uint8_t> out(256, 0xEE);
  EXPECT_EQ(kErrNonHdFormat, codec->ExtractMetadata(frame.data(), out.data()));
  // The refusal comes before any output: the fill is intact, whereas a successful extraction
  // without packets would have zeroed it.
  for (uint8_t b : out) ASSERT_EQ(0xEE, b);
}

}  // namespace
