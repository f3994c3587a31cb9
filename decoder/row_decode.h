// Bitstream decoding of one macroblock row into dequantised coefficients (the first step
// of every row decode), and the dequantisation arithmetic of both decoder classes.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "decoder/bit_reader.h"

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

// Decodes one macroblock row in consecutive runs of macroblocks, so that a caller can take
// each run through the inverse DCT and the formatter while its records are still in the
// cache. The DC predictors, the bit position and the dequantisation factors carry from one
// run to the next; the runs of a row give exactly the records one call for the whole row
// gives. Start, then Next until the row's macroblocks are done. The code tables and the
// factors are the calling thread's own: a thread walks one row at a time.
struct FastCodeTable;
class MacroblockRowWalker {
 public:
  // Begins row `row` (weights in zigzag scan order). 0, or kErrHuffmanDecode (-5) when
  // the row starts outside the picture.
  int32_t Start(const RowSource& src, int row, const CIDTableEntry& entry,
                const uint16_t* lumaWeights, const uint16_t* chromaWeights, DequantVariant variant);
  // Decodes the row's next mbCount macroblocks into the records at out (cleared first). 0,
  // or kErrHuffmanDecode when the codes consume a bit past the picture end or a
  // coefficient position passes 63; the records then hold whatever was decoded so far and
  // the row must not be continued.
  int32_t Next(MBBlockRecord* out, int mbCount);

 private:
  const CIDTableEntry* entry_ = nullptr;
  const FastCodeTable* fast_ = nullptr;  // the thread's fast tables of entry_
  void* cache_ = nullptr;                // the thread's dequantisation factors of variant_
  DequantVariant variant_ = DequantVariant::kSse2;
  BitReader reader_{nullptr, 0, 0};
  int16_t predictors_[3] = {0, 0, 0};
};

// Decodes row `row` into `mbCount` records at `out` (cleared first); a whole row is
// (frameWidth + 15) / 16 macroblocks. Weights in zigzag scan order. 0, or kErrHuffmanDecode (-5) when the row starts
// outside the picture, its codes consume a bit past the picture end, or a coefficient
// position passes 63; on failure the records hold whatever was decoded so far.
int32_t DecodeMacroblockRow(const RowSource& src, int row, const CIDTableEntry& entry,
                            const uint16_t* lumaWeights, const uint16_t* chromaWeights,
                            DequantVariant variant, MBBlockRecord* out, int mbCount);
