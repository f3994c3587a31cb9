// The 640-byte header of a coded picture and the end of a picture (zero fill and the
// end-of-field bytes 60 0D C0 DE). Multi-byte fields are big-endian; the header is
// written through the encoder's bit writer, one field at a time.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "encoder/bit_writer.h"

// Picture codes of header byte 5.
constexpr uint32_t kPictureProgressive = 1;
constexpr uint32_t kPictureFirstField = 2;
constexpr uint32_t kPictureSecondField = 3;

// Header offsets other parts of the encoder use.
constexpr uint32_t kHeaderPacketFlagByte = 0x5F;   // bit 7: ancillary packets present
constexpr uint32_t kHeaderPacketCountByte = 0x60;
constexpr uint32_t kHeaderPacketAreaEnd = 0x164;   // packets end here
constexpr uint32_t kHeaderRowTable = 0x170;        // MBScanIndexTable
constexpr uint32_t kHeaderCrcFlagByte = 6;         // bit 4: a CRC replaces the end marker
constexpr uint32_t kEndOfFieldMarker = 0x600DC0DEu;

// The value written for each header field, in header order.
struct FrameHeaderFields {
  uint32_t byte4 = 1;
  uint32_t byte6Field = 2;       // bits 7-6 of byte 6
  uint32_t byte6Bit5 = 0;
  uint32_t crcFlag = 0;          // this writer never sets it
  uint32_t byte7Bit7 = 1;
  uint32_t byte7Field = 2;       // bits 6-4 of byte 7
  uint32_t compressionID = 0;
  uint32_t byte2CBits = 0;       // bits 6-4 of byte 0x2C
  uint32_t lumaTableFlag = 0;
  uint32_t chromaTableFlag = 0;
  uint32_t byte2CBit1 = 0;
  uint32_t lines = 0;            // lines of the whole frame
  uint32_t samples = 0;          // the compression ID's coded width
  uint32_t byte1C = 0;
  uint32_t linesAgain = 0;
  uint32_t word1F = 0;
  uint32_t bitDepthCode = 1;     // 1 for 8-bit, 2 for 10-bit
  uint32_t byte21Field = 3;      // bits 4-3 of byte 0x21
  uint32_t fourBitFieldA = 1;    // bits 2-0 of 0x21 and bit 7 of 0x22
  uint32_t fourBitFieldB = 1;    // bits 6-3 of 0x22
  uint32_t interlacedSource = 0; // bit 2 of 0x22
  uint32_t reservedWords[8] = {};
  uint32_t byte50Flag = 0;
  uint32_t frameCoded = 0;       // bit 7 of byte 0x2C
};

class FrameHeaderWriter {
 public:
  // Writes the header of one picture at `picture` (640 bytes, row table all zero) and
  // returns the header byte count (640). `lines` is the height of the whole frame,
  // `mbRows` the macroblock rows of this picture, `bitDepth` 8 or 10.
  uint32_t Write(uint8_t* picture, const CIDTableEntry& entry, uint32_t pictureCode,
                 uint32_t lines, uint32_t mbRows, uint32_t bitDepth);
  const FrameHeaderFields& Fields() const { return fields_; }

 private:
  // The low `bits` bits of value (1..32).
  void Put(uint32_t value, int bits);
  void PutWord(uint32_t value) { Put(value, 32); }
  void WriteHeaderGeometry(const CIDTableEntry& entry, uint32_t lines, uint32_t bitDepth);
  void WriteHeaderZeroWords();
  void WriteHeaderFlagBits();
  void WriteHeaderPadding();
  void WriteRowTablePlaceholder(uint32_t mbRows);

  FrameHeaderFields fields_;
  uint8_t* pictureStart_ = nullptr;
  enc::BitWriter bits_{nullptr, 0};  // over the picture's 640 header bytes
  uint32_t headerBytes_ = 0;
};

// Zero-fills bytes usedBytes .. pictureBytes - 1 of the picture and writes 60 0D C0 DE
// into its last four bytes: 0, or -17 (nothing written) when fewer than 4 bytes are left.
int32_t PadFieldAndTerminate(uint32_t usedBytes, uint8_t* picture, uint32_t pictureBytes);

// Big-endian stores and loads of header words.
inline void StoreBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}
inline uint32_t LoadBE32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
