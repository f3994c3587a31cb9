// The five exported C functions: the library's whole outward face besides the SDK object.
#include "codec/quor_hd_codec.h"
#include "base/status.h"
#include "orvex_codec.h"
#include "sdk/quor_hd_codec_sdk.h"

namespace {

constexpr uint32_t kMaxCompressedFrameBytes = 917504;  // 0xE0000, compression IDs 1235 and 1238

}  // namespace

extern "C" {

ORVEX_API int32_t InitializeQuorOptimizedOrvexCodec(void) {
  try {
    return InitializeCodecLibrary();
  } catch (...) {
    return kErrExceptionAtBoundary;
  }
}

ORVEX_API void FinalQuorOptimizedOrvexCleanUp(void) {
  try {
    FinalizeCodecLibrary();
  } catch (...) {
  }
}

ORVEX_API QuorHDCodecSDK* CreateQuorOptimizedOrvexCodec(void) {
  try {
    return new QuorHDCodecSDKImpl(CreateHDCodec());
  } catch (...) {
    return nullptr;
  }
}

ORVEX_API void DeleteQuorOptimizedOrvexCodec(QuorHDCodecSDK* codec) {
  try {
    delete codec;
  } catch (...) {
  }
}

ORVEX_API uint32_t GetMaxCompressedBufferSize(void) { return kMaxCompressedFrameBytes; }

}  // extern "C"
