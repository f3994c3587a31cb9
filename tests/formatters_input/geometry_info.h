// The FormatterInfo_t an input formatter test's geometry configures: the fields every test
// geometry names (size, pad lines, depth, layout and coding, order, chroma mode, block
// layout), full resolution, for component code `componentCode`.
#pragma once

#include <cstdint>

#include "base/records.h"

namespace inputtest {

template <typename Geometry>
FormatterInfo_t GeometryInfo(const Geometry& s, uint32_t componentCode) {
  FormatterInfo_t info;
  info.chromaMode = s.chromaMode;
  info.fieldLayout = s.layout;
  info.componentOrder = s.order;
  info.resolution = 1;
  info.lumaMax = info.chromaMax = uint16_t((1u << s.depth) - 1);
  info.bitDepth = s.depth;
  info.height = s.height;
  info.width = s.width;
  info.padLines = s.padLines;
  info.frameCoded = s.frameCoded;
  info.blockLayout = s.blockLayout;
  info.componentCode = componentCode;
  info.mbColumns = uint16_t((s.width + 15) / 16);
  return info;
}

}  // namespace inputtest
