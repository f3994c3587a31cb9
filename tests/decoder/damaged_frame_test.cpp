// Hostile frames: each kind of damage with the status of decoding (through the SDK, the
// frame in a buffer of exactly its size, the output between guard bytes) and of
// validation.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "base/cid_table.h"
#include "codec/host_frame.h"
#include "base/status.h"
#include "decoder/frame_validation.h"
#include "include/orvex_codec.h"
#include "platform/diag.h"
#include "support/frame_writer.h"
#include "support/test_support.h"
#include "support/uncomp_format.h"

using namespace testsupport;

namespace {

using Damage = void (*)(const CIDTableEntry&, std::vector<uint8_t>&);

// One row of the table below. The damage is applied to a freshly written frame of the given ID,
// and a result passes when it is a member of the matching set. A set holds several codes where the
// outcome depends on the picture data that the damage hits.
struct DamageCase {
  const char* name;
  uint32_t id;                    // compression ID of the frame and of the codec
  // A plain function pointer, so the lambdas in the table can't capture anything; sizes and row
  // counts come from the entry they are passed.
  Damage damage;
  std::set<int32_t> decode;       // acceptable decode results
  std::set<int32_t> validate;     // acceptable validation results
};

// Row offsets are big-endian 32-bit words from 0x170 of a picture, so row 7 has its word at 0x18C.
// The value counts from byte 640 of that picture, not from the start of the frame; `base` is where
// the picture starts.
uint32_t RowOffset(const std::vector<uint8_t>& f, uint64_t base, int r) {
  return ReadBe32(&f[base + 0x170 + 4 * r]);
}

// Zeros from the middle of row r to the end of its data: zero bits decode as level-1
// codes until a block passes position 63.
void ZeroRowTail(const CIDTableEntry& e, std::vector<uint8_t>& f, uint64_t base, int r) {
  const int rows = MacroblockRowsPerPicture(e);
  const uint64_t start = base + 640 + RowOffset(f, base, r);
  uint64_t end = 0;
  // A row ends where the next one starts, which holds only while the offset table is intact, so
  // this must run before any damage to the table.
  if (r + 1 < rows) {
    end = base + 640 + RowOffset(f, base, r + 1);
  } else {  // the last row's length is where its codes end
    // The scan works relative to the picture: it takes the row start without `base` and gives an
    // end that needs `base` added again.
    EXPECT_EQ(0, ScanMacroblockRow(e, &f[base], PictureBytes(e), start - base, &end));
    end += base;
  }
  // The first half stays, so the row still begins with its written codes. A row at 1000 to 1400 is
  // zeroed from 1200 to 1399.
  std::fill(f.begin() + long(start + (end - start) / 2), f.begin() + long(end), 0);
}

const DamageCase kCases[] = {
    {"intact", 1252, [](const CIDTableEntry&, std::vector<uint8_t>&) {}, {0}, {0}},
    {"intact two fields", 1254, [](const CIDTableEntry&, std::vector<uint8_t>&) {}, {0}, {0}},
    {"bit flips in the payload", 1252,
     [](const CIDTableEntry&, std::vector<uint8_t>& f) {
       // Starts beyond byte 640, leaving the header and row table as written. XOR changes the byte
       // at each position: bit 4 at 700, bit 1 at 1697.
       for (size_t i = 700; i < 40000; i += 997) f[i] ^= uint8_t(1 << (i % 8));
     },
     {0, kErrHuffmanDecode}, {kErrHuffmanDecode, kErrMacroblockIndices}},
    {"zeroed tail of a row", 1252,
     [](const CIDTableEntry& e, std::vector<uint8_t>& f) { ZeroRowTail(e, f, 0, 10); },
     {kErrHuffmanDecode}, {kErrHuffmanDecode}},
    {"row offsets out of order", 1252,
     [](const CIDTableEntry&, std::vector<uint8_t>& f) {
       // Both offsets are read before either is written, otherwise the swap would store one of
       // them twice.
       const uint32_t a = RowOffset(f, 0, 3), b = RowOffset(f, 0, 4);
       WriteBe32(&f[0x170 + 12], b);
       WriteBe32(&f[0x170 + 16], a);
     },
     {0}, {kErrMacroblockIndices}},  // rows are independent: decoding still succeeds
    {"row offset past the end", 1252,
     [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0x170 + 4 * 7], 0xFFFFFFF0u); },
     {kErrHuffmanDecode}, {kErrMacroblockIndices}},
    {"row offset at the end marker", 1252,
     [](const CIDTableEntry& e, std::vector<uint8_t>& f) {
       // Offsets count from byte 640, so this value puts the row start on the last four bytes of
       // the picture.
       WriteBe32(&f[0x170 + 4 * 44], uint32_t(PictureBytes(e) - 640 - 4));
     },
     {kErrHuffmanDecode}, {kErrMacroblockIndices}},
    {"zeroed header size", 1252, [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0], 0); },
     {0, kErrHuffmanDecode}, {kErrHuffmanDecode, kErrMacroblockIndices}},
    {"huge header size", 1252,
     [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0], 0xFFFFFFFFu); },
     {kErrHuffmanDecode}, {kErrMacroblockIndices}},
    {"unknown compression ID", 1252,
     [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0x28], 1245); },
     {kErrNonHdFormat}, {kErrNonHdFormat}},
    {"another geometry's compression ID", 1252,
     [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0x28], 1237); },
     {kErrNonHdFormat}, {kErrNonHdFormat}},  // its frame would be larger than the buffer
    {"structure byte 2 on a frame-coded ID", 1252, [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 2; },
     {kErrNonHdFormat}, {kErrNonHdFormat}},
    {"structure byte 7", 1252, [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 7; },
     {kErrNonHdFormat}, {kErrNonHdFormat}},
    {"structure byte 1 on a field-coded ID", 1254, [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[5] = 1; },
     {kErrNonHdFormat}, {kErrNonHdFormat}},
    {"second field names another ID", 1254,
     [](const CIDTableEntry& e, std::vector<uint8_t>& f) { WriteBe32(&f[PictureBytes(e) + 0x28], 1242); },
     {0}, {kErrNonHdFormat}},  // decoding reads both fields with the frame's entry
    {"row-table tag 0", 1252, [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe32(&f[0x164], 0); },
     {kErrMacroblockIndices}, {kErrMacroblockIndices}},
    {"truncated last row", 1252,
     [](const CIDTableEntry& e, std::vector<uint8_t>& f) { ZeroRowTail(e, f, 0, MacroblockRowsPerPicture(e) - 1); },
     {kErrHuffmanDecode}, {kErrHuffmanDecode}},
    {"truncated last row of the second field", 1254,
     [](const CIDTableEntry& e, std::vector<uint8_t>& f) {
       // The second field is a picture of its own, with its own row table, and starts PictureBytes
       // into the frame.
       ZeroRowTail(e, f, PictureBytes(e), MacroblockRowsPerPicture(e) - 1);
     },
     {kErrHuffmanDecode}, {kErrHuffmanDecode}},
    {"wrong CRC", 1252,
     [](const CIDTableEntry& e, std::vector<uint8_t>& f) {
       // Byte 6 is inside the range the CRC covers, so it is set before the sum is taken.
       f[6] |= 0x10;
       // Inverting one bit of the right sum guarantees a mismatch, whatever the frame contains.
       WriteBe32(&f[PictureBytes(e) - 4], ReferenceCrc32(f.data(), PictureBytes(e) - 4) ^ 1);
     },
     {0}, {kErrCrcNotOk}},  // decoding does not test check words
    {"missing end marker", 1252, [](const CIDTableEntry&, std::vector<uint8_t>& f) { f[f.size() - 1] = 0; },
     {0}, {kErrCrcNotOk}},
    {"line count 2048", 1252, [](const CIDTableEntry&, std::vector<uint8_t>& f) { WriteBe16(&f[0x18], 2048); },
     {0}, {kErrMacroblockIndices}},  // decoding takes its rows from the entry
};

// The seed depends only on the test seed and the ID, so within a run all cases of one ID damage
// the same frame. Frames under 300000 bytes get a smaller limit, 3 for 60, when their pictures are
// drawn.
std::vector<uint8_t> WrittenFrame(const CIDTableEntry& e) {
  TestRng rng(TestSeed() ^ e.compressionID);
  std::vector<PictureSpec> pics;
  // One generator serves both fields, so the second continues the random sequence and doesn't
  // repeat the first.
  for (int i = 0; i < PicturesPerFrame(e); ++i)
    pics.push_back(RandomPicture(e, rng, 1, 6, e.frameSize < 300000 ? 3 : 60, 32));
  return WriteFrame(e, pics);
}

}  // namespace

class DamagedFrames : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitializeQuorOptimizedOrvexCodec(), 0); }
};

TEST_F(DamagedFrames, DecodeAndValidationCodes) {
  for (const DamageCase& c : kCases) {
    const CIDTableEntry& e = *FindCIDEntry(c.id);
    std::vector<uint8_t> frame = WrittenFrame(e);
    ASSERT_EQ(frame.size(), e.frameSize) << c.name;
    // These two cases damage the check words themselves, and rewriting them would undo the damage.
    // They are matched by name, so renaming one in the table means changing it here too.
    const bool keepCheckWords = std::string(c.name) == "wrong CRC" || std::string(c.name) == "missing end marker";
    c.damage(e, frame);
    // With fresh check words, validation meets the intended damage and not just a stale CRC. The
    // entry comes from the case because the ID in the frame may be overwritten.
    if (!keepCheckWords) RewriteCheckWords(e, frame);

    // Validation: the frame, exactly frameSize bytes, 16-byte aligned (vector storage).
    {
      plat::ScopedDiagCapture quiet;
      const int32_t v = ValidateFrame(uint16_t(c.id), frame.data(), true, nullptr);
      EXPECT_TRUE(c.validate.count(v)) << c.name << ": validation " << v;
    }

    // Decoding: 8-bit UYVY, layout 1 (interleaved fields), one and three threads.
    for (int threads : {1, 3}) {
      // Each thread count gets a new codec, so nothing carries over from the previous decode.
      QuorHDCodecSDK* codec = CreateQuorOptimizedOrvexCodec();
      ASSERT_NE(codec, nullptr);
      UnCompInfo info = UnCompFormat(8, 1, 1, 1, 1);
      ASSERT_EQ(codec->SetCompressionID(uint16_t(c.id)), 0);
      ASSERT_EQ(codec->SetDecodeThreadCount(threads), 0);
      ASSERT_EQ(codec->Configure(&info, 2), 0) << c.name;
      // Must describe the same output as `info` above, though pixel format and component code are
      // passed in the opposite order here. The guard bytes directly follow this size, so a
      // mismatch would misplace them.
      const HostFrameLayout layout =
          ComputeHostFrameLayout(1, 8, e.frameWidth, e.frameHeight, 1, 0, 0, 1);
      GuardedBuffer out(layout.totalBytes);
      const int32_t d = codec->DecodeFrame(frame.data(), out.data(), 0, 0);
      // EXPECT, not ASSERT: after a wrong status the guards are still checked, the codec is
      // deleted and the remaining cases run.
      EXPECT_TRUE(c.decode.count(d)) << c.name << ": decode " << d << " with " << threads << " threads";
      EXPECT_TRUE(out.GuardsIntact()) << c.name << ": wrote outside the output buffer";
      DeleteQuorOptimizedOrvexCodec(codec);
    }
  }
}
