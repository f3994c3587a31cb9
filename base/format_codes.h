// The codes a host passes in UnCompInfo and the descriptor's chroma mode, by name, and
// the five placement groups of the field layout codes (base/field_geometry.h decodes a
// layout into its full geometry).
#pragma once

#include <cstdint>

enum PixelFormatCode : uint32_t {
  kPixel8Bit = 1,          // packed 8-bit 4:2:2 or 8-bit RGB
  kPixel8BitPlanar = 2,    // thin-raster reduced-resolution path only
  kPixel16Bit10 = 4,       // 10 bits in bits 6..15 of 16-bit words
  kPixel2_14 = 8,          // signed 2.14 fixed point
  kPixel16BitFull = 16,    // RGB 16-bit words using all 16 bits
  kPixelFloat = 32,
  kPixel8Plus2 = 64,       // 8-bit image plus a plane of 2-bit low bits
  kPixelV210 = 1024,
};

enum ComponentCodeValue : uint32_t {
  kComponentRgb = 2,
  kComponentYcbcr601 = 4,  // decoded output re-matrixed from BT.709 to BT.601
  kComponentYcbcr709 = 8,
};

enum ComponentOrderCode : uint32_t {
  kOrderYCbYCr = 1,  // Y0 Cb Y1 Cr
  kOrderCbYCrY = 2,  // Cb Y0 Cr Y1
  kOrderArgb = 4,
  kOrderBgra = 8,
};

// Resolution code: the divisor of both picture dimensions.
enum ResolutionCode : uint32_t {
  kResolutionFull = 1,
  kResolutionHalf = 2,
  kResolutionQuarter = 4,
};
constexpr bool IsResolutionCode(uint32_t resolution) {
  return resolution == kResolutionFull || resolution == kResolutionHalf || resolution == kResolutionQuarter;
}
// The divisor the row geometry applies for a resolution code: half and quarter
// resolution divide, any other code is read as full resolution.
constexpr uint32_t DivisorOfResolution(uint32_t resolution) {
  return resolution == kResolutionHalf || resolution == kResolutionQuarter ? resolution : kResolutionFull;
}

// Chroma mode word of the compression descriptor. Every descriptor of the library says
// 4:2:2 with eight blocks per macroblock; the writers also know the other arrangements.
enum ChromaModeCode : uint32_t {
  kChroma422 = 1,
  kChromaHalfHeight = 8,   // chroma at half the 4:2:2 height inside a record
  kChromaHalfWidth = 32,   // chroma at half the 4:2:2 width inside a record
  kChroma420 = 256,        // 4:2:0 chroma rows (line and semi-planar writers)
  kChroma420Alt = 512,     // 4:2:0 as 256 (read alike by the input formatters' byte lines)
};

// Field layout code: how the two fields of a frame lie in the host's buffer. Codes of
// one group place lines alike; they differ only in what the host calls them.
enum FieldLayoutCode : uint32_t {
  kLayoutInterleaved = 1,           // both fields in one frame, lines alternating
  kLayoutInterleavedAlt = 2,
  kLayoutStackedUpperFirst = 4,     // first field's area, field gap, second field's area
  kLayoutStackedLowerFirst = 8,
  kLayoutFirstFieldOnly = 16,       // one field's lines: the first (even) field
  kLayoutSecondFieldOnly = 32,      // one field's lines: the second (odd) field
  kLayoutInterleavedAlt64 = 64,
  kLayoutStackedUpperFirst128 = 128,
  kLayoutStackedLowerFirst256 = 256,
  kLayoutFirstFieldOnly512 = 512,
  kLayoutSecondFieldOnly1024 = 1024,
};

// The five groups of field layout codes.
enum class FieldPlacement : uint8_t {
  kInvalid,           // 0, several bits, or a bit above 1024
  kInterleaved,       // 1, 2, 64
  kStackedUpperFirst, // 4, 128
  kStackedLowerFirst, // 8, 256
  kFirstFieldOnly,    // 16, 512
  kSecondFieldOnly,   // 32, 1024
};

constexpr FieldPlacement FieldPlacementOf(uint32_t layout) {
  switch (layout) {
    case 1: case 2: case 64: return FieldPlacement::kInterleaved;
    case 4: case 128: return FieldPlacement::kStackedUpperFirst;
    case 8: case 256: return FieldPlacement::kStackedLowerFirst;
    case 16: case 512: return FieldPlacement::kFirstFieldOnly;
    case 32: case 1024: return FieldPlacement::kSecondFieldOnly;
    default: return FieldPlacement::kInvalid;
  }
}

constexpr bool IsValidFieldLayout(uint32_t layout) {
  return FieldPlacementOf(layout) != FieldPlacement::kInvalid;
}
// Stacked layouts keep the two field areas one after the other, with the field gap between.
constexpr bool IsStackedFieldLayout(uint32_t layout) {
  return FieldPlacementOf(layout) == FieldPlacement::kStackedUpperFirst ||
         FieldPlacementOf(layout) == FieldPlacement::kStackedLowerFirst;
}
// Single-field layouts hold one field's lines only (the reduced-resolution writers' layouts).
constexpr bool IsSingleFieldLayout(uint32_t layout) {
  return FieldPlacementOf(layout) == FieldPlacement::kFirstFieldOnly ||
         FieldPlacementOf(layout) == FieldPlacement::kSecondFieldOnly;
}

// Block layout code: where the blocks lie in a macroblock's record (the core passes 7).
// Codes 2 and 8 hold four blocks in a half record: the lower block row is not there.
constexpr bool IsFourBlockLayout(uint32_t blockLayout) { return blockLayout == 2 || blockLayout == 8; }

constexpr bool IsYcbcrComponent(uint32_t componentCode) {
  return componentCode == kComponentYcbcr601 || componentCode == kComponentYcbcr709;
}
constexpr bool IsYcbcrOrder(uint32_t order) { return order == kOrderYCbYCr || order == kOrderCbYCrY; }
constexpr bool IsRgbOrder(uint32_t order) { return order == kOrderArgb || order == kOrderBgra; }
