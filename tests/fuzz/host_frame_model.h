// The host frame of a decode as the README states it, written out here on its own (the
// library's ComputeHostFrameLayout is not used): how many bytes the host gives, and which
// byte ranges a decode may write. Everything else (row padding after each packed row, the
// gap between stacked fields, the padding of a yuv10p 2-bit line) must keep what the host
// put there.
#pragma once

#include <cstdint>
#include <vector>

namespace fuzzsupport {

struct ByteSpan {
  uint64_t start, length;
};

struct HostFrameModel {
  uint64_t totalBytes = 0;
  std::vector<ByteSpan> picture;  // in increasing order, not overlapping
};

// width: the full-resolution width of the decoded lines (1920 for 1244 with the thin
// raster, else the coded width); lines: the whole frame's lines; resolution 1, 2 or 4;
// rowBytes 0 for the packed row.
inline HostFrameModel ModelHostFrame(uint32_t pixelFormat, uint32_t componentCode, uint32_t width,
                                     uint32_t lines, uint32_t resolution, uint32_t rowBytes, uint32_t fieldGap,
                                     uint32_t fieldLayout) {
  const uint64_t w = width / resolution;
  const uint64_t frameLines = lines / resolution;
  // The packed row of the README's descriptor table.
  uint64_t packed = 0;
  if (componentCode == 2) {
    packed = pixelFormat == 1 ? 4 * w : 8 * w;  // argb, bgra; rgb16, rgb2.14, rgbs
  } else {
    switch (pixelFormat) {
      case 1: packed = 2 * w; break;                   // uyvy, yuy2
      case 4: case 8: packed = 4 * w; break;           // yuv16, yuv2.14
      case 32: packed = 8 * w; break;                  // yuvf
      case 64: packed = 2 * w; break;                  // yuv10p image (its 2-bit line: R / 4)
      case 1024: packed = (w + 47) / 48 * 128; break;  // v210
      default: break;
    }
  }
  const uint64_t R = rowBytes != 0 ? rowBytes : packed;
  // 1, 2, 64: the whole frame, lines interleaved; 4, 8, 128, 256: two field areas with the
  // gap between them; 16, 32, 512, 1024: one field's lines. Half and quarter resolution
  // (one-field layouts only) divide the frame's width and lines by 2 or 4: the kept field
  // is the halving of the height, so 1080 lines give 540 and 270.
  const bool stacked = fieldLayout == 4 || fieldLayout == 8 || fieldLayout == 128 || fieldLayout == 256;
  const bool oneField = fieldLayout == 16 || fieldLayout == 32 || fieldLayout == 512 || fieldLayout == 1024;
  const uint64_t areaLines = stacked || (oneField && resolution == 1) ? frameLines / 2 : frameLines;
  const int areas = stacked ? 2 : 1;
  const bool twoPlane = pixelFormat == 64;
  const uint64_t areaBytes = areaLines * R + (twoPlane ? areaLines * (R / 4) : 0);

  HostFrameModel m;
  m.totalBytes = areas * areaBytes + (stacked ? fieldGap : 0);
  for (int a = 0; a < areas; ++a) {
    uint64_t at = a * (areaBytes + fieldGap);
    if (twoPlane) {
      for (uint64_t k = 0; k < areaLines; ++k) m.picture.push_back({at + k * (R / 4), packed / 4});
      at += areaLines * (R / 4);
    }
    for (uint64_t k = 0; k < areaLines; ++k) m.picture.push_back({at + k * R, packed});
  }
  return m;
}

}  // namespace fuzzsupport
