// Ancillary-data packets in the header of an encoded frame.
//
// A packet is 0xFF, b1, b2, two identifier bytes, a data count c, c data bytes and a
// checksum byte (7 + c bytes); packets follow one another and the list ends at the
// first byte that is not 0xFF where a packet would begin. The line number is
// ((b2 & 0x0F) << 7) | (b1 & 0x7F); in a field-coded frame lines below 564 go to the
// first field, the others to the second, and every packet must have bit 7 of b1 set.
// At most 255 bytes of packets are taken per frame; packets beyond are dropped.
#pragma once

#include <cstdint>

#include "base/records.h"

constexpr uint32_t kMaxAncillaryBytes = 255;
constexpr uint32_t kSecondFieldFirstLine = 564;

// Copies the packets into the header(s) of `frame`, an encoded frame of `entry`'s
// compression ID, so that they end at byte 0x164; sets bit 7 of byte 0x5F, stores the
// byte count at 0x60 and clears the CRC flag of each header that receives packets.
// 0, or -39 for an empty list or (field-coded) a packet without bit 7 of b1, with the
// frame unchanged. The packet list is never read past its first 254 bytes. `acceptedBytes`
// (may be null) receives the bytes placed, so a caller can tell whether packets were
// dropped (the call still succeeds then).
int32_t InsertAncillaryPackets(uint8_t* frame, const uint8_t* packets, const CIDTableEntry& entry,
                               uint32_t* acceptedBytes);
