// Bitstream decoding of one macroblock row into dequantised coefficients (the first step
// of every row decode), and the dequantisation arithmetic of both decoder classes.
#pragma once

#include <cstdint>

#include "base/records.h"

// How AC levels are dequantised; the two decoder classes differ only here. One AC level
// L (1..4096) at scale s = 13 - bitDepth, weight w, quantiser scale q:
// e = int16(w * q); t = int16(L * e + (e >> 1) + r); coefficient +-(v), wrapped to 16 bits.
enum class DequantVariant {
  kPlain,  // HDDecoder: r = 0 whenever e == 2^s, else 2^(s-1); v = t / 2^s (toward zero)
  kSse2,   // HDDecoder_IntelSSE2: r = 0 when q == 1 and w == 2^s, else 2^(s-1); v = t >> s
};

// Where one picture's macroblock rows are: byte offsets inside [0, pictureBytes).
struct RowSource {
  const uint8_t* picture = nullptr;
  uint64_t pictureBytes = 0;
  uint64_t payloadOffset = 0;   // header size word & ~3
  uint64_t rowTableOffset = 0;  // MBScanIndexTable
};

// Byte offset of row r's first bit (payload + (table[r] & ~3)), or -1 when the table entry
// or the row start do not lie inside the picture.
int64_t RowStartOffset(const RowSource& src, int row);

// Decodes row `row` into `mbCount` records at `out` (cleared first); a whole row is
// (frameWidth + 15) / 16 macroblocks. Weights in zigzag scan order. 0, or kErrHuffmanDecode (-5) when the row starts
// outside the picture, its codes consume a bit past the picture end, or a coefficient
// position passes 63; on failure the records hold whatever was decoded so far.
int32_t DecodeMacroblockRow(const RowSource& src, int row, const CIDTableEntry& entry,
                            const uint16_t* lumaWeights, const uint16_t* chromaWeights,
                            DequantVariant variant, MBBlockRecord* out, int mbCount);
