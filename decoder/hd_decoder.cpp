// HDDecoder and HDDecoder_IntelSSE2: one macroblock row from bitstream to host pixels.
#include "decoder/hd_decoder.h"

#include "base/format_codes.h"
#include "base/status.h"
#include "formatters/output/output_formatter.h"
#include "transforms/idct.h"
#include "factory/kernel_factory.h"
#include "resampler/resampler.h"

namespace {

// Kernel results: -2 (null pointer) -> -7, -1 (not initialised) -> -8, others ignored.
int32_t MapKernelResult(int32_t r) {
  if (r == kKernelNullPointer) return kErrMemoryAllocation;
  if (r == kKernelNotInitialised) return kErrNoInitialization;
  return kStatusOk;
}

// Pixel formats whose block writers write each macroblock's lines from that macroblock's
// samples alone (at 4:2:2 chroma): a row may reach them in runs. v210 packs components of
// neighbouring macroblocks into shared words, and the two-plane writer places its second
// plane from the call's own row pointer.
bool WritesMacroblockRuns(uint32_t pixelFormat) {
  return pixelFormat == kPixel8Bit || pixelFormat == kPixel16Bit10 || pixelFormat == kPixel2_14 ||
         pixelFormat == kPixel16BitFull || pixelFormat == kPixelFloat;
}

}  // namespace

HDDecoder::HDDecoder(uint32_t resolutionCode, uint32_t pixelFormat, int16_t bitDepth,
                     uint32_t componentCode, uint8_t thinRaster, bool referenceKernels)
    : pixelFormat_(pixelFormat),
      componentCode_(componentCode),
      factory_(std::make_unique<CKernelFactory>()) {
  (void)factory_->SetUseReferenceKernels(referenceKernels ? 1 : 0);
  idct_.reset(bitDepth == 8 ? factory_->CreateIDCT8(resolutionCode)
                            : factory_->CreateIDCT10(resolutionCode));
  formatter_.reset(factory_->CreateOutputFormatter(pixelFormat, resolutionCode, thinRaster,
                                                   componentCode));
  if (thinRaster != 0) resampler_.reset(factory_->CreateResampler(resolutionCode));
  picture_.resolution = resolutionCode;
}

HDDecoder::~HDDecoder() = default;

int32_t HDDecoder::InitKernels(const IDCTParams* idct, const FormatterInfo_t* formatter,
                               const ResamplerParams* resampler) {
  if (!idct_ || idct == nullptr) return kErrMemoryAllocation;
  if (!formatter_ && resampler_ == nullptr) return kErrMemoryAllocation;
  (void)idct_->Init(idct);
  if (formatter_ && formatter != nullptr) (void)formatter_->Init(formatter);
  if (resampler_ && resampler != nullptr && resampler_->Configure(resampler) != kResamplerOk)
    return kErrMemoryAllocation;
  return kStatusOk;
}

void HDDecoder::SetBuffers(MBBlockRecord* coefficients, uint8_t* secondBuffer) {
  coefficients_ = coefficients;
  secondBuffer_ = secondBuffer;
}

void HDDecoder::SetPicture(const DecoderPicture& picture) { picture_ = picture; }

int32_t HDDecoder::DecodeRowAt(int row) {
  const bool last = picture_.mbRows != 0 && static_cast<uint32_t>(row) == picture_.mbRows - 1;
  SetRow(static_cast<int16_t>(row), last && picture_.padLines != 0 ? 1 : 0);
  return DecodeRow();
}

int32_t HDDecoder::DecodeRow() { return DecodeRowWith(DequantVariant::kPlain); }

int32_t HDDecoder::DecodeRowWith(DequantVariant variant) {
  const CIDTableEntry* entry = picture_.entry;
  if (entry == nullptr || picture_.pictureStart == nullptr || coefficients_ == nullptr)
    return kErrNoInitialization;
  const int mbCount = (entry->frameWidth + 15) / 16;
  if (mbCount > kMaxMacroblocksPerRow) return kErrNoInitialization;
  const int row = currentRow_;
  if (row < 0 || static_cast<uint32_t>(row) >= picture_.mbRows) return kErrNoInitialization;
  if (picture_.outputBase == nullptr) return kErrMemoryAllocation;

  // 1. Destinations.
  const RowDestinations dest =
      ComputeRowDestinations(picture_, pixelFormat_, componentCode_, entry->frameCoded, row);
  formatCall_.twoPlaneFlag = pixelFormat_ == kPixel8Plus2 ? 1 : 0;
  formatCall_.lsbPlaneRow = picture_.outputBase + dest.twoBitRow;
  formatCall_.msbPlaneRow = picture_.outputBase + dest.imageRow;

  RowSource src;
  src.picture = picture_.pictureStart;
  src.pictureBytes = picture_.pictureBytes;
  src.payloadOffset = picture_.payloadOffset;
  src.rowTableOffset = picture_.rowTableOffset;
  if (macroblockRuns_ && picture_.thinRaster == 0 && formatter_ &&
      formatter_->chromaMode == kChroma422 && WritesMacroblockRuns(pixelFormat_))
    return DecodeInRuns(src, variant, mbCount);

  // 2. Bitstream -> dequantised coefficients; a failing row writes nothing to the frame.
  const int32_t status = DecodeMacroblockRow(src, row, *entry, picture_.lumaWeights,
                                             picture_.chromaWeights, variant, coefficients_,
                                             mbCount);
  if (status != kStatusOk) return status;

  return picture_.thinRaster == 0 ? TransformAndFormat(mbCount) : TransformAndResample(mbCount);
}

// The row in runs of kRunMacroblocks: each run's records are walked into the start of the
// coefficient buffer, transformed in place and formatted before the next run, so that they
// stay in the L1 cache from the walk to the formatter (a whole row's records are more
// than twice its size). The bytes in the frame are those of the whole-row path.
int32_t HDDecoder::DecodeInRuns(const RowSource& src, DequantVariant variant, int mbCount) {
  MacroblockRowWalker walker;
  int32_t status = walker.Start(src, currentRow_, *picture_.entry, picture_.lumaWeights,
                                picture_.chromaWeights, variant);
  if (status != kStatusOk) return status;  // nothing of the row reaches the frame
  if (!idct_) return kErrNoInitialization;
  formatCall_.lastRowFlag = lastRowPartial_;
  formatCall_.fieldPerBlockRow = 0;
  formatCall_.blockRowPlacement = 0;
  int16_t* coeffs = coefficients_->block[0];
  for (int first = 0; first < mbCount && status == kStatusOk; first += kRunMacroblocks) {
    const int n = mbCount - first < kRunMacroblocks ? mbCount - first : kRunMacroblocks;
    status = walker.Next(coefficients_, n);
    if (status != kStatusOk) break;
    formatter_->firstMacroblock = static_cast<uint32_t>(first);
    if (TransformToSampleWords8(coeffs, n, status)) continue;
    status = MapKernelResult(idct_->Inverse(coeffs, coeffs, static_cast<uint16_t>(8 * n),
                                            blockTypes_, &idctCall_));
    if (status != kStatusOk) break;
    status = MapKernelResult(formatter_->FormatBlocks(reinterpret_cast<uint16_t*>(coeffs),
                                                      formatCall_.msbPlaneRow, 0,
                                                      static_cast<uint32_t>(n), &formatCall_));
  }
  formatter_->firstMacroblock = 0;
  return status;
}

// The 8-bit YCbCr packer's plain case: the inverse DCT writes 8-bit sample words and the
// formatter packs them as they are (the bytes of the 14-bit path). False where either side
// lacks that form (status untouched); true with the pair's status otherwise.
bool HDDecoder::TransformToSampleWords8(int16_t* coeffs, int mbCount, int32_t& status) {
  if (!formatter_ || !formatter_->TakesSampleWords8(&formatCall_)) return false;
  const int32_t r = idct_->InverseToSampleWords8(coeffs, coeffs, static_cast<uint16_t>(8 * mbCount), blockTypes_);
  if (r == 1) return false;  // nothing written
  status = MapKernelResult(r);
  if (status == kStatusOk)
    status = MapKernelResult(formatter_->FormatSampleWords8(reinterpret_cast<uint16_t*>(coeffs),
                                                            formatCall_.msbPlaneRow,
                                                            static_cast<uint32_t>(mbCount), &formatCall_));
  return true;
}

// One in-place inverse DCT over the row, then the formatter.
int32_t HDDecoder::TransformAndFormat(int mbCount) {
  if (!idct_) return kErrNoInitialization;
  int16_t* coeffs = coefficients_->block[0];
  formatCall_.lastRowFlag = lastRowPartial_;
  formatCall_.fieldPerBlockRow = 0;
  formatCall_.blockRowPlacement = 0;
  int32_t status = kStatusOk;
  if (TransformToSampleWords8(coeffs, mbCount, status)) return status;
  const int32_t r = MapKernelResult(idct_->Inverse(
      coeffs, coeffs, static_cast<uint16_t>(8 * mbCount), blockTypes_, &idctCall_));
  if (r != kStatusOk) return r;
  if (!formatter_) return kErrNoInitialization;
  return MapKernelResult(formatter_->FormatBlocks(reinterpret_cast<uint16_t*>(coeffs),
                                                  formatCall_.msbPlaneRow, 0,
                                                  static_cast<uint32_t>(mbCount), &formatCall_));
}

// Thin raster: planar lines per macroblock, widened by the resampler, which hands each
// output line to the formatter. The resampler's result is not a row failure.
int32_t HDDecoder::TransformAndResample(int mbCount) {
  if (!idct_ || !resampler_) return kErrNoInitialization;
  if (secondBuffer_ == nullptr) return kErrMemoryAllocation;
  const uint32_t res = picture_.resolution;
  const int a = res == kResolutionHalf ? 1 : res == kResolutionQuarter ? 2 : 0;  // planar column shift
  const int b = res == kResolutionQuarter ? 1 : 0;                                // line count shift
  for (int i = 0; i < mbCount; ++i) {
    idctCall_.planarColumn = static_cast<uint32_t>(32 * i) >> a;
    const int32_t r = MapKernelResult(
        idct_->Inverse(coefficients_[i].block[0], secondBuffer_, 8, blockTypes_, &idctCall_));
    if (r != kStatusOk) return r;
  }
  const uint32_t pad = picture_.padLines < 16 ? picture_.padLines : 16;
  lineRange_.firstLine = 0;
  lineRange_.lineCount = (lastRowPartial_ ? 16 - pad : 16) >> b;
  lineRange_.secondDestination = formatCall_.lsbPlaneRow;
  lineRange_.destination = formatCall_.msbPlaneRow;
  (void)resampler_->Resample(secondBuffer_, nullptr, formatter_.get(), &lineRange_);
  return kStatusOk;
}

HDDecoder_IntelSSE2::HDDecoder_IntelSSE2(uint32_t resolutionCode, uint32_t pixelFormat,
                                         int16_t bitDepth, uint32_t componentCode,
                                         uint8_t thinRaster, bool referenceKernels)
    : HDDecoder(resolutionCode, pixelFormat, bitDepth, componentCode, thinRaster,
                referenceKernels) {}

int32_t HDDecoder_IntelSSE2::DecodeRow() { return DecodeRowWith(DequantVariant::kSse2); }
