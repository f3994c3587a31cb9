// RGB output formatters (component code 2) of pixel formats 1 (8-bit ARGB / BGRA),
// 4 (10 bits left-justified in 16-bit words), 8 (signed 2.14 words) and 16 (16-bit words):
// the reference classes (CBase... / Base...) and their SSE2 twins (COpt... / Opt...). Each
// plain class writes macroblock rows through the one walk of CDCTOutputFormatter; its
// _10BitIn class adds the 10-bit line writer of the thin-raster path. Alpha is always 0.
//
// The twins differ where their arithmetic does: the reference converts each pixel with a
// rounded Q14 evaluation of the matrix on sample means (rgb_convert.h), the SSE2 writers
// with a truncating 16-bit evaluation on the chroma terms (rgb_kernel_sse2.h), so a
// component can differ by one code. The SSE2 block writers also write nothing at half and
// quarter resolution and store nothing for component orders other than 4 and 8, where the
// reference stores B G R A.
#pragma once

#include <cstdint>

#include "formatters/output/output_formatter.h"

// Block placements that the walk cannot keep inside the macroblock row's band: the
// side-by-side block rows, and block rows of two fields with a layout that has no such
// placement. Every RGB block writer returns kKernelBadStructure for them, writing nothing.
bool RgbBlockPlacementUnsupported(const CDCTOutputFormatter& f, const FormatCallParams& params);

// The base of every RGB class: its pixel format's packed row (component code 2) is the
// default row stride of the walk.
template <uint32_t PixelFormat>
class RgbOutputFormatter : public CDCTOutputFormatter {
 protected:
  RgbOutputFormatter() {
    outputPixelFormat_ = PixelFormat;
    outputComponentCode_ = kComponentRgb;
  }
};

// ---------------------------------------------------------------------------------
// Reference classes.
// ---------------------------------------------------------------------------------

// Pixel format 1: four bytes a pixel; 10-bit results reduced to bytes with a floor of 1.
class CBaseDCTOutputFormatter_RGB_UCHAR : public RgbOutputFormatter<kPixel8Bit> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines, rounded conversion (order 8: B G R A, every other order A R G B).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // An 8-bit luma plane and an interleaved Cb Cr plane (rgb_lines.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
};
// Thin-raster sink: 10-bit lines placed by field layout (a call of one line as a frame
// row), and 4:2:0 lines (chroma mode 256) reduced to 8 bits before converting.
class CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn : public CBaseDCTOutputFormatter_RGB_UCHAR {
 public:
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// Pixel format 16: 16-bit words, the 10-bit code in bits 15..6; the chroma pre-pass runs
// for chroma modes 32 and 8. The plain classes of formats 16 and 4 write no lines and no
// semi-planar planes.
class CBaseDCTOutputFormatter_RGB_SHORT : public RgbOutputFormatter<kPixel16BitFull> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
};
class CBaseDCTOutputFormatter_RGB_SHORT_10BitIn : public CBaseDCTOutputFormatter_RGB_SHORT {
 public:
  // 10-bit lines one after the other from dst; odd pixels take the truncated chroma mean.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// Pixel format 4: the same words as format 16; chroma modes 32 and 8 are ignored.
class CBaseDCTOutputFormatter_RGB_USHORT_10_6 : public RgbOutputFormatter<kPixel16Bit10> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
};
class CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn : public CBaseDCTOutputFormatter_RGB_USHORT_10_6 {
 public:
  // 10-bit lines one after the other from dst; odd pixels take the truncated chroma mean.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// Pixel format 8: signed 2.14 words, video black 0 and white 16384.
class BaseOutputFormatter_RGB_USHORT_2_14 : public RgbOutputFormatter<kPixel2_14> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines, rounded conversion (order 8: B G R A, every other order A R G B).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // An 8-bit luma plane and an interleaved Cb Cr plane (rgb_lines.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
};
class BaseOutputFormatter_RGB_USHORT_2_14_10BitIn : public BaseOutputFormatter_RGB_USHORT_2_14 {
 public:
  // 10-bit lines one after the other from dst; odd pixels take the truncated chroma mean.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// ---------------------------------------------------------------------------------
// SSE2 classes (rgb_output_sse2.cpp).
// ---------------------------------------------------------------------------------

// SSE2 twin of CBaseDCTOutputFormatter_RGB_UCHAR: bytes (v + 2) >> 2 saturated, so 10-bit
// codes 0 and 1 give 0.
class COptDCTOutputFormatter_RGB_UCHAR : public RgbOutputFormatter<kPixel8Bit> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // An 8-bit luma plane and an interleaved Cb Cr plane (rgb_semiplanar_sse2.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
};
class COptDCTOutputFormatter_RGB_UCHAR_10BitIn : public COptDCTOutputFormatter_RGB_UCHAR {
 public:
  // Planar 10-bit lines of the thin-raster path (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

class COptDCTOutputFormatter_RGB_SHORT : public RgbOutputFormatter<kPixel16BitFull> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // An 8-bit luma plane and an interleaved Cb Cr plane (rgb_semiplanar_sse2.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
};
class COptDCTOutputFormatter_RGB_SHORT_10BitIn : public COptDCTOutputFormatter_RGB_SHORT {
 public:
  // Planar 10-bit lines of the thin-raster path (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// With chroma mode 1 its blocks are byte for byte those of COptDCTOutputFormatter_RGB_SHORT.
class COptDCTOutputFormatter_RGB_USHORT_10_6 : public RgbOutputFormatter<kPixel16Bit10> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // An 8-bit luma plane and an interleaved Cb Cr plane (rgb_semiplanar_sse2.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
};
class COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn : public COptDCTOutputFormatter_RGB_USHORT_10_6 {
 public:
  // Planar 10-bit lines of the thin-raster path (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

class OptOutputFormatter_RGB_USHORT_2_14 : public RgbOutputFormatter<kPixel2_14> {
 public:
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  // An 8-bit luma plane and an interleaved Cb Cr plane (rgb_semiplanar_sse2.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
};
class OptOutputFormatter_RGB_USHORT_2_14_10BitIn : public OptOutputFormatter_RGB_USHORT_2_14 {
 public:
  // Planar 10-bit lines of the thin-raster path (rgb_lines_sse2.cpp).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};
