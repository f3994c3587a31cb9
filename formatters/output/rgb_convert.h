// YCbCr 4:2:2 to RGB for the RGB output formatters: the two Q14 matrices, the semi-planar
// matrix table, the rounded scalar conversion of the reference writers and the component
// encodings of the four RGB pixel formats. The SSE2 writers use the same constants with
// their own integer steps (rgb_kernel_sse2.h).
#pragma once

#include <cstdint>

#include "base/format_codes.h"

namespace rgbconv {

// Colour-difference coefficients in Q14 (16384 = 1.0): the BT.709 and BT.601 values times
// 219/224, so video-range chroma lands on the luma's video range (Y 64..940 with neutral
// chroma gives R = G = B = 64..940). R takes no Cb term and B no Cr term; both G terms
// are subtracted.
struct Q14Matrix {
  int32_t kR;   // Cr into R
  int32_t kGb;  // Cb into G
  int32_t kGr;  // Cr into G
  int32_t kB;   // Cb into B
};
constexpr Q14Matrix kBt709{25226, 3001, 7499, 29724};
constexpr Q14Matrix kBt601{22458, 5512, 11439, 28384};
// rgbMatrixSelect: 0 selects BT.709, any other value BT.601. The codec always passes 0.
constexpr const Q14Matrix& MatrixOf(uint32_t rgbMatrixSelect) { return rgbMatrixSelect == 0 ? kBt709 : kBt601; }

// The semi-planar writers' nine matrices, in Q16, indexed by semiPlanarMatrixIndex (an
// index above 8 reads row 0). The SSE2 semi-planar writers take each value >> 3 (Q13).
struct SemiPlanarRow {
  int32_t kR, kGb, kGr, kB;
};
constexpr SemiPlanarRow kSemiPlanarMatrices[9] = {
    {117504, 13954, 34903, 138453},  // BT.709, chroma x 255/224
    {100904, 12004, 29996, 118896},  // BT.709, chroma x 219/224
    {104597, 25675, 53279, 132201},  // BT.601, chroma x 255/224
    {104597, 25675, 53279, 132201},
    {104448, 24759, 53109, 132798},  // FCC (Kr 0.30, Kb 0.11), chroma x 255/224
    {104597, 25675, 53279, 132201},
    {104597, 25675, 53279, 132201},
    {117579, 16907, 35559, 136230},  // SMPTE 240M, chroma x 255/224
    {89832, 22048, 45756, 113536},   // BT.601, chroma x 219/224
};
constexpr const SemiPlanarRow& SemiPlanarRowOf(uint32_t index) {
  return kSemiPlanarMatrices[index <= 8 ? index : 0];
}

struct Rgb {
  int32_t r, g, b;
};

constexpr int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The reference conversion, rounded to nearest: R = (16384 Y + kR (Cr - mid) + 8192) >> 14,
// likewise G and B, each clamped to 0..max. 10-bit samples use mid 512 and max 1023,
// 8-bit samples mid 128 and max 255. Shifts are arithmetic (toward minus infinity).
constexpr Rgb RoundedRgb(int32_t y, int32_t cb, int32_t cr, const Q14Matrix& m, int32_t mid, int32_t max) {
  const int32_t luma = 16384 * y + 8192;
  return Rgb{Clamp((luma + m.kR * (cr - mid)) >> 14, 0, max),
             Clamp((luma - m.kGb * (cb - mid) - m.kGr * (cr - mid)) >> 14, 0, max),
             Clamp((luma + m.kB * (cb - mid)) >> 14, 0, max)};
}

// Component encodings. v is a 10-bit code 0..1023, b an 8-bit code 0..255.
// An 8-bit byte from a 10-bit code in the paths that start from 10-bit samples: the
// smallest byte is 1 (the 10-bit codes 0..5 give 1).
constexpr uint8_t ByteOf10(int32_t v) { return static_cast<uint8_t>(Clamp((v + 2) >> 2, 1, 255)); }
// 10 bits left-justified in a 16-bit word.
constexpr uint16_t WordOf10(int32_t v) { return static_cast<uint16_t>(v << 6); }
// Signed 2.14 over the video range: 64 (or 16) maps to 0, 940 (or 235) to 16384; values
// outside pass unclipped (0 gives -1197, 1023 gives 17936, 255 gives 17880).
constexpr int16_t Fixed214Of10(int32_t v) { return static_cast<int16_t>((64 * v * 1197 - 4900743) >> 12); }
constexpr int16_t Fixed214Of8(int32_t b) { return static_cast<int16_t>((256 * b * 1197 - 4900743) >> 12); }

// The encodings as unit types, for the writers' templates: Encode takes a clamped result.
struct EncodeByte8 {  // an 8-bit result as it is
  using Unit = uint8_t;
  static Unit Encode(int32_t b) { return static_cast<Unit>(b); }
};
struct EncodeByte10 {
  using Unit = uint8_t;
  static Unit Encode(int32_t v) { return ByteOf10(v); }
};
struct EncodeWord10 {
  using Unit = uint16_t;
  static Unit Encode(int32_t v) { return WordOf10(v); }
};
struct EncodeWord8 {  // an 8-bit result in bits 15..8
  using Unit = uint16_t;
  static Unit Encode(int32_t b) { return static_cast<Unit>(b << 8); }
};
struct EncodeFixed10 {
  using Unit = int16_t;
  static Unit Encode(int32_t v) { return Fixed214Of10(v); }
};
struct EncodeFixed8 {
  using Unit = int16_t;
  static Unit Encode(int32_t b) { return Fixed214Of8(b); }
};

// Which unit of a pixel holds A, R, G and B. The block and semi-planar writers store
// A R G B for order 4 and B G R A for every other order; the line writers B G R A for
// order 8 and A R G B for every other order.
struct ComponentSlots {
  uint8_t a, r, g, b;
};
constexpr ComponentSlots kArgbSlots{0, 1, 2, 3};
constexpr ComponentSlots kBgraSlots{3, 2, 1, 0};
constexpr ComponentSlots BlockSlots(uint32_t order) { return order == kOrderArgb ? kArgbSlots : kBgraSlots; }
constexpr ComponentSlots LineSlots(uint32_t order) { return order == kOrderBgra ? kBgraSlots : kArgbSlots; }

}  // namespace rgbconv
