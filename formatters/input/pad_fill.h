// Pad lines: the lines of a picture's last macroblock row that lie below the picture.
// The decoder drops them, so what they hold is the encoder's choice, made here once for
// every input formatter (block and planar-line paths) and for the thin-raster path.
//
// Each pad line repeats the last picture line of its coded picture: the field's for a
// picture coded as two fields, the frame's for one coded as a frame. A repeated line
// leaves no edge inside the last block row, so the transform spends no bits on it, no
// ringing reaches the visible lines, and a flat picture stays flat to its last row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/geometry.h"

namespace padfill {

// A saturated sample once centred (maximum luma, saturated chroma: the midpoint plus 127
// or 511). Nothing in the library writes it below a picture; tests use it to show that
// pad lines hold repeated picture lines and not a fixed fill.
constexpr int16_t SaturatedFill(int bitDepth) { return bitDepth == 10 ? 511 : 127; }

// Lines of a macroblock row that lie inside the picture: all 16 unless it is the last row
// with `padLines` below the picture (0 when the whole row would lie below it).
constexpr uint32_t PictureLines(bool lastRow, uint32_t padLines) {
  if (!lastRow || padLines == 0) return kMacroblockLines;
  return padLines >= kMacroblockLines ? 0 : kMacroblockLines - padLines;
}

// The picture line whose samples line `line` of the row holds: the line itself inside the
// picture, the last picture line below it. `pictureLines` must not be 0.
constexpr uint32_t SourceLine(uint32_t line, uint32_t pictureLines) {
  return line < pictureLines ? line : pictureLines - 1;
}

// Planar 4:2:2 lines as the input formatters' line path writes them: a Y plane of
// `planeLines` lines of `lumaWidth` samples, then a Cb and a Cr plane of as many lines of
// lumaWidth / 2. Copies line `pictureLines` - 1 of each plane over its lines
// pictureLines .. planeLines - 1. Nothing happens when pictureLines is 0 or not below
// planeLines.
void RepeatLastPlanarLine(int16_t* planes, size_t lumaWidth, uint32_t planeLines, uint32_t pictureLines);

}  // namespace padfill
