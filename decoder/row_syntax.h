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

// Flags of an acDecode entry: a run code follows, escape bits follow, end of block.
inline constexpr uint16_t kAcCodeRun = 0x20, kAcCodeEscape = 0x40, kAcCodeEnd = 0x80;

// AC decode entry for the window's top 16 bits (one table read, thresholds T1 and T2).
inline uint16_t LookupAcEntry(const CIDTableEntry& e, uint32_t top16) {
  if ((top16 >> 8) <= e.acLimit8) return e.acDecode8[top16 >> 8];
  if ((top16 >> 4) <= e.acLimit12) return e.acDecode12[(top16 >> 4) & 255];
  return e.acDecode16[top16 & 511];
}

// One-read AC table over the window's top 12 bits, built from the tables above for the
// codes that LookupAcEntry finds with acDecode8 or acDecode12 (and a DC table beside it).
// Each entry is four bytes, so the walk reads every field with one load: the bits to skip
// (code, the sign bit when it lies inside the 12, and a run code that does too), the
// flags, how many positions the coefficient lies past the previous one (1 + the run of a
// run code taken in) and the level; a 12-bit code skips only itself and has kSignNext.
// kSlow: no entry (a code longer than 12 bits: use LookupAcEntry, or with kLong the long
// entry). End of block inside the 12 bits
// is a plain entry with advance kEndAdvance: the position test that follows every code
// (past 63 ends the block) finds it, and p >= kEndAdvance tells it from a bad position.
struct AcFastEntry {
  uint8_t skip;
  uint8_t flags;
  uint8_t advance;
  uint8_t level;  // acDecode levels are at most 127
};
// One DC step from the window's top dcLookupBits bits: the code and the difference bits
// that follow it are `total` bits; the difference bits are (window >> shift) & mask, and
// DcDifference becomes bits - (bits <= halfMask ? mask : 0).
struct DcFastEntry {
  uint8_t total;
  uint8_t shift;
  uint16_t mask;      // 2^size - 1
  uint16_t halfMask;  // mask >> 1: bits at or below it have their top bit clear
  uint16_t unused;
};
// The entry of a code longer than 12 bits: the bits to skip (code, sign and any escape
// bits: those are the last bits skipped, escapeMask 2^(bitDepth - 4) - 1, else 0), the
// flags and the level field. Its position lies one past the previous coefficient.
struct AcLongEntry {
  uint8_t skip;
  uint8_t flags;
  uint8_t escapeMask;
  uint8_t level;
};
// kSlow with kLong: a code that LookupAcEntry finds with acDecode16 (longer than the 12
// bits looked at); its entry is then longEntry[the window's bits 7..16], which holds the
// code with its sign and escape bits (kSlow alone where it cannot: use LookupAcEntry).
struct FastCodeTable {
  static constexpr int kBits = 12;
  static constexpr int kLongBits = 17;  // a 16-bit code and its sign
  // kNegative is the top bit, so the sign is the flags byte read as signed.
  // kSignNext: a 12-bit code, whose sign is the bit after the 12 looked at.
  static constexpr uint8_t kRun = 0x01, kEscape = 0x02, kEnd = 0x04, kSignNext = 0x08,
                           kSlow = 0x10, kLong = 0x20, kNegative = 0x80;
  static constexpr uint8_t kEndAdvance = 128;  // past any position the walk can reach
  // Flags that take the walk off its plain path (a level, its sign and its position).
  static constexpr uint8_t kNotPlain = kRun | kEscape | kEnd | kSignNext | kSlow;
  AcFastEntry entry[1 << kBits];
  AcLongEntry longEntry[1 << 10];
  // By the window's top 7 bits (kDcBits) for every code set: dcDecode's slot is the top
  // dcLookupBits (6 or 7) of them.
  static constexpr int kDcBits = 7;
  DcFastEntry dc[1 << kDcBits];
  int16_t run[1024];    // runDecode, beside the other tables (the walk then needs no entry)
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

inline void BuildFastCodeTable(const CIDTableEntry& e, FastCodeTable* t) {
  for (int i = 0; i < 1024; ++i) t->run[i] = e.runDecode[i];
  const int dcDrop = FastCodeTable::kDcBits - e.dcLookupBits;  // dcDecode holds 2^7 slots
  for (int i = 0; i < (1 << FastCodeTable::kDcBits); ++i) {  // the walk's steps without it
    const uint8_t code = e.dcDecode[i >> dcDrop];
    const uint32_t length = code & 15u, size = code >> 4;
    const uint32_t total = length + size;
    const uint16_t mask = static_cast<uint16_t>((1u << size) - 1);
    const uint8_t shift = static_cast<uint8_t>(total == 0 ? 63 : 64 - total);  // 0: reads 0
    t->dc[i] = DcFastEntry{static_cast<uint8_t>(total), shift, mask,
                           static_cast<uint16_t>(mask >> 1), 0};
  }
  for (uint32_t i = 0; i < (1u << FastCodeTable::kBits); ++i) {
    AcFastEntry& out = t->entry[i];
    out = AcFastEntry{0, FastCodeTable::kSlow, 0, 0};
    const uint32_t top16 = i << 4;
    const bool short8 = (top16 >> 8) <= e.acLimit8;
    if (!short8 && (top16 >> 4) > e.acLimit12) {
      out.flags = FastCodeTable::kSlow | FastCodeTable::kLong;
      continue;
    }
    const uint16_t a = LookupAcEntry(e, top16);  // same entry for every low 4 bits
    const uint32_t length = a & 31u;
    if (length > (short8 ? 8u : 12u)) continue;  // not decided by the bits looked at
    if (a & kAcCodeEnd) {
      out = AcFastEntry{static_cast<uint8_t>(length), 0, FastCodeTable::kEndAdvance, 0};
      continue;
    }
    if (length + 1 > static_cast<uint32_t>(FastCodeTable::kBits)) {  // sign beyond the 12
      uint8_t flags = FastCodeTable::kSignNext;
      if (a & kAcCodeEscape) flags |= FastCodeTable::kEscape;
      if (a & kAcCodeRun) flags |= FastCodeTable::kRun;
      out = AcFastEntry{static_cast<uint8_t>(length), flags, 1, static_cast<uint8_t>(a >> 9)};
      continue;
    }
    uint8_t flags = (i >> (FastCodeTable::kBits - 1 - length)) & 1u ? FastCodeTable::kNegative : 0;
    if (a & kAcCodeEscape) flags |= FastCodeTable::kEscape;
    uint32_t skip = length + 1;
    uint32_t advance = 1;
    if (a & kAcCodeRun) {
      const int32_t run = (a & kAcCodeEscape) ? -1
                          : KnownRunEntry(e, i, FastCodeTable::kBits - static_cast<int>(skip));
      if (run >= 0) {  // run code taken in: skip it too and count its run
        skip += static_cast<uint32_t>(run & 255);
        advance += static_cast<uint32_t>(run >> 8);
      } else {
        flags |= FastCodeTable::kRun;
      }
    }
    out = AcFastEntry{static_cast<uint8_t>(skip), flags, static_cast<uint8_t>(advance),
                      static_cast<uint8_t>(a >> 9)};
  }
  // Long codes: index j holds the window's bits 7..16, so acDecode16's index (bits 7..15)
  // is j >> 1, and the sign of a code of length 7..16 (bit `length` from the top) lies in j.
  const uint32_t escapeBits = e.bitDepth - 4u;  // as the walk reads them
  for (uint32_t j = 0; j < (1u << 10); ++j) {
    AcLongEntry& out = t->longEntry[j];
    const uint16_t a = e.acDecode16[j >> 1];
    const uint32_t length = a & 31u;
    out = AcLongEntry{0, FastCodeTable::kSlow, 0, 0};
    if (length < 7 || length > 16) continue;
    if (a & kAcCodeEnd) {
      out = AcLongEntry{static_cast<uint8_t>(length), FastCodeTable::kEnd, 0, 0};
      continue;
    }
    uint8_t flags = (j >> (16 - length)) & 1u ? FastCodeTable::kNegative : 0;
    uint32_t skip = length + 1, escapeMask = 0;
    if (a & kAcCodeEscape) {
      flags |= FastCodeTable::kEscape;
      skip += escapeBits;
      escapeMask = (1u << escapeBits) - 1;
    }
    if (a & kAcCodeRun) flags |= FastCodeTable::kRun;
    out = AcLongEntry{static_cast<uint8_t>(skip), flags, static_cast<uint8_t>(escapeMask),
                      static_cast<uint8_t>(a >> 9)};
  }
}

// The AC codes of one block after its DC, up to and including end of block: the block
// writer the sink's Dc returned receives Ac(position, level, sign), sign -1 for a negative
// coefficient and 0 for a positive one. kFast: codes
// decided by the top 12 bits take one read of `fast`, longer codes a second read (its
// longEntry); the rest, and every code without kFast, take LookupAcEntry. Returns false
// when a coefficient position passes 63.
template <bool kFast, class Block>
__attribute__((always_inline)) inline bool WalkBlockAc(const CIDTableEntry& e, BitReader& br,
                                                       const FastCodeTable* fast, int escapeBits,
                                                       Block block) {
  int64_t p = 0;  // position of the last coefficient (64 bits: it indexes the factors)
  for (;;) {
    const AcFastEntry* code = nullptr;
    if (kFast) {
      // 56 bits or more: four plain codes of at most 12 bits each (then two more when 24
      // bits are left).
      br.FillAlways();
      // The next entry; true for a level with its sign and any run code inside the 12
      // bits, or end of block: the common case. The flags are read as signed, so that
      // their top bit shifted down is the sign mask.
      int32_t flags = 0;
      const auto plainNext = [&] {
        code = fast->entry + br.PeekShort(FastCodeTable::kBits);
        flags = static_cast<int8_t>(code->flags);
        return __builtin_expect((flags & FastCodeTable::kNotPlain) == 0, 1);
      };
      // False when the position passed 63: end of block, or a bad position.
      const auto take = [&] {
        br.SkipShort(code->skip);
        p += code->advance;
        if (__builtin_expect(p > 63, 0)) return false;
        block.Ac(p, code->level, flags >> 7);
        return true;
      };
      if (plainNext()) {
        if (!take()) return p >= FastCodeTable::kEndAdvance;
        if (plainNext()) {
          if (!take()) return p >= FastCodeTable::kEndAdvance;
          if (plainNext()) {
            if (!take()) return p >= FastCodeTable::kEndAdvance;
            if (plainNext()) {
              if (!take()) return p >= FastCodeTable::kEndAdvance;
              // Two more plain codes while the window still holds 24 bits: runs of short
              // codes then need fewer fills. A code that is not plain is looked up again
              // after the fill.
              if (br.Bits() < 2 * FastCodeTable::kBits) continue;
              if (!plainNext()) continue;
              if (!take()) return p >= FastCodeTable::kEndAdvance;
              if (!plainNext()) continue;
              if (!take()) return p >= FastCodeTable::kEndAdvance;
              continue;
            }
          }
        }
      }
      // A fill keeps the window's top bits, so `code` still describes them.
      br.FillForStep();
      if (code->flags & FastCodeTable::kLong) {
        const AcLongEntry* c =
            fast->longEntry + (br.PeekShort(FastCodeTable::kLongBits) & ((1u << 10) - 1));
        const uint8_t longFlags = c->flags;
        if (__builtin_expect((longFlags & (FastCodeTable::kSlow | FastCodeTable::kEnd)) == 0, 1)) {
          // The escape bits end the skipped bits; without escape the mask is 0.
          const uint32_t level = c->level + ((br.PeekByShift(64 - c->skip) & c->escapeMask) << 6);
          br.SkipShort(c->skip);
          p += 1;
          if (longFlags & FastCodeTable::kRun) {
            const int16_t run = fast->run[br.PeekShort(10)];
            br.SkipShort(run & 255);
            p += run >> 8;
          }
          if (p > 63) return false;
          block.Ac(p, level, static_cast<int8_t>(longFlags) >> 7);
          continue;
        }
        if (longFlags & FastCodeTable::kEnd) {
          br.SkipShort(c->skip);
          return true;
        }
      }  // else (and kSlow here) a code of the 12 bits that needs more than one read
    } else {
      br.FillForStep();
    }
    uint32_t level;
    int32_t sign;
    bool runFollows;
    bool escapeFollows;
    if (kFast && (code->flags & FastCodeTable::kSlow) == 0) {
      br.SkipShort(code->skip);
      if (code->flags & FastCodeTable::kEnd) return true;
      sign = (code->flags & FastCodeTable::kSignNext) != 0 ? -static_cast<int32_t>(br.ReadShort(1))
                                                            : static_cast<int8_t>(code->flags) >> 7;
      level = code->level;
      p += code->advance;
      runFollows = (code->flags & FastCodeTable::kRun) != 0;
      escapeFollows = (code->flags & FastCodeTable::kEscape) != 0;
    } else {
      const uint16_t entry = LookupAcEntry(e, br.Peek(16));
      br.SkipShort(entry & 31);
      if (entry & kAcCodeEnd) return true;
      sign = -static_cast<int32_t>(br.ReadShort(1));
      level = entry >> 9;
      p += 1;
      runFollows = (entry & kAcCodeRun) != 0;
      escapeFollows = (entry & kAcCodeEscape) != 0;
    }
    if (escapeFollows) level += br.ReadShort(escapeBits) * 64;
    if (runFollows) {
      const int16_t run = (kFast ? fast->run : e.runDecode)[br.PeekShort(10)];
      br.SkipShort(run & 255);
      p += run >> 8;
    }
    if (p > 63) return false;
    block.Ac(p, level, sign);
  }
}

// Not inlined into its callers: the walk is one function with its own register plan.
template <bool kFast, class Sink>
__attribute__((noinline)) int32_t WalkRowWith(const CIDTableEntry& e, BitReader& reader,
                                              int mbCount, Sink& sink, const FastCodeTable* fast) {
  BitReader br = reader;  // local copies keep the window and the sink's state in registers
  Sink s = sink;
  const int dcBits = e.dcLookupBits;
  const int escapeBits = e.bitDepth - 4;  // 4 or 6
  int32_t status = kStatusOk;
  for (int mb = 0; mb < mbCount && status == kStatusOk; ++mb) {
    br.FillForStep();
    s.BeginMacroblock(br.ReadShort(11));
    br.SkipShort(1);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const int slot = kBlockSlot[k];
      const int comp = kBlockComponent[k];
      br.FillForStep();
      int32_t diff;
      if (kFast) {
        const DcFastEntry& d = fast->dc[br.PeekShort(FastCodeTable::kDcBits)];
        const uint32_t bits = br.PeekByShift(d.shift) & d.mask;
        br.SkipShort(d.total);
        diff = static_cast<int32_t>(bits) - static_cast<int32_t>(bits <= d.halfMask ? d.mask : 0u);
      } else {
        const uint8_t dc = e.dcDecode[br.PeekShort(dcBits)];
        br.SkipShort(dc & 15);
        const uint32_t size = dc >> 4;
        diff = DcDifference(size, br.ReadUpTo(static_cast<int>(size)));
      }
      const auto block = s.Dc(slot, comp, diff);
      if (!WalkBlockAc<kFast>(e, br, fast, escapeBits, block)) {
        status = kErrHuffmanDecode;
        break;
      }
    }
    if (br.Overrun()) status = kErrHuffmanDecode;
  }
  reader = br;
  sink = s;
  return status;
}

// Walks `mbCount` macroblocks. The sink receives BeginMacroblock(q) and, per block,
// Dc(slot, component, difference), which returns a small block writer (held in registers
// through the block's codes) that receives Ac(position, level, sign) (sign -1 or 0). Returns 0, or
// kErrHuffmanDecode when a coefficient position passes 63 or a consumed bit lies past the
// end of the picture (checked after every macroblock, so garbage stops early). With a
// fast table (built from e by BuildFastCodeTable) most AC codes take one table read.
template <class Sink>
inline int32_t WalkMacroblockRow(const CIDTableEntry& e, BitReader& br, int mbCount, Sink& sink,
                                 const FastCodeTable* fast = nullptr) {
  return fast != nullptr ? WalkRowWith<true>(e, br, mbCount, sink, fast)
                         : WalkRowWith<false>(e, br, mbCount, sink, nullptr);
}
// The same walk with the fast table always there (the decoder's: no second copy of the
// walk for a missing table).
template <class Sink>
inline int32_t WalkMacroblockRowFast(const CIDTableEntry& e, BitReader& br, int mbCount, Sink& sink,
                                     const FastCodeTable& fast) {
  return WalkRowWith<true>(e, br, mbCount, sink, &fast);
}
