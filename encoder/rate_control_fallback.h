// What stage 2 checks its level choices against beyond their bits: the decoder's
// dequantisation of every coded level, which works in 16 bits, and the squared
// coefficient error a level leaves. With them a share never keeps a level whose
// dequantised values wrap in the decoder while one without that wrap fits, and a share
// whose search ends over target keeps the best of its own result, the uniform raise and
// the finest uniform scale that fits the picture.
#pragma once

#include <cstdint>
#include <memory>

#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"

namespace enc {

struct ShareCountSetup;

// The raw transform of the macroblock rows of a share's picture, which the over-target
// fallback compares levels by: the store keeps each AC coefficient's weighted magnitude,
// and many coefficients share one, so their errors need the coefficients themselves.
class RawRowSource {
 public:
  virtual ~RawRowSource() = default;
  // Row `row` of the picture (the picture's columns of 512-coefficient records, valid until
  // the next call): 0 with *records set, or the code of the failure.
  virtual int32_t Row(uint32_t row, const int16_t** records) = 0;
};

// Level indices a macroblock may take in stage 2 and 3: 0 (scale 1) to 10 (scale 1024).
constexpr int kCodedLevelCount = kMaxRaisedLevelIndex + 1;

// The wrapFrom entry of a position where no codable level wraps.
constexpr uint16_t kNeverWraps = 0xFFFF;

// The decoder's dequantisation of an AC level: e = w x q and t = L x e + e / 2 + r in
// 16 bits, the coefficient t >> shift (shift 5 at 8 bits, 3 at 10 bits; r half a step of
// the shift, 0 for a unit step). A value that passes 32767 wraps.
struct DequantTables {
  bool built = false;
  int shift = 5;
  uint16_t weights[2][64] = {};  // luma, chroma; in the order of the transform's output
  // Per kind, level index and position: the smallest coded level whose dequantisation
  // wraps, kNeverWraps when no codable level does (the DC position never does).
  uint16_t wrapFrom[2][kCodedLevelCount][64] = {};
  // No AC coefficient below this magnitude wraps at any level: the decoder's t is at most
  // 1.5 v w + r for weighted magnitude v, and v w stays within 2^shift |c| (1 + w / 2^17).
  // (The weighted magnitudes of such coefficients stay at or under wrapGate.)
  int16_t safeMagnitude = 0;
  // Per kind and position the largest weighted magnitude that wraps at no level (32767 where
  // none wraps, and at the DC position): a macroblock with no AC magnitude above it has no
  // wrap at any level.
  alignas(16) int16_t wrapGate[2][64] = {};
  // Per finest level of a range of the exact counts (finest .. finest + 2): no AC value u at
  // finest below this wraps at any level of the range; kNoRangeGate, above every 16-bit
  // value, where none can (and for every range while the tables are not built).
  static constexpr uint32_t kNoRangeGate = 0x10000;
  uint32_t rangeGate[kLevelCount] = {kNoRangeGate, kNoRangeGate, kNoRangeGate, kNoRangeGate,
                                     kNoRangeGate, kNoRangeGate, kNoRangeGate, kNoRangeGate};
};

void BuildDequantTables(const CIDTableEntry& entry, uint32_t maxMagnitude, DequantTables* t);

// The decoder's coefficient magnitude for coded level L >= 1 at weight w and scale
// 1 << level (negative or too small once the arithmetic wraps).
int32_t DecodedMagnitude(uint32_t L, uint32_t weight, int level, int shift);

// The wrap row of a block kind (chroma for blocks 4..7) at a level; a row that never
// wraps when the tables are not built.
const uint16_t* WrapRow(const ShareCountSetup& s, bool chroma, int level);

// False when no AC position of the macroblock (512 words of the store from `mb`) has a
// weighted magnitude large enough to wrap at any level (DequantTables::wrapGate), as for
// all but extreme content; one vector pass. True does not mean a level wraps.
bool MayWrap(const ShareCountSetup& s, const int16_t* mb);

// The levels of one share in share order, with each macroblock's bits and whether its
// level wraps in the decoder.
struct ShareLevels {
  std::unique_ptr<uint16_t[]> level, bits;
  std::unique_ptr<uint8_t[]> wraps;
  uint32_t count = 0;
  uint64_t total = 0;
  bool Reserve(uint32_t capacity);
};

// Stage 2's choices after its second pass. Owns its scratch, reserved once per plan.
class ShareLevelChooser {
 public:
  // Room for shares of up to `capacity` macroblocks; false when it cannot be allocated.
  bool Reserve(uint32_t capacity);

  // The second pass fitted `target`: macroblocks whose level wraps (wrapMasks, share
  // order, bit l for level l, from CountMBBitsAroundLevel) move to a level that does not,
  // while the share stays within target.
  void AvoidWraps(const ShareCountSetup& s, const Stage2JobDesc& d, const uint16_t* wrapMasks,
                  uint32_t target);

  // The second pass ended over `target`. Candidates: the uniform raise (within target),
  // the pass's own assignment and the finest uniform level, both when within `payload`
  // (the share's room in the picture), each with wrapping macroblocks moved off their
  // levels; the smallest squared error wins, the raise on ties. The errors take the raw
  // coefficients of the macroblocks whose levels differ from `rows`. Returns 0 with the
  // winner in the descriptor's arrays, kErrBitCostComputation when none fits, or the code
  // of a row that could not be formed (no winner is stored then: the job fails with it).
  int32_t ResolveOverTarget(const ShareCountSetup& s, const Stage2JobDesc& d, const uint16_t* wrapMasks,
                            uint32_t target, uint32_t payload, RawRowSource& rows);

 private:
  void Load(const ShareCountSetup& s, const Stage2JobDesc& d, const uint16_t* wrapMasks, ShareLevels* out) const;
  bool Uniform(const ShareCountSetup& s, const Stage2JobDesc& d, int start, uint32_t payload);
  void Evaluate(const ShareCountSetup& s, const Stage2JobDesc& d, int level, ShareLevels* out) const;
  void Store(const ShareCountSetup& s, const Stage2JobDesc& d, const ShareLevels& from) const;

  ShareLevels search_, raised_, uniform_, trial_;
};

// Moves every wrapping macroblock of `levels` to the nearest level that does not wrap:
// a finer one when the share's total stays within `budget`, else a coarser one (fewer
// bits, as a rule) when it does; a macroblock without such a level keeps its own.
void MoveOffWrappingLevels(const ShareCountSetup& s, const Stage2JobDesc& d, uint32_t budget,
                           ShareLevels* levels);

// Squared error of the AC coefficients of one macroblock at two levels: per position
// (|c| - the decoder's magnitude of the coded level)^2, c from `raw` (the transform's
// record), the coded level from `stored` (the same record in the store).
void MBErrorsAtLevels(const ShareCountSetup& s, const int16_t* stored, const int16_t* raw, const int levels[2],
                      uint64_t errors[2]);

// Squared error of `b` minus that of `a` into *difference, over the macroblocks whose
// levels differ, their raw coefficients from `rows` (asked for row by row, each row once);
// 0, or the code of a row that could not be formed.
int32_t ErrorDifference(const ShareCountSetup& s, const Stage2JobDesc& d, const ShareLevels& a,
                        const ShareLevels& b, RawRowSource& rows, int64_t* difference);

}  // namespace enc
