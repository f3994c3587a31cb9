// CDCTInputFormatter::Init and the unfused FormatAndTransformBlocks.
#include "formatters/input/input_formatter.h"

#include "base/status.h"

// The null test comes before SetInfo, so a failed call on an already initialised object leaves its
// earlier settings in force.
int32_t CDCTInputFormatter::Init(const FormatterInfo_t* info) {
  if (info == nullptr) return kKernelNullPointer;
  SetInfo(info);
  initialised = 1;
  return kKernelOk;
}

int32_t CDCTInputFormatter::FormatAndTransformBlocks(const void* src, int16_t* dst, uint32_t mbCount,
                                                     const FormatCallParams* params, CForwardDCT& transform) {
  const int32_t k = FormatBlocks(src, dst, 0, mbCount, params);
  if (k != kKernelOk) return k;
  // Source and destination are both dst, so the coefficients replace the samples. mbCount must fit
  // in 16 bits.
  return transform.Forward(dst, dst, static_cast<uint16_t>(mbCount), 0, 0);
}
