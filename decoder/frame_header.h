// Frame header parser: reads the FrameHeader fields that decoding and validation need from
// the start of one coded picture. HDCodecCore::ParseFrameHeader forwards here.
#pragma once

#include <cstdint>

#include "base/records.h"

// Header offsets as the reader sees them (the encoder's header writer has its own names).
namespace header_read {
constexpr uint32_t kRowTableTag = 2;            // the u32 at 0x164 (+128 per weight table)
constexpr uint32_t kRowTableTagOffset = 0x164;  // without in-header weight tables
constexpr uint32_t kRowTableOffset = 0x170;     // MBScanIndexTable, without weight tables
constexpr uint32_t kCheckWordMarker = 0x600DC0DE;  // end-of-field bytes 60 0D C0 DE
}  // namespace header_read

struct FrameHeaderInfo {
  uint32_t headerSizeWord = 0;   // u32 at 0x00; payload = picture + (value & ~3)
  uint16_t lineCount = 0;        // u16 at 0x18: active lines of the frame
  uint8_t bitDepthCode = 0;      // bits 7-5 of 0x21: 1 = 8-bit, 2 = 10-bit
  uint32_t compressionID = 0;    // u32 at 0x28
  uint32_t frameCodingWord = 0;  // the entry's frameCoded word (the header bit is not used)
  // Weight tables the header carried and the parser unpacked: the flag bit (0x2C bit 3
  // luma, bit 2 chroma) set and a bit-depth code of 1 or 2. A flagged table with any
  // other code is treated as absent, so the picture uses the entry's weights.
  uint8_t lumaTableFlag = 0;
  uint8_t chromaTableFlag = 0;
  // The picture's dequantisation weights in zigzag scan order: the header's tables where
  // carried, else the compression entry's.
  uint16_t lumaWeights[64] = {};
  uint16_t chromaWeights[64] = {};
  uint64_t rowTableOffset = 0;   // offset of MBScanIndexTable from the picture start
};

// Parses the header at `picture` (pictureBytes readable bytes) with the frame's compression
// entry. 0; kErrMacroblockIndices (-27) when the row-table tag is not 2 or the header's
// fixed part does not fit the picture; kErrMemoryAllocation (-7) for a null argument.
[[nodiscard]] int32_t ParseFrameHeader(const uint8_t* picture, uint64_t pictureBytes,
                                       const CIDTableEntry& entry, FrameHeaderInfo* out);
