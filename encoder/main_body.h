// Stage 2 of the encoder: chooses every macroblock's quantiser level of a job's interleaved
// share so that the share fits its bit budget (a model pass, an exact recount around the
// first choice with a second pass over those levels, and a uniform raise if still over).
#pragma once

#include <cstdint>
#include <memory>

#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"
#include "encoder/input_stage.h"
#include "encoder/job_framework.h"
#include "encoder/model_rate.h"
#include "encoder/rate_control.h"
#include "encoder/rate_control_fallback.h"

class HDBitStreamGen;

namespace enc {

// Quantised values (at the finest level of a range, before the shifts of the coarser two)
// whose code lengths the exact counts take from one table row by value and run, the escape
// codes from magnitude 64 on included. A block walked by keys (every value below this, so
// that value x 64 + position fits 16 bits) never leaves the tables; a block walked by its
// values tests each value against this.
constexpr uint32_t kTableValues = 1024;

// What the exact bit counts of a share read besides the descriptor.
// The macroblocks are records of the coefficient store (StoredACWord).
struct ShareCountSetup {
  const uint8_t* levelCodeBits = nullptr;  // 257
  const uint8_t* runCodeBits = nullptr;    // 63
  uint32_t maxMagnitude = 1024;            // MaxCodedMagnitude of the bit depth
  const MagnitudeKernels* kernels = nullptr;  // MagnitudeKernelSet(...); never null when run
  uint32_t stride = 1;
  uint32_t phase = 0;
  uint32_t rows = 0;
  uint32_t columns = 0;
  // Code lengths by quantised magnitude (BuildMagnitudeCostTables); FinishShareSetup fills them.
  uint8_t noRunBits[4097] = {};
  uint8_t afterRunBits[4097] = {};
  uint8_t runBits[63] = {};  // runCodeBits with entry 0 (no run) at 0
  uint8_t pairBits[2 * 4097] = {};  // noRunBits and afterRunBits interleaved by magnitude
  // [s][u][run + 1] for u < kTableValues, from ValueBits(s): level, sign, escape and run code
  // bits of magnitude u >> s together (entry 0 unused, so a walk indexes with the distance
  // to the previous coded position; row 0, and at shift s the rows below 1 << s, all 0).
  // 32-bit entries, so a walk adds each one straight from memory; FinishShareSetup allocates
  // the 3 x kTableValues rows (768 KiB).
  std::unique_ptr<uint32_t[]> valueBits;
  const uint32_t* ValueBits(int shift) const {
    return valueBits.get() + static_cast<size_t>(shift) * kTableValues * kValueRowSize;
  }
  static constexpr size_t kValueRowSize = 64;
  // The decoder's dequantisation (BuildDequantTables); while not built no level wraps.
  DequantTables dequant;
};

// Builds the setup's cost tables from its levelCodeBits and maxMagnitude; false when the
// value rows cannot be allocated. Without valueRows the rows are let go: such a setup serves
// MBAtLevel, SetLastNonZero and the raise, and the counts around a level count nothing.
[[nodiscard]] bool FinishShareSetup(ShareCountSetup* setup, bool valueRows = true);

// Exact AC bits of one block of the store at level index `level`, walking positions 1..last (zeros after the last non-zero value cost nothing). With `wrapFrom`
// (WrapRow of the block and level), *wraps is set when a coded level wraps in the decoder.
uint32_t BlockACBits(const ShareCountSetup& setup, const int16_t* block, int level, int last,
                     const uint16_t* wrapFrom = nullptr, bool* wraps = nullptr);

// Exact bits of macroblock mbIndex at level index `level` (0..kMaxRaisedLevelIndex), its
// header excluded, and whether any of its coded levels wraps in the decoder there.
struct MBLevelCount {
  uint32_t bits = 0;
  bool wraps = false;
};
MBLevelCount MBAtLevel(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t mbIndex, int level);

// Highest AC position of each block of macroblock mbIndex that is coded at `level`, or 0,
// into the descriptor's lastNonZero.
void SetLastNonZero(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t mbIndex, int level);

// For every macroblock of the share: level range from one below to one above the first
// choice, the blocks' last non-zero positions at the finest level of the range, and exact
// bits at the levels of the range in bitEstimates (base + DC bits elsewhere). With
// `wrapMasks` (share order), bit l of a macroblock's mask is set when level l of its range
// wraps in the decoder. With desc.nearCounts, a first choice of 0 or 1 takes its range's
// counts from there (CountNearLevelsRow; level 2 from the store where only two levels were
// counted), the store is read for the others.
void CountMBBitsAroundLevel(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint16_t* wrapMasks = nullptr);

// CountMBBitsAroundLevel for every macroblock of rows firstRow .. firstRow + rows - 1 of the
// picture (all columns, whichever share holds them), rows past the picture's last left
// out; the wrap masks by macroblock index, wrapMasks[mbIndex]. The levels come from
// desc.levelIndex, or with shareLevels from the plane of each macroblock's phase
// (shareLevels[phase][mbIndex], `stride` planes, as Stage2CountDesc describes).
void CountMBBitsAroundLevelInRows(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t firstRow,
                                  uint32_t rows, uint16_t* wrapMasks, uint32_t stride = 1,
                                  const uint16_t* const* shareLevels = nullptr);

// The counts of levels 0 .. levels - 1 (levels 2 or 3) of `mbCount` macroblock records of
// the store (a row, as stage 1 has just formed it), exactly as CountMBBitsAroundLevel makes
// them for a first choice of level 1: AC bits and wrap masks into near[m] (bits[2] 0 for
// two levels), the blocks' last non-zero positions at level 0 into lastNonZero (8 per
// macroblock). The counts around a first choice of 0 or 1 then take their levels from these
// instead of reading the store again. False, with nothing written, when the setup has no
// value rows or `levels` is neither 2 nor 3.
[[nodiscard]] bool CountNearLevelsRow(const ShareCountSetup& setup, const int16_t* coefficients, uint32_t mbCount,
                                      int levels, uint8_t* lastNonZero, NearLevelCounts* near);

// The setup of the exact counts from the stage-2 parameters: the kernel set, the picture's
// geometry, the code-length and dequantisation tables. Stride and phase are the caller's.
// False when the tables cannot be allocated.
[[nodiscard]] bool PrepareShareCountSetup(const Stage2Params& params, bool referenceKernels, ShareCountSetup* setup,
                                          bool valueRows = true);

// Raises every level of the share by delta = 1, then 2, and (a compression ID whose model
// underestimates, or a picture of extreme content) on up to kMaxRaisedLevelIndex, the
// coarsest scale of the 11-bit field, until the exact total fits `target`. Returns true
// with the raised levels and their bits stored (and with `wraps`, share order, whether each
// raised level wraps); false leaves the levels and holds the last attempt's bits.
bool RaiseLevelsToFitBudget(const ShareCountSetup& setup, const Stage2JobDesc& desc, uint32_t target,
                            uint8_t* wraps = nullptr);

}  // namespace enc

class HDEncMainBody : public IJobHandler {
 public:
  // referenceKernels selects the plain magnitude kernels (comparison runs); the encoder
  // itself uses the SSE2 ones. Both give the same levels and bits.
  explicit HDEncMainBody(bool referenceKernels = false) : referenceKernels_(referenceKernels) {}

  // 0; -8 without a bound stage-3 handler; -7 when no controller can be made. A job whose
  // count tables cannot be allocated fails with -7.
  int32_t Init(const Stage2Params* params, uint32_t mode);
  int32_t ProcessJob(JobParameter* record) override;
  uint32_t GetOption(uint32_t*) override { return optionWord; }

  RDRateController* Controller() const { return controller_.get(); }
  // How the over-target fallback forms a picture's raw rows: like the frame's stage-1
  // handlers, from the engine's stage-1 parameters.
  void SetSourceRows(const enc::SourceRows::Config& config) { sourceRows_.SetConfig(config); }
  // A caller that holds the picture's raw coefficients itself hands them to the fallback
  // here (null: formed again from the frame's source, as the engine does).
  void SetRawRowSource(enc::RawRowSource* rows) { rawRows_ = rows; }

 private:
  int32_t RunRDPass(uint32_t phase);
  int32_t RunJob(uint32_t phase);
  // The model-based mode's stage-2 work (mode word 0), in model_rate.cpp.
  int32_t RunSinglePass();
  // Null when the count tables cannot be allocated; with valueRows the setup can count
  // around a level (CountMBBitsAroundLevel).
  const enc::ShareCountSetup* CountSetup(uint32_t phase, bool valueRows);

  Stage2JobDesc* desc_ = nullptr;
  const Stage2Params* params_ = nullptr;
  HDBitStreamGen* bitStreamGen_ = nullptr;
  std::unique_ptr<RDRateController> controller_;
  std::unique_ptr<enc::ModelRateCoder> modelCoder_;  // mode 0 only
  uint32_t bitsPerJob_ = 0;
  uint32_t mbsPerJob_ = 0;
  uint32_t mode_ = 1;
  uint32_t mbStride_ = 0;
  bool referenceKernels_ = false;
  enc::ShareCountSetup countSetup_;
  bool countTablesReady_ = false;  // countSetup_'s tables built for the parameters of Init
  std::unique_ptr<uint16_t[]> wrapMasks_;  // share order, CountMBBitsAroundLevel
  enc::ShareLevelChooser chooser_;
  enc::SourceRows sourceRows_;  // the fallback's own stage-1 handler and row
  enc::RawRowSource* rawRows_ = nullptr;
};

// Stage 2's exact counts as row jobs: each record carries a Stage2CountDesc and counts its
// rows around the levels of the first pass (CountMBBitsAroundLevelInRows).
class MBCountRows : public IJobHandler {
 public:
  explicit MBCountRows(bool referenceKernels = false) : referenceKernels_(referenceKernels) {}

  // 0; -8 for missing parameters; -7 when the tables cannot be allocated.
  int32_t Init(const Stage2Params* params);
  int32_t ProcessJob(JobParameter* record) override;
  // The tables of a successful Init, or null. Stage 1 counts levels 0..2 with them too
  // (CountNearLevelsRow); no job of the two stages changes them.
  const enc::ShareCountSetup* Setup() const { return ready_ ? setup_.get() : nullptr; }

 private:
  bool referenceKernels_ = false;
  bool ready_ = false;
  std::unique_ptr<enc::ShareCountSetup> setup_;
};
