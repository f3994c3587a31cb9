// Test-only VC-3 frame writer.
#include "frame_writer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace testsupport {
namespace {

// Turns quantised macroblock levels into complete frames, from the bits up. WriteFrame walks the
// pictures; for each, WriteHeader lays down the fixed fields and optional weight tables, then
// EncodeRow codes each macroblock row through EncodeBlock into a BitSink of its own. Row bytes are
// packed back to back after the header, and their offsets go into the row table. The check word
// comes last because a CRC covers all the picture's bytes before it. Failure travels upward as
// false or an empty vector, so callers must test for emptiness.
constexpr uint8_t kSlot[8] = {0, 1, 4, 6, 2, 3, 5, 7};       // bitstream block -> record slot
// Indexed by bitstream position like kSlot, not by record slot: positions 2 and 6 are Cb (slots 4
// and 5), positions 3 and 7 are Cr (slots 6 and 7).
constexpr uint8_t kComponent[8] = {0, 0, 1, 2, 0, 0, 1, 2};  // luma, Cb, Cr

// Most significant bit first, flushed to whole 32-bit words.
class BitSink {
 public:
  // Bits of value above length are dropped, and a length of 0 writes nothing.
  void Put(uint32_t value, int length) {
    for (int i = length - 1; i >= 0; --i) {
      acc_ = static_cast<uint8_t>((acc_ << 1) | ((value >> i) & 1));
      if (++bits_ == 8) {
        out_.push_back(acc_);
        acc_ = 0;
        bits_ = 0;
      }
    }
  }
  // Call once, at the end: zero bits complete the last byte, zero bytes complete the last word,
  // and the buffer is moved out. 33 bits become 8 bytes.
  std::vector<uint8_t> Finish() {
    while (bits_ != 0) Put(0, 1);
    while (out_.size() % 4 != 0) out_.push_back(0);
    return std::move(out_);
  }

 private:
  std::vector<uint8_t> out_;
  // Bits of the byte not yet complete, right-aligned; bits_ counts them and stays below 8 between
  // calls.
  uint8_t acc_ = 0;
  int bits_ = 0;
};

// 0 gives 0, 1 gives 1, 5 gives 3 and 1023 gives 10.
int SignificantBits(uint32_t v) {
  int n = 0;
  while (v != 0) {
    ++n;
    v >>= 1;
  }
  return n;
}

// Codes one block as DC difference, then AC levels in scan order, then an end code. The predictor
// is updated for the next block of the same component, so blocks must be coded in bitstream order.
bool EncodeBlock(const CIDTableEntry& e, const int16_t* lv, int16_t& predictor, bool plain64,
                 BitSink& out) {
  const int16_t d = static_cast<int16_t>(static_cast<uint16_t>(lv[0] - predictor));
  predictor = lv[0];
  // Widening before negating keeps -32768 representable; its 16 bits are then refused by the size
  // test below.
  const uint32_t mag = static_cast<uint32_t>(d < 0 ? -int32_t(d) : d);
  const int s = SignificantBits(mag);
  // The range test must come first, since it guards the table index; a zero entry means the size
  // has no code.
  if (s > 13 || e.dcEncode[s] == 0) return false;
  // DC and AC table entries hold the code above an 8-bit length; run entries hold it above a 4-bit
  // length.
  out.Put(e.dcEncode[s] >> 8, e.dcEncode[s] & 255);
  // Negative differences are sent as the complement of their magnitude: +5 is 101 and -5 is 7 - 5
  // = 2, or 010. The leading bit therefore tells the sign, and a difference of 0 needs no bits.
  if (s > 0) out.Put(d > 0 ? mag : (1u << s) - 1 - mag, s);
  const int escapeBits = e.bitDepth - 4;
  int run = 0;
  for (int p = 1; p < 64; ++p) {
    const int v = lv[p];
    if (v == 0) {
      ++run;
      continue;
    }
    const uint32_t m = static_cast<uint32_t>(v < 0 ? -v : v);
    uint32_t index = m;
    uint32_t escape = 0;
    bool escaped = false;
    if (m > 64 || (m == 64 && !plain64)) {
      // Splits a large level into a multiple of 64 and a remainder of 1 to 64. Level 200 gives
      // escape 3 and index 64 + 8 = 72; level 128 gives escape 1 and index 128. An escaped 64 has
      // escape 0 and index 128, which keeps it distinct from plain index 64.
      escape = (m - 1) >> 6;
      index = 64 + (m - 64 * escape);
      escaped = true;
      // With 4 escape bits at 8-bit depth the largest level is 1024; with 6 at 10-bit depth it is
      // 4096.
      if (escape >= (1u << escapeBits)) return false;
    }
    // The upper half of the table means "a run follows", so the run code is written only for these
    // indexes.
    if (run > 0) index += 128;
    out.Put(e.acEncode[index] >> 8, e.acEncode[index] & 255);
    out.Put(v < 0 ? 1 : 0, 1);
    if (escaped) out.Put(escape, escapeBits);
    if (run > 0) out.Put(e.runEncode[run] >> 4, e.runEncode[run] & 15);
    run = 0;
  }
  // Entry 0 ends the block; zeros after the last level are implied and their run is never written.
  out.Put(e.acEncode[0] >> 8, e.acEncode[0] & 255);
  return true;
}

void PutBe16(std::vector<uint8_t>& f, size_t at, uint16_t v) { WriteBe16(f.data() + at, v); }
void PutBe32(std::vector<uint8_t>& f, size_t at, uint32_t v) { WriteBe32(f.data() + at, v); }

// Writes 128 bytes, two weights per word, each left-aligned in its 16-bit half: 10 bits wide for
// code 2, otherwise 8. A non-empty custom table needs 64 values.
void WriteWeightTable(std::vector<uint8_t>& f, size_t at, const uint32_t* entryWeights,
                      const std::vector<uint16_t>& custom, uint8_t code) {
  for (int k = 0; k < 32; ++k) {
    const uint32_t a = custom.empty() ? entryWeights[2 * k] : custom[2 * k];
    const uint32_t b = custom.empty() ? entryWeights[2 * k + 1] : custom[2 * k + 1];
    const uint32_t word = code == 2 ? (a << 22) | (b << 6) : (a << 24) | (b << 8);
    PutBe32(f, at + 4 * k, word);
  }
}

}  // namespace

uint32_t ReadBe32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void WriteBe32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}
void WriteBe16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

int MacroblockColumns(const CIDTableEntry& e) { return (e.frameWidth + 15) / 16; }
// Field coding halves the height before rounding up: 1080 lines give 68 rows as a frame but 34 per
// field.
int MacroblockRowsPerPicture(const CIDTableEntry& e) {
  const int h = e.frameCoded == 1 ? e.frameHeight : e.frameHeight / 2;
  return (h + 15) / 16;
}
int PicturesPerFrame(const CIDTableEntry& e) { return e.frameCoded == 1 ? 1 : 2; }
uint64_t PictureBytes(const CIDTableEntry& e) {
  return e.frameCoded == 1 ? e.frameSize : e.frameSize / 2;
}

PictureSpec UniformPicture(const CIDTableEntry& e, const MacroblockLevels& mb) {
  PictureSpec p;
  p.macroblocks.assign(size_t(MacroblockColumns(e)) * MacroblockRowsPerPicture(e), mb);
  return p;
}

PictureSpec FlatPicture(const CIDTableEntry& e, int16_t dc, int16_t dcChroma, uint16_t q) {
  MacroblockLevels mb;
  mb.q = q;
  for (int b = 0; b < 8; ++b) mb.level[b][0] = b < 4 ? dc : dcChroma;
  return UniformPicture(e, mb);
}

PictureSpec RandomPicture(const CIDTableEntry& e, TestRng& rng, int acPerBlock, int maxLevel,
                          int dcRange, int qMax) {
  PictureSpec p;
  p.macroblocks.resize(size_t(MacroblockColumns(e)) * MacroblockRowsPerPicture(e));
  for (MacroblockLevels& mb : p.macroblocks) {
    mb.q = static_cast<uint16_t>(rng.Range(0, qMax));
    for (int b = 0; b < 8; ++b) {
      mb.level[b][0] = static_cast<int16_t>(rng.Range(-dcRange, dcRange));
      for (int pos = 1; pos < 64; ++pos) {
        // The draw has 63 equally likely values for 63 AC positions, so the expected count equals
        // acPerBlock.
        if (rng.Range(0, 62) >= acPerBlock) continue;
        // About one level in 16 may reach maxLevel; the others stay at 8 or below, so large levels
        // appear without dominating the row size.
        const int big = rng.Range(0, 15) == 0;
        const int m = big ? rng.Range(1, maxLevel) : rng.Range(1, std::min(maxLevel, 8));
        mb.level[b][pos] = static_cast<int16_t>(rng.Range(0, 1) ? m : -m);
      }
    }
  }
  return p;
}

std::vector<uint8_t> EncodeRow(const CIDTableEntry& e, const MacroblockLevels* mbs, int count,
                               bool plain64) {
  BitSink out;
  // Prediction restarts at zero in each row and runs on across its macroblocks, so a row can be
  // decoded without its neighbours.
  int16_t predictor[3] = {0, 0, 0};
  for (int i = 0; i < count; ++i) {
    out.Put(mbs[i].q & 2047u, 11);
    out.Put(0, 1);
    for (int k = 0; k < 8; ++k)
      if (!EncodeBlock(e, mbs[i].level[kSlot[k]], predictor[kComponent[k]], plain64, out)) return {};
  }
  return out.Finish();
}

// 368 without tables, 496 with one, 624 with both.
uint32_t HeaderRowTableOffset(const PictureSpec& p) {
  return 0x170 + 128 * ((p.lumaTable ? 1 : 0) + (p.chromaTable ? 1 : 0));
}

// 68 rows without tables end exactly at 368 + 272 = 640; with both tables the header grows to 896.
uint32_t HeaderSizeFor(const CIDTableEntry& e, const PictureSpec& p) {
  const uint32_t end = HeaderRowTableOffset(p) + 4 * MacroblockRowsPerPicture(e);
  return std::max<uint32_t>(640, (end + 3) & ~3u);
}

namespace {

// The 640-byte header (more with weight tables) of picture `index` at frame byte `base`.
bool WriteHeader(const CIDTableEntry& e, const PictureSpec& pic, int index, std::vector<uint8_t>& frame,
                 size_t base) {
  const int rows = MacroblockRowsPerPicture(e);
  const uint8_t code = pic.bitDepthCode != 0 ? pic.bitDepthCode : (e.bitDepth == 8 ? 1 : 2);
  // Weight tables sit at 0x30 and push all later fields back by 128 bytes each, hence the shift on
  // every offset from 0x5C on.
  const uint32_t shift = HeaderRowTableOffset(pic) - 0x170;
  uint8_t* h = frame.data() + base;
  h[4] = 1;
  h[5] = pic.structure != 0 ? pic.structure : (e.frameCoded == 1 ? 1 : uint8_t(2 + index));
  h[6] = static_cast<uint8_t>(0x80 | (pic.crc ? 0x10 : 0));
  h[7] = 0xA0;
  PutBe16(frame, base + 0x18, e.frameHeight);
  PutBe16(frame, base + 0x1A, e.frameWidth);
  PutBe16(frame, base + 0x1D, e.frameHeight);
  h[0x21] = static_cast<uint8_t>((code << 5) | 0x18);
  h[0x22] = std::strcmp(e.scanType, "Progressive") == 0 ? 0x88 : 0x8C;
  PutBe32(frame, base + 0x28, e.compressionID);
  h[0x2C] = static_cast<uint8_t>((e.frameCoded == 1 ? 0x80 : 0) | (pic.lumaTable ? 0x08 : 0) |
                                 (pic.chromaTable ? 0x04 : 0));
  size_t at = base + 0x30;
  if (pic.lumaTable) {
    WriteWeightTable(frame, at, e.lumaWeights, pic.lumaWeights, code);
    at += 128;
  }
  if (pic.chromaTable) WriteWeightTable(frame, at, e.chromaWeights, pic.chromaWeights, code);
  PutBe32(frame, base + shift + 0x5C, 1);
  if (!pic.ancillary.empty()) {
    if (pic.ancillary.size() > 255) return false;
    // Must follow the word write at 0x5C, which would clear this flag in its last byte.
    h[shift + 0x5F] |= 0x80;
    h[shift + 0x60] = static_cast<uint8_t>(pic.ancillary.size());
    // The length is a single byte, hence the limit of 255; the longest packet starts at 0x65, just
    // clear of the length byte at 0x60.
    std::memcpy(h + shift + 0x164 - pic.ancillary.size(), pic.ancillary.data(), pic.ancillary.size());
  }
  PutBe32(frame, base + shift + 0x164, 2);
  // Counts the two 16-bit fields that follow plus 4 bytes per row: 276 for 68 rows.
  PutBe32(frame, base + shift + 0x168, 4 + 4 * rows);
  PutBe16(frame, base + shift + 0x16C, static_cast<uint16_t>(rows));
  PutBe16(frame, base + shift + 0x16E, 16);
  PutBe32(frame, base, HeaderSizeFor(e, pic));
  return true;
}

}  // namespace

std::vector<uint8_t> WriteFrame(const CIDTableEntry& e, const std::vector<PictureSpec>& pictures) {
  const uint64_t pictureBytes = PictureBytes(e);
  const int rows = MacroblockRowsPerPicture(e);
  const int cols = MacroblockColumns(e);
  // Zero fill supplies the padding between the last row and the check word; a picture not supplied
  // stays all zero.
  std::vector<uint8_t> frame(e.frameSize, 0);
  for (size_t i = 0; i < pictures.size() && i < size_t(PicturesPerFrame(e)); ++i) {
    const PictureSpec& pic = pictures[i];
    if (pic.macroblocks.size() != size_t(rows) * cols) return {};
    const size_t base = i * pictureBytes;
    const uint32_t shift = HeaderRowTableOffset(pic) - 0x170;
    const uint32_t headerSize = HeaderSizeFor(e, pic);
    uint8_t* h = frame.data() + base;
    if (!WriteHeader(e, pic, int(i), frame, base)) return {};
    uint64_t offset = 0;
    for (int r = 0; r < rows; ++r) {
      const std::vector<uint8_t> bits = EncodeRow(e, &pic.macroblocks[size_t(r) * cols], cols, pic.plain64);
      if (bits.empty() && cols > 0) return {};
      // The extra 4 bytes reserve room for the check word.
      if (headerSize + offset + bits.size() + 4 > pictureBytes) return {};
      // Offsets count from the end of the header, so the first row's is 0.
      PutBe32(frame, base + shift + 0x170 + 4 * r, static_cast<uint32_t>(offset));
      std::memcpy(h + headerSize + offset, bits.data(), bits.size());
      offset += bits.size();
    }
    const uint32_t check = pic.crc ? ReferenceCrc32(h, pictureBytes - 4) : 0x600DC0DEu;
    PutBe32(frame, base + pictureBytes - 4, check);
  }
  return frame;
}

void RewriteCheckWords(const CIDTableEntry& e, std::vector<uint8_t>& frame) {
  const uint64_t pictureBytes = PictureBytes(e);
  for (int i = 0; i < PicturesPerFrame(e); ++i) {
    uint8_t* h = frame.data() + i * pictureBytes;
    // The flag is read from the frame's own header, so a test that flips it also changes which
    // kind of word is written.
    WriteBe32(h + pictureBytes - 4, (h[6] & 0x10) ? ReferenceCrc32(h, pictureBytes - 4) : 0x600DC0DEu);
  }
}

// Serves as a plain bit-by-bit reference. The single byte 0x01 yields 0x04C11DB7, and empty input
// yields 0.
uint32_t ReferenceCrc32(const uint8_t* data, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t in = (data[i] >> bit) & 1;
      const uint32_t out = crc >> 31;
      crc <<= 1;
      if (in != out) crc ^= 0x04C11DB7u;
    }
  }
  return crc;
}

}  // namespace testsupport
