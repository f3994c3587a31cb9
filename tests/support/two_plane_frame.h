// Pixel format 64 frames in tests, laid out as the decode driver writes them and the
// encoder reads them: per picture area (the frame in the interleaved layouts, each field
// area of a stacked layout, the one field area of a one-field layout) first a 2-bit plane of
// R / 4 bytes a line, then the 8-bit image of R bytes a line. This is a model of its own,
// from the layout's picture geometry, not from the library's code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/format_codes.h"

namespace testsupport {

struct TwoPlaneRow {
  uint64_t image = 0;  // offset of host row r's 8-bit image row
  uint64_t low = 0;    // offset of its 2-bit row
};

// Host row r (0 .. lines - 1 in the layout's own row order: a stacked layout's upper area
// first) of a frame of `lines` lines. One-field layouts hold lines / 2 rows.
inline TwoPlaneRow TwoPlaneRowAt(uint32_t layout, uint64_t r, uint64_t lines, uint64_t R, uint64_t gap) {
  const uint64_t half = lines / 2, Q = R / 4;
  const bool interleaved = FieldPlacementOf(layout) == FieldPlacement::kInterleaved;
  const bool stacked = IsStackedFieldLayout(layout);
  const bool lower = stacked && r >= half;
  const uint64_t areaLines = interleaved ? lines : half;
  const uint64_t area = lower ? half * (R + Q) + gap : 0;
  const uint64_t index = lower ? r - half : r;
  return {area + areaLines * Q + index * R, area + index * Q};
}

inline uint64_t TwoPlaneFrameBytes(uint32_t layout, uint64_t lines, uint64_t R, uint64_t gap) {
  return lines * (R + R / 4) + (IsStackedFieldLayout(layout) ? gap : 0);
}

// One row of 10-bit codes (2 x width of them, in the host's byte order) into its two planes.
inline void PutTwoPlaneRow(const uint16_t* codes, size_t count, uint8_t* image, uint8_t* low) {
  for (size_t i = 0; i < count; ++i) {
    image[i] = static_cast<uint8_t>(codes[i] >> 2);
    if (i % 4 == 0) low[i / 4] = 0;
    low[i / 4] = static_cast<uint8_t>(low[i / 4] | ((codes[i] & 3u) << (2 * (i % 4))));
  }
}

// The joined code of sample i of a row: byte x 4 + its 2-bit field.
inline uint32_t TwoPlaneCode(const uint8_t* image, const uint8_t* low, size_t i) {
  return 4u * image[i] + ((low[i / 4] >> (2 * (i % 4))) & 3u);
}

// A frame of 10-bit words (pixel format 4 rows of `words` bytes, interleaved line order)
// as a two-plane frame in `layout`: host row r takes frame line source(r), -1 leaving it 0.
template <class Source>
std::vector<uint8_t> TwoPlaneFromWords(const uint8_t* words, uint64_t wordRowBytes, uint32_t width, uint64_t lines,
                                       uint32_t layout, uint64_t R, uint64_t gap, Source&& source) {
  std::vector<uint8_t> out(TwoPlaneFrameBytes(layout, lines, R, gap), 0);
  std::vector<uint16_t> codes(2 * size_t(width));
  for (uint64_t r = 0; r < lines; ++r) {
    const long s = source(r);
    if (s < 0) continue;
    for (size_t i = 0; i < codes.size(); ++i) {
      uint16_t w;
      std::memcpy(&w, words + uint64_t(s) * wordRowBytes + 2 * i, 2);
      codes[i] = static_cast<uint16_t>(w >> 6);
    }
    const TwoPlaneRow at = TwoPlaneRowAt(layout, r, lines, R, gap);
    PutTwoPlaneRow(codes.data(), codes.size(), out.data() + at.image, out.data() + at.low);
  }
  return out;
}

}  // namespace testsupport
