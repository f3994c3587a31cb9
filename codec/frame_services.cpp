// Frame validation and ancillary-data extraction fronts of the core. They report
// "decode mode not supported" until the decoder folder provides the frame walk and the
// ancillary-data reader; the codec object never lets the host reach them.
#include "codec/hd_codec_core.h"
#include "codec/status.h"

int32_t HDCodecCore::ValidateFrame(uint16_t compressionId, const uint8_t* frame) {
  (void)compressionId;
  (void)frame;
  return lastError_ = kErrDecodeModeNotSupported;
}

int32_t HDCodecCore::ExtractMetadata(const uint8_t* frame, uint8_t* output) {
  (void)frame;
  (void)output;
  return lastError_ = kErrDecodeModeNotSupported;
}
