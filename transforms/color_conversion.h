// YCbCr re-matrixing between BT.709 and BT.601: BaseColorConversion (reference) and
// OptColorConversion (SSE2), held by value in the YCbCr output formatters.
//
// The mode is the object's componentCode (set through Formatter::SetInfo): 4 converts
// BT.709 into BT.601, 8 BT.601 into BT.709, any other value only masks and clamps. The
// width is the object's `width` (luma samples per line at the output resolution).
//
// Buffer sizes callers must provide (nothing is read or written past them):
// - ConvertLines10, OptColorConversion: the SSE2 loop runs in steps of 16 luma samples
//   while the luma position is below the width, so every one of the six buffers must be
//   16-byte aligned and hold ColorLineLuma10(width) luma or ColorLineChroma10(width) chroma
//   u16 samples (width 1916 is processed as 1920). Samples past the width are overwritten.
// - ConvertLines10, BaseColorConversion: pairs k with 2k < width, i.e. width rounded up to
//   even; any buffer sized for the SSE2 class is large enough.
// - ConvertLines8: steps of 32 luma samples: ColorLineLuma8(width) luma bytes and
//   ColorLineChroma8(width) bytes per chroma line, 16-byte aligned.
// - ConvertBlocks10: mbCount whole MBBlockRecords (1024 bytes each; 512-byte strides for
//   block layouts 2 and 8), 16-byte aligned.
// Input and output may be the same buffers (every step reads all its samples first).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/records.h"
#include "base/formatter.h"

constexpr uint32_t kColorLineStep10 = 16;  // luma samples per SSE2 step, 10-bit lines
constexpr uint32_t kColorLineStep8 = 32;   // luma samples per SSE2 step, 8-bit lines

constexpr uint32_t ColorLineLuma10(uint32_t width) {
  return (width + kColorLineStep10 - 1) / kColorLineStep10 * kColorLineStep10;
}
constexpr uint32_t ColorLineChroma10(uint32_t width) { return ColorLineLuma10(width) / 2; }
constexpr uint32_t ColorLineLuma8(uint32_t width) {
  return (width + kColorLineStep8 - 1) / kColorLineStep8 * kColorLineStep8;
}
constexpr uint32_t ColorLineChroma8(uint32_t width) { return ColorLineLuma8(width) / 2; }

// Reference class. ConvertLines10 is the scalar form of the pair arithmetic; the other two
// operations are the scalar twins of the SSE2 class's (same results on the same buffers,
// except that the line operations stop at the even-rounded width).
class BaseColorConversion : public Formatter {
 public:
  BaseColorConversion() = default;

  // Unused entry kept in the class's interface; does nothing.
  virtual int32_t Convert(uint32_t a, uint32_t b, uint32_t c, uint32_t d);

  // One planar 10-bit line (input samples taken modulo 4096). 1 when any pointer is null
  // (nothing done), else 0.
  int32_t ConvertLines10(const uint16_t* yIn, const uint16_t* cbIn, const uint16_t* crIn,
                         uint16_t* yOut, uint16_t* cbOut, uint16_t* crOut) const;
  // One planar 8-bit line; nothing done when a pointer is null.
  void ConvertLines8(const uint8_t* yIn, const uint8_t* cbIn, const uint8_t* crIn,
                     uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const;
  // mbCount macroblock records of 14-bit-scale samples (10-bit values << 4) from src to
  // dst; nothing done when a pointer is null. `params` supplies the alternative
  // macroblock-group addressing flag (fieldPerBlockRow); null reads as 0.
  void ConvertBlocks10(const uint16_t* src, uint16_t* dst, uint16_t mbCount,
                       const FormatCallParams* params) const;
};

// SSE2 class: same interface and results; processes lines in whole 16 (10-bit) or 32
// (8-bit) sample steps (see the buffer sizes above) and needs 16-byte aligned buffers.
class OptColorConversion : public Formatter {
 public:
  OptColorConversion() = default;

  void ConvertLines10(const uint16_t* yIn, const uint16_t* cbIn, const uint16_t* crIn,
                      uint16_t* yOut, uint16_t* cbOut, uint16_t* crOut) const;
  void ConvertLines8(const uint8_t* yIn, const uint8_t* cbIn, const uint8_t* crIn,
                     uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const;
  void ConvertBlocks10(const uint16_t* src, uint16_t* dst, uint16_t mbCount,
                       const FormatCallParams* params) const;
};

// ---------------------------------------------------------------------------------
// Shared by both classes (transforms/color_conversion.cpp).
// ---------------------------------------------------------------------------------
struct ColorMatrix {
  int16_t a, b, c, d, e, f;  // luma correction (a, b), Cb (c, d), Cr (e, f)
  int16_t sign;              // +1, -1, or 0 when no conversion is made
};
// Coefficients of a mode: 8 BT.601 -> BT.709, 4 BT.709 -> BT.601, others all zero.
ColorMatrix ColorMatrixForMode(uint32_t mode);

// Macroblock walk of ConvertBlocks10: per record `steps` groups; steps below `split` use
// blocks Y0 Y1 Cb0 Cr0 (BlockOffsetTable entries 0, 1, 4, 6), the others Y2 Y3 Cb1 Cr1
// (entries 2, 3, 5, 7); records lie strideWords u16 apart.
struct ColorBlockWalk {
  uint32_t steps;
  uint32_t split;
  uint32_t strideWords;
};
ColorBlockWalk ColorBlockWalkFor(const Formatter& f, const FormatCallParams* params);
// u16 offsets of step j's four 8-sample groups in the record at `record`: luma A, luma B,
// Cb, Cr (blocks 0 1 4 6 below the split, 2 3 5 7 from it on).
inline void ColorStepOffsets(const Formatter& f, const ColorBlockWalk& walk, size_t record, uint32_t j,
                             size_t at[4]) {
  const bool top = j < walk.split;
  const size_t group = 8 * size_t(top ? j : j - walk.split);
  at[0] = record + 8 * size_t(f.BlockOffsetTable[top ? 0 : 2]) + group;
  at[1] = record + 8 * size_t(f.BlockOffsetTable[top ? 1 : 3]) + group;
  at[2] = record + 8 * size_t(f.BlockOffsetTable[top ? 4 : 5]) + group;
  at[3] = record + 8 * size_t(f.BlockOffsetTable[top ? 6 : 7]) + group;
}
