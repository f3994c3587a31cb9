// The 8-bit planar form of the SSE2 RGB input classes (line-step code 1), which no
// compression ID uses: lines in groups of four, every sample an unsigned byte, chroma
// kept per line (ChromaModeCode 1) or averaged over two lines of one field or of the
// frame (256 and 512).
#include <algorithm>

#include "base/format_codes.h"
#include "base/status.h"
#include "formatters/input/rgb_input_walk.h"

namespace rgbin {
namespace {

constexpr uint32_t kChroma420Alternate = 512;   // the other code of chroma rows averaged in pairs
constexpr int32_t kLinesReturnChromaMode = 12;  // FormatLines: chroma arrangement not handled
constexpr uint32_t kGroupLines = 4;
constexpr uint32_t kGroupPixels = 16;

inline uint8_t Byte(int32_t v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// Layouts whose neighbouring lines belong to one field (interleaved codes 64, stacked 128
// and 256 average lines 0 with 1 and 2 with 3), the others lines 0 with 2 and 1 with 3.
bool AveragesNeighbours(int32_t layout) { return layout == 64 || layout == 128 || layout == 256; }

}  // namespace

int32_t FormatBytePlanes(const Formatter& f, const ClassRules& rules, RunConverter convert, const uint8_t* src,
                         uint8_t* planar, uint32_t firstLine, uint32_t endLine, const LineStreams& lines,
                         bool keepMidpoint) {
  const bool averaged = f.chromaMode == kChroma420 || f.chromaMode == kChroma420Alternate;
  // With the half-height plane flag the rows of successive groups would overwrite or skip
  // each other; no caller's layout is known for it.
  if (f.planarHalfHeightFlag != 0 || (f.chromaMode != kChroma422 && !averaged)) return kLinesReturnChromaMode;
  if (f.width % 2 != 0) return kKernelOddWidth;

  const uint32_t w = f.width, e = averaged ? 2 : 1, planeLines = f.height + f.padLines;
  const uint32_t chromaRowsPerGroup = kGroupLines / e, chromaFirst = firstLine / e, chromaLines = planeLines / e;
  const uint32_t firstGroup = firstLine / kGroupLines, endGroup = endLine / kGroupLines;
  uint32_t groups = endGroup > firstGroup ? endGroup - firstGroup : 0;
  // Never past the planes.
  groups = std::min(groups, firstLine < planeLines ? (planeLines - firstLine) / kGroupLines : 0);
  groups = std::min(groups, chromaFirst < chromaLines ? (chromaLines - chromaFirst) / chromaRowsPerGroup : 0);

  // Luma through the whole conversion; chroma stops after the filter (10-bit scale with
  // its offset, unclamped), is averaged, then reduced, clamped and centred here.
  const PixelRule luma = MakePixelRule(f, rules, keepMidpoint);
  PixelRule chroma = luma;
  chroma.tenBit = true, chroma.chromaMin = -32768, chroma.chromaMax = 32767, chroma.midpoint = 0;
  auto finishChroma = [&luma](int32_t v) {
    v = std::min(std::max((v + 2) >> 2, luma.chromaMin), luma.chromaMax);
    return Byte(v - luma.midpoint);
  };
  const int pairs[2][2] = {{0, AveragesNeighbours(f.fieldLayout) ? 1 : 2}, {AveragesNeighbours(f.fieldLayout) ? 2 : 1, 3}};

  uint8_t* y = planar + size_t(firstLine) * w;
  uint8_t* cb = planar + size_t(w) * planeLines + size_t(chromaFirst) * (w / 2);
  uint8_t* cr = cb + size_t(chromaLines) * (w / 2);
  for (uint32_t g = 0; g < groups; ++g) {
    const uint64_t step = uint64_t(2 * g) * lines.advance;
    const uint64_t at[kGroupLines] = {lines.a + step, lines.b + step, lines.a + step + lines.advance,
                                      lines.b + step + lines.advance};
    for (uint32_t x = 0; x < w; x += kGroupPixels) {
      const uint32_t valid = std::min(kGroupPixels, w - x);
      int16_t ys[kGroupLines][16], cbs[kGroupLines][8], crs[kGroupLines][8], unused[16];
      for (uint32_t i = 0; i < kGroupLines; ++i) {
        const Span span{src + at[i] + uint64_t(x) * rules.bytesPerPixel, kGroupPixels, valid};
        convert(&span, 1, luma, ys[i], cbs[i], crs[i]);
        convert(&span, 1, chroma, unused, cbs[i], crs[i]);
        for (uint32_t k = 0; k < valid; ++k) y[(size_t(kGroupLines) * g + i) * w + x + k] = Byte(ys[i][k]);
      }
      for (uint32_t row = 0; row < chromaRowsPerGroup; ++row) {
        const size_t out = (size_t(chromaRowsPerGroup) * g + row) * (w / 2) + x / 2;
        for (uint32_t k = 0; k < valid / 2; ++k) {
          int32_t b = cbs[row][k], r = crs[row][k];
          if (averaged) {
            const int* p = pairs[row];
            b = (cbs[p[0]][k] + cbs[p[1]][k] + 1) >> 1;
            r = (crs[p[0]][k] + crs[p[1]][k] + 1) >> 1;
          }
          cb[out + k] = finishChroma(b), cr[out + k] = finishChroma(r);
        }
      }
    }
  }
  return kKernelOk;
}

}  // namespace rgbin
