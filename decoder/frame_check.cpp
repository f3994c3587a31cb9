// Picture CRC-32 and end-of-field marker check.
#include "decoder/frame_check.h"

#include <array>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/bit_reader.h"
#include "decoder/frame_header.h"
#include "platform/diag.h"

namespace {

// Compares the last four bytes of each picture in a frame with either a CRC-32 of the bytes before
// them or a fixed marker. The CRC runs byte by byte through a 256-entry table built at compile
// time, and Crc32Step feeds one word through the same loop. VerifyFrameCrc takes picture count and
// size from the table entry of the frame's ID and stops at the first mismatch.
constexpr uint32_t kCrcPolynomial = 0x04C11DB7u;

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i << 24;
    // For i = 1, seven shifts bring the bit to the top and the eighth drops it and leaves the
    // polynomial, so t[1] = 0x04C11DB7.
    for (int b = 0; b < 8; ++b) c = (c & 0x80000000u) ? (c << 1) ^ kCrcPolynomial : c << 1;
    t[i] = c;
  }
  return t;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t Crc32Bytes(uint32_t crc, const uint8_t* data, size_t size) {
  for (size_t i = 0; i < size; ++i) crc = (crc << 8) ^ kCrcTable[(crc >> 24) ^ data[i]];
  return crc;
}

uint32_t Crc32Step(uint32_t crc, uint32_t word) {
  // Top byte first, so that one word step equals four byte steps in stream order.
  const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8),
                            uint8_t(word)};
  return Crc32Bytes(crc, bytes, 4);
}

int32_t VerifyFrameCrc(const uint8_t* frame) {
  if (frame == nullptr) return kErrMemoryAllocation;
  const CIDTableEntry* entry = FindCIDEntry(LoadBigEndian32(frame + 0x28));
  if (entry == nullptr) return kErrNonHdFormat;
  const bool frameCoded = entry->frameCoded == 1;
  const uint64_t pictureBytes = frameCoded ? entry->frameSize : entry->frameSize / 2;
  for (int i = 0; i < (frameCoded ? 1 : 2); ++i) {
    const uint8_t* picture = frame + i * pictureBytes;
    const uint32_t word = LoadBigEndian32(picture + pictureBytes - 4);
    if (picture[6] & 0x10) {
      // Whole words from the start: (P - 4) / 4 of them (every P is a multiple of 4).
      const uint32_t crc = Crc32Bytes(0, picture, (pictureBytes - 4) & ~uint64_t(3));
      plat::DiagWrite("\n");
      if (crc != word) return kErrCrcNotOk;
    } else if (word != header_read::kCheckWordMarker) {
      return kErrCrcNotOk;
    }
  }
  return kStatusOk;
}
