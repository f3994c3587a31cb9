// Test fixtures for the encoder stages: the tables the codec core derives at configuration
// (DC code table, reciprocal weights in scan order), a reference quantiser written from the
// arithmetic, and a reference macroblock-row reader built on the decoder lookup tables of
// the compression-ID entry.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/cid_table.h"
#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"

namespace vlcfix {

// Raster index 8y + x of zigzag scan position p (JPEG order).
inline const int* ZigzagRaster() {
  static int table[64];
  static bool built = false;
  if (!built) {
    int p = 0;
    for (int s = 0; s < 15; ++s) {
      if (s % 2 == 0) {
        for (int y = s < 8 ? s : 7; y >= 0 && s - y < 8; --y) table[p++] = 8 * y + (s - y);
      } else {
        for (int x = s < 8 ? s : 7; x >= 0 && s - x < 8; --x) table[p++] = 8 * (s - x) + x;
      }
    }
    built = true;
  }
  return table;
}

// Reciprocal weights in scan order: ((65536 + w / 2) / w) << 5 at 8 bits, << 3 at 10 bits.
inline std::vector<uint32_t> Reciprocals(const CIDTableEntry& e, bool chroma) {
  std::vector<uint32_t> r(64);
  const uint32_t* w = chroma ? e.chromaWeights : e.lumaWeights;
  for (int p = 0; p < 64; ++p) {
    const uint32_t wt = w[ZigzagRaster()[p]];
    r[p] = ((65536 + wt / 2) / wt) << (e.bitDepth == 8 ? 5 : 3);
  }
  return r;
}

// DCCodeTable: entry d = (size code followed by the size bits) << 8 | total length.
struct DCTable {
  std::vector<uint32_t> storage;
  const uint32_t* centre = nullptr;
  int limit = 0;
};
inline DCTable BuildDCTable(const CIDTableEntry& e) {
  DCTable t;
  t.limit = (1 << (e.bitDepth + 3)) - 1;
  t.storage.resize(2 * t.limit + 1);
  for (int d = -t.limit; d <= t.limit; ++d) {
    const int a = std::abs(d);
    int s = 0;
    while ((a >> s) != 0) ++s;
    const uint32_t size = e.dcEncode[s];
    const uint32_t bits = d > 0 ? uint32_t(d) : uint32_t((1 << s) - 1 - a);
    const uint32_t code = ((size >> 8) << s) | (s ? bits : 0);
    t.storage[d + t.limit] = (code << 8) | ((size & 0xFF) + s);
  }
  t.centre = t.storage.data() + t.limit;
  return t;
}

// Quantised magnitude of coefficient c with reciprocal r at level index L, as the format
// defines it for |c| < 8192: floor(floor(4|c| (r >> 2) / 65536) / 2^L).
inline int ReferenceQuantise(int c, uint32_t r, int L) {
  const long long a = std::abs(c);
  return int(((4 * a * (long long)(r >> 2)) >> 16) >> L);
}

// The encoder's stored word of coefficient c with 16-bit weight w, written from the
// arithmetic: v = floor(s w / 65536) for s = 4|c|, |c| and the shift each wrapped to 16
// bits as signed values, a negative v counting as 32767; bit 15 set for c < 0.
inline int16_t StoreWord(int16_t c, int16_t w) {
  const int32_t a = int32_t(int16_t(uint16_t(c < 0 ? -int32_t(c) : int32_t(c))));
  const int32_t scaled = int32_t(int16_t(uint16_t((uint32_t(a) << 2) & 0xFFFF)));
  const int64_t product = int64_t(scaled) * w;
  const int64_t v = product >= 0 ? product / 65536 : -((-product + 65535) / 65536);
  const uint32_t x = v < 0 ? 32767u : uint32_t(v);
  return int16_t(uint16_t(x | (c < 0 ? 0x8000u : 0u)));
}

// The coefficient store of `count` macroblock records (512 coefficients each, blocks 0..3
// with the luma weights, 4..7 with the chroma weights): AC positions as StoreWord, the DC
// positions as they are.
inline std::vector<int16_t> StoreOf(const int16_t* coefficients, size_t count, const int16_t* luma,
                                    const int16_t* chroma) {
  std::vector<int16_t> s(coefficients, coefficients + 512 * count);
  for (size_t k = 0; k < 8 * count; ++k)
    for (int i = 1; i < 64; ++i) s[64 * k + i] = StoreWord(s[64 * k + i], (k % 8 < 4 ? luma : chroma)[i]);
  return s;
}

// Whether the decoder's dequantisation of coded level L >= 1 at weight w and scale q leaves
// 16 bits: e = w q, then L e + e / 2 plus half a step of the final shift (5 bits at 8-bit
// depth, 3 at 10; nothing for a unit step, q 1 with w 2^shift) must stay within 32767.
inline bool DequantisationWraps(int L, uint32_t w, uint32_t q, int bitDepth) {
  const uint32_t shift = bitDepth == 10 ? 3 : 5;
  const uint64_t e = uint64_t(w) * q;
  const uint64_t r = q == 1 && w == (1u << shift) ? 0 : 1u << (shift - 1);
  return L != 0 && (e > 32767 || uint64_t(std::abs(L)) * e + e / 2 + r > 32767);
}

// One decoded macroblock: its scale and per record slot the DC value and signed levels.
struct DecodedMB {
  int scale = 0;
  int headerBit = 0;
  int dc[8] = {};
  int level[8][64] = {};
};

class BitReader {
 public:
  BitReader(const uint8_t* p, size_t size) : p_(p), size_(size) {}
  uint32_t Peek(int n) const {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
      const size_t bit = pos_ + i;
      const uint32_t b = bit / 8 < size_ ? (p_[bit / 8] >> (7 - bit % 8)) & 1 : 0;
      v = (v << 1) | b;
    }
    return v;
  }
  uint32_t Read(int n) {
    const uint32_t v = Peek(n);
    pos_ += n;
    if (pos_ > size_ * 8) overrun_ = true;
    return v;
  }
  size_t Position() const { return pos_; }
  bool Overrun() const { return overrun_; }

 private:
  const uint8_t* p_;
  size_t size_;
  size_t pos_ = 0;
  bool overrun_ = false;
};

// Reads mbCount macroblocks with the decoder tables of `e`; false on a malformed row.
inline bool ReadRow(const CIDTableEntry& e, const uint8_t* data, size_t size, int mbCount,
                    std::vector<DecodedMB>* out, size_t* bitsRead) {
  static const int kSlot[8] = {0, 1, 4, 6, 2, 3, 5, 7};
  BitReader br(data, size);
  const int E = e.bitDepth - 4;
  int pred[3] = {0, 0, 0};
  out->assign(mbCount, DecodedMB());
  for (int m = 0; m < mbCount; ++m) {
    DecodedMB& mb = (*out)[m];
    mb.scale = int(br.Read(11));
    mb.headerBit = int(br.Read(1));
    for (int k = 0; k < 8; ++k) {
      const int slot = kSlot[k];
      const int comp = slot < 4 ? 0 : (slot < 6 ? 1 : 2);
      const uint8_t de = e.dcDecode[br.Peek(e.dcLookupBits)];
      if (de == 0xFF) return false;
      br.Read(de & 15);
      const int S = de >> 4;
      int diff = 0;
      if (S > 0) {
        const int b = int(br.Read(S));
        diff = (b >> (S - 1)) & 1 ? b : b - ((1 << S) - 1);
      }
      pred[comp] = int16_t(pred[comp] + diff);
      mb.dc[slot] = pred[comp];
      int p = 1;
      for (;;) {
        const uint32_t t = br.Peek(16);
        uint16_t ae;
        if ((t >> 8) <= e.acLimit8) {
          ae = e.acDecode8[t >> 8];
          if (ae & 0x80) {
            br.Read(ae & 31);
            break;
          }
        } else if ((t >> 4) <= e.acLimit12) {
          ae = e.acDecode12[(t >> 4) & 255];
        } else {
          ae = e.acDecode16[t & 511];
        }
        if (ae == 0xFFFF) return false;
        br.Read(ae & 31);
        const int sign = int(br.Read(1));
        int level = ae >> 9;
        if (ae & 0x40) level += int(br.Read(E)) * 64;
        if (ae & 0x20) {
          const int16_t re = e.runDecode[br.Peek(10)];
          br.Read(re & 0xFF);
          p += re >> 8;
        }
        if (p > 63) return false;
        mb.level[slot][p] = sign ? -level : level;
        ++p;
      }
    }
  }
  *bitsRead = br.Position();
  return !br.Overrun();
}

// The tables and records an encode Configure fills for packed 8-bit 4:2:2 input (component
// order 1, frame layout 1, block layout 7) of `entry`'s frame size, coded as rows x columns
// macroblocks with padLines below the picture: reciprocals, DC codes, code lengths, the
// formatter record and the stage-1 parameters, which point at the rest (so no copies).
struct Stage1Records {
  Stage1Records(const CIDTableEntry& e, uint32_t rows, uint32_t columns, uint32_t padLines)
      : entry(&e), dc(BuildDCTable(e)), lumaR(Reciprocals(e, false)), chromaR(Reciprocals(e, true)) {
    enc::BuildLevelCodeBits(e, lcb);
    enc::BuildRunCodeBits(e, rcb);
    info.chromaMode = 1;
    info.fieldLayout = 1;
    info.componentOrder = 1;
    info.lumaMax = info.chromaMax = uint16_t((1u << e.bitDepth) - 1);
    info.bitDepth = e.bitDepth;
    info.height = e.frameHeight;
    info.width = e.frameWidth;
    info.mbRows = uint16_t(rows);
    info.mbColumns = uint16_t(columns);
    info.padLines = uint16_t(padLines);
    info.frameCoded = e.frameCoded;
    info.blockLayout = 7;
    info.componentCode = 8;
    params.mbColumns = columns;
    params.transformParams = &transform;
    params.formatterInfo = &info;
    params.mbRows = uint16_t(rows);
    params.mbColumns16 = uint16_t(columns);
    params.lumaRecip = lumaR.data();
    params.chromaRecip = chromaR.data();
    params.dcCodes = dc.centre;
    params.entry = &e;
    params.levelCodeBits = lcb;
    params.runCodeBits = rcb;
  }
  Stage1Records(const Stage1Records&) = delete;
  Stage1Records& operator=(const Stage1Records&) = delete;

  const CIDTableEntry* entry;
  DCTable dc;
  std::vector<uint32_t> lumaR, chromaR;
  uint8_t lcb[257], rcb[63];
  FormatterInfo_t info;
  IDCTParams transform;
  Stage1Params params;
};

}  // namespace vlcfix
