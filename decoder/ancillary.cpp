// Ancillary-data packet extraction.
#include "decoder/ancillary.h"

#include <cstring>

#include "base/cid_table.h"
#include "base/status.h"
#include "decoder/bit_reader.h"

namespace {

// Gathers line-numbered packets from one or two picture headers into a 256-byte buffer.
// ExtractMetadata picks the headers by the structure byte at offset 5 and calls
// ExtractAncillaryPackets for each, which checks and copies packet by packet. The running total
// ties the calls together: it places the second header's output behind the first's and tells how
// much of the buffer is left to zero.
constexpr uint32_t kAreaEnd = 0x164;  // packets end here, where the row-table tag starts
constexpr uint32_t kPacketOverhead = 7;  // FF, two line bytes, two IDs, count, checksum

}  // namespace

int32_t ExtractAncillaryPackets(const uint8_t* header, uint8_t* out, uint32_t* total,
                                uint32_t mode) {
  if (header == nullptr || out == nullptr || total == nullptr) return kErrMemoryAllocation;
  if ((header[0x5F] & 0x80) == 0 || header[0x60] == 0) return kErrInvalidParameterCode;
  uint32_t p = kAreaEnd - header[0x60];  // n <= 255, so p >= 0x65
  uint32_t t = *total;
  while (p < kAreaEnd) {
    if (p + kPacketOverhead > kAreaEnd || header[p] != 0xFF) return kStatusOk;
    // Seven low bits come from the first line byte and four high bits from the second: 0x34 and
    // 0x04 give 4 * 128 + 52 = 564.
    const uint32_t line = ((header[p + 2] & 0x0Fu) << 7) | (header[p + 1] & 0x7Fu);
    const uint32_t size = kPacketOverhead + header[p + 5];
    if (p + size > kAreaEnd) return kStatusOk;  // would copy the row-table tag as data
    const bool selected = mode == 2 ? line < kAncillarySecondFieldLine
                        : mode == 3 ? line >= kAncillarySecondFieldLine
                                    : true;
    if (selected) {
      // Packets already copied stay in out, but *total keeps its old value, so ExtractMetadata
      // overwrites them with the next header's packets or the zero fill.
      if (t + size > kAncillaryOutputBytes) return kStatusOk;
      std::memcpy(out, header + p, size);
      out += size;
      t += size;
    }
    p += size;
  }
  *total = t;
  return kStatusOk;
}

int32_t ExtractMetadata(const uint8_t* frame, uint8_t* out, uint64_t frameBytes) {
  if (frame == nullptr || out == nullptr) return kErrMemoryAllocation;
  uint32_t t = 0;
  int32_t r = kStatusOk;
  const uint8_t structure = frame[5];
  if (structure == 1) {
    r = ExtractAncillaryPackets(frame, out, &t, 1);
  } else if (structure == 2 || structure == 3) {
    const CIDTableEntry* entry = FindCIDEntry(LoadBigEndian32(frame + 0x28));
    if (entry == nullptr) return kErrNonHdFormat;
    if (frameBytes != 0 && entry->frameSize / 2 + kAreaEnd > frameBytes) return kErrNonHdFormat;
    (void)ExtractAncillaryPackets(frame, out, &t, 2);
    const uint8_t* second = frame + entry->frameSize / 2;
    r = ExtractAncillaryPackets(second, out + t, &t, second[5] == 3 ? 3 : 2);
  } else {
    return kErrNonHdFormat;
  }
  std::memset(out + t, 0, kAncillaryOutputBytes - t);
  // A header without packets is no failure here: the host gets the zero-filled rest of the buffer
  // and 0.
  return r == kErrInvalidParameterCode ? kStatusOk : r;
}
