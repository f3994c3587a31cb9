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
  // An 8-bit luma plane and an interleaved Cb Cr plane, both of pitch `width`, at full
  // resolution with chroma mode 1 or 256: output row r takes luma line 2r and the chroma
  // line(s) of ForEachEvenLineRow, is re-matrixed like the line path, and is packed like a
  // 10-bit line, zeros after it up to the v210 row length; rows (1 + floor(m / 2)) row
  // lengths apart, m the record's semiPlanarLineStep. Always 0; an uninitialised formatter,
  // a null pointer or record, or another resolution or chroma mode writes nothing.
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  BaseColorConversion firstConversion;
};

// The thin-raster sink at full resolution. FormatLines packs 10-bit planar lines (the low
// 10 bits of each sample) like the plain class's 8-bit lines, leaving out the last partial
// group of six pixels of an odd width; with rematrixFlag it re-matrixes each line in place
// first, as the SSE2 twin does. The second member is never initialised or used.
class CBaseDCTOutputFormatterYUV_V210_10BitIn : public CBaseDCTOutputFormatterYUV_V210 {
 public:
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  BaseColorConversion secondConversion;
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
// each row it writes over the v210 row length, keeping the row padding after it, then packs
// 16 x floor(width / 16) pixels (an odd width is
// accepted). R is the row bytes raised to the v210 row length, as FormatBlocks raises them;
// the raised value stays. A 4:2:0 mean never reads a chroma row outside the call's (the
// row inside stands alone), and -2 answers a missing record there. The line and
// semi-planar rows are packed by the YCbCr line pipeline (yuv_line_engine.h), which
// re-matrixes in its own stage, so no line buffer is needed.
// Against the reference it differs in that: it clears the rows,
// takes R from the row bytes, packs whole 16-pixel units (and accepts odd widths), reads
// its source rows 16 x floor(width / 16) luma bytes apart, and has the 4:2:0 path.
class COptDCTOutputFormatterYUV_V210 : public CBaseDCTOutputFormatterYUV_V210 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // Semi-planar source (8-bit luma plane, interleaved Cb Cr plane) at any divisor: output
  // line k takes luma and, with chroma mode 1, Cb Cr line k, each 2 W bytes on (W = 16 x
  // floor(width / 16)); chroma mode 256 maps chroma rows onto the lines (a row outside the
  // call's band is not read, the band's row inside stands alone). Each line is cleared over the v210 row length and packed at dst + k x m x R, R the row
  // bytes raised to the v210 row length. Always 0; writes nothing when not initialised or
  // given a null pointer or record. Against the reference: its own 4:2:0 rows, W pixels,
  // the row bytes and m x R rows, and it writes at any divisor.
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  OptColorConversion secondConversion;
};

// Init fills the object and the third member (no line buffers). FormatLines packs 10-bit
// planar lines (the quality resampler's sink: one line, firstLine 0). Each row is cleared
// over the v210 row length (the padding up to S, the row bytes, is kept), then packed; an odd last
// pixel is left out. Several lines are placed by the field layout (frame rows from
// firstLine, or line pairs split over the two fields; -3 for a layout without a rule and
// for an odd firstLine of a split layout), and chroma mode 256 interpolates chroma
// vertically from the call's chroma lines, one per pair of rows (a mean that would need a
// line outside them takes the line inside; -2 without a record). With rematrixFlag every line is re-matrixed in place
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
