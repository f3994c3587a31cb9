#include "encoder/hd_encoder.h"

#include "codec/status.h"

HDEncoder::HDEncoder() = default;
HDEncoder::~HDEncoder() = default;

int32_t HDEncoder::Init(const EncoderSetupParams* setup) {
  if (setup == nullptr) return kErrMemoryAllocation;
  return kErrMemoryAllocation;
}
int32_t HDEncoder::EncodeFrame(const uint8_t*, uint8_t*) { return kErrInFile; }
int32_t HDEncoder::SetThreadCount(int32_t) { return kErrMemoryAllocation; }
int32_t HDEncoder::StartWorkers(int32_t) { return kErrInFile; }
int32_t HDEncoder::StopWorkers() { return kStatusOk; }
int32_t HDEncoder::SetRowBytes(uint32_t) { return kStatusOk; }
int32_t HDEncoder::SetFieldGap(uint32_t) { return kStatusOk; }
int32_t HDEncoder::SetFormatterInfo(FormatterInfo_t*) { return kStatusOk; }
int32_t HDEncoder::InsertMetadata(uint8_t*, const uint8_t*) { return kErrMetaDataExtraction; }
