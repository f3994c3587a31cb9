// Ancillary-data extraction: the line-numbered packets a FrameHeader carries before its
// macroblock-row table (count at 0x60, packets ending at 0x164, flag bit 7 of 0x5F).
// HDCodecCore::ExtractMetadata forwards here.
#pragma once

#include <cstdint>

constexpr uint32_t kAncillaryOutputBytes = 256;
constexpr uint32_t kAncillarySecondFieldLine = 564;  // lines from here on: second field

// Copies the packets of one header selected by `mode` (2: lines below 564, 3: lines 564
// and above, any other: all) to `out`; *total is the running byte count of the output
// (at most 256), updated only when the whole header was taken. A packet that does not
// start with 0xFF, runs past the area's end at 0x164, or would take the total past 256
// makes the header contribute nothing (0, *total unchanged). kErrInvalidParameterCode
// (-41) when the header has no packets.
[[nodiscard]] int32_t ExtractAncillaryPackets(const uint8_t* header, uint8_t* out, uint32_t* total,
                                              uint32_t mode);

// Collects the packets of one frame (first header, then the second field's) into the
// host's 256-byte buffer, zero-filled after them. 0; kErrNonHdFormat (-4), output
// untouched, for a structure byte other than 1, 2, 3 or a two-field frame whose ID is not
// in the table; kErrMemoryAllocation for null pointers. `frameBytes`, when not 0, is the
// size of the caller's frame buffer (the configured ID's frame size): a two-field frame
// whose second header would lie past it is refused with -4 instead of being read.
[[nodiscard]] int32_t ExtractMetadata(const uint8_t* frame, uint8_t* out, uint64_t frameBytes = 0);
