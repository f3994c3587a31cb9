// Stage 3: the macroblock-row quantiser and VLC writer, and its job handler.
#include "encoder/bitstream_gen.h"

#include <cstring>
#include <exception>

#include "base/status.h"

namespace enc {
namespace {

// 64-bit accumulator filled from its most significant bit; whole 8-byte units are stored
// big-endian as they fill, the tail as one or two 32-bit words.
class RowBitWriter {
 public:
  explicit RowBitWriter(uint8_t* out) : start_(out), out_(out) {}

  // n in 1..64, code < 2^n.
  void Put(uint64_t code, int n) {
    if (n < free_) {
      free_ -= n;
      acc_ |= code << free_;
      return;
    }
    const int rest = n - free_;  // bits that go to the next accumulator
    acc_ |= code >> rest;
    Store(acc_);
    acc_ = rest ? code << (64 - rest) : 0;
    free_ = 64 - rest;
  }

  size_t Finish() {
    const int count = 64 - free_;
    if (count > 32) {
      Store(acc_);
    } else if (count > 0) {
      const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(acc_ >> 32));
      std::memcpy(out_, &word, 4);
      out_ += 4;
    }
    acc_ = 0;
    free_ = 64;
    return static_cast<size_t>(out_ - start_);
  }

 private:
  // The accumulator's 8 bytes, most significant first.
  void Store(uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(out_, &v, 8);
    out_ += 8;
  }

  uint8_t* start_;
  uint8_t* out_;
  uint64_t acc_ = 0;
  int free_ = 64;  // accumulator bits not yet filled, 1..64
};

// Record slots of the eight blocks in coding order Y0 Y1 Cb0 Cr0 Y2 Y3 Cb1 Cr1.
constexpr int kCodingOrder[8] = {0, 1, 4, 6, 2, 3, 5, 7};

}  // namespace

void SetRowWriterTables(const CIDTableEntry& entry, const uint32_t* dcCentre, RowWriterSetup* s) {
  s->dc.centre = dcCentre;
  s->dc.limit = DCDifferenceLimit(entry.bitDepth);
  s->acEncode = entry.acEncode;
  s->runEncode = entry.runEncode;
  s->escapeWidth = entry.bitDepth - 4;
  s->maxMagnitude = MaxCodedMagnitude(entry.bitDepth);
  const uint32_t stride = s->maxMagnitude + 1;
  s->levelCodes.assign(2 * stride, RowWriterSetup::LevelCode());  // keeps its capacity
  const uint32_t* N = entry.acEncode;
  const uint32_t* F = entry.acEncode + 128;
  for (int run = 0; run < 2; ++run)
    for (uint32_t q = 1; q <= s->maxMagnitude; ++q) {
      const uint32_t* table = run ? F : N;
      const uint32_t e = q <= 63 ? table[q] : table[64 + q - 64 * ((q - 1) >> 6)];
      RowWriterSetup::LevelCode& c = s->levelCodes[run * stride + q];
      const int escape = q >= 64 ? s->escapeWidth : 0;
      c.bits = ((e >> 8) << (1 + escape)) | (escape ? (q - 1) >> 6 : 0);
      c.length = static_cast<uint8_t>((e & 0xFF) + 1 + escape);
      c.signShift = static_cast<uint8_t>(escape);
    }
  s->runCodes[0] = 0;
  s->runLengths[0] = 0;
  for (int r = 1; r < 63; ++r) {
    s->runCodes[r] = entry.runEncode[r] >> 4;
    s->runLengths[r] = static_cast<uint8_t>(entry.runEncode[r] & 15);
  }
  for (uint32_t q = 0; q < 64; ++q)
    for (int run = 0; run < 64; ++run) {
      RowWriterSetup::LevelCode& c = s->smallCodes[q][run];
      c = RowWriterSetup::LevelCode();
      if (q == 0 || run > 62) continue;
      const RowWriterSetup::LevelCode& lc = s->levelCodes[(run != 0) * stride + q];
      c.bits = (lc.bits << s->runLengths[run]) | s->runCodes[run];
      c.length = static_cast<uint8_t>(lc.length + s->runLengths[run]);
      c.signShift = static_cast<uint8_t>(lc.signShift + s->runLengths[run]);
    }
}

size_t EncodeMacroblockRow(const RowWriterSetup& setup, const int16_t* coefficients,
                           const uint16_t* levels, const uint8_t* lastNonZero, int mbCount,
                           uint8_t* out) {
  const MagnitudeKernels& k = setup.kernels ? *setup.kernels : Sse2MagnitudeKernels();
  const uint32_t maxMagnitude = setup.maxMagnitude;
  const uint32_t* N = setup.acEncode;
  const RowWriterSetup::LevelCode* codes = setup.levelCodes.data();
  const uint32_t stride = maxMagnitude + 1;
  RowBitWriter w(out);
  int16_t predictors[3] = {0, 0, 0};
  alignas(16) uint16_t u[kCoefficientsPerBlock];
  for (int m = 0; m < mbCount; ++m) {
    const int level = levels[m] & 0xFF;
    const int16_t* mb = coefficients + static_cast<size_t>(m) * 512;
    w.Put(static_cast<uint64_t>((1u << level) & 0x7FF) << 1, 12);
    for (int slot : kCodingOrder) {
      const int16_t* c = mb + 64 * slot;
      const int32_t d = NextDCDifference(c[0], predictors[PredictorOfBlock(slot)], setup.dc.limit);
      const uint32_t dcEntry = setup.dc.centre[d];
      w.Put(dcEntry >> 8, static_cast<int>(dcEntry & 0xFF));

      // Non-zero positions up to the block's last-position byte; trailing zeros before
      // it are dropped by construction.
      uint64_t masks[3];
      k.quantiseBlock(c, slot < 4 ? setup.lumaWeights : setup.chromaWeights, level, u, masks);
      uint64_t mask = masks[0];
      const int p = lastNonZero[8 * m + slot] & 63;
      mask &= p == 63 ? ~uint64_t(0) : (uint64_t(2) << p) - 1;
      int previous = 0;
      for (; mask != 0; mask &= mask - 1) {
        const int i = __builtin_ctzll(mask);
        const uint32_t x = u[i];
        const int run = i - previous - 1;
        previous = i;
        const uint64_t sign = static_cast<uint16_t>(c[i]) >> 15;
        if (x < 64) {  // nearly all: one entry holds level code and run code
          const RowWriterSetup::LevelCode& sc = setup.smallCodes[x][run];
          w.Put(sc.bits | (sign << sc.signShift), sc.length);
          continue;
        }
        const uint32_t q = x < maxMagnitude ? x : maxMagnitude;
        // Level code, sign, escape bits, then the run code (none for run 0).
        const RowWriterSetup::LevelCode& lc = codes[(run != 0) * stride + q];
        uint64_t bits = lc.bits | (sign << lc.signShift);
        bits = (bits << setup.runLengths[run]) | setup.runCodes[run];
        w.Put(bits, lc.length + setup.runLengths[run]);
      }
      w.Put(N[0] >> 8, static_cast<int>(N[0] & 0xFF));
    }
  }
  return w.Finish();
}

}  // namespace enc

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

void HDBitStreamGen::PrepareWeights() {
  enc::PrepareMagnitudeWeights(params_->lumaRecip, lumaWeights_);
  enc::PrepareMagnitudeWeights(params_->chromaRecip, chromaWeights_);
  setup_.lumaWeights = lumaWeights_;
  setup_.chromaWeights = chromaWeights_;
  enc::SetRowWriterTables(*entry_, params_->dcCodes, &setup_);
  setup_.kernels = referenceKernels_ ? &enc::ReferenceMagnitudeKernels() : &enc::Sse2MagnitudeKernels();
}

int32_t HDBitStreamGen::EncodeRowsSIMD() {
  enc::EncodeMacroblockRow(setup_, coefficients_, levels_, lastNonZero_, mbColumns_,
                           outputPointer_);
  return 0;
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
  const bool complete = desc->coefficients != nullptr && desc->payloadStart != nullptr &&
                        (mode_ == 0 || (desc->levelIndex != nullptr && desc->lastNonZero != nullptr &&
                                        desc->rowOffsets != nullptr));
  if (!complete) {
    record->Fail(kErrNoInitialization);
    return kErrNoInitialization;
  }
  int32_t result = 0;
  if (mode_ == 0) {
    try {
      result = ProcessModelJob(desc);
    } catch (...) {
      result = kErrFatalException;
    }
  } else try {
    coefficients_ = desc->coefficients;
    levels_ = desc->levelIndex;
    lastNonZero_ = desc->lastNonZero;
    PrepareWeights();
    const size_t columns = mbColumns_;
    for (uint32_t r = 0; r < desc->mbRows; ++r) {
      outputPointer_ = desc->payloadStart + (desc->rowOffsets[r] & ~3u);
      EncodeRowsSIMD();
      coefficients_ += columns * 512;
      levels_ += columns;
      lastNonZero_ += columns * 8;
    }
  } catch (...) {
    result = kErrFatalException;
  }
  if (result != 0) {
    record->Fail(result);
    return result;
  }
  record->Succeed();
  return 0;
}

bool HDBitStreamGen::BindModelPicture(const Stage2JobDesc& desc, enc::ModelRateCoder* coder) const {
  if (params_ == nullptr || entry_ == nullptr || params_->dcCodes == nullptr ||
      params_->quantRecip == nullptr || desc.coefficients == nullptr ||
      desc.bitEstimates == nullptr)
    return false;
  const ModelBasedArrays& a = desc.model;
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
  if (picture == nullptr && bound_ != nullptr && bound_->coefficients == desc->coefficients)
    picture = bound_;
  if (picture == nullptr || desc->payloadStart == nullptr) return kErrNoInitialization;
  if (!modelCoder_) modelCoder_.reset(new enc::ModelRateCoder());
  if (!BindModelPicture(*picture, modelCoder_.get())) return kErrNoInitialization;
  uint32_t written = 0;
  const int32_t r = modelCoder_->EncodePicture(desc->payloadStart, &written);
  desc->bytesWritten = written;
  return r;
}
