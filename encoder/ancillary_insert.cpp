#include "encoder/ancillary_insert.h"

#include <cstring>

#include "base/status.h"
#include "encoder/frame_header_writer.h"

namespace {

constexpr uint8_t kPacketStart = 0xFF;
constexpr uint32_t kPacketOverhead = 7;

uint32_t PacketLine(const uint8_t* packet) {
  return (uint32_t(packet[2] & 0x0F) << 7) | (packet[1] & 0x7F);
}

// Marks the header as carrying n packet bytes.
void WritePlacement(uint8_t* header, uint32_t n) {
  header[kHeaderPacketFlagByte] |= 0x80;
  header[kHeaderPacketCountByte] = static_cast<uint8_t>(n);
  header[kHeaderCrcFlagByte] &= static_cast<uint8_t>(~0x10);
}

// Copies the accepted packets for which `take` holds, in list order, so that they end
// at 0x164; `n` is their total size.
template <typename Take>
void CopyPackets(uint8_t* header, const uint8_t* packets, uint32_t accepted, uint32_t n,
                 Take take) {
  uint8_t* out = header + kHeaderPacketAreaEnd - n;
  for (uint32_t pos = 0; pos < accepted;) {
    const uint8_t* p = packets + pos;
    const uint32_t size = kPacketOverhead + p[5];
    if (take(p)) {
      std::memcpy(out, p, size);
      out += size;
    }
    pos += size;
  }
}

}  // namespace

int32_t InsertAncillaryPackets(uint8_t* frame, const uint8_t* packets, const CIDTableEntry& entry,
                               uint32_t* acceptedBytes) {
  if (acceptedBytes != nullptr) *acceptedBytes = 0;
  if (packets == nullptr) return kErrMetaDataExtraction;
  if (frame == nullptr) return kErrMemoryAllocation;
  if (packets[0] != kPacketStart) return kErrMetaDataExtraction;

  // Accept a prefix of the list of at most 255 bytes. Only the start byte and the
  // count of a packet that may still fit are read.
  uint32_t total = 0;
  while (total + kPacketOverhead <= kMaxAncillaryBytes && packets[total] == kPacketStart) {
    const uint32_t size = kPacketOverhead + packets[total + 5];
    if (total + size > kMaxAncillaryBytes) break;
    total += size;
  }

  if (entry.frameCoded == 1) {
    WritePlacement(frame, total);
    CopyPackets(frame, packets, total, total, [](const uint8_t*) { return true; });
    if (acceptedBytes != nullptr) *acceptedBytes = total;
    return kStatusOk;
  }

  uint32_t first = 0;
  for (uint32_t pos = 0; pos < total;) {
    const uint8_t* p = packets + pos;
    if ((p[1] & 0x80) == 0) return kErrMetaDataExtraction;
    const uint32_t size = kPacketOverhead + p[5];
    if (PacketLine(p) < kSecondFieldFirstLine) first += size;
    pos += size;
  }
  const uint32_t second = total - first;
  if (first > 0) {
    WritePlacement(frame, first);
    CopyPackets(frame, packets, total, first,
                [](const uint8_t* p) { return PacketLine(p) < kSecondFieldFirstLine; });
  }
  if (second > 0) {
    uint8_t* header = frame + entry.frameSize / 2;
    WritePlacement(header, second);
    CopyPackets(header, packets, total, second,
                [](const uint8_t* p) { return PacketLine(p) >= kSecondFieldFirstLine; });
  }
  if (acceptedBytes != nullptr) *acceptedBytes = total;
  return kStatusOk;
}
