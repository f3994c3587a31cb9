// A colour conversion class set up the way a decode Configure sets it, shared by the
// colour conversion tests.
#pragma once

#include <cstdint>

#include "base/records.h"

namespace colortest {

// T configured for component code `mode`, `width` luma samples, divisor, picture coding
// and block layout (7: full eight-block records).
template <class T>
T Configured(uint32_t mode, uint32_t width, uint32_t divisor = 1, uint32_t frameCoded = 1, uint32_t layout = 7) {
  FormatterInfo_t info;
  info.componentCode = mode;
  info.width = uint16_t(width);
  info.resolution = divisor;
  info.frameCoded = frameCoded;
  info.blockLayout = layout;
  T t;
  t.SetInfo(&info);
  return t;
}

}  // namespace colortest
