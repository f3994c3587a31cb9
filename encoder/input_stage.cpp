// Stage 1: InputFormatterResource (the kernels of one handler) and InputFormatAndFDCTRes,
// which formats, transforms and measures the macroblock rows of one row group.
#include "encoder/input_stage.h"

#include <cstring>

#include "base/status.h"
#include "encoder/main_body.h"
#include "formatters/input/input_formatter.h"
#include "formatters/input/pad_fill.h"
#include "transforms/fdct.h"
#include "factory/kernel_factory.h"
#include "resampler/resampler.h"

InputFormatterResource::InputFormatterResource(uint32_t pixelFormat, uint32_t componentCode,
                                               int16_t bitDepth, uint8_t thinRaster,
                                               bool referenceKernels)
    : bitDepth_(bitDepth), referenceKernels_(referenceKernels) {
  ready_ = 1;
  factory_.reset(new (std::nothrow) CKernelFactory());
  if (!factory_) {
    ready_ = 0;
    return;
  }
  factory_->SetUseReferenceKernels(referenceKernels ? 1 : 0);
  formatter_.reset(factory_->CreateInputFormatter(pixelFormat, componentCode));
  fdct_.reset(bitDepth == 8 ? factory_->CreateFDCT8() : factory_->CreateFDCT10());
  if (!formatter_ || !fdct_) ready_ = 0;
  if (thinRaster) {
    resampler_.reset(factory_->CreateResampler(1));
    const bool formatted = formattedLines_.Allocate(kFormattedLineBytes);
    const bool resampled = resampledLines_.Allocate(kResampledLineBytes);
    if (!resampler_ || !formatted || !resampled) ready_ = 0;
  }
  resamplePath_ = 0;
}

InputFormatterResource::~InputFormatterResource() = default;

InputFormatAndFDCTRes::InputFormatAndFDCTRes(uint32_t pixelFormat, uint32_t componentCode,
                                             int16_t bitDepth, uint8_t thinRaster,
                                             bool referenceKernels)
    : InputFormatterResource(pixelFormat, componentCode, bitDepth, thinRaster, referenceKernels) {}

int32_t InputFormatAndFDCTRes::BindParameters(Stage1Params* parameters, uint32_t mode) {
  params_ = parameters;
  mode_ = mode;
  if (formatter_ && parameters != nullptr && parameters->formatterInfo != nullptr)
    formatter_->SetInfo(parameters->formatterInfo);
  return 0;
}

int32_t InputFormatAndFDCTRes::ConfigureKernels() {
  const bool bound = params_ != nullptr && params_->formatterInfo != nullptr &&
                     params_->transformParams != nullptr && params_->entry != nullptr &&
                     params_->lumaRecip != nullptr && params_->chromaRecip != nullptr &&
                     params_->dcCodes != nullptr && params_->levelCodeBits != nullptr &&
                     (!resamplePath_ || params_->resamplerParams != nullptr);
  if (!ready_ || !bound) return kErrNoInitialization;
  rowBytes_ = params_->rowBytes;
  fieldGap_ = params_->fieldGap;
  info_ = *params_->formatterInfo;
  if (resamplePath_) info_.height = static_cast<uint16_t>(params_->linesPerMBRow);
  (void)formatter_->Init(&info_);
  formatter_->SetFieldGap(fieldGap_);
  formatter_->SetRowBytes(rowBytes_);
  (void)fdct_->Init(params_->transformParams);
  if (resamplePath_) {
    lineRange_ = LineRange();
    lineRange_.firstLine = 0;
    lineRange_.lineCount = 16;
    resamplerParams_ = *params_->resamplerParams;
    resamplerParams_.lines = params_->linesPerMBRow;
    (void)resampler_->Configure(&resamplerParams_);
  }
  enc::PrepareMagnitudeWeights(params_->lumaRecip, lumaWeights_);
  enc::PrepareMagnitudeWeights(params_->chromaRecip, chromaWeights_);
  classSetup_.lumaWeights = lumaWeights_;
  classSetup_.chromaWeights = chromaWeights_;
  classSetup_.dc.centre = params_->dcCodes;
  classSetup_.dc.limit = enc::DCDifferenceLimit(params_->entry->bitDepth);
  classSetup_.model = enc::FindMBBitModel(params_->entry->compressionID);
  // The magnitude kernels of the set this handler's factory builds.
  const enc::MagnitudeKernels& kernels = enc::MagnitudeKernelSet(factory_->UseReferenceKernels() != 0);
  classSetup_.kernels = &kernels;
  classSetup_.macroblockClassCounts = kernels.macroblockClassCounts;
  classSetup_.dcBitsRow = kernels.dcBitsRow;
  return 0;
}

int32_t InputFormatAndFDCTRes::ConfigureJob(JobParameter* record) {
  if (record == nullptr) return kErrInFile;
  const int32_t configured = ConfigureKernels();
  if (configured != 0) {
    record->SetStatusText(JobStatusText(configured));
    return configured;
  }
  void* context = nullptr;
  record->GetContext(&context);
  if (context == nullptr) {
    record->SetStatusText(JobStatusText(kErrMemoryAllocation));
    return kKernelNullPointer;
  }
  desc_ = static_cast<Stage1JobDesc*>(context);
  record->SetStatusText(JobStatusText(0));
  return 0;
}

int32_t InputFormatAndFDCTRes::TransformRow(const Stage1JobDesc& group, uint32_t row, int16_t* coefficients) {
  if (coefficients == nullptr || row >= group.mbRows) return kErrNoInitialization;
  return FormatAndTransformRow(group, row, coefficients);
}

int32_t InputFormatAndFDCTRes::MapKernelResult(int32_t r) {
  switch (r) {
    case kKernelNullPointer: return kErrMemoryAllocation;
    case kKernelNotInitialised: return kErrNoInitialization;
    default: return r > 0 ? kErrInBitStream : r;  // 12: a chroma mode the line path lacks
  }
}

int32_t InputFormatAndFDCTRes::MapResamplerResult(int32_t r) {
  return r == kResamplerNotConfigured ? kErrNoInitialization : kErrMemoryAllocation;
}

void InputFormatAndFDCTRes::CountCoefficientClasses() {
  enc::CountCoefficientClassesRow(classSetup_, desc_->coefficients, params_->mbColumns16,
                                  desc_->dcBits, desc_->classCounts, desc_->lastNonZero);
}

int32_t InputFormatAndFDCTRes::EstimateMBBits() {
  return enc::EstimateMBBitsRow(classSetup_.model, params_->mbColumns16, desc_->classCounts,
                                desc_->dcBits, params_->levelCodeBits[0], desc_->bitEstimates);
}

namespace enc {
namespace {

// One 8 x 8 block from eight lines `stride` samples apart, each sample shifted down from
// the resampler's 10-bit scale; the block's lines from `firstFilled` on take `fill`.
// (Restrict-qualified, so the compiler turns each 8-sample row into one vector move.)
template <int Shift>
inline void LineToBlockRow(const int16_t* __restrict src, int16_t* __restrict row) {
  for (int i = 0; i < 8; ++i) row[i] = static_cast<int16_t>(src[i] >> Shift);
}

// Inlined into each call, so the blocks of eight picture lines take one straight run of
// row moves.
template <int Shift>
[[gnu::always_inline]] inline void LinesToBlock(const int16_t* src, size_t stride, int firstFilled, int16_t fill,
                                                int16_t* block) {
  int k = 0;
#pragma GCC unroll 8
  for (; k < firstFilled; ++k, src += stride, block += 8) LineToBlockRow<Shift>(src, block);
  for (; k < 8; ++k, block += 8)
    for (int i = 0; i < 8; ++i) block[i] = fill;
}

template <int Shift>
void Reorder(const int16_t* lines, uint32_t mbCount, uint32_t rowFill, int16_t fill, int16_t* records) {
  const size_t W = 16 * size_t(mbCount), C = W / 2;
  const int16_t* Y = lines;
  const int16_t* Cb = Y + 16 * W;
  const int16_t* Cr = Cb + 16 * C;
  const int lower = rowFill == 1 ? 4 : 8;  // rowFill: the row's lines 12..15 take the midpoint
  for (size_t m = 0; m < mbCount; ++m) {
    int16_t* mb = records + m * kCoefficientsPerMacroblock;
    // Blocks in the fixed order Y0 Y1 Y2 Y3 Cb0 Cb1 Cr0 Cr1; 2, 3, 5, 7 hold lines 8..15.
    LinesToBlock<Shift>(Y + 16 * m, W, 8, fill, mb);
    LinesToBlock<Shift>(Y + 16 * m + 8, W, 8, fill, mb + 64);
    LinesToBlock<Shift>(Y + 8 * W + 16 * m, W, lower, fill, mb + 128);
    LinesToBlock<Shift>(Y + 8 * W + 16 * m + 8, W, lower, fill, mb + 192);
    LinesToBlock<Shift>(Cb + 8 * m, C, 8, fill, mb + 256);
    LinesToBlock<Shift>(Cb + 8 * C + 8 * m, C, lower, fill, mb + 320);
    LinesToBlock<Shift>(Cr + 8 * m, C, 8, fill, mb + 384);
    LinesToBlock<Shift>(Cr + 8 * C + 8 * m, C, lower, fill, mb + 448);
  }
}

}  // namespace

void ReorderLinesToBlocks(const int16_t* lines, uint32_t mbCount, int bitDepth, uint32_t rowFill,
                          int16_t* records) {
  // 8-bit rows take the resampler's 10-bit samples shifted down by 2.
  if (bitDepth == 10) Reorder<0>(lines, mbCount, rowFill, 512, records);
  else Reorder<2>(lines, mbCount, rowFill, 128, records);
}

}  // namespace enc

int32_t InputFormatAndFDCTRes::FormatAndTransformRow(const Stage1JobDesc& group, uint32_t r, int16_t* coefficients) {
  FormatCallParams call;
  call.fieldPerBlockRow = group.addressingByte;
  call.keepMidpoint = group.keepMidpoint;
  // The picture's last row carries its pad lines.
  call.lastRowFlag = group.lastGroupOfPicture && r + 1 == group.mbRows ? 1 : 0;
  const uint32_t columns = params_->mbColumns16;
  const uint32_t lines = params_->linesPerMBRow;
  const uint8_t* row = group.source != nullptr
                           ? group.source + static_cast<size_t>(r) * group.sourceBytesPerMBRow
                           : nullptr;
  const uint8_t* plane2 =
      group.lsbPlane != nullptr ? group.lsbPlane + (static_cast<size_t>(r) * group.sourceBytesPerMBRow) / 4 : nullptr;
  call.msbPlaneRow = const_cast<uint8_t*>(row);
  call.lsbPlaneRow = const_cast<uint8_t*>(plane2);
  int32_t k;
  if (resamplePath_) {
    padLines_ = call.lastRowFlag ? static_cast<uint32_t>((static_cast<int16_t>(params_->entry->frameHeight) %
                                                          static_cast<int32_t>(lines)) / 2)
                                 : 0;
    const uint8_t* src = row;
    if (!group.twoPlaneInput) call.lsbPlaneRow = const_cast<uint8_t*>(row);
    else src = plane2;
    int16_t* planar = reinterpret_cast<int16_t*>(formattedLines_.data());
    k = formatter_->FormatLines(src, planar, 0, 16 - padLines_, &call);
    if (k != 0) return MapKernelResult(k);
    // The planes hold one macroblock row at the host's width: its lines below the
    // picture repeat the last picture line, whatever an earlier row left there.
    const size_t rowSamples = kLinesPerMBRow * (size_t(info_.width) + 2 * (info_.width / 2u));
    if (rowSamples * sizeof(int16_t) <= kFormattedLineBytes)
      padfill::RepeatLastPlanarLine(planar, info_.width, kLinesPerMBRow, kLinesPerMBRow - padLines_);
    k = resampler_->Resample(formattedLines_.data(), resampledLines_.data(), nullptr, &lineRange_);
    if (k != 0) return MapResamplerResult(k);
    enc::ReorderLinesToBlocks(reinterpret_cast<const int16_t*>(resampledLines_.data()), columns, bitDepth_,
                              group.rowFill, coefficients);
    k = fdct_->Forward(coefficients, coefficients, static_cast<uint16_t>(columns), 0, 0);
  } else {
    // Formatted and transformed in one call, which a formatter may fuse.
    k = formatter_->FormatAndTransformBlocks(row, coefficients, columns, &call, *fdct_);
  }
  return k != 0 ? MapKernelResult(k) : 0;
}

int32_t InputFormatAndFDCTRes::ProcessRows() {
  const uint32_t columns = params_->mbColumns16;
  for (uint32_t r = 0; r < desc_->mbRows; ++r) {
    const int32_t k = FormatAndTransformRow(*desc_, r, desc_->coefficients);
    if (k != 0) return k;
    // The table-driven mode: the bit model, and the coefficients become the store its
    // stages 2 and 3 read (StoredACWord). The model-based mode quantises the coefficients
    // themselves with its own reciprocals, so they stay as they are.
    if (mode_ == 1) {
      CountCoefficientClasses();
      (void)EstimateMBBits();
      // The exact counts of the near levels (0..2, or 0 and 1) while the row is still in
      // the cache: most first choices are 0 or 1, whose counts then need not read the store
      // again.
      if (desc_->nearCounts != nullptr) {
        if (!enc::CountNearLevelsRow(*nearSetup_, desc_->coefficients, columns, desc_->nearLevels,
                                     desc_->lastNonZero, desc_->nearCounts))
          return kErrNoInitialization;
        desc_->nearCounts += columns;
      }
    }
    // The next row's records follow this row's (1024 bytes per macroblock).
    desc_->coefficients += static_cast<size_t>(columns) * kCoefficientsPerMacroblock;
    desc_->lastNonZero += 8 * columns;
    desc_->bitEstimates += 8 * columns;
    desc_->dcBits += columns;
    desc_->classCounts += 3 * columns;
  }
  return 0;
}

int32_t InputFormatAndFDCTRes::ProcessJob(JobParameter* record) {
  if (record == nullptr) return kErrInFile;
  void* context = nullptr;
  record->GetContext(&context);
  // The source may be null (the formatter reports it); the outputs must be there.
  if (!ready_ || context == nullptr || params_ == nullptr || context != desc_ ||
      desc_->coefficients == nullptr || desc_->bitEstimates == nullptr ||
      desc_->lastNonZero == nullptr || desc_->dcBits == nullptr || desc_->classCounts == nullptr ||
      (desc_->nearCounts != nullptr && nearSetup_ == nullptr)) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  return FinishJob(record, [&] {
    const int32_t result = ProcessRows();
    if (result == 0) record->SetStatusText(JobStatusText(0));
    return result;
  });
}

namespace enc {

SourceRows::~SourceRows() = default;

void SourceRows::SetConfig(const Config& config) {
  config_ = config;
  handler_.reset();  // built anew, like the frame's handlers, for the next fallback
  configured_ = false;
  cached_ = false;
}

void SourceRows::Begin(const Stage1JobDesc* groups, uint32_t groupCount) {
  groups_ = groups;
  groupCount_ = groups != nullptr ? groupCount : 0;
  configured_ = false;
  cached_ = false;
}

int32_t SourceRows::Row(uint32_t row, const int16_t** records) {
  if (records == nullptr) return kErrNoInitialization;
  *records = nullptr;
  if (cached_ && row == cachedRow_) {
    *records = reinterpret_cast<const int16_t*>(row_.data());
    return 0;
  }
  cached_ = false;
  if (config_.params == nullptr) return kErrNoInitialization;
  if (!handler_) {
    handler_.reset(new (std::nothrow) InputFormatAndFDCTRes(config_.pixelFormat, config_.componentCode,
                                                            config_.bitDepth, config_.planarLines,
                                                            config_.referenceKernels));
    if (!handler_ || !handler_->Ready()) {
      handler_.reset();
      return kErrMemoryAllocation;
    }
    handler_->SetResamplePath(config_.resamplePath ? 1 : 0);
  }
  if (row_.empty() && !row_.Allocate(static_cast<size_t>(kMaxMBColumns) * kCoefficientsPerMacroblock * sizeof(int16_t)))
    return kErrMemoryAllocation;
  if (config_.params->mbColumns16 > kMaxMBColumns) return kErrNoInitialization;
  // Bound again for every picture: the host may have handed the frame's handlers a new
  // formatter record since the last fallback. The model-based mode word leaves the rows
  // as the transform gives them.
  if (!configured_) {
    handler_->BindParameters(config_.params, 0);
    const int32_t k = handler_->ConfigureForRows();
    if (k != 0) return k;
    configured_ = true;
  }
  uint32_t local = row;
  uint32_t g = 0;
  while (g < groupCount_ && local >= groups_[g].mbRows) local -= groups_[g++].mbRows;
  if (g == groupCount_) return kErrNoInitialization;
  int16_t* out = reinterpret_cast<int16_t*>(row_.data());
  const int32_t k = handler_->TransformRow(groups_[g], local, out);
  if (k != 0) return k;
  cachedRow_ = row;
  cached_ = true;
  *records = out;
  return 0;
}

}  // namespace enc
