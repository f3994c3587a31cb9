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
#include "encoder/rate_control_fallback.h"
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

  // The kernels configured from the bound parameters as ConfigureJob does, once before the
  // rows of a picture are formed with TransformRow. 0, -8 not ready or not bound.
  int32_t ConfigureForRows() { return ConfigureKernels(); }
  // Row `row` of a group's descriptor formatted and transformed into `coefficients` (a row of
  // macroblock records), exactly as the group's job forms it (after ConfigureForRows):
  // nothing but the records written, the bit model left out. Rows do not depend on one
  // another (the resample path rewrites all 16 planar lines of every row), so any row can
  // be formed alone and in any order. 0, -8 for a row outside the group, or the job's codes.
  int32_t TransformRow(const Stage1JobDesc& group, uint32_t row, int16_t* coefficients);

  // The table-driven mode's counts of the near levels (CountNearLevelsRow), made for each
  // row of a job whose descriptor has nearCounts: the tables they take, which the stage-2
  // count handlers own; null, and such a job fails with -8.
  void SetNearCountSetup(const enc::ShareCountSetup* setup) { nearSetup_ = setup; }

  // Bit model of the current row (the descriptor's pointers, not advanced).
  void CountCoefficientClasses();
  int32_t EstimateMBBits();

 private:
  // ConfigureJob's work on this handler's kernels and copies; 0 or -8.
  int32_t ConfigureKernels();
  int32_t ProcessRows();
  int32_t FormatAndTransformRow(const Stage1JobDesc& group, uint32_t row, int16_t* coefficients);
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
  const enc::ShareCountSetup* nearSetup_ = nullptr;
};

namespace enc {

// The raw transform of a picture's macroblock rows for the over-target fallback of stage 2
// (the store keeps weighted magnitudes, which many coefficients share): each row formed
// again from the frame's source by a stage-1 handler of its own, configured like the
// frame's, into a scratch row, and kept while the fallback reads its macroblocks. One per
// stage-2 handler, so concurrent shares never share a handler or a scratch row. The handler
// and the row are allocated at the first row a fallback asks for.
class SourceRows : public RawRowSource {
 public:
  struct Config {
    uint32_t pixelFormat = 0;
    uint32_t componentCode = 0;
    int16_t bitDepth = 8;
    uint8_t planarLines = 0;     // the handlers' thinRaster argument: their planar line buffers
    bool resamplePath = false;   // SetResamplePath of the frame's handlers
    bool referenceKernels = false;
    Stage1Params* params = nullptr;  // the engine's; the frame's stage-1 handlers are bound to it
  };
  SourceRows() = default;
  ~SourceRows() override;
  void SetConfig(const Config& config);
  // The picture whose rows follow: its stage-1 row groups in order (a Stage2JobDesc's
  // sourceGroups); no row is formed yet.
  void Begin(const Stage1JobDesc* groups, uint32_t groupCount);
  // 0 with the row's records; -7 when the handler or the row cannot be allocated, -8
  // without a configuration or for a row outside the groups, or the stage-1 codes.
  int32_t Row(uint32_t row, const int16_t** records) override;

 private:
  Config config_;
  std::unique_ptr<InputFormatAndFDCTRes> handler_;
  plat::AlignedBuffer row_;
  const Stage1JobDesc* groups_ = nullptr;
  uint32_t groupCount_ = 0;
  uint32_t cachedRow_ = 0;
  bool cached_ = false;
  bool configured_ = false;  // the handler configured for the current picture
};

}  // namespace enc
