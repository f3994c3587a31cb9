// Test-only VC-3 frame writer: builds compressed frames from quantised levels with the
// compression ID's own code words (acEncode, runEncode, dcEncode) and the 640-byte header
// layout, so decode, validation and extraction tests need no encoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/records.h"
#include "test_support.h"

namespace testsupport {

// One macroblock as the bitstream carries it.
struct MacroblockLevels {
  uint16_t q = 1;               // 11-bit quantiser scale of the macroblock header
  // Record block order Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1; per block, index 0 is the absolute DC
  // value and index p (1..63) the signed AC level at zigzag scan position p.
  int16_t level[8][64] = {};
};

struct PictureSpec {
  std::vector<MacroblockLevels> macroblocks;  // rows x columns, row after row
  uint8_t structure = 0;      // header byte 5; 0 = the natural code (1, or 2 / 3 for fields)
  bool crc = false;           // set the CRC flag and end the picture with its CRC
  bool lumaTable = false;     // carry the entry's luma weights in the header
  bool chromaTable = false;   // carry the entry's chroma weights in the header
  uint8_t bitDepthCode = 0;   // bits 7-5 of byte 0x21; 0 = from the entry (1 or 2)
  bool plain64 = false;       // code magnitude 64 with the plain code (the encoder escapes it)
  std::vector<uint8_t> ancillary;  // packet bytes, stored so that they end at the row tag
  // Raster-order weights written when a table is carried (empty: the entry's).
  std::vector<uint16_t> lumaWeights, chromaWeights;
};

int MacroblockColumns(const CIDTableEntry& e);
int MacroblockRowsPerPicture(const CIDTableEntry& e);
int PicturesPerFrame(const CIDTableEntry& e);
uint64_t PictureBytes(const CIDTableEntry& e);

// A picture of identical macroblocks: every block DC `dc` (luma) / `dcChroma`, no AC.
PictureSpec FlatPicture(const CIDTableEntry& e, int16_t dc, int16_t dcChroma, uint16_t q);
// Random levels: `acPerBlock` AC levels on average per block, magnitudes up to maxLevel
// (at most 1024 at 8 bits, 4096 at 10 bits), DC values within +-dcRange, q in 1..qMax.
PictureSpec RandomPicture(const CIDTableEntry& e, TestRng& rng, int acPerBlock, int maxLevel,
                          int dcRange, int qMax);
// Rows x columns macroblocks copied from one.
PictureSpec UniformPicture(const CIDTableEntry& e, const MacroblockLevels& mb);

// Codes `count` macroblocks as one row: bytes, a whole number of 32-bit words. Empty when a
// value has no code (a DC difference beyond the DC sizes, a level beyond the escapes).
std::vector<uint8_t> EncodeRow(const CIDTableEntry& e, const MacroblockLevels* mbs, int count,
                               bool plain64 = false);

// A whole frame (frameSize bytes) of the given pictures (one, or two for field coding).
// Empty when the rows do not fit a picture.
std::vector<uint8_t> WriteFrame(const CIDTableEntry& e, const std::vector<PictureSpec>& pictures);

// Recomputes every picture's check word after a test changed bytes: its CRC when its
// header's CRC flag is set, else the end-of-field marker.
void RewriteCheckWords(const CIDTableEntry& e, std::vector<uint8_t>& frame);

// Header geometry of a written picture.
uint32_t HeaderRowTableOffset(const PictureSpec& p);  // 0x170 + 128 per weight table
uint32_t HeaderSizeFor(const CIDTableEntry& e, const PictureSpec& p);

// Bitwise CRC-32: polynomial 0x04C11DB7, initial 0, most significant bit first, no xor.
uint32_t ReferenceCrc32(const uint8_t* data, size_t size);

// Big-endian helpers for tests that damage frames.
uint32_t ReadBe32(const uint8_t* p);
void WriteBe32(uint8_t* p, uint32_t v);
void WriteBe16(uint8_t* p, uint16_t v);

}  // namespace testsupport
