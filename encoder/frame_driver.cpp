// HDEncoder::EncodeFrame: headers, the three stage runs, row offsets (table-driven mode
// only), zero fill and end markers of one frame. Runs on the host's thread; allocates
// nothing.
#include <cstring>

#include "base/field_geometry.h"
#include "base/status.h"
#include "encoder/frame_header_writer.h"
#include "encoder/hd_encoder.h"
#include "encoder/job_plan.h"
#include "encoder/model_rate.h"
#include "encoder/thread_foreman.h"

namespace {

bool Aligned16(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 15u) == 0; }

}  // namespace

uint32_t HDEncoder::PictureBytes() const {
  return picturesPerFrame_ == 1 ? cidEntry_->frameSize : cidEntry_->frameSize / 2;
}

void HDEncoder::WriteFrameHeader(uint8_t* picture, uint32_t pictureCode) {
  headerWriter_->Write(picture, *cidEntry_, pictureCode, height_, mbRows_,
                      static_cast<uint32_t>(bitDepth_));
}

uint32_t HDEncoder::SourceBytesPerMBRow() const {
  // 16 lines of the frame (progressive, interleaved), 16 lines of one field (32 of the
  // frame), 8 lines of each field area (progressive, separated) or 16 lines of one
  // field area (fields, separated).
  const uint32_t lines = DecodeFieldLayout(fieldLayout_, true, kResolutionFull).rowsPerMacroblockRow;
  return rowBytes_ * lines * picturesPerFrame_;
}

void HDEncoder::PictureSources(uint32_t f, const uint8_t** pictureSource,
                               const uint8_t** pictureLsbPlane) const {
  const uint8_t* source = setupSource_;
  const uint32_t rb = rowBytes_;
  const uint32_t p = lsbPlaneSize_;
  const bool twoPlane = pixelFormat_ == kPixel8Plus2;
  const uint32_t layout = fieldLayout_;
  const FieldGeometry g = DecodeFieldLayout(layout, picturesPerFrame_ == 1, kResolutionFull);
  if (picturesPerFrame_ == 1) {
    if (twoPlane) {
      // The interleaved layouts (1, 2, 64) keep the whole 2-bit plane before the 8-bit
      // image, as the decode driver writes them; every other code half of it, as a
      // stacked field does.
      *pictureLsbPlane = source;
      *pictureSource = source + (g.placement == FieldPlacement::kInterleaved ? p : p / 2);
    } else {
      *pictureSource = source;
      *pictureLsbPlane = source;
    }
    return;
  }
  // Field-coded. Start of the second field area of a separated frame: the 8-bit image
  // and, for pixel format 64, the 2-bit plane (a quarter more) of h / 2 lines, and the
  // gap.
  const size_t half = static_cast<size_t>(height_ / 2) * rb;
  const size_t areaBytes = twoPlane ? half * 10 / 8 : half;
  const uint8_t* secondArea = source + areaBytes + fieldGap_;
  const uint8_t* area = source;
  if (g.stacked) {
    const bool upperArea = (f == 0) != g.firstFieldBelow;  // field f lies in the upper area
    area = upperArea ? source : secondArea;
  } else if (g.placement == FieldPlacement::kInterleaved) {
    // Interleaved lines (code 2 is stepped like 1 and 64): field f starts at line f.
    if (twoPlane) {
      *pictureLsbPlane = source + (static_cast<size_t>(f) * rb) / 4;
      *pictureSource = source + p + static_cast<size_t>(f) * rb;
    } else {
      *pictureSource = source + static_cast<size_t>(f) * rb;
      *pictureLsbPlane = *pictureSource;
    }
    return;
  } else {
    // A layout without a settled field position: both fields start at the frame start,
    // so no read is aimed outside the frame; the input formatter decides whether it can
    // walk the layout at all.
    area = source;
  }
  if (twoPlane) {
    *pictureLsbPlane = area;
    *pictureSource = area + p / 2;
  } else {
    *pictureSource = area;
    *pictureLsbPlane = area;
  }
}

void HDEncoder::LayoutStage1(const uint8_t* source, uint8_t* destination) {
  setupSource_ = source;
  EncoderJobPlan& plan = *plan_;
  const uint32_t b = SourceBytesPerMBRow();
  const uint32_t mbPerRow = mbColumns_;
  int16_t* coefficients = reinterpret_cast<int16_t*>(coefficients_.data());
  uint16_t* estimates = reinterpret_cast<uint16_t*>(mbBitEstimates_.data());
  uint8_t* lastNonZero = mbLastNonZero_.data();
  uint16_t* dcBits = reinterpret_cast<uint16_t*>(mbDCBits_.data());
  uint16_t* classCounts = reinterpret_cast<uint16_t*>(mbClassCounts_.data());
  NearLevelCounts* nearCounts = plan.nearCounts ? reinterpret_cast<NearLevelCounts*>(mbNearCounts_.data()) : nullptr;
  const uint32_t groupsPerPicture = plan.groups / picturesPerFrame_;
  const uint32_t pictureBytes = cidEntry_->frameSize / 2;
  uint32_t j = 0;
  for (uint32_t f = 0; f < picturesPerFrame_; ++f) {
    uint8_t* picture = destination + static_cast<size_t>(f) * pictureBytes;
    const uint32_t code =
        picturesPerFrame_ == 1 ? kPictureProgressive : (f == 0 ? kPictureFirstField : kPictureSecondField);
    WriteFrameHeader(picture, code);
    const uint8_t* pictureSource = nullptr;
    const uint8_t* pictureLsbPlane = nullptr;
    PictureSources(f, &pictureSource, &pictureLsbPlane);
    size_t rowsBefore = 0;
    for (uint32_t g = 0; g < groupsPerPicture; ++g, ++j) {
      Stage1JobDesc& d = plan.stage1Descs[j];
      d = Stage1JobDesc{};
      d.mbRows = plan.splitRow[j];
      d.coefficients = coefficients;
      d.bitEstimates = estimates;
      d.lastNonZero = lastNonZero;
      d.dcBits = dcBits;
      d.classCounts = classCounts;
      d.nearCounts = nearCounts;
      d.nearLevels = nearLevels_;
      d.source = pictureSource + rowsBefore * b;
      d.lsbPlane = (thinRaster_ != 0 && pixelFormat_ != kPixel8Plus2)
                       ? d.source
                       : pictureLsbPlane + rowsBefore * b / 4;
      d.sourceBytesPerMBRow = b;
      d.lastGroupOfPicture = g + 1 == groupsPerPicture ? 1 : 0;
      d.twoPlaneInput = pixelFormat_ == kPixel8Plus2 ? 1 : 0;
      const size_t mbs = static_cast<size_t>(d.mbRows) * mbPerRow;
      coefficients += mbs * kCoefficientsPerMacroblock;
      estimates += mbs * kBitEstimatesPerMB;
      lastNonZero += mbs * kLastNonZeroPerMB;
      dcBits += mbs;
      classCounts += mbs * kClassCountsPerMB;
      if (nearCounts != nullptr) nearCounts += mbs;
      rowsBefore += d.mbRows;
    }
  }
}

void HDEncoder::PictureArrays(uint32_t f, Stage2JobDesc* out) {
  const size_t m = static_cast<size_t>(f) * mbRows_ * mbColumns_;
  Stage2JobDesc& d = *out;
  d = Stage2JobDesc{};
  d.coefficients = reinterpret_cast<int16_t*>(coefficients_.data()) + m * kCoefficientsPerMacroblock;
  d.bitEstimates = reinterpret_cast<uint16_t*>(mbBitEstimates_.data()) + m * kBitEstimatesPerMB;
  d.levelIndex = reinterpret_cast<uint16_t*>(mbLevelIndex_.data()) + m;
  d.mbBits = reinterpret_cast<uint16_t*>(mbBits_.data()) + m;
  d.dcBits = reinterpret_cast<uint16_t*>(mbDCBits_.data()) + m;
  d.classCounts = reinterpret_cast<uint16_t*>(mbClassCounts_.data()) + m * kClassCountsPerMB;
  d.lastNonZero = mbLastNonZero_.data() + m * kLastNonZeroPerMB;
  d.levelRange = mbLevelRange_.data() + m * kLevelRangePerMB;
  d.wrapMasks = reinterpret_cast<uint16_t*>(mbWrapMasks_.data()) + m;
}

void HDEncoder::LayoutStage2() {
  EncoderJobPlan& plan = *plan_;
  const uint32_t jobs = plan.stage2Jobs;
  const size_t perPicture = static_cast<size_t>(mbRows_) * mbColumns_;
  for (uint32_t i = 0; i < jobs; ++i) {
    const bool second = picturesPerFrame_ == 2 && jobs % 2 == 0 && i >= jobs / 2;
    Stage2JobDesc& d = plan.stage2Descs[i];
    PictureArrays(second ? 1 : 0, &d);
    const size_t plane = static_cast<size_t>(i) * plan.planeMBs + (second ? perPicture : 0);
    d.levelIndex = plan.shareLevelPlanes.data() + plane;
    d.mbBits = plan.shareBitPlanes.data() + plane;
    // Stage 1 laid the picture's groups out in row order (LayoutStage1), and left their
    // sources as laid out.
    const uint32_t groups = plan.groups / picturesPerFrame_;
    d.sourceGroups = plan.stage1Descs.data() + (second ? groups : 0);
    d.sourceGroupCount = groups;
  }
}

// The levels and bits of every share into the frame arrays, from the share's own planes.
void HDEncoder::MergeSharePlanes() {
  EncoderJobPlan& plan = *plan_;
  const uint32_t perPicture = plan.stage2Jobs / picturesPerFrame_;
  const size_t pictureMBs = static_cast<size_t>(mbRows_) * mbColumns_;
  for (uint32_t i = 0; i < plan.stage2Jobs; ++i) {
    const size_t first = (i / perPicture) * pictureMBs;
    uint16_t* levels = reinterpret_cast<uint16_t*>(mbLevelIndex_.data()) + first;
    uint16_t* bits = reinterpret_cast<uint16_t*>(mbBits_.data()) + first;
    const uint16_t* shareLevels = plan.stage2Descs[i].levelIndex;
    const uint16_t* shareBits = plan.stage2Descs[i].mbBits;
    enc::ForEachShareMB(plan.mbStride, i % perPicture, mbRows_, mbColumns_, [&](uint32_t m) {
      levels[m] = shareLevels[m];
      bits[m] = shareBits[m];
    });
  }
}

// One count job per stage-1 group, over the group's rows of its picture.
void HDEncoder::LayoutCountJobs() {
  EncoderJobPlan& plan = *plan_;
  const uint32_t perPicture = static_cast<uint32_t>(plan.countDescs.size()) / picturesPerFrame_;
  uint32_t j = 0;
  for (uint32_t f = 0; f < picturesPerFrame_; ++f) {
    uint32_t row = 0;
    for (uint32_t g = 0; g < perPicture; ++g, ++j) {
      Stage2CountDesc& c = plan.countDescs[j];
      PictureArrays(f, &c.picture);
      if (plan.nearCounts) {
        c.picture.nearCounts = reinterpret_cast<const NearLevelCounts*>(mbNearCounts_.data()) +
                               static_cast<size_t>(f) * mbRows_ * mbColumns_;
        c.picture.nearLevels = nearLevels_;
      }
      c.firstRow = row;
      c.rows = plan.splitRow[j];
      c.stride = plan.mbStride;
      for (uint32_t p = 0; p < plan.mbStride && p < 8; ++p)
        c.shareLevels[p] = plan.stage2Descs[f * (plan.stage2Jobs / picturesPerFrame_) + p].levelIndex;
      row += c.rows;
    }
  }
}

// Stage 1 counts level 2 for every macroblock when first choices of 1 are common: a
// first choice of 0 needs it not, one of 1 counts it from the store when stage 1 left it
// out, at about five times the cost (a pass of its own over the macroblock). So all three
// levels once at least a fifth of the choices of 0 or 1 are 1 (pictures change little
// from one frame to the next); the frames are the same either way.
void HDEncoder::ChooseNearLevels() {
  uint64_t zero = 0, one = 0;
  for (const Stage2CountDesc& c : plan_->countDescs) {
    zero += c.firstChoices[0];
    one += c.firstChoices[1];
  }
  nearLevels_ = 5 * one >= zero + one ? 3 : 2;
}

int32_t HDEncoder::RunTableStage2() {
  EncoderJobPlan& plan = *plan_;
  if (plan.countDescs.empty() || plan.countDescs.size() % picturesPerFrame_ != 0) return kErrInFile;
  LayoutStage2();
  for (Stage2JobDesc& d : plan.stage2Descs) d.part = kStage2FirstPass;
  int32_t rc = RunStage(stage2List_.get(), &plan.stage2Records);
  if (rc != 0) return rc;
  LayoutCountJobs();
  rc = RunStage(countList_.get(), &plan.countRecords);
  if (rc != 0) return rc;
  ChooseNearLevels();
  for (Stage2JobDesc& d : plan.stage2Descs) d.part = kStage2SecondPass;
  rc = RunStage(stage2List_.get(), &plan.stage2Records);
  if (rc != 0) return rc;
  MergeSharePlanes();
  return 0;
}

int32_t HDEncoder::ComputeRowOffsets(uint8_t* destination) {
  EncoderJobPlan& plan = *plan_;
  const uint16_t* bits = reinterpret_cast<const uint16_t*>(mbBits_.data());
  const uint32_t pictureBytes = PictureBytes();
  size_t m = 0;
  for (uint32_t f = 0; f < picturesPerFrame_; ++f) {
    uint8_t* picture = destination + static_cast<size_t>(f) * (cidEntry_->frameSize / 2);
    uint8_t* table = picture + kHeaderRowTable;
    uint32_t offset = 0;
    uint64_t total = 0;
    for (uint32_t r = 0; r < mbRows_; ++r) {
      StoreBE32(table + 4 * r, offset);
      mbRowOffsets_[f * mbRows_ + r] = offset;
      uint32_t rowBits = 0;
      for (uint32_t c = 0; c < mbColumns_; ++c, ++m) rowBits += bits[m] + kMBHeaderBits;
      const uint32_t rowBytes = (rowBits + 31u) / 32u * 4u;
      offset += rowBytes;
      total += rowBytes;
    }
    // The rows, the header and the end marker must fit the picture.
    if (total + kFrameHeaderBytes + kEndMarkerBytes > pictureBytes) return kErrEncodeBufferOverflow;
    pictureTotals_[f] = static_cast<uint32_t>(total);
    const uint32_t k = plan.stage3Jobs;
    for (uint32_t job = k * f / picturesPerFrame_; job < k * (f + 1) / picturesPerFrame_; ++job) {
      plan.stage3Descs[job].payloadStart = picture + kFrameHeaderBytes;
      plan.stage3Descs[job].payloadEnd = picture + kFrameHeaderBytes + total;
    }
  }
  return 0;
}

void HDEncoder::LayoutStage3() {
  EncoderJobPlan& plan = *plan_;
  size_t m = 0;
  uint32_t row = 0;
  for (uint32_t k = 0; k < plan.stage3Jobs; ++k) {
    Stage3JobDesc& d = plan.stage3Descs[k];
    d.mbRows = plan.splitRow[k];
    d.coefficients = reinterpret_cast<int16_t*>(coefficients_.data()) + m * kCoefficientsPerMacroblock;
    d.levelIndex = reinterpret_cast<uint16_t*>(mbLevelIndex_.data()) + m;
    d.lastNonZero = mbLastNonZero_.data() + m * kLastNonZeroPerMB;
    d.rowOffsets = mbRowOffsets_ + row;
    d.bytesWritten = 0;
    m += static_cast<size_t>(d.mbRows) * mbColumns_;
    row += d.mbRows;
  }
}

// Model-based mode: one stage-2 job per picture, at the picture's first macroblock, with
// the picture's own model arrays and estimates (the table-driven outputs stay null).
void HDEncoder::LayoutModelStage2() {
  EncoderJobPlan& plan = *plan_;
  const size_t perPicture = static_cast<size_t>(mbRows_) * mbColumns_;
  for (uint32_t i = 0; i < plan.stage2Jobs; ++i) {
    const size_t m = i * perPicture;
    Stage2JobDesc& d = plan.stage2Descs[i];
    d = Stage2JobDesc{};
    d.coefficients = reinterpret_cast<int16_t*>(coefficients_.data()) + m * kCoefficientsPerMacroblock;
    d.bitEstimates = modelArrays_->BitEstimatesAt(m);
    d.model = modelArrays_->At(m);
  }
}

// Model-based mode: one stage-3 job per picture. The job writes the picture's rows from
// byte 640 and its row table itself, never past the byte before the end marker, and
// reports the bytes it wrote after the header.
void HDEncoder::LayoutModelStage3(uint8_t* destination) {
  EncoderJobPlan& plan = *plan_;
  const size_t perPicture = static_cast<size_t>(mbRows_) * mbColumns_;
  for (uint32_t k = 0; k < plan.stage3Jobs; ++k) {
    Stage3JobDesc& d = plan.stage3Descs[k];
    d = Stage3JobDesc{};
    d.mbRows = mbRows_;
    d.coefficients = reinterpret_cast<int16_t*>(coefficients_.data()) + k * perPicture * kCoefficientsPerMacroblock;
    d.payloadStart = destination + static_cast<size_t>(k) * (cidEntry_->frameSize / 2);
  }
}

int32_t HDEncoder::RunStage(JobListMgr* list, std::vector<JobParameter>* records) {
  list->ResetForRun();
  foreman_->SetJobManager(list);
  const int32_t dispatched = foreman_->RunJobs(kRunStopAtFailure, 0);
  // A job's own code wins over the dispatcher's -1.
  for (const JobParameter& r : *records)
    if (r.GetErrorCode() != 0) return r.GetErrorCode();
  return dispatched;
}

int32_t HDEncoder::EncodeFrame(const uint8_t* source, uint8_t* destination) {
  if (source == nullptr || destination == nullptr) return kErrMemoryAllocation;
  if (cidEntry_ == nullptr || !foreman_) return kErrNoInitialization;
  if (cidEntry_->frameCoded != 0 && cidEntry_->frameCoded != 1) return kErrEncodeModeNotSupported;
  if (threadCount_ <= 0 || !planValid_ || !plan_ || plan_->stage1Handlers.empty() ||
      plan_->stage2Handlers.empty() || plan_->stage3Handlers.empty() || plan_->groups == 0 ||
      coefficients_.empty())  // an Init that failed before its buffer, then a re-plan
    return kErrInFile;
  const bool model = plan_->modeWord == 0;
  if (model && (!modelArrays_ || plan_->stage2Jobs != picturesPerFrame_ ||
                plan_->stage3Jobs != picturesPerFrame_))
    return kErrInFile;
  // No worker to run the jobs: the dispatcher would fail the first stage anyway, but
  // only after the headers had been written.
  if (foreman_->LiveWorkerCount() == 0) return kErrInFile;
  // The SSE2 stages read the frame and write the rows with aligned accesses.
  if (!Aligned16(source)) return kErrInputBufferUnaligned;
  if (!Aligned16(destination)) return kErrOutputBufferUnaligned;

  LayoutStage1(source, destination);
  int32_t rc = RunStage(stage1List_.get(), &plan_->stage1Records);
  if (rc != 0) return rc;

  if (model) {
    LayoutModelStage2();
    rc = RunStage(stage2List_.get(), &plan_->stage2Records);
  } else {
    rc = RunTableStage2();
  }
  if (rc != 0) return rc;

  if (model) {
    // No row offsets and no fit check here: each picture's stage-3 job sizes its rows
    // as it writes them and fails with -17 before a row would pass the end marker.
    LayoutModelStage3(destination);
  } else {
    rc = ComputeRowOffsets(destination);
    if (rc != 0) return rc;
    LayoutStage3();
  }
  rc = RunStage(stage3List_.get(), &plan_->stage3Records);
  if (rc != 0) return rc;

  for (uint32_t f = 0; f < picturesPerFrame_; ++f) {
    uint8_t* picture = destination + static_cast<size_t>(f) * (cidEntry_->frameSize / 2);
    const uint32_t used = model ? plan_->stage3Descs[f].bytesWritten : pictureTotals_[f];
    rc = PadFieldAndTerminate(used + kFrameHeaderBytes, picture, PictureBytes());
    if (rc != 0) return rc;
  }
  return 0;
}
