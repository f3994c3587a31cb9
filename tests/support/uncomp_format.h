// The UnCompInfo a host hands Configure, shared by the codec, SDK, decoder and encoder
// tests.
#pragma once

#include <cstdint>

#include "orvex_descriptors.h"

namespace testsupport {

// Component code, component order, resolution, pixel format, field layout and
// thin-raster option; the words the library does not read stay 0.
inline UnCompInfo UnCompFormat(uint32_t component, uint32_t order, uint32_t resolution, uint32_t pixelFormat,
                               uint32_t layout, uint32_t thin = 0) {
  UnCompInfo f{};
  f.componentCode = component;
  f.componentOrderCode = order;
  f.resolutionCode = resolution;
  f.pixelFormatCode = pixelFormat;
  f.fieldLayoutCode = layout;
  f.thinRasterOption = thin;
  return f;
}

}  // namespace testsupport
