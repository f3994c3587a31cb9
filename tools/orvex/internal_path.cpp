// The internal path of orvex (see internal_path.h): frame validation, reference-kernel
// codecs and numbered parameters, reached through the codec's own classes in this
// library's private copy.
#include "tools/orvex/internal_path.h"

#include <memory>
#include <mutex>
#include <utility>

#include "codec/quor_hd_codec.h"
#include "base/status.h"
#include "base/status_texts.h"
#include "orvex_codec.h"
#include "sdk/quor_hd_codec_sdk.h"

#define ORVEX_INTERNAL_EXPORT __attribute__((visibility("default")))

namespace {

// This copy of the library has its own process flag; initialise it once.
void EnsureInitialised() {
  static std::once_flag once;
  std::call_once(once, [] { (void)InitializeQuorOptimizedOrvexCodec(); });
}

}  // namespace

extern "C" {

// The codec is created with the reference set, so its core builds the reference kernels
// from the first decoder on and no SSE2 kernel is ever constructed.
ORVEX_INTERNAL_EXPORT QuorHDCodecSDK* OrvexInternalCreateReferenceCodec() {
  EnsureInitialised();
  try {
    std::unique_ptr<QuorHDCodec> codec = CreateHDCodec(/*useReferenceKernels=*/true);
    return codec ? new QuorHDCodecSDKImpl(std::move(codec)) : nullptr;
  } catch (...) {  // std::bad_alloc: no exception leaves the library
    return nullptr;
  }
}

ORVEX_INTERNAL_EXPORT void OrvexInternalDeleteCodec(QuorHDCodecSDK* sdk) { DeleteQuorOptimizedOrvexCodec(sdk); }

ORVEX_INTERNAL_EXPORT QuorHDCodecSDK* OrvexInternalCreateCodec() {
  EnsureInitialised();
  return CreateQuorOptimizedOrvexCodec();
}

ORVEX_INTERNAL_EXPORT int32_t OrvexInternalSetParameter(QuorHDCodecSDK* sdk, int32_t code, uint32_t value) {
  auto* impl = static_cast<QuorHDCodecSDKImpl*>(sdk);
  if (impl == nullptr || impl->Codec() == nullptr) return kErrNoInitialization;
  return impl->Codec()->SetParameter(code, value);
}

ORVEX_INTERNAL_EXPORT int32_t OrvexInternalValidateFrame(const uint8_t* frame, uint32_t cid) {
  EnsureInitialised();
  static std::once_flag once;
  static QuorHDCodecSDK* validator = nullptr;
  std::call_once(once, [] { validator = CreateQuorOptimizedOrvexCodec(); });
  auto* impl = static_cast<QuorHDCodecSDKImpl*>(validator);
  if (impl == nullptr || impl->Codec() == nullptr) return kErrNoInitialization;
  return impl->Codec()->ValidateFrame(static_cast<uint16_t>(cid), frame);
}

ORVEX_INTERNAL_EXPORT void OrvexInternalStatusText(int32_t code, char* buffer, uint32_t size) {
  (void)GetErrorMessage(code, buffer, size);
}
}
