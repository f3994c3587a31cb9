// v210 output formatters (pixel format 1024): 10-bit YCbCr 4:2:2, six pixels in four
// little-endian words (Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5), rows of whole
// 48-pixel groups. Reference classes (CBase...) and their SSE2 twins (COpt...); the
// component order code plays no part.
#pragma once

#include <cstdint>

#include "formatters/output/output_formatter.h"
#include "transforms/color_conversion.h"

// ---------------------------------------------------------------------------------
// Reference classes (v210_output.cpp).
// ---------------------------------------------------------------------------------

// Init fills the object and the first member (no line buffers). FormatBlocks packs a
// macroblock row, re-matrixing through the first member when rematrixFlag is set; every
// line that ends inside a word writes 0 in the rest of that word.
class CBaseDCTOutputFormatterYUV_V210 : public CDCTOutputFormatter {
 public:
  CBaseDCTOutputFormatterYUV_V210();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;

  OptColorConversion firstConversion;
};

// The thin-raster sink at full resolution; its second member is never initialised or used.
class CBaseDCTOutputFormatterYUV_V210_10BitIn : public CBaseDCTOutputFormatterYUV_V210 {
 public:
  OptColorConversion secondConversion;
};

// ---------------------------------------------------------------------------------
// SSE2 classes (v210_output_sse2.cpp).
// ---------------------------------------------------------------------------------

// SSE2 twin of CBaseDCTOutputFormatterYUV_V210. Init fills the object and the second
// member and allocates the line buffers. FormatBlocks gives the reference's bytes with one
// stated difference: a single-macroblock call leaves the slots after its last component,
// and bits 30-31 of that word, as they were (a run of several macroblocks zeroes them at
// its end, so a whole row never depends on what the buffer held).
class COptDCTOutputFormatterYUV_V210 : public CBaseDCTOutputFormatterYUV_V210 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;

  OptColorConversion secondConversion;
};

// Init fills the object and the third member (no line buffers).
class COptDCTOutputFormatterYUV_V210_10BitIn : public COptDCTOutputFormatterYUV_V210 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;

  OptColorConversion thirdConversion;
};
