// Frame header parser: tag, row-table location, in-header weight tables.
#include <gtest/gtest.h>

#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/frame_header.h"
#include "decoder/scan_order.h"
#include "support/frame_writer.h"

using namespace testsupport;

namespace {

// The lookup result is dereferenced without a null check, so callers must pass IDs that the table
// holds.
const CIDTableEntry& Entry(uint32_t id) { return *FindCIDEntry(id); }

// Builds a complete frame of flat pictures. Just the weight tables, their flags and the bit-depth
// code are taken from spec; its macroblocks and crc setting are ignored. The same picture is
// repeated as often as the entry's frame requires.
std::vector<uint8_t> Frame(uint32_t id, PictureSpec spec) {
  const CIDTableEntry& e = Entry(id);
  PictureSpec flat = FlatPicture(e, 0, 0, 1);
  flat.lumaTable = spec.lumaTable;
  flat.chromaTable = spec.chromaTable;
  flat.bitDepthCode = spec.bitDepthCode;
  flat.lumaWeights = spec.lumaWeights;
  flat.chromaWeights = spec.chromaWeights;
  std::vector<PictureSpec> pics(PicturesPerFrame(e), flat);
  return WriteFrame(e, pics);
}

}  // namespace

TEST(FrameHeader, PlainHeaderFields) {
  const CIDTableEntry& e = Entry(1235);
  std::vector<uint8_t> f = Frame(1235, {});
  ASSERT_FALSE(f.empty());
  // The non-zero header bytes of a 1235 progressive picture.
  EXPECT_EQ(ReadBe32(&f[0]), 0x280u);
  EXPECT_EQ(ReadBe32(&f[4]), 0x010180A0u);
  // The upper half, 0x0438, is 1080 and comes back below as lineCount.
  EXPECT_EQ(ReadBe32(&f[0x18]), 0x04380780u);
  // The top three bits carry the bit-depth code: 0x58 is 010 11000, hence the 2 expected below.
  EXPECT_EQ(f[0x21], 0x58);
  EXPECT_EQ(f[0x22], 0x88);
  EXPECT_EQ(ReadBe32(&f[0x28]), 1235u);
  EXPECT_EQ(f[0x2C], 0x80);
  EXPECT_EQ(ReadBe32(&f[0x168]), 276u);
  EXPECT_EQ(ReadBe32(&f[0x16C]), 0x00440010u);

  FrameHeaderInfo h;
  ASSERT_EQ(kStatusOk, ParseFrameHeader(f.data(), f.size(), e, &h));
  EXPECT_EQ(h.headerSizeWord, 640u);
  EXPECT_EQ(h.lineCount, 1080);
  EXPECT_EQ(h.bitDepthCode, 2);
  EXPECT_EQ(h.compressionID, 1235u);
  EXPECT_EQ(h.frameCodingWord, 1u);
  EXPECT_EQ(h.lumaTableFlag, 0);
  EXPECT_EQ(h.chromaTableFlag, 0);
  EXPECT_EQ(h.rowTableOffset, 0x170u);
  for (int i = 0; i < 64; ++i) {
    // The parser stores weights in zigzag order while the entry keeps them in raster order, so the
    // index must be mapped before comparing.
    EXPECT_EQ(h.lumaWeights[kRasterToZigzag[i]], e.lumaWeights[i]);
    EXPECT_EQ(h.chromaWeights[kRasterToZigzag[i]], e.chromaWeights[i]);
  }
}

TEST(FrameHeader, CodingComesFromTheEntryNotTheHeaderBit) {
  std::vector<uint8_t> f = Frame(1237, {});
  // Clearing the top bit makes the header contradict entry 1237, yet the coding word stays 1.
  // Entry 1243 below gets the opposite contradiction and stays 0.
  f[0x2C] &= 0x7F;
  FrameHeaderInfo h;
  ASSERT_EQ(kStatusOk, ParseFrameHeader(f.data(), f.size(), Entry(1237), &h));
  EXPECT_EQ(h.frameCodingWord, 1u);
  std::vector<uint8_t> g = Frame(1243, {});
  g[0x2C] |= 0x80;
  ASSERT_EQ(kStatusOk, ParseFrameHeader(g.data(), g.size(), Entry(1243), &h));
  EXPECT_EQ(h.frameCodingWord, 0u);
}

TEST(FrameHeader, TagMustBeTwo) {
  // 0x02000000 is the valid tag with its bytes reversed, so reading the word in little-endian
  // order would wrongly accept it.
  for (uint32_t tag : {0u, 1u, 3u, 0x02000000u}) {
    std::vector<uint8_t> f = Frame(1238, {});
    WriteBe32(&f[0x164], tag);
    FrameHeaderInfo h;
    EXPECT_EQ(kErrMacroblockIndices, ParseFrameHeader(f.data(), f.size(), Entry(1238), &h)) << tag;
    EXPECT_EQ(h.rowTableOffset, 0u);
  }
  std::vector<uint8_t> f = Frame(1238, {});
  FrameHeaderInfo h;
  // 0x200 is 512 bytes: enough to reach the valid tag at 0x164, but less than the 640-byte header.
  EXPECT_EQ(kErrMacroblockIndices, ParseFrameHeader(f.data(), 0x200, Entry(1238), &h))
      << "a buffer shorter than a header is refused";
  EXPECT_EQ(kErrMemoryAllocation, ParseFrameHeader(nullptr, f.size(), Entry(1238), &h));
}

TEST(FrameHeader, InHeaderWeightTables) {
  struct Case {
    bool luma, chroma;
    uint32_t tagAt, tableAt;
  };
  // A table takes 128 bytes and pushes the later fields back: the tag moves from 0x164 to 0x1E4
  // with one table and to 0x264 with two. The row table stays 12 bytes after the tag.
  const Case cases[] = {{true, false, 0x1E4, 0x1F0}, {false, true, 0x1E4, 0x1F0},
                        {true, true, 0x264, 0x270}};
  for (uint32_t id : {1237u, 1235u}) {
    const CIDTableEntry& e = Entry(id);
    for (const Case& c : cases) {
      PictureSpec spec;
      spec.lumaTable = c.luma;
      spec.chromaTable = c.chroma;
      spec.lumaWeights.assign(64, 0);
      spec.chromaWeights.assign(64, 0);
      for (int i = 0; i < 64; ++i) {
        // Luma runs from 1 to 64 and chroma from 200 down to 137. The ranges do not overlap, so
        // swapped tables would show. Both are filled even when one flag is off, which proves that
        // an unflagged table falls back to the entry's weights.
        spec.lumaWeights[i] = uint16_t(i + 1);
        spec.chromaWeights[i] = uint16_t(200 - i);
      }
      std::vector<uint8_t> f = Frame(id, spec);
      ASSERT_EQ(ReadBe32(&f[c.tagAt]), 2u);
      FrameHeaderInfo h;
      ASSERT_EQ(kStatusOk, ParseFrameHeader(f.data(), f.size(), e, &h));
      EXPECT_EQ(h.rowTableOffset, c.tableAt);
      EXPECT_EQ(h.lumaTableFlag, c.luma ? 1 : 0);
      EXPECT_EQ(h.chromaTableFlag, c.chroma ? 1 : 0);
      for (int i = 0; i < 64; ++i) {
        EXPECT_EQ(h.lumaWeights[kRasterToZigzag[i]], c.luma ? i + 1 : int(e.lumaWeights[i]));
        EXPECT_EQ(h.chromaWeights[kRasterToZigzag[i]], c.chroma ? 200 - i : int(e.chromaWeights[i]));
      }
    }
  }
}

TEST(FrameHeader, WeightWordUnpacking) {
  // The word 02 00 08 00 gives 8 and 32 for bit-depth code 2, 2 and 8 for code 1.
  for (uint8_t code : {1, 2}) {
    std::vector<uint8_t> f = Frame(1237, {});
    f[0x2C] |= 0x08;
    // The code goes into the top three bits: 1 gives 0x38 and 2 gives 0x58.
    f[0x21] = uint8_t((code << 5) | 0x18);
    // Shift the fields after 0x2F by 128 for the table: rebuild the tag and table there.
    std::vector<uint8_t> g(f.size(), 0);
    std::copy(f.begin(), f.begin() + 0x30, g.begin());
    // The last 128 bytes of the frame are dropped to keep the size unchanged. That is harmless
    // here because the test parses the header and decodes no rows.
    std::copy(f.begin() + 0x30, f.end() - 128, g.begin() + 0x30 + 128);
    for (int k = 0; k < 32; ++k) WriteBe32(&g[0x30 + 4 * k], 0x02000800u);
    FrameHeaderInfo h;
    ASSERT_EQ(kStatusOk, ParseFrameHeader(g.data(), g.size(), Entry(1237), &h));
    EXPECT_EQ(h.lumaWeights[kRasterToZigzag[0]], code == 2 ? 8 : 2);
    EXPECT_EQ(h.lumaWeights[kRasterToZigzag[1]], code == 2 ? 32 : 8);
    // Raster position 63 comes from the last of the 32 words, so this also checks that unpacking
    // reaches the table's end.
    EXPECT_EQ(h.lumaWeights[kRasterToZigzag[63]], code == 2 ? 32 : 8);
  }
}

TEST(FrameHeader, FlaggedTableWithUnknownDepthCodeIsAbsent) {
  // The flag is set but the bit-depth code is 0 or 3: nothing is unpacked, the tag stays
  // at 0x164 and the entry's weights are used (never an earlier picture's).
  const CIDTableEntry& e = Entry(1238);
  for (uint8_t code : {0, 3, 7}) {
    std::vector<uint8_t> f = Frame(1238, {});
    f[0x2C] |= 0x0C;
    f[0x21] = uint8_t((code << 5) | 0x18);
    FrameHeaderInfo h;
    ASSERT_EQ(kStatusOk, ParseFrameHeader(f.data(), f.size(), e, &h)) << int(code);
    EXPECT_EQ(h.rowTableOffset, 0x170u);
    // The reported flags tell whether a table was unpacked, so they are 0 although both header
    // bits are set.
    EXPECT_EQ(h.lumaTableFlag, 0);
    EXPECT_EQ(h.chromaTableFlag, 0);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(h.lumaWeights[kRasterToZigzag[i]], e.lumaWeights[i]);
  }
}
