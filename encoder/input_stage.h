// Stage 1 of the encoder: formats the host's pixels of each macroblock row into DCT input
// blocks (directly, or in thin raster through planar lines and the resampler), transforms
// them in place and fills every macroblock's DC bits, class counts and bit estimates; in the
// table-driven mode the transformed rows become the coefficient store (StoredACWord).
#pragma once

#include <cstdint>
#include <memory>

#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/encoder_records.h"
#include "encoder/job_framework.h"
#include "platform/aligned_buffer.h"

namespace enc {
// The resample path's reorder: three planes of 16 lines (Y at 16 x mbCount samples, then
// Cb and Cr at half that) into mbCount macroblock records. 8-bit rows are shifted from the
// resampler's 10-bit scale; rowFill 1 sets the row's lines 12..15 to the midpoint instead.
void ReorderLinesToBlocks(const int16_t* lines, uint32_t mbCount, int bitDepth, uint32_t rowFill,
                          int16_t* records);
}  // namespace enc

class CKernelFactory;
class CDCTInputFormatter;
class CForwardDCT;
class CResampler;

// Owns the kernels of one stage-1 handler.
class InputFormatterResource {
 public:
  static constexpr size_t kResampledLineBytes = 92160;   // 16 lines of 1440 + 720 + 720
  static constexpr size_t kFormattedLineBytes = 122880;  // 16 lines of 1920 + 960 + 960

  // referenceKernels selects the plain kernel classes (comparison runs); the encoder
  // itself builds the SSE2 classes.
  InputFormatterResource(uint32_t pixelFormat, uint32_t componentCode, int16_t bitDepth,
                         uint8_t thinRaster, bool referenceKernels = false);
  virtual ~InputFormatterResource();
  InputFormatterResource(const InputFormatterResource&) = delete;
  InputFormatterResource& operator=(const InputFormatterResource&) = delete;

  int32_t SetResamplePath(int32_t flag) {
    resamplePath_ = flag != 0;
    return 0;
  }
  bool Ready() const { return ready_ != 0; }

 protected:
  uint8_t resamplePath_ = 0;
  std::unique_ptr<CDCTInputFormatter> formatter_;
  std::unique_ptr<CForwardDCT> fdct_;
  std::unique_ptr<CResampler> resampler_;
  std::unique_ptr<CKernelFactory> factory_;
  // Zero-filled at allocation, so pad lines that no row formats are deterministic.
  plat::AlignedBuffer resampledLines_;
  plat::AlignedBuffer formattedLines_;
  uint8_t ready_ = 0;
  uint32_t padLines_ = 0;
  int16_t bitDepth_ = 8;
  bool referenceKernels_ = false;
};

class InputFormatAndFDCTRes : public IJobHandler, public InputFormatterResource {
 public:
  InputFormatAndFDCTRes(uint32_t pixelFormat, uint32_t componentCode, int16_t bitDepth,
                        uint8_t thinRaster, bool referenceKernels = false);

  // Stores the engine's block and mode word, and hands the formatter record to the input
  // formatter. Returns 0.
  int32_t BindParameters(Stage1Params* parameters, uint32_t mode);
  // Dispatching thread, before each job: initialises the kernels from this handler's own
  // copies of the formatter and resampler records. 0, -8 not ready, -2 no descriptor.
  int32_t ConfigureJob(JobParameter* record) override;
  int32_t ProcessJob(JobParameter* record) override;
  uint32_t GetOption(uint32_t* out) override {
    if (out != nullptr) *out = optionWord;
    return optionWord;
  }

  // Resample path: cuts the 16 resampled lines of a row into macroblock records.
  int32_t ReorderRowToBlocks();
  // Bit model of the current row (the descriptor's pointers, not advanced).
  void CountCoefficientClasses();
  int32_t EstimateMBBits();

 private:
  int32_t ProcessRows();
  // Kernel result -> codec code: -2 -> -7, -1 -> -8, FormatLines' 12 -> -3.
  static int32_t MapKernelResult(int32_t r);
  static int32_t MapResamplerResult(int32_t r);

  Stage1JobDesc* desc_ = nullptr;
  Stage1Params* params_ = nullptr;
  uint32_t rowBytes_ = 0;
  uint32_t fieldGap_ = 0;
  LineRange lineRange_;
  uint32_t mode_ = 1;
  // Private copies: the core's records are shared by every handler and the host.
  FormatterInfo_t info_;
  ResamplerParams resamplerParams_;
  alignas(16) int16_t lumaWeights_[64] = {};
  alignas(16) int16_t chromaWeights_[64] = {};
  enc::ClassCountSetup classSetup_;
};
