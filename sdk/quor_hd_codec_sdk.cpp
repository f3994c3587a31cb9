// The SDK object: version and frame-size answers, compression-descriptor lookup, and the
// exception boundary around every forwarded operation.
#include "sdk/quor_hd_codec_sdk.h"

#include "base/cid_table.h"
#include "base/comp_info_table.h"
#include "base/status.h"
#include "base/status_texts.h"
#include "codec/hd_codec_core.h"

namespace {

// Runs `body`, turning any exception into -9999.
template <typename Body>
int32_t Guarded(Body body) {
  try {
    return body();
  } catch (...) {
    return kErrExceptionAtBoundary;
  }
}

}  // namespace

QuorHDCodecSDKImpl::QuorHDCodecSDKImpl(std::unique_ptr<QuorHDCodec> codec)
    : codec_(std::move(codec)) {}

QuorHDCodecSDKImpl::~QuorHDCodecSDKImpl() = default;

void QuorHDCodecSDKImpl::GetVersion(uint32_t* major, uint32_t* minor, uint32_t* revision,
                                    uint32_t* build, uint32_t* extra, char* letter) {
  if (!major || !minor || !revision || !build || !extra || !letter) return;
  *major = 1;
  *minor = 2;
  *revision = 0;
  *build = 10;
  *extra = 32;
  *letter = 'r';
}

// From the compression-ID table, for the IDs that can be configured: a host that sizes
// its buffers by this answer always has room for what EncodeFrame writes.
uint32_t QuorHDCodecSDKImpl::GetCompressedFrameSize() {
  if (FindCompInfo(compressionId_) == nullptr) return 0;
  const CIDTableEntry* entry = FindCIDEntry(compressionId_);
  return entry != nullptr ? entry->frameSize : 0;
}

int32_t QuorHDCodecSDKImpl::EncodeFrame(const uint8_t* source, uint8_t* destination,
                                        uint32_t reserved1, uint32_t reserved2,
                                        uint32_t* compressedSize) {
  if (!codec_) return kErrNoInitialization;
  if (compressionId_ != configuredId_) return RefuseFrame();
  return Guarded(
      [&] { return codec_->EncodeFrame(source, destination, reserved1, reserved2, compressedSize); });
}

int32_t QuorHDCodecSDKImpl::DecodeFrame(const uint8_t* frame, uint8_t* destination,
                                        uint32_t reserved1, uint32_t reserved2) {
  if (!codec_) return kErrNoInitialization;
  if (compressionId_ != configuredId_) return RefuseFrame();
  return Guarded([&] { return codec_->DecodeFrame(frame, destination, reserved1, reserved2); });
}

// The codec stays configured for its old ID (its encoder plan and decoders are built for
// that raster and frame size) until Configure hands it the new one.
int32_t QuorHDCodecSDKImpl::SetCompressionID(uint16_t id) {
  compressionId_ = id;
  return kStatusOk;
}

int32_t QuorHDCodecSDKImpl::RefuseFrame() {
  if (HDCodecCore* core = codec_->Core()) core->SetLastError(kErrNoInitialization);
  return kErrNoInitialization;
}

// A failed Configure leaves the codec either as it was (still configured for the old ID,
// which stays the one frames are accepted for) or unconfigured (it then refuses frames
// itself). A host has two directions to choose from: any other mode is refused (-41,
// "Invalid Parameter Code") before the codec is touched, since the core would take it as
// a records-only configuration that leaves the codec unable to encode or decode.
int32_t QuorHDCodecSDKImpl::Configure(const UnCompInfo* format, int32_t mode) {
  if (!codec_) return kErrNoInitialization;
  if (mode != kModeEncode && mode != kModeDecode) {
    if (HDCodecCore* core = codec_->Core()) core->SetLastError(kErrInvalidParameterCode);
    return kErrInvalidParameterCode;
  }
  const int32_t result =
      Guarded([&] { return codec_->Configure(format, FindCompInfo(compressionId_), mode); });
  if (result == kStatusOk) configuredId_ = compressionId_;
  return result;
}

int32_t QuorHDCodecSDKImpl::GetLastError() {
  if (!codec_) return kErrNoInitialization;
  return Guarded([&] { return codec_->GetLastError(); });
}

char* QuorHDCodecSDKImpl::GetErrorString(int32_t code, char* buffer, uint32_t size) {
  try {
    return GetErrorMessage(code, buffer, size);
  } catch (...) {
    return buffer;
  }
}

int32_t QuorHDCodecSDKImpl::SetDecodeRowBytes(uint32_t rowBytes) {
  if (!codec_) return kStatusOk;
  return Guarded([&] { return codec_->SetDecodeRowBytes(rowBytes); });
}

int32_t QuorHDCodecSDKImpl::SetEncodeRowBytes(uint32_t rowBytes) {
  if (!codec_) return kStatusOk;
  return Guarded([&] { return codec_->SetEncodeRowBytes(rowBytes); });
}

int32_t QuorHDCodecSDKImpl::SetDecodeFieldGap(uint32_t gap) {
  if (!codec_) return kStatusOk;
  return Guarded([&] { return codec_->SetDecodeFieldGap(gap); });
}

int32_t QuorHDCodecSDKImpl::SetEncodeFieldGap(uint32_t gap) {
  if (!codec_) return kStatusOk;
  return Guarded([&] { return codec_->SetEncodeFieldGap(gap); });
}

int32_t QuorHDCodecSDKImpl::SetDecodeThreadCount(int32_t count) {
  if (!codec_) return kErrNoInitialization;
  return Guarded([&] { return codec_->SetDecodeThreadCount(count); });
}

int32_t QuorHDCodecSDKImpl::SetEncodeThreadCount(int32_t count) {
  if (!codec_) return kErrNoInitialization;
  return Guarded([&] { return codec_->SetEncodeThreadCount(count); });
}

int32_t QuorHDCodecSDKImpl::GetDecodeThreadCount() {
  if (!codec_) return kErrNoInitialization;
  return Guarded([&] { return codec_->GetDecodeThreadCount(); });
}

int32_t QuorHDCodecSDKImpl::GetEncodeThreadCount() {
  if (!codec_) return kErrNoInitialization;
  return Guarded([&] { return codec_->GetEncodeThreadCount(); });
}
