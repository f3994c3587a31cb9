// The macroblock-row syntax, walked once for decoding and once for validation: per
// macroblock an 11-bit quantiser scale and one unused bit, then eight blocks in the
// bitstream order Y0 Y1 Cb0 Cr0 Y2 Y3 Cb1 Cr1, each a DC size code with its difference
// bits and AC codes (level, sign, escape bits, run code) up to end of block.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "base/status.h"
#include "decoder/bit_reader.h"

// Bitstream block k goes to record slot kBlockSlot[k] (record order Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0
// Cr1) and uses component kBlockComponent[k] (0 luma, 1 Cb, 2 Cr).
inline constexpr uint8_t kBlockSlot[8] = {0, 1, 4, 6, 2, 3, 5, 7};
inline constexpr uint8_t kBlockComponent[8] = {0, 0, 1, 2, 0, 0, 1, 2};

// DC difference of size s from its s bits b: b when its top bit is set, else b - (2^s - 1).
// Without branches (the sign of a DC difference cannot be predicted): the top bit is
// clear exactly when bits < 2^(size-1), and size 0 has bits 0 and no such value.
inline int32_t DcDifference(uint32_t size, uint32_t bits) {
  const uint32_t half = (1u << size) >> 1;
  const uint32_t offset = bits < half ? (1u << size) - 1 : 0u;
  return static_cast<int32_t>(bits) - static_cast<int32_t>(offset);
}

// AC decode entry for the window's top 16 bits (one table read, thresholds T1 and T2).
inline uint16_t LookupAcEntry(const CIDTableEntry& e, uint32_t top16) {
  if ((top16 >> 8) <= e.acLimit8) return e.acDecode8[top16 >> 8];
  if ((top16 >> 4) <= e.acLimit12) return e.acDecode12[(top16 >> 4) & 255];
  return e.acDecode16[top16 & 511];
}

// One-read AC table over the window's top 12 bits, built from the tables above for the
// codes that LookupAcEntry finds with acDecode8 or acDecode12: bits 0..4 the bits to skip
// (code, the sign bit when it lies inside the 12, and a run code that does too), 0x20 a
// run code follows, 0x40 escape bits follow, 0x80 end of block, 0x100 the sign bit (when
// taken), 0x200 no entry (a code longer than 12 bits, or a 12-bit code whose sign lies
// beyond: use LookupAcEntry), bits 10..15 the run of a run code taken in, bits 16.. the
// level.
struct AcFastTable {
  static constexpr int kBits = 12;
  static constexpr uint32_t kRun = 0x20, kEscape = 0x40, kEnd = 0x80, kNegative = 0x100,
                            kSlow = 0x200;
  static constexpr int kRunShift = 10;
  uint32_t entry[1 << kBits];
};

// The run code that starts with the `known` low bits of `bits` (a run code is looked up
// by 10 bits): its runDecode entry when every completion of the unknown bits gives the
// same entry, whose length fits in the known bits and whose run is 0..63; else -1.
inline int32_t KnownRunEntry(const CIDTableEntry& e, uint32_t bits, int known) {
  if (known <= 0) return -1;
  const int unknown = 10 - known > 0 ? 10 - known : 0;
  const uint32_t head = known >= 10 ? (bits >> (known - 10)) & 1023u
                                    : (bits & ((1u << known) - 1)) << unknown;
  const int16_t first = e.runDecode[head];
  if ((first & 255) > known || (first & 255) == 0 || (first >> 8) < 0 || (first >> 8) > 63)
    return -1;
  for (uint32_t low = 1; low < (1u << unknown); ++low)
    if (e.runDecode[head | low] != first) return -1;
  return first;
}

inline void BuildAcFastTable(const CIDTableEntry& e, AcFastTable* t) {
  for (uint32_t i = 0; i < (1u << AcFastTable::kBits); ++i) {
    const uint32_t top16 = i << 4;
    const bool short8 = (top16 >> 8) <= e.acLimit8;
    if (!short8 && (top16 >> 4) > e.acLimit12) {
      t->entry[i] = AcFastTable::kSlow;
      continue;
    }
    const uint16_t a = LookupAcEntry(e, top16);  // same entry for every low 4 bits
    const uint32_t length = a & 31u;
    const uint32_t flags = a & (AcFastTable::kRun | AcFastTable::kEscape | AcFastTable::kEnd);
    if (length > (short8 ? 8u : 12u)) {  // not decided by the bits looked at
      t->entry[i] = AcFastTable::kSlow;
    } else if (a & AcFastTable::kEnd) {
      t->entry[i] = length | flags;
    } else if (length + 1 > static_cast<uint32_t>(AcFastTable::kBits)) {
      t->entry[i] = AcFastTable::kSlow;
    } else {
      const uint32_t negative = (i >> (AcFastTable::kBits - 1 - length)) & 1u;
      uint32_t skip = length + 1;
      uint32_t fields = flags;
      if ((flags & AcFastTable::kRun) && !(flags & AcFastTable::kEscape)) {
        const int known = AcFastTable::kBits - static_cast<int>(skip);
        const int32_t run = KnownRunEntry(e, i, known);
        if (run >= 0) {  // run code taken in: skip it too and store its run
          skip += static_cast<uint32_t>(run & 255);
          fields = (fields & ~AcFastTable::kRun) |
                   (static_cast<uint32_t>(run >> 8) << AcFastTable::kRunShift);
        }
      }
      t->entry[i] = skip | fields | (negative ? AcFastTable::kNegative : 0u) |
                    (static_cast<uint32_t>(a >> 9) << 16);
    }
  }
}

// Walks `mbCount` macroblocks. The sink receives BeginMacroblock(q), Dc(slot, component,
// difference) and Ac(slot, component, position, level, negative). Returns 0, or
// kErrHuffmanDecode when a coefficient position passes 63 or a consumed bit lies past the
// end of the picture (checked after every macroblock, so garbage stops early). With a
// fast table (built from e by BuildAcFastTable) most AC codes take one table read.
template <class Sink>
inline int32_t WalkMacroblockRow(const CIDTableEntry& e, BitReader& br, int mbCount, Sink& sink,
                                 const AcFastTable* fast = nullptr) {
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
      br.SkipShort(dc & 15);
      const uint32_t size = dc >> 4;
      sink.Dc(slot, comp, DcDifference(size, br.ReadUpTo(static_cast<int>(size))));
      int p = 1;
      for (;;) {
        br.Fill();
        uint32_t code = fast != nullptr ? fast->entry[br.PeekShort(AcFastTable::kBits)]
                                        : AcFastTable::kSlow;
        uint32_t level;
        bool negative;
        if (__builtin_expect((code & AcFastTable::kSlow) == 0, 1)) {
          br.SkipShort(static_cast<int>(code & 31));
          if (code & AcFastTable::kEnd) break;
          negative = (code & AcFastTable::kNegative) != 0;
          level = code >> 16;
          p += (code >> AcFastTable::kRunShift) & 63;
        } else {
          const uint16_t entry = LookupAcEntry(e, br.Peek(16));
          br.SkipShort(entry & 31);
          if (entry & AcFastTable::kEnd) break;
          negative = br.ReadShort(1) != 0;
          level = entry >> 9;
          code = entry;
        }
        if (code & AcFastTable::kEscape) level += br.ReadShort(escapeBits) * 64;
        if (code & AcFastTable::kRun) {
          const int16_t run = e.runDecode[br.PeekShort(10)];
          br.SkipShort(run & 255);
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
