// Where the fields of a decoded frame lie in the host's buffer, and how many bytes the
// decoder may write there: the one statement of the host-frame extent, used by the frame
// decode driver and by everything that sizes an output buffer.
#pragma once

#include <cstdint>

#include "base/field_geometry.h"
#include "base/geometry.h"

struct HostFrameLayout {
  uint64_t rowBytes = 0;              // line stride: the host's row bytes or the packed row
  uint64_t lines = 0;                 // lines of the whole frame at the output resolution
  uint64_t stackedSecondField = 0;    // layouts 4, 8, 128, 256: offset of the lower field area
  uint64_t interleavedSecondField = 0;  // layouts 1, 64: offset of the second field's first line
  uint64_t totalBytes = 0;            // bytes from the buffer start that decoding may write
};

// rasterLines and rasterWidth are the full-resolution frame (display width in thin raster);
// resolution is 1, 2 or 4. Pixel format 64 stores per picture area a 2-bit plane (a quarter
// of a row per line) before the 8-bit image. All arithmetic is 64-bit.
inline HostFrameLayout ComputeHostFrameLayout(uint32_t pixelFormat, uint32_t componentCode,
                                              uint32_t rasterWidth, uint32_t rasterLines,
                                              uint32_t resolution, uint32_t rowBytes,
                                              uint32_t fieldGap, uint32_t fieldLayout = 0) {
  const uint32_t divisor = DivisorOfResolution(resolution);
  HostFrameLayout l;
  l.rowBytes = EffectiveRowBytes(rowBytes, pixelFormat, componentCode, rasterWidth, divisor);
  l.lines = rasterLines / divisor;
  const bool twoPlane = pixelFormat == kPixel8Plus2;
  const uint64_t area = l.rowBytes * l.lines;
  l.stackedSecondField = (area >> 1) + (twoPlane ? area >> 3 : 0) + fieldGap;
  l.interleavedSecondField = twoPlane ? l.rowBytes >> 2 : l.rowBytes;
  // Only stacked fields put the gap inside the frame (the coding does not move the areas).
  const bool stacked = DecodeFieldLayout(fieldLayout, false, resolution).stacked;
  l.totalBytes = area + (twoPlane ? area >> 2 : 0) + (stacked ? fieldGap : 0);
  return l;
}
