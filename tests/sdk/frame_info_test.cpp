// The public frame-info header: the ID and raster of a frame the library encodes for every
// production compression ID, damaged headers refused with their status, and short buffers
// read without touching a byte past their end (the bytes end where an unreadable page
// begins).
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/status.h"
#include "orvex_codec.h"
#include "orvex_frame_info.h"
#include "sdk_support.h"
#include "support/uncomp_format.h"

namespace {

// `bytes` copied so that they end exactly at an inaccessible page: any read at or past
// data() + size() faults.
class PageEndBuffer {
 public:
  // Lays the bytes against the end of the readable area. The map is the byte count rounded up to
  // whole pages plus one guard page. With 4096-byte pages, 640 bytes give (640 + 4095) / 4096 + 1
  // = 2 pages, the guard starts at map_ + 4096 and data_ is map_ + 3456. An empty vector maps the
  // guard page alone, so data() is non-null but unreadable.
  explicit PageEndBuffer(const std::vector<uint8_t>& bytes) : size_(bytes.size()) {
    page_ = size_t(sysconf(_SC_PAGESIZE));
    mapBytes_ = ((bytes.size() + page_ - 1) / page_ + 1) * page_;
    void* m = mmap(nullptr, mapBytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    map_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    if (map_ == nullptr) return;
    uint8_t* guard = map_ + mapBytes_ - page_;
    data_ = guard - bytes.size();
    // memcpy must not be given a null pointer even for a length of 0, and data() of an empty
    // vector may be null.
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
    // Without the protection an overread would go unnoticed, so a failure clears data_ and the
    // callers' non-null assertion stops the test. map_ stays set, so the destructor still releases
    // the pages.
    if (mprotect(guard, page_, PROT_NONE) != 0) data_ = nullptr;
  }
  ~PageEndBuffer() {
    if (map_ != nullptr) munmap(map_, mapBytes_);
  }
  // The object owns its mapping; a copy would unmap the same range a second time.
  PageEndBuffer(const PageEndBuffer&) = delete;
  PageEndBuffer& operator=(const PageEndBuffer&) = delete;
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

 private:
  size_t size_, page_ = 0, mapBytes_ = 0;
  uint8_t* map_ = nullptr;
  // Null when mapping or protecting failed, so check data() before use. It is not page-aligned in
  // general and must not be passed to munmap.
  uint8_t* data_ = nullptr;
};

// The raster of each production ID as the README's frame-size table states it.
struct IdCase {
  uint16_t id;
  uint32_t thinRaster;  // 1: encoded from 1920-wide frames with the thin-raster option
  int32_t width, height, interlaced, bitDepth;
};

// 1244 has two rows because its 1440-wide raster can be encoded from a 1440-wide source or, with
// thinRaster 1, from a 1920-wide one. Both must read back as 1440.
const IdCase kIdCases[] = {
    {1235, 0, 1920, 1080, 0, 10}, {1237, 0, 1920, 1080, 0, 8}, {1238, 0, 1920, 1080, 0, 8},
    {1241, 0, 1920, 1080, 1, 10}, {1242, 0, 1920, 1080, 1, 8}, {1243, 0, 1920, 1080, 1, 8},
    {1244, 0, 1440, 1080, 1, 8},  {1244, 1, 1440, 1080, 1, 8}, {1250, 0, 1280, 720, 0, 10},
    {1251, 0, 1280, 720, 0, 8},   {1252, 0, 1280, 720, 0, 8},  {1253, 0, 1920, 1080, 0, 8},
    {1254, 0, 1920, 1080, 1, 8},
};

// One encoded uyvy frame of `id`: a luma ramp on neutral chroma.
std::vector<uint8_t> EncodedFrame(uint16_t id, uint32_t thinRaster, uint32_t width, uint32_t height) {
  // An already initialised library answers kErrNoInitialization, which is as good as Ok here. The
  // check is an EXPECT because ASSERT cannot be used in a function that returns a value; callers
  // notice a failed encode by the size of the result.
  const int32_t init = InitializeQuorOptimizedOrvexCodec();
  EXPECT_TRUE(init == kStatusOk || init == kErrNoInitialization);
  std::vector<uint8_t> source(size_t(width) * 2 * height);
  // Odd bytes are luma and even bytes chroma. The expression runs left to right: i / 2 % width is
  // the column x, then 16 + x * 200 / width. At width 1920, column 960 gives 116 and the last
  // column 215, so the sum fits a byte.
  for (size_t i = 0; i < source.size(); ++i) source[i] = i % 2 ? uint8_t(16 + i / 2 % width * 200 / width) : 128;
  return sdktest::EncodeOneFrame(id, testsupport::UnCompFormat(8, 2, 1, 1, 1, thinRaster), source, 0);
}

// Filled in before each checked read. No ID, dimension or flag expected here is negative, so a
// field that still holds -77 was not written.
const OrvexFrameInfo kUntouched = {-77, -77, -77, -77, -77};

// Checks each field, so a refused read that stored just part of its result is caught too.
bool Untouched(const OrvexFrameInfo& i) {
  return i.compressionID == -77 && i.width == -77 && i.height == -77 && i.interlaced == -77 && i.bitDepth == -77;
}

class FrameInfoOfEncodedFrame : public ::testing::TestWithParam<IdCase> {};

TEST_P(FrameInfoOfEncodedFrame, GivesTheIdAndRaster) {
  const IdCase& c = GetParam();
  // The source width differs from the expected width in the thin-raster row alone: 1920 goes in
  // and c.width, 1440, must come out.
  const std::vector<uint8_t> frame = EncodedFrame(c.id, c.thinRaster, c.thinRaster ? 1920 : c.width, c.height);
  ASSERT_FALSE(frame.empty());
  // The whole frame, and its header alone, give the same answer.
  for (size_t size : {frame.size(), size_t(640)}) {
    PageEndBuffer buffer(std::vector<uint8_t>(frame.begin(), frame.begin() + long(size)));
    ASSERT_NE(nullptr, buffer.data());
    OrvexFrameInfo info = kUntouched;
    ASSERT_EQ(kOrvexFrameInfoOk, OrvexReadFrameInfo(buffer.data(), buffer.size(), &info)) << size;
    EXPECT_EQ(c.id, info.compressionID);
    EXPECT_EQ(c.width, info.width);
    EXPECT_EQ(c.height, info.height);
    EXPECT_EQ(c.interlaced, info.interlaced);
    EXPECT_EQ(c.bitDepth, info.bitDepth);
  }
  // A null result pointer is allowed: the header is still checked and its status returned.
  EXPECT_EQ(kOrvexFrameInfoOk, OrvexReadFrameInfo(frame.data(), frame.size(), nullptr));
}

INSTANTIATE_TEST_SUITE_P(EveryProductionId, FrameInfoOfEncodedFrame, ::testing::ValuesIn(kIdCases),
                         [](const ::testing::TestParamInfo<IdCase>& i) {
                           // Test names must be unique within the suite, and the ID alone would
                           // give 1244 twice.
                           return std::to_string(i.param.id) + (i.param.thinRaster ? "ThinRaster" : "");
                         });

// A header of a frame the library encoded, with some bytes replaced.
struct DamageCase {
  const char* name;
  uint16_t id;  // 1237 (progressive, 8-bit) or 1242 (two fields, 8-bit)
  // Pairs of offset and new value, applied in order. Offsets must stay below 640, the length of
  // the header they are written into.
  std::vector<std::pair<size_t, uint8_t>> bytes;
  int status;
  int32_t readId;  // the ID read when the status is Ok
};

// Multi-byte fields are big-endian. The ID ends at 0x2B, where 1237 is 0x04D5, so 0xD6 there makes
// 1238, accepted because its raster, scan and depth equal those of 1237. Line count 1080 is
// 0x0438, so 0x37 at 0x19 makes 1079. In byte 0x21 the depth code is the top three bits: 0x58 >> 5
// is 2 and gives BadHeader, while 0x30 keeps code 1 but changes the low five bits and gives
// NotVc3.
const std::vector<DamageCase>& DamageCases() {
  static const std::vector<DamageCase> cases = {
      {"SizeWordHighByte", 1237, {{0x00, 0x01}}, kOrvexFrameInfoNotVc3, 0},
      {"SizeWord0x300", 1237, {{0x02, 0x03}}, kOrvexFrameInfoNotVc3, 0},
      {"SizeWord0x200", 1237, {{0x03, 0x00}}, kOrvexFrameInfoNotVc3, 0},
      {"Byte4", 1237, {{0x04, 0x02}}, kOrvexFrameInfoNotVc3, 0},
      {"Byte6", 1237, {{0x06, 0x40}}, kOrvexFrameInfoNotVc3, 0},
      {"Byte7", 1237, {{0x07, 0xA1}}, kOrvexFrameInfoNotVc3, 0},
      {"Byte0x21LowBits", 1237, {{0x21, 0x30}}, kOrvexFrameInfoNotVc3, 0},
      {"Byte0x22HighBits", 1242, {{0x22, 0x0C}}, kOrvexFrameInfoNotVc3, 0},
      {"Byte0x22LowBits", 1237, {{0x22, 0x89}}, kOrvexFrameInfoNotVc3, 0},
      {"AllZero", 1237, {{0x02, 0x00}, {0x03, 0x00}, {0x04, 0x00}, {0x06, 0x00}, {0x07, 0x00}},
       kOrvexFrameInfoNotVc3, 0},
      {"CrcFlagSet", 1237, {{0x06, 0x90}}, kOrvexFrameInfoOk, 1237},
      {"AncillaryPacketsFlagged", 1242, {{0x5F, 0x81}, {0x60, 0x07}}, kOrvexFrameInfoOk, 1242},
      {"IdOfTheSameRaster", 1237, {{0x2B, 0xD6}}, kOrvexFrameInfoOk, 1238},  // 1238
      {"TestId1239", 1237, {{0x2B, 0xD7}}, kOrvexFrameInfoBadHeader, 0},
      {"UnknownId", 1237, {{0x28, 0x7A}, {0x29, 0x4C}}, kOrvexFrameInfoBadHeader, 0},
      {"IdOf720Lines", 1237, {{0x2B, 0xE4}}, kOrvexFrameInfoBadHeader, 0},    // 1252
      {"IdOf10Bits", 1237, {{0x2B, 0xD3}}, kOrvexFrameInfoBadHeader, 0},      // 1235
      {"IdOfTwoFields", 1237, {{0x2B, 0xDA}}, kOrvexFrameInfoBadHeader, 0},   // 1242
      {"ThinRasterIdAtFullWidth", 1242, {{0x2B, 0xDC}}, kOrvexFrameInfoBadHeader, 0},  // 1244
      {"LineCount1079", 1237, {{0x19, 0x37}}, kOrvexFrameInfoBadHeader, 0},
      {"SecondLineCount", 1237, {{0x1E, 0x39}}, kOrvexFrameInfoBadHeader, 0},
      {"BothLineCounts720", 1237, {{0x18, 0x02}, {0x19, 0xD0}, {0x1D, 0x02}, {0x1E, 0xD0}},
       kOrvexFrameInfoBadHeader, 0},
      {"Width1440", 1237, {{0x1A, 0x05}, {0x1B, 0xA0}}, kOrvexFrameInfoBadHeader, 0},
      {"DepthCode0", 1237, {{0x21, 0x18}}, kOrvexFrameInfoBadHeader, 0},
      {"DepthCode2", 1237, {{0x21, 0x58}}, kOrvexFrameInfoBadHeader, 0},
      {"DepthCode3", 1237, {{0x21, 0x78}}, kOrvexFrameInfoBadHeader, 0},
      {"PictureCode0", 1237, {{0x05, 0x00}}, kOrvexFrameInfoBadHeader, 0},
      {"PictureCode2Progressive", 1237, {{0x05, 0x02}}, kOrvexFrameInfoBadHeader, 0},
      {"PictureCode1TwoFields", 1242, {{0x05, 0x01}}, kOrvexFrameInfoBadHeader, 0},
      {"PictureCode3SecondField", 1242, {{0x05, 0x03}}, kOrvexFrameInfoBadHeader, 0},
      {"InterlacedFlagProgressive", 1237, {{0x22, 0x8C}}, kOrvexFrameInfoBadHeader, 0},
      {"InterlacedFlagClearTwoFields", 1242, {{0x22, 0x88}}, kOrvexFrameInfoBadHeader, 0},
      {"RowTableTag0", 1237, {{0x167, 0x00}}, kOrvexFrameInfoBadHeader, 0},
      {"LumaTableFlagTagNotMoved", 1237, {{0x2C, 0x88}}, kOrvexFrameInfoBadHeader, 0},
      {"LumaTableFlagTagMoved", 1237, {{0x2C, 0x88}, {0x1E4, 0}, {0x1E5, 0}, {0x1E6, 0}, {0x1E7, 0x02}}, kOrvexFrameInfoOk, 1237},
      {"BothTablesTagMoved", 1242, {{0x2C, 0x0C}, {0x267, 0x02}}, kOrvexFrameInfoOk, 1242},
  };
  return cases;
}

class FrameInfoOfDamagedHeader : public ::testing::TestWithParam<DamageCase> {
 protected:
  // Encodes once per ID and keeps the header for later cases. An ID other than 1237 lands in the
  // 1242 slot, so a third ID needs its own vector. The copy returned is the caller's to damage.
  static std::vector<uint8_t> Header(uint16_t id) {
    static std::vector<uint8_t> h1237, h1242;
    std::vector<uint8_t>& h = id == 1237 ? h1237 : h1242;
    if (h.empty()) {
      const std::vector<uint8_t> frame = EncodedFrame(id, 0, 1920, 1080);
      // The min keeps the range inside a frame that came back short or empty. The caller's check
      // for 640 bytes then fails, and an empty slot is encoded again at the next call.
      h.assign(frame.begin(), frame.begin() + std::min<size_t>(640, frame.size()));
    }
    return h;
  }
};

TEST_P(FrameInfoOfDamagedHeader, GivesItsStatus) {
  const DamageCase& c = GetParam();
  std::vector<uint8_t> header = Header(c.id);
  ASSERT_EQ(640u, header.size());
  const std::vector<uint8_t> intact = header;
  for (const auto& b : c.bytes) header[b.first] = b.second;
  // Guards the table: a row that writes the values already present would pass as an Ok case
  // without testing anything. It compares whole headers, so one differing byte among several is
  // enough.
  ASSERT_NE(intact, header) << "the case changes no byte";
  PageEndBuffer buffer(header);
  ASSERT_NE(nullptr, buffer.data());
  OrvexFrameInfo info = kUntouched;
  ASSERT_EQ(c.status, OrvexReadFrameInfo(buffer.data(), buffer.size(), &info));
  // readId counts for accepted headers alone; the 0 in the refused rows is a filler. A refusal
  // must leave the whole result as it was.
  if (c.status == kOrvexFrameInfoOk)
    EXPECT_EQ(c.readId, info.compressionID);
  else
    EXPECT_TRUE(Untouched(info));
}

INSTANTIATE_TEST_SUITE_P(Table, FrameInfoOfDamagedHeader, ::testing::ValuesIn(DamageCases()),
                         [](const ::testing::TestParamInfo<DamageCase>& i) { return std::string(i.param.name); });

// Buffers shorter than the header: TooShort while their bytes agree with the signature,
// NotVc3 as soon as one disagrees; never a read past the last byte.
TEST(FrameInfoOfShortBuffer, ReadsOnlyItsBytes) {
  const std::vector<uint8_t> frame = EncodedFrame(1242, 0, 1920, 1080);
  ASSERT_GE(frame.size(), 640u);
  // Prefixes of a good frame, cut around the signature bytes and later header fields, up to 639,
  // one byte short of a full header. At size 0 the pointer is the guard page itself, so a single
  // read would fault.
  for (size_t size : {0, 1, 4, 5, 6, 7, 8, 0x21, 0x22, 0x23, 0x2C, 0x30, 0x168, 639}) {
    PageEndBuffer buffer(std::vector<uint8_t>(frame.begin(), frame.begin() + long(size)));
    ASSERT_NE(nullptr, buffer.data());
    OrvexFrameInfo info = kUntouched;
    EXPECT_EQ(kOrvexFrameInfoTooShort, OrvexReadFrameInfo(buffer.data(), size, &info)) << size;
    EXPECT_TRUE(Untouched(info)) << size;
  }
  // Shows that the signature is compared before the length is judged: {0x00, 0x01} is already
  // NotVc3 after two bytes, whereas {0x00, 0x00, 0x02} agrees so far and is TooShort.
  const struct {
    std::vector<uint8_t> bytes;
    int status;
  } kShort[] = {
      {{'a', 'b', 'c'}, kOrvexFrameInfoNotVc3},
      {{0x00, 0x01}, kOrvexFrameInfoNotVc3},
      {{0x00, 0x00, 0x02, 0x80, 0x02}, kOrvexFrameInfoNotVc3},
      {{0x00, 0x00, 0x02, 0x80, 0x01, 0x09, 0x80}, kOrvexFrameInfoTooShort},  // byte 5 is no signature byte
      {{0x00, 0x00, 0x02, 0x80, 0x01, 0x01, 0x80, 0xA1}, kOrvexFrameInfoNotVc3},
      {{0x00, 0x00, 0x02}, kOrvexFrameInfoTooShort},
  };
  for (const auto& s : kShort) {
    PageEndBuffer buffer(s.bytes);
    ASSERT_NE(nullptr, buffer.data());
    EXPECT_EQ(s.status, OrvexReadFrameInfo(buffer.data(), buffer.size(), nullptr)) << s.bytes.size();
  }
  OrvexFrameInfo info = kUntouched;
  // A null buffer is reported as TooShort even with a sufficient length, and the result is not
  // written.
  EXPECT_EQ(kOrvexFrameInfoTooShort, OrvexReadFrameInfo(nullptr, 640, &info));
  EXPECT_TRUE(Untouched(info));
}

}  // namespace
