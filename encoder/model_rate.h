// Model-based rate control (engine mode word 0): a power-law bit model per macroblock,
// closed-form allocation of the picture budget (LLLMController), and one sequential coding
// pass over the picture with running corrections and a scaled fallback pass.
//
// Unlike the table-driven mode this one codes whole pictures in stage 3. Every room test
// counts bits against bits, and every row is coded into a scratch buffer and copied only
// when it fits before the picture's end marker, so no row can pass the picture's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/records.h"
#include "encoder/bit_model.h"
#include "encoder/bit_writer.h"
#include "encoder/encoder_records.h"
#include "encoder/mb_vlc_writer.h"
#include "encoder/rate_control.h"

// Seven words of model state handed from the analysis to the controller.
struct RDStatistics {
  uint32_t fits = 0;
  uint32_t reservedBits = 0;
  double* targetBits = nullptr;
  double* scale = nullptr;
  double* logBits = nullptr;
  double* slope = nullptr;
  uint8_t* fixed = nullptr;
};

class LLLMController : public RDRateController {
 public:
  LLLMController() = default;
  // -8 unless every array pointer is set.
  [[nodiscard]] int32_t SetModel(const RDStatistics* stats);
  // Always 0: SolveAllocation with the low byte of passFlag (1 first pass, 0 final).
  int32_t Run(uint16_t* levelsOut, uint16_t* bitsOut, uint32_t passFlag, uint32_t phase) override;
  void SolveAllocation(uint8_t firstPass);

 private:
  double* logBits_ = nullptr;
  double* slope_ = nullptr;
  uint8_t* fixed_ = nullptr;
  uint32_t reservedBits_ = 0;
  double* mbScale_ = nullptr;
  double* mbTargetBits_ = nullptr;
  std::vector<double> u_, w_;  // working storage, one entry per macroblock
};

namespace enc {

// QScaleLevelIndex: position of a scale in QScaleLevels, 0 for any other value up to 128.
int QScaleIndex(int scale);

// Tables and geometry one picture of the model-based mode is coded with.
struct ModelPictureSetup {
  const CIDTableEntry* entry = nullptr;
  DCCodeView dc;
  const uint16_t* quantRecip = nullptr;  // QuantReciprocalTable u16 [16][2][64]
  uint32_t rows = 0;                     // macroblock rows of the picture
  uint32_t columns = 0;
  uint32_t pictureBytes = 0;             // P
};

// The model arrays of a whole frame (one element per macroblock, both pictures) and the
// per-macroblock bit estimates of this mode, allocated once for the largest frame.
class ModelArrayStorage {
 public:
  // False (storage left empty) when the memory cannot be had.
  [[nodiscard]] bool Allocate(size_t macroblocks);
  // The arrays from macroblock `first` on, as a picture's stage-2 descriptor takes them.
  ModelBasedArrays At(size_t first);
  uint16_t* BitEstimatesAt(size_t first) { return bitEstimates_.data() + first; }
  size_t Size() const { return bitEstimates_.size(); }

 private:
  std::vector<uint16_t> bitEstimates_, bitsAtScale1_, codedScale_;
  std::vector<uint32_t> peakLevel_, dcBits_, codedBits_;
  std::vector<double> targetBits_, scale_, logBits_, slope_;
  std::vector<float> scaleCeiling_;
  std::vector<uint8_t> fixed_;
};

// The model arrays of one picture (a Stage2JobDesc's pointers, at its first macroblock).
struct ModelPicture {
  const int16_t* coefficients = nullptr;
  uint16_t* bitEstimates = nullptr;
  ModelBasedArrays a;
};

class ModelRateCoder {
 public:
  ModelRateCoder() = default;
  void Bind(const ModelPictureSetup& setup, const ModelPicture& picture);

  // Stage 2.
  void AnalyseMBBits();
  RDStatistics GetRDStatistics() const;
  void ResetMBScales();
  void RefineMBScaleModel();
  void RoundMBScales();

  // Stage 3: writes the picture's rows from byte 640 and its row table at 0x170.
  // 0, or -17 when even the fallback pass cannot fit. bytesWritten: bytes after byte 640.
  int32_t EncodePicture(uint8_t* pictureStart, uint32_t* bytesWritten);
  int32_t EncodeFrameRateControlled(uint8_t* pictureStart);
  int32_t EncodeFrameFallback(uint8_t* pictureStart);

  // Pieces, public for tests.
  uint32_t PictureBitBudget() const;
  uint16_t EstimateMBBits(uint32_t m, int scale);
  int PickQScaleForBits(double a, double b, double target) const;
  static int NearestQScaleLevel(double x);
  int StepQScaleToFit(uint32_t m, int scale, uint32_t limit);
  uint32_t AcBitsOfBlock(const int16_t* block, int component, int scale, int* peak) const;

 private:
  int32_t CodeRows(uint8_t* pictureStart, bool fallback, double factor);
  // Header (scale, frame-coding flag) and blocks through the shared writer; the bits
  // after the header.
  uint32_t EncodeMB(const int16_t* mb, int scale, int16_t predictors[3], BitWriter& out) const;
  uint32_t Quantise(int16_t c, int scaleIndex, int component, int i) const;
  const int16_t* MB(uint32_t m) const { return picture_.coefficients + static_cast<size_t>(m) * 512; }
  uint32_t MBCount() const { return setup_.rows * setup_.columns; }
  uint32_t EobLength() const { return setup_.entry->acEncode[0] & 0xFF; }

  ModelPictureSetup setup_;
  ModelPicture picture_;
  MacroblockVlcWriter codes_;  // the entry's codes, set by Bind
  uint32_t fits_ = 0;
  uint32_t reservedBits_ = 0;
  uint32_t cursor_ = 0;  // bytes from the picture start
  std::vector<uint8_t> row_;  // one coded row, copied into the picture once it fits
};

}  // namespace enc
