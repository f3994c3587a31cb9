// Frame validation: tells whether a compressed frame is well formed without decoding it
// (check words, compression IDs, alignment, structure, headers, and a walk over every code
// word of every macroblock row). HDCodecCore::ValidateFrame forwards here.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "decoder/frame_header.h"

// Walks the row whose first bit is byte `rowStart` of a picture of `pictureBytes` bytes.
// 0 and *rowEnd = rowStart + 4 * ceil(bits / 32); kErrHuffmanDecode (-5) when a block's
// coefficient index passes 64 or the walk would consume a bit past the picture end.
[[nodiscard]] int32_t ScanMacroblockRow(const CIDTableEntry& entry, const uint8_t* picture,
                                        uint64_t pictureBytes, uint64_t rowStart,
                                        uint64_t* rowEnd);

// What validation leaves for the codec core: the frame's entry and the last header parsed.
struct FrameValidationState {
  const CIDTableEntry* entry = nullptr;
  FrameHeaderInfo header;
};

// Validates `frame`, which holds the whole frame of the compression ID at its byte 0x28.
// First, a frame naming an ID whose frame is larger than the caller's `cid`'s is refused
// with -4 (reading it would leave the caller's buffer). Then in order: the check words (-28, or -4 for an unknown frame ID), the caller's `cid` in the
// table (-26, not compared with the frame's), `codecReady` (-8), 16-byte alignment (-19),
// the structure byte (-4 unless 1 for a frame-coded ID or 2 / 3 for a field-coded one),
// then per picture: its ID equal to the frame's (-4), its header (-27), its line count
// equal to the entry's height (-27), its header size, row table and row starts inside the
// picture (-27), every row's codes (-5), and every row but the last ending where the next
// row starts (-27). 0 when all pass. `state` may be null.
[[nodiscard]] int32_t ValidateFrame(uint16_t cid, const uint8_t* frame, bool codecReady,
                                    FrameValidationState* state);
