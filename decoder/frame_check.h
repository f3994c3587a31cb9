// Frame check: every coded picture ends in a check word, the CRC-32 of the rest of the
// picture when its header's CRC flag (bit 4 of byte 6) is set, else the end-of-field
// marker 60 0D C0 DE.
#pragma once

#include <cstddef>
#include <cstdint>

// One step of the picture CRC over a big-endian 32-bit word: polynomial 0x04C11DB7, most
// significant bit first, no reflection, no final xor (the CRC starts at 0).
uint32_t Crc32Step(uint32_t crc, uint32_t word);
// The same CRC over `size` bytes in stream order, continuing from `crc`.
uint32_t Crc32Bytes(uint32_t crc, const uint8_t* data, size_t size);

// Tests the check word of every picture of `frame`, which holds the whole frame of the
// compression ID at its byte 0x28 (one picture of frameSize bytes, or two of frameSize / 2;
// the structure byte is not consulted). 0; kErrCrcNotOk (-28) at the first wrong check
// word; kErrNonHdFormat (-4) for an ID not in the table; kErrMemoryAllocation for null.
// Writes one empty line to the diagnostic sink per CRC-tested picture.
[[nodiscard]] int32_t VerifyFrameCrc(const uint8_t* frame);
