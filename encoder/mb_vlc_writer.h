// The macroblock VLC writer that stage 3 and the model-based mode share: the 12-bit
// macroblock header, and per block the DC difference code, the AC level codes with their
// sign, escape and run codes, and the end-of-block code, built once from the code words
// of a compression ID. The callers differ only in how they quantise a block.
#pragma once

#include <cstdint>
#include <vector>

#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/bit_writer.h"

namespace enc {

// Record slots of the eight blocks in coding order Y0 Y1 Cb0 Cr0 Y2 Y3 Cb1 Cr1.
constexpr int kBlockCodingOrder[kBlocksPerMacroblock] = {0, 1, 4, 6, 2, 3, 5, 7};

class MacroblockVlcWriter {
 public:
  // One level code ready to write: code, sign bit (left 0 at bit signShift) and escape bits.
  struct LevelCode {
    uint32_t bits = 0;
    uint8_t length = 0;
    uint8_t signShift = 0;
  };

  // The code tables of a compression ID (acEncode, runEncode, bit depth) and its DC code
  // table. Magnitudes 1 to 63 take the plain level codes, every larger one an escape:
  // level field ((m - 1) mod 64) + 1, then after the sign the escape value (m - 1) >> 6
  // in bitDepth - 4 bits; magnitudes above 64 << (bitDepth - 4) are coded as that one.
  void SetTables(const CIDTableEntry& entry, const DCCodeView& dc);

  // Scale in 11 bits (masked), then `flag` in one bit.
  static void PutHeader(BitWriter& w, uint32_t scale, uint32_t flag) {
    w.Put((static_cast<uint64_t>(scale & 0x7FF) << 1) | (flag & 1), 12);
  }
  // The DCCodeTable entry of a difference within +-DC limit.
  void PutDC(BitWriter& w, int32_t difference) const {
    const uint32_t e = dc_.centre[difference];
    w.Put(e >> 8, static_cast<int>(e & 0xFF));
  }
  // The AC levels at the positions set in `mask` (bits 1..63 only), in scan order: the
  // magnitude magnitudes[i] >= 1 with the sign of coefficients[i], and the zeros between
  // two coded positions as the run code that follows the level's sign and escape bits.
  void PutAC(BitWriter& w, const uint16_t* magnitudes, const int16_t* coefficients, uint64_t mask) const;
  void PutEndOfBlock(BitWriter& w) const { w.Put(eobCode_, eobLength_); }

  // One macroblock: the header, then the blocks in coding order, each with its DC code
  // (DC predictors per component, the caller's), AC codes and end of block.
  // quantise(slot, block, magnitudes) fills magnitudes[1..63] of the block at record slot
  // `slot` and returns the mask of the positions to code.
  template <typename Quantise>
  void PutMacroblock(BitWriter& w, uint32_t scale, uint32_t flag, const int16_t* mb, int16_t predictors[3],
                     Quantise&& quantise) const {
    PutHeader(w, scale, flag);
    alignas(16) uint16_t u[kCoefficientsPerBlock];
    for (int slot : kBlockCodingOrder) {
      const int16_t* c = mb + kCoefficientsPerBlock * slot;
      PutDC(w, NextDCDifference(c[0], predictors[PredictorOfBlock(slot)], dc_.limit));
      PutAC(w, u, c, quantise(slot, c, u));
      PutEndOfBlock(w);
    }
  }

 private:
  DCCodeView dc_;
  uint32_t eobCode_ = 0;
  int eobLength_ = 1;
  uint32_t maxMagnitude_ = 1024;
  // Entry run * (maxMagnitude + 1) + x for a magnitude x without a run (0) and after one (1).
  std::vector<LevelCode> levelCodes_;
  // Run codes by run 0..62; run 0 has no code (length 0).
  uint32_t runCodes_[63] = {};
  uint8_t runLengths_[63] = {};
  // Magnitudes below 64 with their sign and run code, by (x * 64 + run) * 2 + sign: the
  // code above 8 bits of its length.
  std::vector<uint64_t> smallCodes_;
};

inline void MacroblockVlcWriter::PutAC(BitWriter& w, const uint16_t* magnitudes, const int16_t* coefficients,
                                       uint64_t mask) const {
  const uint32_t stride = maxMagnitude_ + 1;
  const uint64_t* small = smallCodes_.data();
  uint32_t next = 1;  // the position after the previous coded one (the DC value at first)
  for (; mask != 0; mask &= mask - 1) {
    // Unsigned 32-bit positions and a flat table: no sign extensions in the loop.
    const uint32_t i = static_cast<uint32_t>(__builtin_ctzll(mask));
    const uint32_t x = magnitudes[i];
    const uint32_t run = i - next;
    next = i + 1;
    const uint32_t sign = static_cast<uint32_t>(static_cast<int32_t>(coefficients[i])) >> 31;
    if (__builtin_expect(x < 64, 1)) {  // nearly all: one entry holds level code, sign and run code
      const uint64_t e = small[(x * 64 + run) * 2 + sign];
      w.Put(e >> 8, static_cast<int>(e & 0xFF));
      continue;
    }
    const uint32_t q = x < maxMagnitude_ ? x : maxMagnitude_;
    // Level code, sign, escape bits, then the run code (none for run 0).
    const LevelCode& lc = levelCodes_[(run != 0) * stride + q];
    uint64_t bits = lc.bits | (static_cast<uint64_t>(sign) << lc.signShift);
    bits = (bits << runLengths_[run]) | runCodes_[run];
    w.Put(bits, lc.length + runLengths_[run]);
  }
}

}  // namespace enc
