// The internal path of orvex (see internal_path.h).
#include "tools/orvex/internal_path.h"

#include "codec/status.h"

#define ORVEX_INTERNAL_EXPORT __attribute__((visibility("default")))

extern "C" {

ORVEX_INTERNAL_EXPORT QuorHDCodecSDK* OrvexInternalCreateReferenceCodec() { return nullptr; }

ORVEX_INTERNAL_EXPORT void OrvexInternalDeleteCodec(QuorHDCodecSDK*) {}

ORVEX_INTERNAL_EXPORT int32_t OrvexInternalValidateFrame(const uint8_t*, uint32_t) {
  return kErrNoInitialization;
}
}
