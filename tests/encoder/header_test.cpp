// Picture header bytes, zero fill and the end-of-field marker.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "encoder/frame_header_writer.h"
#include "support/test_support.h"

namespace {

// Every non-zero header byte as offset -> value.
std::map<uint32_t, uint8_t> NonZeroBytes(const uint8_t* header) {
  std::map<uint32_t, uint8_t> out;
  for (uint32_t i = 0; i < 640; ++i)
    if (header[i] != 0) out[i] = header[i];
  return out;
}

// Zero bytes are left out because NonZeroBytes leaves them out too, so the two maps can be
// compared whole. The first four bytes 00 00 02 80, for example, add only offsets 2 and 3, and a
// stray non-zero byte anywhere in the header still breaks the match.
void Expect(std::map<uint32_t, uint8_t>* m, uint32_t offset, std::vector<uint8_t> bytes) {
  for (size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] != 0) (*m)[offset + static_cast<uint32_t>(i)] = bytes[i];
}

// Returns null when the id has no table entry, so callers assert on the result before reading the
// header. Height and bit depth come from the entry, while the row count is the caller's.
uint8_t* WriteHeader(testsupport::GuardedBuffer* buf, uint32_t id, uint32_t code, uint32_t rows) {
  const CIDTableEntry* e = FindCIDEntry(id);
  EXPECT_NE(e, nullptr) << id;
  if (e == nullptr) return nullptr;
  FrameHeaderWriter writer;
  std::memset(buf->data(), 0xEE, buf->size());  // every byte must be written
  EXPECT_EQ(writer.Write(buf->data(), *e, code, e->frameHeight, rows, e->bitDepth), 640u);
  return buf->data();
}

TEST(FrameHeader, Progressive10BitHeaderBytes) {
  testsupport::GuardedBuffer buf(640);
  const uint8_t* h = WriteHeader(&buf, 1235, kPictureProgressive, 68);
  ASSERT_NE(h, nullptr);
  std::map<uint32_t, uint8_t> want;
  // Big-endian 0x00000280 is 640, the header size.
  Expect(&want, 0x00, {0x00, 0x00, 0x02, 0x80});
  Expect(&want, 0x04, {0x01, 0x01, 0x80, 0xA0});
  // 0x0438 is 1080 lines and 0x0780 is 1920 samples.
  Expect(&want, 0x18, {0x04, 0x38, 0x07, 0x80});
  Expect(&want, 0x1D, {0x04, 0x38});
  Expect(&want, 0x21, {0x58, 0x88});
  // 0x04D3 is 1235, the id passed to WriteHeader.
  Expect(&want, 0x28, {0x00, 0x00, 0x04, 0xD3});
  Expect(&want, 0x2C, {0x80});
  Expect(&want, 0x5F, {0x01});
  Expect(&want, 0x167, {0x02});
  // Low half of the big-endian word at 0x168: 0x0114 is 276, which is 4 x 68 rows + 4.
  Expect(&want, 0x16A, {0x01, 0x14});
  Expect(&want, 0x16C, {0x00, 0x44, 0x00, 0x10});
  EXPECT_EQ(NonZeroBytes(h), want);
  EXPECT_TRUE(buf.GuardsIntact());
}

TEST(FrameHeader, SecondFieldOfAnInterlaced8BitFrame) {
  testsupport::GuardedBuffer buf(640);
  const uint8_t* h = WriteHeader(&buf, 1243, kPictureSecondField, 34);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h[5], 3);
  EXPECT_EQ(h[0x21], 0x38);
  EXPECT_EQ(h[0x22], 0x8C);
  EXPECT_EQ(h[0x2C], 0x00);
  // With the 34 rows of one field the word is 4 x 34 + 4 = 140.
  EXPECT_EQ(LoadBE32(h + 0x168), 140u);
  EXPECT_EQ(LoadBE32(h + 0x16C), 0x00220010u);
  // The height stays that of the full frame, 1080, even though the picture is a single field.
  EXPECT_EQ(LoadBE32(h + 0x18), (1080u << 16) | 1920u);
  EXPECT_EQ(LoadBE32(h), 640u);
  for (uint32_t i = 0x170; i < 640; ++i) EXPECT_EQ(h[i], 0) << i;
}

TEST(FrameHeader, GeometryOfThe1440And720LineIDs) {
  struct Case {
    uint32_t id, rows, samples, lines, tableBytes;
  } cases[] = {
      {1244, 34, 1440, 1080, 140},
      {1250, 45, 1280, 720, 184},
      {1251, 45, 1280, 720, 184},
      {1252, 45, 1280, 720, 184},
  };
  for (const Case& c : cases) {
    testsupport::GuardedBuffer buf(640);
    const uint8_t* h = WriteHeader(&buf, c.id, kPictureProgressive, c.rows);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(LoadBE32(h + 0x18), (c.lines << 16) | c.samples) << c.id;
    // The line count is repeated at an odd offset, so it is put together from two bytes.
    EXPECT_EQ(h[0x1D] << 8 | h[0x1E], static_cast<int>(c.lines)) << c.id;
    EXPECT_EQ(LoadBE32(h + 0x28), c.id);
    EXPECT_EQ(LoadBE32(h + 0x168), c.tableBytes) << c.id;
    EXPECT_EQ(h[0x16C] << 8 | h[0x16D], static_cast<int>(c.rows));
    EXPECT_EQ(LoadBE32(h + 0x164), 2u);
  }
}

TEST(FrameHeader, FrameCodedInterlacedScanTextKeepsPictureCodeOne) {
  // Works on a copy, so the changes below do not reach the shared table.
  CIDTableEntry e = *FindCIDEntry(1238);
  std::strncpy(e.scanType, "Interlaced", sizeof e.scanType);
  e.frameCoded = 1;
  testsupport::GuardedBuffer buf(640);
  FrameHeaderWriter writer;
  writer.Write(buf.data(), e, kPictureProgressive, 1080, 68, 8);
  EXPECT_EQ(buf.data()[5], 1);
  EXPECT_EQ(buf.data()[0x2C], 0x80);
  EXPECT_EQ(buf.data()[0x22], 0x8C);
  // The scan text marks the source as interlaced, yet header byte 5 keeps the progressive picture
  // code 1.
  EXPECT_EQ(writer.Fields().interlacedSource, 1u);
  EXPECT_EQ(writer.Fields().crcFlag, 0u);
}

TEST(PadField, ZeroFillsAndTerminatesOrRefuses) {
  const uint32_t p = 4096;
  struct Case {
    uint32_t used;
    // The marker takes four bytes, so p - 4 is the largest fill that still fits, with no padding
    // in between, and p - 3 is the first one refused.
    int32_t result;
  } cases[] = {{640, 0}, {p - 4, 0}, {p - 3, kErrEncodeBufferOverflow}, {p, kErrEncodeBufferOverflow},
               {p + 100, kErrEncodeBufferOverflow}};
  for (const Case& c : cases) {
    testsupport::GuardedBuffer buf(p, 0x77);
    EXPECT_EQ(PadFieldAndTerminate(c.used, buf.data(), p), c.result) << c.used;
    const uint8_t* d = buf.data();
    if (c.result == 0) {
      for (uint32_t i = 0; i < c.used; ++i) ASSERT_EQ(d[i], 0x77) << i;
      for (uint32_t i = c.used; i < p - 4; ++i) ASSERT_EQ(d[i], 0) << i;
      EXPECT_EQ(LoadBE32(d + p - 4), 0x600DC0DEu);
    } else {
      // A refusal must leave the whole buffer as it was, not half padded.
      for (uint32_t i = 0; i < p; ++i) ASSERT_EQ(d[i], 0x77) << i;
    }
    EXPECT_TRUE(buf.GuardsIntact());
  }
}

}  // namespace
