// Stage 3: the macroblock-row quantiser and VLC writer, and its job handler.
#include "encoder/bitstream_gen.h"

#include <exception>

#include "base/status.h"

namespace enc {

// Codes pictures in one of two ways, chosen by the mode given to Init. In mode 0 ProcessJob finds
// the picture's stage-2 descriptor by its coefficient pointer and has a model-based coder write
// the whole picture. In any other mode it walks the job's macroblock rows, gives each a byte
// window cut from the row offsets, and quantises and codes it with the levels already chosen. Init
// must come before a job, and the row path rebuilds its tables and kernel choice at the start of
// each job. The current-row pointers are members, so a handler runs one job at a time.
void SetRowWriterTables(const CIDTableEntry& entry, const uint32_t* dcCentre, RowWriterSetup* s) {
  DCCodeView dc;
  dc.centre = dcCentre;
  dc.limit = DCDifferenceLimit(entry.bitDepth);
  s->codes.SetTables(entry, dc);
}

size_t EncodeMacroblockRow(const RowWriterSetup& setup, const int16_t* coefficients,
                           const uint16_t* levels, const uint8_t* lastNonZero, int mbCount,
                           uint8_t* out, size_t capacity) {
  const MagnitudeKernels& k = *setup.kernels;
  BitWriter w(out, capacity);
  // The DC predictors start at zero for each row, so a row's codes don't depend on the row before
  // it.
  int16_t predictors[3] = {0, 0, 0};
  alignas(16) uint16_t keys[kCoefficientsPerBlock * kBlocksPerMacroblock];
  uint64_t masks[kBlocksPerMacroblock];
  MacroblockVlcWriter::KeySource source = {nullptr, 0};
  for (int m = 0; m < mbCount; ++m) {
    // Only the low byte of a level word is used. Level 3 means a shift by 3 and a scale of 1 << 3
    // = 8 in the macroblock header.
    const int level = levels[m] & 0xFF;
    const int16_t* mb = coefficients + static_cast<size_t>(m) * 512;
    source.macroblock = mb;
    source.shift = level;
    // Non-zero positions up to each block's last-position byte; trailing zeros before it
    // are dropped by construction. Keys only: the writer takes an escaped magnitude from
    // the store.
    k.quantisePrefixMacroblock(mb, level, lastNonZero + 8 * m, nullptr, keys, masks);
    // Captures by reference: keys, masks and source hold the current macroblock only and are
    // overwritten on the next pass, so the blocks have to be coded within this one.
    auto quantised = [&](int slot, const int16_t*) {
      return MacroblockVlcWriter::QuantisedBlock{nullptr, keys + kCoefficientsPerBlock * slot, masks[slot], &source};
    };
    setup.codes.PutMacroblock(w, 1u << level, 0, mb, predictors, quantised);
  }
  return w.Finish();
}

}  // namespace enc

// Keeps the pointer, not a copy, so the block must outlive the jobs. A null block also returns 0
// and leaves the older geometry in place; ProcessJob then refuses to run because params_ is null.
int32_t HDBitStreamGen::Init(const Stage3Params* params, uint32_t mode) {
  params_ = params;
  mode_ = mode;
  if (params == nullptr) return 0;
  entry_ = params->entry;
  mbRows_ = params->mbRows16;
  mbColumns_ = params->mbColumns16;
  pictureBytes_ = 0;
  if (entry_ != nullptr)
    pictureBytes_ = entry_->frameCoded == 1 ? entry_->frameSize : entry_->frameSize / 2;
  return 0;
}

void HDBitStreamGen::SetFrameBuffers(const Stage2JobDesc* desc) { bound_ = desc; }

void HDBitStreamGen::PrepareRowWriter() {
  enc::SetRowWriterTables(*entry_, params_->dcCodes, &setup_);
  setup_.kernels = &enc::MagnitudeKernelSet(referenceKernels_);
}

// The byte count keeps growing when stores are dropped, so comparing it with the window detects a
// row that doesn't fit. A row of 1000 bits takes 32 words, 128 bytes, and fails in a window of
// 124.
int32_t HDBitStreamGen::EncodeRowsSIMD() {
  const size_t capacity = static_cast<size_t>(outputEnd_ - outputPointer_);
  const size_t bytes = enc::EncodeMacroblockRow(setup_, coefficients_, levels_, lastNonZero_, mbColumns_,
                                                outputPointer_, capacity);
  return bytes <= capacity ? 0 : kErrEncodeBufferOverflow;
}

int32_t HDBitStreamGen::ProcessJob(JobParameter* record) {
  if (record == nullptr) return kErrInFile;
  void* context = nullptr;
  record->GetContext(&context);
  if (context == nullptr || params_ == nullptr || entry_ == nullptr ||
      params_->lumaRecip == nullptr || params_->chromaRecip == nullptr ||
      params_->dcCodes == nullptr) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  Stage3JobDesc* desc = static_cast<Stage3JobDesc*>(context);
  // Mode 0 needs just the coefficients and the output start. The row path also needs its
  // per-macroblock arrays and an end not before the start, which keeps the unsigned limit below
  // from wrapping.
  const bool complete = desc->coefficients != nullptr && desc->payloadStart != nullptr &&
                        (mode_ == 0 || (desc->levelIndex != nullptr && desc->lastNonZero != nullptr &&
                                        desc->rowOffsets != nullptr && desc->payloadEnd != nullptr &&
                                        desc->payloadEnd >= desc->payloadStart));
  if (!complete) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  if (mode_ == 0) return FinishJob(record, [&] { return ProcessModelJob(desc); });
  return FinishJob(record, [&] {
    int32_t result = 0;
    coefficients_ = desc->coefficients;
    levels_ = desc->levelIndex;
    lastNonZero_ = desc->lastNonZero;
    PrepareRowWriter();
    const size_t columns = mbColumns_;
    for (uint32_t r = 0; r < desc->mbRows && result == 0; ++r) {
      // A row may fill the bytes up to the job's next row, the job's last row those up to
      // the end of the picture's rows.
      const size_t limit = static_cast<size_t>(desc->payloadEnd - desc->payloadStart);
      const size_t start = desc->rowOffsets[r] & ~3u;
      // With offsets 0 and 1030 and a limit of 2000, row 0 gets bytes 0 to 1028 and row 1 gets
      // 1028 to 2000. The next offset is read only if the job has a next row.
      size_t end = r + 1 < desc->mbRows ? desc->rowOffsets[r + 1] & ~3u : limit;
      if (end > limit) end = limit;
      // Tested before the subtraction in EncodeRowsSIMD, where a negative window would become a
      // huge capacity.
      if (start > end) {
        result = kErrEncodeBufferOverflow;
        break;
      }
      outputPointer_ = desc->payloadStart + start;
      outputEnd_ = desc->payloadStart + end;
      result = EncodeRowsSIMD();
      // Moves the handler's own pointers and leaves the descriptor as it was. At 120 columns a row
      // is 61440 coefficients, 120 levels and 960 last positions.
      coefficients_ += columns * 512;
      levels_ += columns;
      lastNonZero_ += columns * 8;
    }
    return result;
  });
}

bool HDBitStreamGen::BindModelPicture(const Stage2JobDesc& desc, enc::ModelRateCoder* coder) const {
  if (params_ == nullptr || entry_ == nullptr || params_->dcCodes == nullptr ||
      params_->quantRecip == nullptr || desc.coefficients == nullptr ||
      desc.bitEstimates == nullptr)
    return false;
  const ModelBasedArrays& a = desc.model;
  // These arrays are null in the live mode, so a descriptor from that mode is refused here.
  if (!a.bitsAtScale1 || !a.peakLevel || !a.dcBits || !a.targetBits || !a.scale ||
      !a.scaleCeiling || !a.logBits || !a.slope || !a.codedBits || !a.fixed || !a.codedScale)
    return false;
  enc::ModelPictureSetup setup;
  setup.entry = entry_;
  setup.dc.centre = params_->dcCodes;
  setup.dc.limit = enc::DCDifferenceLimit(entry_->bitDepth);
  setup.quantRecip = params_->quantRecip;
  setup.rows = mbRows_;
  setup.columns = mbColumns_;
  setup.pictureBytes = pictureBytes_;
  enc::ModelPicture picture;
  picture.coefficients = desc.coefficients;
  picture.bitEstimates = desc.bitEstimates;
  picture.a = a;
  coder->Bind(setup, picture);
  return true;
}

int32_t HDBitStreamGen::ProcessModelJob(Stage3JobDesc* desc) {
  // The picture's own stage-2 descriptor: the one that starts at this job's first
  // macroblock (one stage-3 job per picture in this mode).
  const Stage2JobDesc* picture = nullptr;
  for (uint32_t i = 0; i < modelDescCount_ && picture == nullptr; ++i)
    if (modelDescs_[i].coefficients == desc->coefficients) picture = &modelDescs_[i];
  // The descriptor from SetFrameBuffers is a fallback, used only when no entry of the engine's
  // list matches and only if it starts at the same coefficients.
  if (picture == nullptr && bound_ != nullptr && bound_->coefficients == desc->coefficients)
    picture = bound_;
  if (picture == nullptr || desc->payloadStart == nullptr) return kErrNoInitialization;
  if (!modelCoder_) modelCoder_.reset(new enc::ModelRateCoder());
  if (!BindModelPicture(*picture, modelCoder_.get())) return kErrNoInitialization;
  uint32_t written = 0;
  const int32_t r = modelCoder_->EncodePicture(desc->payloadStart, &written);
  // Stored even when the coder reports an error; the earlier returns leave the field untouched.
  desc->bytesWritten = written;
  return r;
}
