// The FormatterInfo_t a decode Configure gives the output formatters for a 10-bit 4:2:2
// picture of block layout 7, shared by the output formatter tests.
#pragma once

#include <cstdint>

#include "base/records.h"

namespace outputtest {

// width x height picture (one field of height / 2 lines unless frameCoded is 1), whole
// macroblocks with the pad lines below; componentCode 4 (BT.601) sets the rematrix flag.
inline FormatterInfo_t MakeInfo(uint16_t width, uint16_t height, uint32_t frameCoded, uint32_t layout,
                                uint32_t divisor, uint32_t order = 1,
                                uint32_t componentCode = kComponentYcbcr709) {
  FormatterInfo_t info;
  info.chromaMode = 1;
  info.fieldLayout = layout;
  info.componentOrder = order;
  info.resolution = divisor;
  info.componentCode = componentCode;
  info.rematrixFlag = componentCode == kComponentYcbcr601 ? 1 : 0;
  info.bitDepth = 10;
  info.width = width;
  info.height = height;
  info.frameCoded = frameCoded;
  const uint32_t pictureLines = frameCoded == 1 ? height : height / 2u;
  info.mbRows = static_cast<uint16_t>((pictureLines + 15) / 16);
  info.mbColumns = static_cast<uint16_t>((width + 15) / 16);
  info.padLines = static_cast<uint16_t>(info.mbRows * 16 - pictureLines);
  info.blockLayout = 7;
  return info;
}

}  // namespace outputtest
