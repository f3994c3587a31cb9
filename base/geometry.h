// Row geometry of the uncompressed pixel formats: the one place that says how long a
// packed host row is. The decode driver, the row decoders, the macroblock walk and the
// input formatters all call these, so default row bytes place every row alike.
#pragma once

#include <cstdint>

#include "base/format_codes.h"

// Lines of a macroblock row and of one of its two block rows.
constexpr uint32_t kMacroblockLines = 16;
constexpr uint32_t kBlockLines = 8;

// v210 (pixel format 1024): a row is a stream of 10-bit components Cb0 Y0 Cr0 Y1 Cb1 Y2
// ... in little-endian words of three slots (bits 0-9, 10-19, 20-29; bits 30-31 zero),
// six pixels in four words, rounded up to whole groups of 48 pixels in 128 bytes.
constexpr uint32_t kV210GroupPixels = 48;
constexpr uint32_t kV210GroupBytes = 128;
constexpr uint32_t kV210SlotsPerWord = 3;
constexpr uint32_t kV210MacroblockComponents = 32;  // 16 pixels: Cb Y Cr Y per pixel pair

// Where component c of a v210 row lies: the byte offset of its word and its slot (0, 1, 2
// at bits 0, 10, 20).
struct V210Slot {
  uint64_t byte;
  uint32_t slot;
};
constexpr V210Slot V210SlotOfComponent(uint64_t c) {
  return {c / kV210SlotsPerWord * 4, static_cast<uint32_t>(c % kV210SlotsPerWord)};
}
// The first component of macroblock m of a row: bytes 0, 40, 84 at slots 0, 2, 1, then the
// same again 128 bytes on.
constexpr V210Slot V210MacroblockStart(uint64_t m) { return V210SlotOfComponent(kV210MacroblockComponents * m); }

// Bytes per pixel = format factor x component factor (0 for an unknown code).
// v210 gives 2 here, but its rows are whole groups of 48 pixels: use PackedRowBytes.
constexpr uint16_t BytesPerPixelForFormat(uint32_t pixelFormat, uint32_t componentCode) {
  uint32_t formatFactor = 0;
  switch (pixelFormat) {
    case kPixel8Bit: case kPixel8Plus2: case kPixelV210: formatFactor = 1; break;
    case kPixel8BitPlanar: case kPixel16Bit10: case kPixel2_14: case kPixel16BitFull: formatFactor = 2; break;
    case kPixelFloat: formatFactor = 4; break;
    default: formatFactor = 0; break;
  }
  uint32_t componentFactor = 0;
  switch (componentCode) {
    case kComponentYcbcr601: case kComponentYcbcr709: componentFactor = 2; break;
    case 1: componentFactor = 1; break;  // a code without a name here: one unit per pixel
    case kComponentRgb: componentFactor = 4; break;
    default: componentFactor = 0; break;
  }
  return static_cast<uint16_t>(formatFactor * componentFactor);
}

// Samples per line at a resolution divisor (1, 2 or 4).
inline uint32_t WidthAtResolution(uint32_t width, uint32_t divisor) {
  return divisor > 1 ? width / divisor : width;
}

// Packed length in bytes of one host row of `width` full-resolution pixels written at
// `divisor`. v210 rows are whole groups of 48 pixels, 128 bytes each. For pixel format
// 64 this is the 8-bit image row; its 2-bit plane row is a quarter of it.
inline uint64_t PackedRowBytes(uint32_t pixelFormat, uint32_t componentCode, uint32_t width,
                               uint32_t divisor) {
  const uint64_t w = WidthAtResolution(width, divisor);
  if (pixelFormat == kPixelV210) return (w + kV210GroupPixels - 1) / kV210GroupPixels * kV210GroupBytes;
  return w * BytesPerPixelForFormat(pixelFormat, componentCode);
}

// The row stride actually used: the host's row bytes, or the packed length when 0.
inline uint64_t EffectiveRowBytes(uint32_t rowBytes, uint32_t pixelFormat,
                                  uint32_t componentCode, uint32_t width, uint32_t divisor) {
  return rowBytes != 0 ? rowBytes : PackedRowBytes(pixelFormat, componentCode, width, divisor);
}
