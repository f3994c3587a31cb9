// Frame validation and ancillary-data extraction fronts of the core: the work is the
// decoder folder's; the core records the frame's entry, the last header and the result.
#include "codec/hd_codec_core.h"
#include "codec/quor_hd_codec.h"
#include "base/status.h"
#include "decoder/ancillary.h"
#include "decoder/frame_validation.h"

int32_t HDCodecCore::ValidateFrame(uint16_t compressionId, const uint8_t* frame) {
  if (frame == nullptr) return lastError_ = kErrMemoryAllocation;
  FrameValidationState state;
  const int32_t result = ::ValidateFrame(compressionId, frame, g_codecReady.load() == 1, &state);
  if (state.entry != nullptr) {
    currentEntry_ = state.entry;
    header_ = state.header;
  }
  return lastError_ = result;
}

int32_t HDCodecCore::ExtractMetadata(const uint8_t* frame, uint8_t* output) {
  if (frame == nullptr || output == nullptr) return lastError_ = kErrMemoryAllocation;
  // The configured compression ID's frame size bounds how far the reader may go; a frame
  // naming an ID with larger frames cannot send it past the host's buffer.
  const uint64_t frameBytes = selectedEntry_ != nullptr ? selectedEntry_->frameSize : 0;
  return lastError_ = ::ExtractMetadata(frame, output, frameBytes);
}
