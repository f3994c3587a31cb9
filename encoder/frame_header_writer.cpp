/*
 * Serializes a picture's 640-byte header in strict field order through one bit writer, and closes
 * a finished picture with zero fill and an end marker. Write drives the private helpers in
 * sequence. Each appends where the last one stopped, so their order fixes the byte offsets. The
 * byte count is kept by hand beside the bit writer, so a field added or widened must change both.
 * PadFieldAndTerminate is independent of the class and runs after the payload is coded.
 */
#include "encoder/frame_header_writer.h"

#include <cstring>

#include "base/status.h"
#include "encoder/encoder_records.h"

// The largest row table ends at the header's last byte, so the header never passes its
// 640 bytes.
static_assert(kHeaderRowTable + 4 * kMaxFrameMBRows <= kFrameHeaderBytes, "row table inside the header");

void FrameHeaderWriter::Put(uint32_t value, int bits) {
  // A shift by 32 would be undefined, so full words skip the mask. Narrower values are cut so that
  // excess bits can't spill into neighbouring fields.
  if (bits < 32) value &= (1u << bits) - 1u;
  bits_.Put(value, bits);
}

void FrameHeaderWriter::WriteHeaderGeometry(const CIDTableEntry& entry, uint32_t lines,
                                            uint32_t bitDepth) {
  FrameHeaderFields& f = fields_;
  f.lines = lines;
  f.samples = entry.frameWidth;
  f.byte1C = 0;
  f.linesAgain = lines;
  f.word1F = 0;
  f.bitDepthCode = bitDepth == 10 ? 2 : 1;
  f.byte21Field = 3;
  f.fourBitFieldA = 1;
  f.fourBitFieldB = 1;
  f.interlacedSource =
      std::strncmp(entry.scanType, "Progressive", sizeof entry.scanType) != 0 ? 1 : 0;
  PutWord((f.lines << 16) | (f.samples & 0xFFFFu));  // 0x18-0x1B
  Put(f.byte1C, 8);                                  // 0x1C
  Put(f.linesAgain, 16);                             // 0x1D-0x1E
  // The 30-bit field at 0x1F..0x22, then 14 and 28 zero bits complete byte 0x27.
  Put(f.word1F, 16);
  Put(f.bitDepthCode, 3);
  Put(f.byte21Field, 2);
  Put(f.fourBitFieldA, 4);
  Put(f.fourBitFieldB, 4);
  Put(f.interlacedSource, 1);
  Put(0, 14);
  // The 42 zero bits take two calls because one Put carries at most 32. The total is 56 + 30 + 42
  // = 128 bits, the 16 bytes added below.
  Put(0, 28);
  headerBytes_ += 16;
}

void FrameHeaderWriter::WriteHeaderZeroWords() {
  for (uint32_t w : fields_.reservedWords) PutWord(w);  // 0x30-0x4F
  WriteHeaderFlagBits();
}

void FrameHeaderWriter::WriteHeaderFlagBits() {
  Put(fields_.byte50Flag, 1);  // 0x50-0x5B
  Put(0, 31);
  PutWord(0);
  PutWord(0);
  // Covers the eight reserved words of the caller too: 32 + 12 bytes.
  headerBytes_ += 44;
}

void FrameHeaderWriter::WriteHeaderPadding() {
  PutWord(1);  // 0x5C: bit 7 of byte 0x5F marks ancillary packets later
  PutWord(0);  // 0x60: ancillary byte count
  for (int i = 0; i < 64; ++i) PutWord(0);  // 0x64-0x163
  headerBytes_ += 264;
}

void FrameHeaderWriter::WriteRowTablePlaceholder(uint32_t mbRows) {
  PutWord(2);                // 0x164
  // Counts the four bytes at 0x16C plus the table, so 68 rows give 276.
  PutWord(4 + 4 * mbRows);   // 0x168
  Put(mbRows, 16);           // 0x16C
  Put(16, 16);               // 0x16E
  // Zeros for now; the real offsets are stored once row sizes are known.
  for (uint32_t r = 0; r < mbRows; ++r) PutWord(0);  // MBScanIndexTable
  headerBytes_ += 12 + 4 * mbRows;
}

uint32_t FrameHeaderWriter::Write(uint8_t* picture, const CIDTableEntry& entry,
                                  uint32_t pictureCode, uint32_t lines, uint32_t mbRows,
                                  uint32_t bitDepth) {
  pictureStart_ = picture;
  bits_ = enc::BitWriter(picture, kFrameHeaderBytes);
  headerBytes_ = 0;
  fields_ = FrameHeaderFields{};
  FrameHeaderFields& f = fields_;

  PutWord(0);  // header size, stored last
  Put(f.byte4, 8);
  Put(pictureCode, 8);
  Put(f.byte6Field, 2);
  Put(f.byte6Bit5, 1);
  Put(f.crcFlag, 1);
  Put(0, 4);
  Put(f.byte7Bit7, 1);
  Put(f.byte7Field, 3);
  Put(0, 4);
  for (int i = 0; i < 4; ++i) PutWord(0);  // 0x08-0x17
  headerBytes_ += 24;

  WriteHeaderGeometry(entry, lines, bitDepth);

  f.compressionID = entry.compressionID;
  f.frameCoded = entry.frameCoded == 1 ? 1 : 0;
  f.lumaTableFlag = 0;
  f.chromaTableFlag = 0;
  PutWord(f.compressionID);  // 0x28
  Put(f.frameCoded, 1);      // 0x2C-0x2F
  Put(f.byte2CBits, 3);
  Put(f.lumaTableFlag, 1);
  Put(f.chromaTableFlag, 1);
  Put(f.byte2CBit1, 1);
  Put(0, 25);
  headerBytes_ += 8;

  WriteHeaderZeroWords();
  WriteHeaderPadding();
  WriteRowTablePlaceholder(mbRows > kMaxFrameMBRows ? kMaxFrameMBRows : mbRows);
  // With 34 rows the count stands at 368 + 136 = 504, so 34 zero words follow; with 68 rows it is
  // already 640.
  while (headerBytes_ < kFrameHeaderBytes) {
    PutWord(0);
    headerBytes_ += 4;
  }
  bits_.Finish();
  StoreBE32(pictureStart_, headerBytes_);
  return headerBytes_;
}

int32_t PadFieldAndTerminate(uint32_t usedBytes, uint8_t* picture, uint32_t pictureBytes) {
  // Signed 64-bit, so a used count beyond the picture goes negative instead of wrapping to a huge
  // room.
  const int64_t room = static_cast<int64_t>(pictureBytes) - static_cast<int64_t>(usedBytes);
  if (room < static_cast<int64_t>(kEndMarkerBytes)) return kErrEncodeBufferOverflow;
  std::memset(picture + usedBytes, 0, pictureBytes - usedBytes);
  // Must follow the fill, which also clears these four bytes.
  StoreBE32(picture + pictureBytes - kEndMarkerBytes, kEndOfFieldMarker);
  return kStatusOk;
}
