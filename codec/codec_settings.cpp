// HDCodecCore settings: row bytes and field gaps, thread counts, parameter 3, and the
// encode and metadata-insertion fronts that hand the work to the encoder engine.
#include "codec/decoder_worker.h"
#include "base/geometry.h"
#include "codec/quor_hd_codec.h"
#include "base/status.h"
#include "encoder/hd_encoder.h"
#include "formatters/output/output_formatter.h"
#include "resampler/resampler.h"

namespace {

// Tests the low four bits, so 5120 passes, 5124 leaves 4 and fails, and 0 passes as a multiple of
// 16. The four row-byte and field-gap setters share this test.
bool StrideAligned(uint32_t value) { return (value & 15u) == 0 && value <= kMaxHostStride; }

}  // namespace

// One packed row of the configured format: encoding reads full-resolution rows, decoding
// writes rows at the output resolution (the display width in thin-raster mode).
uint64_t HDCodecCore::MinimumRowBytes(int32_t direction) const {
  // Any direction other than kModeDecode takes divisor 1, so a reduced resolutionCode_ never
  // shrinks the encode minimum.
  const uint32_t divisor = direction == kModeDecode ? resolutionCode_ : 1;
  return PackedRowBytes(pixelFormat_, componentCode_, rasterWidth_, divisor);
}

// Zero skips the minimum-row check. A refused value leaves the stored stride and the engine
// untouched and shows only in lastError_, which success does not reset.
void HDCodecCore::SetEncodeRowBytes(uint32_t rowBytes) {
  if (!StrideAligned(rowBytes) || (rowBytes != 0 && rowBytes < MinimumRowBytes(kModeEncode))) {
    lastError_ = kErrEncodeRowBytesUnaligned;
    return;
  }
  if (rowBytes != encodeRowBytes_) {
    encodeRowBytes_ = rowBytes;
    formatterInfo_.encodeRowBytes = rowBytes;
  }
  // Runs even when the value is unchanged, so the engine is told on every accepted call.
  if (encoder_) (void)encoder_->SetRowBytes(rowBytes);
}

void HDCodecCore::SetDecodeRowBytes(uint32_t rowBytes) {
  if (!StrideAligned(rowBytes) || (rowBytes != 0 && rowBytes < MinimumRowBytes(kModeDecode))) {
    lastError_ = kErrDecodeRowBytesUnaligned;
    return;
  }
  if (rowBytes == decodeRowBytes_) return;
  decodeRowBytes_ = rowBytes;
  if (thinRaster_) resamplerParams_.rowBytes = rowBytes;
  // Built after the new row bytes are stored, so that a record derived from those members carries
  // them; one copy serves every decoder in the loop.
  const ResamplerParams resampler = DecoderResamplerParams();
  for (size_t i = 0; i < DecoderCount(); ++i) {
    HDDecoder* decoder = Decoder(i);
    if (CDCTOutputFormatter* f = decoder->OutputFormatter()) f->SetRowBytes(rowBytes);
    if (thinRaster_ && decoder->Resampler() != nullptr)
      (void)decoder->Resampler()->Configure(&resampler);
  }
}

// A gap has no lower bound tied to the format: alignment and the kMaxHostStride ceiling are the
// only conditions.
void HDCodecCore::SetEncodeFieldGap(uint32_t gap) {
  if (!StrideAligned(gap)) {
    lastError_ = kErrEncodeFieldGapUnaligned;
    return;
  }
  if (gap != encodeFieldGap_) {
    encodeFieldGap_ = gap;
    formatterInfo_.fieldGap = gap;
  }
  if (encoder_) (void)encoder_->SetFieldGap(gap);
}

void HDCodecCore::SetDecodeFieldGap(uint32_t gap) {
  if (!StrideAligned(gap)) {
    lastError_ = kErrDecodeFieldGapUnaligned;
    return;
  }
  if (gap == decodeFieldGap_) return;
  decodeFieldGap_ = gap;
  const ResamplerParams resampler = DecoderResamplerParams();
  for (size_t i = 0; i < DecoderCount(); ++i) {
    HDDecoder* decoder = Decoder(i);
    if (CDCTOutputFormatter* f = decoder->OutputFormatter()) f->SetFieldGap(gap);
    if (thinRaster_ && decoder->Resampler() != nullptr)
      (void)decoder->Resampler()->Configure(&resampler);
  }
}

int32_t HDCodecCore::SetDecodeThreadCount(int32_t count) {
  if (count > kMaxDecodeThreads) return lastError_ = kErrMemoryAllocation;
  // Zero, negative and unchanged counts succeed without touching the decoders: with 4 set, asking
  // for 0 or 4 keeps 4. Testing count < 1 first keeps negatives out of the unsigned cast.
  if (count < 1 || static_cast<uint32_t>(count) == decodeThreadCount_) return lastError_ = kStatusOk;
  // Teardown runs while decodeThreadCount_ still holds the old count; creation runs once it holds
  // the new one.
  DestroyDecoders();
  decodeThreadCount_ = static_cast<uint32_t>(count);
  if (CreateDecoders() != kStatusOk) return lastError_ = kErrMemoryAllocation;
  return lastError_ = kStatusOk;
}

int32_t HDCodecCore::SetEncodeThreadCount(int32_t count) {
  // Unlike the decode side, 0 is a real request here: it stops the workers.
  if (count < 0 || count > kMaxEncodeThreads || !encoder_) return lastError_ = kErrMemoryAllocation;
  if (!encoderInitialised_) {
    // Before the first encode Configure the engine has no job plan to rebuild: the count
    // is kept and the workers start at that Configure.
    encodeThreadCount_ = count;
    encodeCountSetByHost_ = true;
    return lastError_ = kStatusOk;
  }
  // The engine takes the count before any member records it, so a refusal keeps the previous
  // encodeThreadCount_. status_ holds the engine's own code while the caller gets
  // kErrMemoryAllocation.
  status_ = encoder_->SetThreadCount(count);
  if (status_ != 0) return lastError_ = kErrMemoryAllocation;
  encodeThreadCount_ = count;
  encodeCountSetByHost_ = true;
  int32_t result;
  if (count > 0) {
    result = encoder_->StartWorkers(count);
    // A failed start records no running workers, yet encodeThreadCount_ keeps the requested count,
    // which is what GetEncodeThreadCount reports.
    encodeWorkersRunning_ = result == 0 ? count : 0;
  } else {
    result = encoder_->StopWorkers();
    encodeWorkersRunning_ = 0;
  }
  return lastError_ = result;
}

void HDCodecCore::GetDecodeThreadCount(uint32_t* count) const {
  if (count != nullptr) *count = decodeThreadCount_;
}

void HDCodecCore::GetEncodeThreadCount(uint32_t* count) const {
  if (count != nullptr) *count = static_cast<uint32_t>(encodeThreadCount_);
}

int32_t HDCodecCore::SetParameter3(uint32_t value) {
  if (value > 1) return lastError_ = kErrMetaDataInsertion;
  parameter3_ = value;
  formatterInfo_.chromaFilterFlag = value;
  // The encoder works from its own copy of the record, so changing formatterInfo_ alone would not
  // reach it.
  if (encoder_) (void)encoder_->SetFormatterInfo(&formatterInfo_);
  return lastError_ = kStatusOk;
}

int32_t HDCodecCore::EncodeFrame(const uint8_t* source, uint8_t* destination, uint32_t reserved1,
                                 uint32_t reserved2, uint32_t* compressedSize) {
  (void)reserved1;
  (void)reserved2;
  if (!g_codecReady.load() || configuredMode_ != kModeEncode || !encoder_)
    return lastError_ = kErrNoInitialization;
  if (source == nullptr || destination == nullptr) return lastError_ = kErrMemoryAllocation;
  // Cleared before encoding so a failed encode reports 0 bytes; the earlier returns leave the
  // caller's value as it was.
  if (compressedSize != nullptr) *compressedSize = 0;
  frameCoding_ = selectedEntry_->frameCoded;
  const int32_t result = encoder_->EncodeFrame(source, destination);
  // The size is the compression ID's fixed frameSize, not a count of bytes written.
  if (result == 0 && compressedSize != nullptr) *compressedSize = selectedEntry_->frameSize;
  return lastError_ = result;
}

int32_t HDCodecCore::InsertMetadata(uint8_t* frame, const uint8_t* packets) {
  if (configuredMode_ != kModeEncode || !encoder_) return lastError_ = kErrNoInitialization;
  if (frame == nullptr || packets == nullptr) return lastError_ = kErrMemoryAllocation;
  return lastError_ = encoder_->InsertMetadata(frame, packets);
}
