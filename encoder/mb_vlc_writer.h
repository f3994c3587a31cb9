// The macroblock VLC writer that stage 3 and the model-based mode share: the 12-bit
// macroblock header, and per block the DC difference code, the AC level codes with their
// sign, escape and run codes, and the end-of-block code, built once from the code words
// of a compression ID. The callers differ only in how they quantise a block.
#pragma once

#include <cstdint>
#include <type_traits>
#include <vector>

#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/bit_scan.h"
#include "encoder/bit_writer.h"

namespace enc {

// Record slots of the eight blocks in coding order Y0 Y1 Cb0 Cr0 Y2 Y3 Cb1 Cr1.
constexpr int kBlockCodingOrder[kBlocksPerMacroblock] = {0, 1, 4, 6, 2, 3, 5, 7};

class MacroblockVlcWriter {
 public:
  // One escaped level code ready to write: code, sign bit (left 0 at bit signShift) and
  // escape bits.
  struct LevelCode {
    uint32_t bits = 0;
    uint8_t length = 0;
    uint8_t signShift = 0;
  };
  // The length of the escape row's entries: more than any accumulator holds, so the
  // writer's fit test sends them to the escape coder.
  static constexpr uint32_t kEscapeLength = 255;

  // The code tables of a compression ID (acEncode, runEncode, bit depth) and its DC code
  // table. Magnitudes 1 to 63 take the plain level codes, every larger one an escape:
  // level field ((m - 1) mod 64) + 1, then after the sign the escape value (m - 1) >> 6
  // in bitDepth - 4 bits; magnitudes above 64 << (bitDepth - 4) are coded as that one.
  void SetTables(const CIDTableEntry& entry, const DCCodeView& dc);

  // The AC levels at the positions set in `mask` (bits 1..63 only), in scan order: the
  // magnitude magnitudes[i] >= 1 with the sign of coefficients[i], and the zeros between
  // two coded positions as the run code that follows the level's sign and escape bits.
  void PutAC(BitWriter& w, const uint16_t* magnitudes, const int16_t* coefficients, uint64_t mask) const {
    PutACWith(w, AcCodeBase(), ValuesAt{magnitudes}, mask,
              [&](uint64_t i) { return uint64_t(AcKey(magnitudes[i], coefficients[i], int(i))); });
  }
  // The same codes from the AcKey values of the positions, keys[i]; magnitudes are read
  // only for escapes (keys from 64 * 128 up).
  void PutACKeys(BitWriter& w, const uint16_t* magnitudes, const uint16_t* keys, uint64_t mask) const {
    PutACWith(w, AcCodeBase(), ValuesAt{magnitudes}, mask, [&](uint64_t i) { return uint64_t(keys[i]); });
  }

  // How a macroblock's keys were formed: the weighted magnitudes of its record of the
  // coefficient store (512 words from `macroblock`, StoredACWord) >> `shift`. The writer
  // reads it only for an escape, so the walk keeps no register for it.
  struct KeySource {
    const int16_t* macroblock;
    int shift;
  };
  // A block quantised ahead: magnitudes and AcKey values by position, and the mask of
  // the positions to code. Without magnitudes an escaped one is taken from the store as
  // `source` says.
  struct QuantisedBlock {
    const uint16_t* magnitudes;
    const uint16_t* keys;
    uint64_t mask;
    const KeySource* source = nullptr;
  };

  // One macroblock: the header (scale in 11 bits, masked, then `flag` in one bit), then
  // the blocks in coding order, each with its DC code (DC predictors per component, the
  // caller's), AC codes and end of block. quantise(slot, block, magnitudes) fills
  // magnitudes[1..63] of the block at record slot `slot` and returns the mask of the
  // positions to code; a quantise(slot, block) returns the block's QuantisedBlock.
  template <typename Quantise>
  void PutMacroblock(BitWriter& w, uint32_t scale, uint32_t flag, const int16_t* mb, int16_t predictors[3],
                     Quantise&& quantise) const {
    constexpr bool kKeyed = std::is_invocable_v<Quantise, int, const int16_t*>;
    alignas(16) uint16_t u[kKeyed ? 1 : kCoefficientsPerBlock];
    // The tables' addresses and the end-of-block code once: the writer's stores go through
    // a byte pointer, which could alias the members, so each block would load them again.
    const uint32_t* const dcCentre = dc_.centre;
    const int32_t dcLimit = dc_.limit;
    const uint64_t* const codes = AcCodeBase();
    const uint32_t eobCode = eobCode_;
    const int eobLength = eobLength_;
    // The codes before each DC code go out with it: the header before the first block's,
    // the end of block of the one before it otherwise.
    uint64_t before = (static_cast<uint64_t>(scale & 0x7FF) << 1) | (flag & 1);
    int beforeLength = 12;
    // Unrolled: each block's slot, predictor and offsets are constants.
#pragma GCC unroll 8
    for (int slot : kBlockCodingOrder) {
      const int16_t* c = mb + kCoefficientsPerBlock * slot;
      const uint32_t dc = dcCentre[DCStep(c[0], predictors[PredictorOfBlock(slot)], dcLimit)];
      const int dcLength = static_cast<int>(dc & 0xFF);
      w.PutCode(before << dcLength | dc >> 8, beforeLength + dcLength);
      if constexpr (kKeyed) {
        const QuantisedBlock q = quantise(slot, c);
        const auto magnitudeOf = [&](uint64_t i) -> uint32_t {
          if (q.magnitudes != nullptr) return q.magnitudes[i];
          // The stored magnitude >> shift without a test of the shift: an escape (64 or
          // more) is reached only with a shift below 16 (the mask, which the shift
          // instruction applies anyway, keeps every shift defined).
          const KeySource& k = *q.source;
          return StoredMagnitude(k.macroblock[kCoefficientsPerBlock * slot + i]) >> (k.shift & 31);
        };
        PutACWith(w, codes, magnitudeOf, q.mask, [&](uint64_t i) { return uint64_t(q.keys[i]); });
      } else {
        const uint64_t mask = quantise(slot, c, u);
        PutACWith(w, codes, ValuesAt{u}, mask, [&](uint64_t i) { return uint64_t(AcKey(u[i], c[i], int(i))); });
      }
      before = eobCode;
      beforeLength = eobLength;
    }
    w.PutCode(before, beforeLength);
  }

 private:
  // NextDCDifference with its clamp on a branch, as differences beyond the table are rare:
  // inside it the predictor becomes the DC value itself.
  static int32_t DCStep(int16_t dc, int16_t& predictor, int32_t limit) {
    const int32_t d = static_cast<int16_t>(static_cast<uint16_t>(dc) - static_cast<uint16_t>(predictor));
    if (__builtin_expect(static_cast<uint32_t>(d + limit) > static_cast<uint32_t>(2 * limit), 0))
      return NextDCDifference(dc, predictor, limit);
    predictor = dc;
    return d;
  }

  // The magnitude of a position from an array of them.
  struct ValuesAt {
    const uint16_t* values;
    uint32_t operator()(uint64_t i) const { return values[i]; }
  };

  // The AC code table's address less one entry: index k + 1 = key - previous.
  const uint64_t* AcCodeBase() const { return acCodes_.data() - 1; }

  // `codes` is AcCodeBase(); magnitudeOf(i), the magnitude of coded position i, is asked
  // only for escapes.
  // Inline into every block of PutMacroblock: as a call per block it costs more than it
  // saves in code.
  template <typename MagnitudeOf, typename KeyOf>
  [[gnu::always_inline]] inline void PutACWith(BitWriter& w, const uint64_t* codes, const MagnitudeOf& magnitudeOf, uint64_t mask,
                 KeyOf&& keyOf) const {
    // Index k + 1 = key - previous: the - 1 is in the table's base address. 64-bit
    // positions and index: the table address takes them as they are.
    // The codes of coded position i, key `key`, after the coded position `previous`.
    auto put = [&](uint64_t i, uint64_t key, uint64_t previous) __attribute__((always_inline)) {
      const uint64_t k1 = key - previous;  // (min(x, 64) * 2 + sign) * 64 + run + 1
      const uint64_t entry = codes[k1];  // code and length in one load
      if (__builtin_expect(!w.PutEntryIfRoom(entry), 0)) {
        if (static_cast<uint32_t>(entry) == kEscapeLength) {
          // Rare: hidden, the position's address is not computed ahead on every put.
          w.Refund(kEscapeLength);
          PutEscape(w, magnitudeOf(HiddenFromOptimiser(i)), static_cast<uint32_t>(k1));
        } else {
          w.SpillEntry(entry);
        }
      }
    };
    // Two positions a round, a and b taking turns as the previous one: no register copy.
    uint64_t a = 0;  // the previous coded position (the DC value at first)
    uint64_t b;
    if (!FirstSetBit(mask, b)) return;
    for (;;) {
      put(b, keyOf(b), a);
      if (!NextSetBit(mask, b, a)) break;
      put(a, keyOf(a), b);
      if (!NextSetBit(mask, a, b)) break;
    }
  }

  // An escaped magnitude x >= 64 with the sign and run of table index k1 - 1 (k1's low 7
  // bits are sign * 64 + run + 1): level code, sign and escape bits as one entry, then the
  // run code as another (of length 0 for run 0).
  void PutEscape(BitWriter& w, uint32_t x, uint32_t k1) const {
    const uint32_t j = k1 & 127;
    const uint32_t q = x < maxMagnitude_ ? x : maxMagnitude_;
    w.PutEntry(escapeCodes_[q * 4 + escapeColumns_[j]]);
    w.PutEntry(escapeRunEntries_[j]);
  }

  DCCodeView dc_;
  // The entry fields the tables below were built from.
  bool built_ = false;
  uint8_t builtBitDepth_ = 0;
  uint32_t builtAcEncode_[sizeof(CIDTableEntry::acEncode) / sizeof(uint32_t)] = {};
  uint16_t builtRunEncode_[sizeof(CIDTableEntry::runEncode) / sizeof(uint16_t)] = {};
  uint32_t eobCode_ = 0;
  int eobLength_ = 1;
  uint32_t maxMagnitude_ = 1024;
  // Entry run * (maxMagnitude + 1) + x for a magnitude x without a run (0) and after one (1).
  std::vector<LevelCode> levelCodes_;
  // Run codes by run 0..62; run 0 has no code (length 0).
  uint32_t runCodes_[63] = {};
  uint8_t runLengths_[63] = {};
  // By (x * 2 + (run != 0)) * 2 + sign for x = 64..maxMagnitude: level code, sign and
  // escape bits (at most 16 + 1 + 6) as a BitWriter entry.
  std::vector<uint64_t> escapeCodes_;
  // By j = sign * 64 + run + 1: the column (run != 0) * 2 + sign of escapeCodes_, and
  // the run code as a BitWriter entry.
  uint8_t escapeColumns_[128] = {};
  uint64_t escapeRunEntries_[128] = {};
  // By k = (min(x, 64) * 2 + sign) * 64 + run, for x below 64: the level code, sign and
  // run code (at most 16 + 1 + 15 bits) as a BitWriter entry, top-aligned with its length
  // in the low half; the escape row x = 64 holds kEscapeLength alone.
  static constexpr uint32_t kAcEntries = 65 * 128;
  std::vector<uint64_t> acCodes_;
};

}  // namespace enc
