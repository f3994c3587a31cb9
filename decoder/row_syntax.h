// The macroblock-row syntax, walked once for decoding and once for validation: per
// macroblock an 11-bit quantiser scale and one unused bit, then eight blocks in the
// bitstream order Y0 Y1 Cb0 Cr0 Y2 Y3 Cb1 Cr1, each a DC size code with its difference
// bits and AC codes (level, sign, escape bits, run code) up to end of block.
#pragma once

#include <cstdint>

#include "codec/records.h"
#include "codec/status.h"
#include "decoder/bit_reader.h"

// Bitstream block k goes to record slot kBlockSlot[k] (record order Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0
// Cr1) and uses component kBlockComponent[k] (0 luma, 1 Cb, 2 Cr).
inline constexpr uint8_t kBlockSlot[8] = {0, 1, 4, 6, 2, 3, 5, 7};
inline constexpr uint8_t kBlockComponent[8] = {0, 0, 1, 2, 0, 0, 1, 2};

// DC difference of size s from its s bits b: b when its top bit is set, else b - (2^s - 1).
inline int32_t DcDifference(uint32_t size, uint32_t bits) {
  if (size == 0) return 0;
  if ((bits >> (size - 1)) & 1) return static_cast<int32_t>(bits);
  return static_cast<int32_t>(bits) - static_cast<int32_t>((1u << size) - 1);
}

// AC decode entry for the window's top 16 bits (one table read, thresholds T1 and T2).
inline uint16_t LookupAcEntry(const CIDTableEntry& e, uint32_t top16) {
  if ((top16 >> 8) <= e.acLimit8) return e.acDecode8[top16 >> 8];
  if ((top16 >> 4) <= e.acLimit12) return e.acDecode12[(top16 >> 4) & 255];
  return e.acDecode16[top16 & 511];
}

// Walks `mbCount` macroblocks. The sink receives BeginMacroblock(q), Dc(slot, component,
// difference) and Ac(slot, component, position, level, negative). Returns 0, or
// kErrHuffmanDecode when a coefficient position passes 63 or a consumed bit lies past the
// end of the picture (checked after every macroblock, so garbage stops early).
template <class Sink>
inline int32_t WalkMacroblockRow(const CIDTableEntry& e, BitReader& br, int mbCount, Sink& sink) {
  const int dcBits = e.dcLookupBits;
  const int escapeBits = e.bitDepth - 4;  // 4 or 6
  for (int mb = 0; mb < mbCount; ++mb) {
    br.Fill();
    sink.BeginMacroblock(br.Read(11));
    br.Skip(1);
    for (int k = 0; k < 8; ++k) {
      const int slot = kBlockSlot[k];
      const int comp = kBlockComponent[k];
      br.Fill();
      const uint8_t dc = e.dcDecode[br.Peek(dcBits)];
      br.Skip(dc & 15);
      const uint32_t size = dc >> 4;
      sink.Dc(slot, comp, DcDifference(size, br.Read(static_cast<int>(size))));
      int p = 1;
      for (;;) {
        br.Fill();
        const uint16_t entry = LookupAcEntry(e, br.Peek(16));
        br.Skip(entry & 31);
        if (entry & 0x80) break;  // end of block
        const bool negative = br.Read(1) != 0;
        uint32_t level = entry >> 9;
        if (entry & 0x40) level += br.Read(escapeBits) * 64;
        if (entry & 0x20) {
          const int16_t run = e.runDecode[br.Peek(10)];
          br.Skip(run & 255);
          p += run >> 8;
        }
        if (p > 63) return kErrHuffmanDecode;
        sink.Ac(slot, comp, p, level, negative);
        ++p;
      }
    }
    if (br.Overrun()) return kErrHuffmanDecode;
  }
  return kStatusOk;
}
