// Frame check (CRC-32, end-of-field marker) and frame validation of written frames, good
// and damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/frame_check.h"
#include "decoder/frame_header.h"
#include "decoder/frame_validation.h"
#include "support/frame_writer.h"
#include "platform/diag.h"
#include "support/test_support.h"

using namespace testsupport;

namespace {

const CIDTableEntry& Entry(uint32_t id) { return *FindCIDEntry(id); }

// Seeding with the ID makes the content repeatable for a given test seed. One generator serves all
// pictures of the frame, so a second field continues the random sequence instead of restarting it.
// crc0 applies to the first picture and crc1 to any later one.
std::vector<uint8_t> GoodFrame(uint32_t id, bool crc0 = false, bool crc1 = false, int ac = 2) {
  const CIDTableEntry& e = Entry(id);
  TestRng rng(TestSeed() ^ id);
  std::vector<PictureSpec> pics;
  for (int i = 0; i < PicturesPerFrame(e); ++i) {
    const bool tight = e.frameSize < 300000;  // 1254: about 200 bits per macroblock
    // Small frames get one AC level per block, levels up to 4 and a narrow DC range, so that the
    // coded rows still fit. Otherwise the level limit is 40 for 8-bit entries and 100 for deeper
    // ones.
    pics.push_back(RandomPicture(e, rng, tight ? 1 : ac, tight ? 4 : e.bitDepth == 8 ? 40 : 100, tight ? 3 : 200, 16));
    pics.back().crc = i == 0 ? crc0 : crc1;
  }
  std::vector<uint8_t> f = WriteFrame(e, pics);
  EXPECT_FALSE(f.empty()) << id;
  return f;
}

// The CRC check writes one diagnostic line for a picture whose CRC it compares, so this count
// tells how many pictures were reached.
int NewlineCount(const std::string& s) { return int(std::count(s.begin(), s.end(), '\n')); }

// A cid of 0 means that the ID is taken from the frame's own header at 0x28. Any other value plays
// the part of a caller's ID, which may differ from the frame's.
int32_t Validate(const std::vector<uint8_t>& f, uint16_t cid = 0) {
  const uint16_t id = cid != 0 ? cid : uint16_t(ReadBe32(&f[0x28]));
  return ValidateFrame(id, f.data(), true, nullptr);
}

// Moves every row after `row` of picture `pic` 4 bytes further, leaving a zero word.
void InsertSpareWord(const CIDTableEntry& e, std::vector<uint8_t>& f, int pic, int row) {
  // The row after the given one must exist, because its table entry marks where the gap opens. Row
  // offsets count from the payload, which starts 640 bytes into the picture.
  const uint64_t base = pic * PictureBytes(e);
  const int rows = MacroblockRowsPerPicture(e);
  uint8_t* table = &f[base + 0x170];
  const uint64_t payload = base + 640;
  const uint32_t from = ReadBe32(table + 4 * (row + 1));
  // The move ends 4 bytes before the check word, which therefore stays in place. The word just
  // before it is overwritten, so the picture needs at least 4 bytes of zero fill after its last
  // row.
  const uint64_t end = base + PictureBytes(e) - 8;
  // Source and destination overlap with the destination higher, so the copy has to run from the
  // end; a forward copy would overwrite bytes not yet moved.
  std::copy_backward(f.begin() + long(payload + from), f.begin() + long(end),
                     f.begin() + long(end + 4));
  for (int k = 0; k < 4; ++k) f[payload + from + k] = 0;
  // Later rows moved by 4 bytes, so their offsets follow. The rows still decode, and the gap is
  // the sole fault left to find.
  for (int r = row + 1; r < rows; ++r) WriteBe32(table + 4 * r, ReadBe32(table + 4 * r) + 4);
  RewriteCheckWords(e, f);
}

}  // namespace

TEST(FrameCrc, KnownValuesAndEquivalentForms) {
  const uint8_t one[4] = {0, 0, 0, 1};
  // With a zero start value and no bit reflection or final inversion, the CRC of the word 1 is the
  // generator polynomial itself.
  EXPECT_EQ(Crc32Bytes(0, one, 4), 0x04C11DB7u);
  EXPECT_EQ(Crc32Step(0, 1), 0x04C11DB7u);
  TestRng rng(TestSeed());
  std::vector<uint8_t> data(4096);
  for (uint8_t& b : data) b = rng.Byte();
  uint32_t stepped = 0;
  // The step form takes big-endian words, so the data length must be a multiple of 4, as 4096 is.
  for (size_t i = 0; i < data.size(); i += 4) stepped = Crc32Step(stepped, ReadBe32(&data[i]));
  EXPECT_EQ(stepped, ReferenceCrc32(data.data(), data.size()));
  EXPECT_EQ(Crc32Bytes(0, data.data(), data.size()), stepped);
}

TEST(FrameCrc, CheckWordsPerPicture) {
  struct Case {
    uint32_t id;
    bool crc0, crc1;
    int damage;  // 0 none, 1 flip a byte in picture 0, 2 in picture 1, 3 break picture 1's marker
    int32_t want;
    int newlines;
  };
  // Without a CRC, payload damage goes unnoticed, since just the end marker is compared. With CRCs
  // in both fields, damage in picture 0 stops the check after one line, while damage in picture 1
  // gives two.
  const Case cases[] = {
      {32771, false, false, 0, kStatusOk, 0}, {32771, true, false, 0, kStatusOk, 1},
      {32771, true, false, 1, kErrCrcNotOk, 1}, {32771, false, false, 1, kStatusOk, 0},
      {1254, true, false, 0, kStatusOk, 1},     {1254, true, true, 0, kStatusOk, 2},
      {1254, true, true, 1, kErrCrcNotOk, 1},   {1254, true, true, 2, kErrCrcNotOk, 2},
      {1254, false, false, 3, kErrCrcNotOk, 0},
  };
  for (const Case& c : cases) {
    const CIDTableEntry& e = Entry(c.id);
    std::vector<uint8_t> f = GoodFrame(c.id, c.crc0, c.crc1, 1);
    if (c.damage == 1) f[700] ^= 0x40;
    if (c.damage == 2) f[PictureBytes(e) + 700] ^= 0x40;
    if (c.damage == 3) f[f.size() - 1] ^= 1;
    // The capture lives for one case, so its text holds no lines from earlier cases.
    plat::ScopedDiagCapture capture;
    EXPECT_EQ(VerifyFrameCrc(f.data()), c.want) << c.id << " damage " << c.damage;
    EXPECT_EQ(NewlineCount(capture.Text()), c.newlines) << c.id << " damage " << c.damage;
  }
  // A progressive structure byte does not change the picture count of a field-coded ID.
  std::vector<uint8_t> f = GoodFrame(1254);
  f[5] = 1;
  // This breaks the second picture's marker. Had the structure byte reduced the count to one
  // picture, the damage would be missed and the check would pass.
  f[f.size() - 2] ^= 1;
  EXPECT_EQ(VerifyFrameCrc(f.data()), kErrCrcNotOk);
  // The CRC flag with an end-of-field marker in place of the CRC fails.
  std::vector<uint8_t> g = GoodFrame(32771);
  g[6] |= 0x10;
  EXPECT_EQ(VerifyFrameCrc(g.data()), kErrCrcNotOk);
  // The check word is still wrong, but an ID outside the table is reported first.
  WriteBe32(&g[0x28], 1245);
  EXPECT_EQ(VerifyFrameCrc(g.data()), kErrNonHdFormat);
}

TEST(FrameValidation, GoodFramesPass) {
  // The zero fill after each picture's last row is never compared with anything.
  for (uint32_t id : {32771u, 32772u, 36864u, 1252u, 1254u}) {
    std::vector<uint8_t> f = GoodFrame(id);
    EXPECT_EQ(Validate(f), kStatusOk) << id;
    FrameValidationState state;
    EXPECT_EQ(ValidateFrame(uint16_t(id), f.data(), true, &state), kStatusOk);
    EXPECT_EQ(state.entry, FindCIDEntry(id));
    EXPECT_EQ(state.header.compressionID, id);
  }
  // A caller's ID that is in the table but is not the frame's is accepted, unless the
  // frame's own ID has the larger frame (its reads would leave the caller's buffer).
  EXPECT_EQ(Validate(GoodFrame(32771), 1238), kStatusOk);
  std::vector<uint8_t> big = GoodFrame(1252);
  // The CRC flag is off in this frame, so changing the header needs no new check word.
  WriteBe32(&big[0x28], 1251);  // same raster, 458752-byte frames
  EXPECT_EQ(Validate(big, 1252), kErrNonHdFormat);
  // A 64-coefficient block (63 plain codes then end of block, index 64) is accepted.
  const CIDTableEntry& e = Entry(36864);
  MacroblockLevels mb;
  for (int p = 1; p < 64; ++p) mb.level[2][p] = 1;
  PictureSpec pic = UniformPicture(e, MacroblockLevels{});
  pic.macroblocks[0] = mb;
  std::vector<uint8_t> f = WriteFrame(e, {pic});
  EXPECT_EQ(Validate(f), kStatusOk);
}

TEST(FrameValidation, OrderOfTheTests) {
  std::vector<uint8_t> f = GoodFrame(32771);
  // The 16 extra bytes leave room for the copy that starts 4 bytes in.
  std::vector<uint8_t> shifted(f.size() + 16);
  uint8_t* mis = shifted.data() + 4;  // vector storage is 16-byte aligned
  std::copy(f.begin(), f.end(), mis);
  EXPECT_EQ(ValidateFrame(32771, mis, true, nullptr), kErrInputBufferUnaligned);
  mis[100] ^= 1;
  mis[6] |= 0x10;  // a wrong check word is reported before the alignment
  EXPECT_EQ(ValidateFrame(32771, mis, true, nullptr), kErrCrcNotOk);
  // The changes above were made to the shifted copy, so f is still a good, aligned frame and each
  // remaining call has a single cause of failure.
  EXPECT_EQ(ValidateFrame(1245, f.data(), true, nullptr), kErrCidNotInList);
  EXPECT_EQ(ValidateFrame(32771, f.data(), false, nullptr), kErrNoInitialization);
  EXPECT_EQ(ValidateFrame(32771, nullptr, true, nullptr), kErrMemoryAllocation);
}

TEST(FrameValidation, DamagedFrames) {
  struct Case {
    const char* name;
    uint32_t id;
    int32_t want;
    void (*damage)(const CIDTableEntry&, std::vector<uint8_t>&);
  };
  const Case cases[] = {
      {"structure 7", 32771, kErrNonHdFormat, [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 7; }},
      {"structure 0", 32771, kErrNonHdFormat, [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 0; }},
      {"field structure on a frame-coded ID", 36864, kErrNonHdFormat,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 2; }},
      {"progressive structure on a field-coded ID", 1254, kErrNonHdFormat,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 1; }},
      {"second field names another ID", 1254, kErrNonHdFormat,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) { WriteBe32(&f[PictureBytes(e) + 0x28], 1237); }},
      {"second field names an unknown ID", 1254, kErrNonHdFormat,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) { WriteBe32(&f[PictureBytes(e) + 0x28], 7); }},
      {"row-table tag 0", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0x164], 0); }},
      {"line count 2048", 32771, kErrMacroblockIndices,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe16(&f[0x18], 2048); }},
      {"line count 0", 32771, kErrMacroblockIndices,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe16(&f[0x18], 0); }},
      {"huge header size", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0], 0xFFFFFFFFu); }},
      {"header size past the picture", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) { WriteBe32(&f[0], uint32_t(PictureBytes(e))); }},
      {"row offset past the end", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0x170 + 4 * 5], 0xFFFFFF00u); }},
      {"row offsets out of order", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) {
         // Entries 2 and 3 of the row table are exchanged. Both offsets remain inside the picture,
         // so a bounds test alone would not catch this.
         const uint32_t a = ReadBe32(&f[0x170 + 8]), b = ReadBe32(&f[0x170 + 12]);
         WriteBe32(&f[0x170 + 8], b);
         WriteBe32(&f[0x170 + 12], a);
       }},
      {"spare word after row 3", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) { InsertSpareWord(e, f, 0, 3); }},
      {"spare word after a second-field row", 1254, kErrMacroblockIndices,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) { InsertSpareWord(e, f, 1, 0); }},
      {"truncated last row", 36864, kErrHuffmanDecode,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) {
         // The last row keeps its valid start and its first 8 bytes; the rest is zeroed up to the
         // check word. The row table therefore passes and the fault appears in decoding.
         const uint32_t last = ReadBe32(&f[0x170 + 4 * (MacroblockRowsPerPicture(e) - 1)]);
         std::fill(f.begin() + 640 + last + 8, f.begin() + long(PictureBytes(e) - 4), 0);
       }},
      {"last row starts at the end marker", 36864, kErrMacroblockIndices,
       [](const CIDTableEntry& e, std::vector<uint8_t>& f) {
         // Offsets count from byte 640, so this value lands exactly on the picture's last 4 bytes,
         // the marker. It is refused as a bad index, not as a decoding error.
         WriteBe32(&f[0x170 + 4 * (MacroblockRowsPerPicture(e) - 1)], uint32_t(PictureBytes(e) - 640 - 4));
       }},
      {"bit flips in the payload", 36864, kErrHuffmanDecode,
       [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[660] ^= 0xFF; f[661] ^= 0x0F; }},
  };
  for (const Case& c : cases) {
    const CIDTableEntry& e = Entry(c.id);
    std::vector<uint8_t> f = GoodFrame(c.id);
    c.damage(e, f);
    // Check words are tested before the row table and the rows, so they are renewed after the
    // damage; otherwise a stale CRC could hide the error that the case expects.
    RewriteCheckWords(e, f);
    const int32_t got = Validate(f, uint16_t(c.id));
    // A flipped payload bit may keep the row decodable and only move its end.
    if (std::string(c.name) == "bit flips in the payload") {
      EXPECT_TRUE(got == kErrHuffmanDecode || got == kErrMacroblockIndices) << c.name << " " << got;
    } else {
      EXPECT_EQ(got, c.want) << c.name;
    }
  }
}

TEST(FrameValidation, IndexPast64Fails) {
  // 63 plain level-1 codes then end of block: in code set 1237 level 1 is 00 and end of
  // block 101. Turning that end of block into 000 (a 64th level-1 code) makes index 65.
  const CIDTableEntry& e = Entry(36864);
  MacroblockLevels mb;
  for (int p = 1; p < 64; ++p) mb.level[0][p] = 1;  // DC 0: the size-0 code 000
  PictureSpec pic = UniformPicture(e, MacroblockLevels{});
  pic.macroblocks[0] = mb;
  std::vector<uint8_t> f = WriteFrame(e, {pic});
  // The undamaged frame must pass first, so that the later failure can be put down to the two
  // cleared bits.
  ASSERT_EQ(Validate(f), kStatusOk);
  // The macroblock starts with 12 bits, then 3 for the DC code, then 63 levels of 3 bits each
  // (code 00 plus a sign bit). End of block thus starts at bit 204, which is bit 4 of byte 665.
  const int eobBit = 12 + 3 + 63 * 3;
  // Bits count from the most significant end: bit 204 uses mask 0x08 and bit 206 mask 0x02.
  auto clearBit = [&](int bit) { f[640 + bit / 8] &= uint8_t(~(0x80 >> (bit % 8))); };
  clearBit(eobBit);
  clearBit(eobBit + 2);
  RewriteCheckWords(e, f);
  EXPECT_EQ(Validate(f), kErrHuffmanDecode);
}
