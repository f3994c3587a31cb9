// Stage 3 of the encoder: quantises every macroblock of a row with its chosen level and
// writes the row's variable-length codes, most significant bit first, as big-endian words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"
#include "encoder/job_framework.h"
#include "encoder/mb_vlc_writer.h"
#include "encoder/model_rate.h"

namespace enc {

// What the row writer reads besides the row (records of the coefficient store).
struct RowWriterSetup {
  const MagnitudeKernels* kernels = nullptr;  // MagnitudeKernelSet(...); never null when run
  MacroblockVlcWriter codes;                  // from SetRowWriterTables
};

// Fills the code-table part of a setup from a compression-ID entry and DC table centre.
void SetRowWriterTables(const CIDTableEntry& entry, const uint32_t* dcCentre, RowWriterSetup* s);

// Writes one macroblock row of the coefficient store at `out`: per macroblock the 12-bit header (scale 1 << level in
// 11 bits and a 0 bit) and the blocks 0, 1, 4, 6, 2, 3, 5, 7 (DC difference, AC level and run
// codes up to the block's last position, end of block). Returns the bytes the row takes,
// 4 * ceil(bits / 32); nothing after that boundary is touched, nor past out + capacity (a
// result above the capacity means the row did not fit and is incomplete).
size_t EncodeMacroblockRow(const RowWriterSetup& setup, const int16_t* coefficients,
                           const uint16_t* levels, const uint8_t* lastNonZero, int mbCount,
                           uint8_t* out, size_t capacity);

// Quantised magnitude of a stored word s (StoredACWord) at level index `level`: its weighted
// magnitude s & 0x7FFF >> level, limited to what the escape field holds; stages 2 and 3
// both use it so their bit counts agree.
inline uint32_t LevelMagnitude(int16_t s, int level, uint32_t maxMagnitude) {
  const uint32_t x = StoredMagnitude(s) >> level;
  return x < maxMagnitude ? x : maxMagnitude;
}

}  // namespace enc

// Stage-3 job handler. One per encode thread; owns no memory.
class HDBitStreamGen : public IJobHandler {
 public:
  // referenceKernels selects the plain magnitude kernels (comparison runs); the bytes
  // written are the same.
  explicit HDBitStreamGen(bool referenceKernels = false) : referenceKernels_(referenceKernels) {}

  // Stores the tables and geometry of the configuration; always 0.
  int32_t Init(const Stage3Params* params, uint32_t mode);
  // Binds a stage-2 descriptor's arrays (the model-based mode codes from them).
  void SetFrameBuffers(const Stage2JobDesc* desc);
  int32_t ProcessJob(JobParameter* record) override;
  uint32_t GetOption(uint32_t*) override { return optionWord; }

  // One row at outputPointer_ from the current pointers: 0, or -17 when it would pass
  // outputEnd_ (nothing is written there; stage 2 counted the row shorter than it is).
  int32_t EncodeRowsSIMD();

  // Model-based mode: the engine's stage-2 descriptors, one per coded picture. A stage-3
  // job codes the picture whose descriptor starts at its own first macroblock, whatever
  // handler ran that picture's stage-2 job.
  void SetModelBindings(const Stage2JobDesc* descs, uint32_t count) {
    modelDescs_ = descs;
    modelDescCount_ = count;
  }
  // Binds `coder` to the picture of `desc` with this handler's tables; false when a table
  // or array is missing.
  bool BindModelPicture(const Stage2JobDesc& desc, enc::ModelRateCoder* coder) const;

  const Stage3Params* Params() const { return params_; }
  uint32_t PictureBytes() const { return pictureBytes_; }

 private:
  // The row writer's code tables and kernel set.
  void PrepareRowWriter();
  int32_t ProcessModelJob(Stage3JobDesc* desc);

  const Stage3Params* params_ = nullptr;
  const CIDTableEntry* entry_ = nullptr;
  uint16_t mbRows_ = 0;
  uint16_t mbColumns_ = 0;
  uint32_t pictureBytes_ = 0;
  uint32_t mode_ = 1;
  bool referenceKernels_ = false;

  const int16_t* coefficients_ = nullptr;
  const uint16_t* levels_ = nullptr;
  const uint8_t* lastNonZero_ = nullptr;
  uint8_t* outputPointer_ = nullptr;
  uint8_t* outputEnd_ = nullptr;  // the row at outputPointer_ must end by here
  const Stage2JobDesc* bound_ = nullptr;
  const Stage2JobDesc* modelDescs_ = nullptr;
  uint32_t modelDescCount_ = 0;
  std::unique_ptr<enc::ModelRateCoder> modelCoder_;  // created on the first mode-0 job

  enc::RowWriterSetup setup_;
};
