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
// line that ends inside a word writes 0 in the rest of that word. FormatLines packs 8-bit
// planar lines (value x 4), lineCount lines of the v210 row length R apart from dst (R is
// also left in rowStride; firstLine plays no part), -5 for an odd width; it re-matrixes as
// the SSE2 twin does (the first member's direction, on the 8-bit samples).
class CBaseDCTOutputFormatterYUV_V210 : public CDCTOutputFormatter {
 public:
  CBaseDCTOutputFormatterYUV_V210();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion firstConversion;
};

// The thin-raster sink at full resolution. FormatLines packs 10-bit planar lines (the low
// 10 bits of each sample) like the plain class's 8-bit lines, leaving out the last partial
// group of six pixels of an odd width; with rematrixFlag it re-matrixes each line in place
// first, as the SSE2 twin does. The second member is never initialised or used.
class CBaseDCTOutputFormatterYUV_V210_10BitIn : public CBaseDCTOutputFormatterYUV_V210 {
 public:
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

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
//
// FormatLines (8-bit planar lines, chroma mode 1 or 4:2:0 rows of chroma mode 256) clears
// each row it writes over R bytes, then packs 16 x floor(width / 16) pixels (an odd width is
// accepted). R is the row bytes raised to the v210 row length, as FormatBlocks raises them;
// the raised value stays. Against the reference it differs in that: it clears the rows,
// takes R from the row bytes, packs whole 16-pixel units (and accepts odd widths), reads
// its source rows 16 x floor(width / 16) luma bytes apart, and has the 4:2:0 path.
class COptDCTOutputFormatterYUV_V210 : public CBaseDCTOutputFormatterYUV_V210 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion secondConversion;
};

// Init fills the object and the third member (no line buffers). FormatLines packs 10-bit
// planar lines (the quality resampler's sink: one line, firstLine 0). Each row is cleared
// over S bytes (S the row bytes, at least the v210 row length), then packed; an odd last
// pixel is left out. Several lines are placed by the field layout (frame rows from
// firstLine, or line pairs split over the two fields; -3 for a layout without a rule and
// for an odd firstLine of a split layout), and chroma mode 256 interpolates chroma
// vertically (-2 without a record). With rematrixFlag every line is re-matrixed in place
// first (4:2:0: the luma line; the chroma is converted after it is formed). Against the
// reference it differs in that: it clears the rows, uses the row bytes and firstLine, places
// several lines by the layout, has the 4:2:0 path and keeps more of an odd width.
class COptDCTOutputFormatterYUV_V210_10BitIn : public COptDCTOutputFormatterYUV_V210 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion thirdConversion;
};
