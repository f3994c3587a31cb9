// Output formatters of pixel format 64: 10-bit YCbCr 4:2:2 as an 8-bit image laid out like
// packed 8-bit (the eight high bits of every sample) plus a 2-bit plane of one byte per
// pixel pair, whose bit pairs 0-1, 2-3, 4-5 and 6-7 hold the two low bits of the samples
// at bytes 0, 1, 2 and 3 of the pair in the 8-bit image. A 2-bit row is a quarter of an
// 8-bit row long, and the offset of anything in it is the 8-bit offset divided by 4,
// except the second field's offset, which is the same in both planes (a field area holds
// both planes). The writers take both plane rows from the call's record (msbPlaneRow,
// lsbPlaneRow); the decode driver lays a picture area out as its 2-bit plane, then its
// 8-bit image. Every host access is unaligned: the second field and the 2-bit rows need
// not sit on 16 bytes.
#pragma once

#include <cstdint>

#include "formatters/output/output_formatter.h"
#include "transforms/color_conversion.h"

// The checks every two-plane writer that takes a record makes: -1 before anything, -2 for a
// missing sample run, destination argument, record or plane row (both planes are written
// through the record's rows, so a missing one is a missing destination); else 0.
inline int32_t TwoPlaneCallStatus(const CDCTOutputFormatter& f, const void* samples, const void* dst,
                                  const FormatCallParams* params) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (samples == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  if (params->msbPlaneRow == nullptr || params->lsbPlaneRow == nullptr) return kKernelNullPointer;
  return kKernelOk;
}

// ---------------------------------------------------------------------------------
// Reference classes (two_plane_output.cpp).
// ---------------------------------------------------------------------------------

// FormatBlocks: each sample v (14-bit scale) gives the byte v >> 6 (bits 6..13, no rounding
// or clipping) and the 2-bit field (v >> 4) & 3; never re-matrixes; writes at full
// resolution only; advances the record's plane rows past the run (msbPlaneRow by
// mbAdvance, lsbPlaneRow by mbAdvance / 4 per macroblock). dst is only tested for null.
// FormatLines (8-bit planar lines): line j of the call to msbPlaneRow + j x S and
// lsbPlaneRow + j x (S / 4), S the row bytes or 2 x width; 2-bit bytes 0. -2 without a
// record. FormatSemiPlanar: the packed 8-bit image at dst, as the packed 8-bit reference
// writer gives it at full resolution whatever the divisor; the 2-bit plane is not touched.
class CBaseOutputFormatter_YUV_10Bit_2_8 : public CDCTOutputFormatter {
 public:
  CBaseOutputFormatter_YUV_10Bit_2_8();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  BaseColorConversion firstConversion;  // initialised by Init, used by no path
};

// The thin-raster sink at full resolution. FormatLines packs 10-bit planar lines: byte
// (v mod 1024) >> 2, field v & 3, each line re-matrixed in place by the second member
// first when rematrixFlag is set. S = the larger of the row bytes and 2 x width. One line
// (or none) is a frame row; several are placed by the field layout, line pairs of a stacked
// layout one field area (T + T / 4 + field gap, T = height / 2 rows of S) apart in both
// planes. Chroma mode 256 writes 4:2:0 rows in both planes. -2 without a record.
class CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn : public CBaseOutputFormatter_YUV_10Bit_2_8 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  BaseColorConversion secondConversion;
};

// ---------------------------------------------------------------------------------
// SSE2 classes: block writer in two_plane_output_sse2.cpp, line writers in
// yuv_lines_sse2.cpp, semi-planar writer in yuv_semiplanar_sse2.cpp.
// ---------------------------------------------------------------------------------

// SSE2 twin of CBaseOutputFormatter_YUV_10Bit_2_8. FormatBlocks gives the reference's bytes;
// it differs in that it re-matrixes through the first member when rematrixFlag is set,
// stores nothing for component orders other than 1 and 2, and leaves the record's plane
// rows as they were. FormatLines (8-bit lines) writes the packed 8-bit writer's bytes in
// the 8-bit plane and zero bytes in the 2-bit plane, 4:2:0 rows (chroma mode 256) in both
// planes at the record's rows; as that writer it re-matrixes and returns -5 for an odd
// width. FormatSemiPlanar: the packed 8-bit SSE2 writer's image at dst, at full resolution.
class COptOutputFormatter_YUV_10Bit_2_8 : public CDCTOutputFormatter {
 public:
  COptOutputFormatter_YUV_10Bit_2_8();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  OptColorConversion firstConversion;
};

// SSE2 twin of CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn (10-bit lines through the second
// member): the same bytes in both planes for chroma mode 1; stores nothing for component
// orders other than 1 and 2.
class COptOutputFormatter_YUV_10Bit_2_8_10BitIn : public COptOutputFormatter_YUV_10Bit_2_8 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion secondConversion;
};
