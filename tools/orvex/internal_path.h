// The internal path of orvex: a second shared library built from the codec's static
// archive, used only for --kernels reference, --check (frame validation) and
// --chroma-filter (the codec's parameter 3), which the public SDK object does not offer.
// Its copy of the codec is separate from the one behind the five public exports.
#pragma once

#include <cstdint>

class QuorHDCodecSDK;

extern "C" {
// An SDK object whose decoders and encoder build the reference kernels; null on failure.
QuorHDCodecSDK* OrvexInternalCreateReferenceCodec();
void OrvexInternalDeleteCodec(QuorHDCodecSDK* sdk);
// Validates one compressed frame of compression ID `cid` (16-byte aligned); the codec's code.
int32_t OrvexInternalValidateFrame(const uint8_t* frame, uint32_t cid);
// An SDK object of this copy with the SSE2 kernels; null on failure.
QuorHDCodecSDK* OrvexInternalCreateCodec();
// Sets numbered parameter `code` of an object this copy created (3: the chroma filter of
// RGB input, 0 or 1), which the SDK object does not offer; the codec's result.
int32_t OrvexInternalSetParameter(QuorHDCodecSDK* sdk, int32_t code, uint32_t value);
// Copies at most min(size, 60) bytes of status `code`'s text into `buffer`, as the SDK
// object's GetErrorString does, without building a codec object.
void OrvexInternalStatusText(int32_t code, char* buffer, uint32_t size);
}
