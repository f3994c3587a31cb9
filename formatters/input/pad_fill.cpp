// The planar-line form of the pad-line policy.
#include "formatters/input/pad_fill.h"

#include <cstring>

namespace padfill {

void RepeatLastPlanarLine(int16_t* planes, size_t lumaWidth, uint32_t planeLines, uint32_t pictureLines) {
  if (planes == nullptr || pictureLines == 0 || pictureLines >= planeLines) return;
  const size_t widths[3] = {lumaWidth, lumaWidth / 2, lumaWidth / 2};
  int16_t* plane = planes;
  for (size_t w : widths) {
    const int16_t* last = plane + (pictureLines - 1) * w;
    for (uint32_t line = pictureLines; line < planeLines; ++line)
      std::memcpy(plane + line * w, last, w * sizeof(int16_t));
    plane += planeLines * w;
  }
}

}  // namespace padfill
