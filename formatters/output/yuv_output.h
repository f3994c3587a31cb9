// YCbCr 4:2:2 output formatters of pixel formats 1 (packed 8-bit), 4 (10 bits in 16-bit
// words), 8 (signed 2.14) and 32 (float): the reference classes (CBase...) and their SSE2
// twins (COpt...). Every block writer is the one macroblock walk of CDCTOutputFormatter
// with a per-format packer; reference and SSE2 give the same bytes except where noted.
#pragma once

#include <cstdint>

#include "formatters/output/output_formatter.h"
#include "transforms/color_conversion.h"

// Sample conversions from the inverse DCT's 14-bit scale (10-bit value << 4, 8-bit value
// << 6), shared by every writer of these formats.
namespace yuvout {

constexpr float kLumaScale = 1.0f / 56064.0f;    // 219 x 256: 10-bit 64..940 -> 0..1
constexpr float kChromaScale = 1.0f / 57344.0f;  // 224 x 256: 10-bit 64..960 -> -0.5..0.5

// v / 64 rounded half up, at most 255 (every u16 input).
inline uint8_t Clip8(uint16_t v) {
  const uint32_t t = (uint32_t(v) + 32) >> 6;
  return static_cast<uint8_t>(t > 255 ? 255 : t);
}
// The 16-bit value of a sample: 10 bits in bits 15..6.
inline uint16_t Word16(uint16_t v) { return static_cast<uint16_t>(v << 2); }
// 2.14 and float from a value S at 16-bit scale (10-bit value << 6, 8-bit value << 8).
// 1197 / 4096 and 37449 / 131072 stand for 16384 / 56064 and 16384 / 57344; the results
// (-1197..17955 and -9362..9362) always fit a signed word.
inline int16_t Fixed214LumaS(uint16_t s) { return static_cast<int16_t>((int32_t(s) * 1197 - 4900743) >> 12); }
inline int16_t Fixed214ChromaS(uint16_t s) {
  return static_cast<int16_t>((int64_t(s) * 37449 - 1227067392) >> 17);
}
inline float FloatLumaS(uint16_t s) { return static_cast<float>(int32_t(s) - 4096) * kLumaScale; }
inline float FloatChromaS(uint16_t s) { return static_cast<float>(int32_t(s) - 32768) * kChromaScale; }

inline int16_t Fixed214Luma(uint16_t v) { return Fixed214LumaS(Word16(v)); }
inline int16_t Fixed214Chroma(uint16_t v) { return Fixed214ChromaS(Word16(v)); }
inline float FloatLuma(uint16_t v) { return FloatLumaS(Word16(v)); }
inline float FloatChroma(uint16_t v) { return FloatChromaS(Word16(v)); }
// A 10-bit line value at 16-bit scale.
inline uint16_t Line10Scale(uint16_t v) { return static_cast<uint16_t>(v << 6); }

}  // namespace yuvout

// The packed 8-bit reference semi-planar writer at divisor d (yuv_semiplanar.cpp): pixel
// format 1's FormatSemiPlanar, and pixel format 64's 8-bit image at d = 1.
namespace yuvsemi {
int32_t PackedEightBitSemiPlanar(const CDCTOutputFormatter& f, uint32_t d, const uint8_t* yPlane,
                                 const uint8_t* cbcrPlane, uint8_t* dst, uint32_t lineCount,
                                 const FormatCallParams* params);
}  // namespace yuvsemi

// ---------------------------------------------------------------------------------
// Reference classes.
// ---------------------------------------------------------------------------------

// Pixel format 1: Y0 Cb Y1 Cr (order 2: Cb Y0 Cr Y1) bytes, ClipTable8 rounding.
class CBaseDCTOutputFormatter_YUV_UCHAR : public CDCTOutputFormatter {
 public:
  CBaseDCTOutputFormatter_YUV_UCHAR();
  // An 8-bit luma plane and an interleaved Cb Cr plane (yuv_semiplanar.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines copied into pixel pairs; -5 for an odd width.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  BaseColorConversion firstConversion;  // initialised by Init, used by no path
};

// Thin-raster sink at full resolution: 10-bit lines, re-matrixed by the second member.
class CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn : public CBaseDCTOutputFormatter_YUV_UCHAR {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  BaseColorConversion secondConversion;
};

// Pixel format 4: 10 bits left-justified in little-endian 16-bit words.
class CBaseDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {
 public:
  CBaseDCTOutputFormatterYUV_USHORT_10_6();
  // An 8-bit luma plane and an interleaved Cb Cr plane (yuv_semiplanar.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
};
class CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn : public CBaseDCTOutputFormatterYUV_USHORT_10_6 {
 public:
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// Pixel format 32: float, Y 0..1 and Cb, Cr -0.5..0.5 over the video range.
class CBaseDCTOutputFormatterYUV_FLOAT : public CDCTOutputFormatter {
 public:
  CBaseDCTOutputFormatterYUV_FLOAT();
  // An 8-bit luma plane and an interleaved Cb Cr plane (yuv_semiplanar.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
};
class CBaseDCTOutputFormatterYUV_FLOAT_10BitIn : public CBaseDCTOutputFormatterYUV_FLOAT {
 public:
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};

// Pixel format 8: signed 2.14 words, Y 16384 at white, Cb and Cr +-8192 at the extremes.
class CBaseDCTOutputFormatterYUV_USHORT_2_14 : public CDCTOutputFormatter {
 public:
  CBaseDCTOutputFormatterYUV_USHORT_2_14();
  // An 8-bit luma plane and an interleaved Cb Cr plane (yuv_semiplanar.cpp).
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};
class CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn : public CBaseDCTOutputFormatterYUV_USHORT_2_14 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  BaseColorConversion firstConversion;
};

// ---------------------------------------------------------------------------------
// SSE2 classes: block writers in yuv_output_sse2.cpp, line writers in yuv_lines_sse2.cpp,
// semi-planar writers in yuv_semiplanar_sse2.cpp. Block writers re-matrix through their
// member when rematrixFlag is set, write component orders 1 and 2 only, and (but for the
// 8-bit one) write nothing at half and quarter resolution.
//
// Line writers, against the reference twins: the same bytes on the same lines, except
// that the SSE2 writers re-matrix wherever rematrixFlag is set (the 10-in-16 and float
// reference classes never do, the 8-bit plain reference lines never do), store nothing
// for component orders other than 1 and 2 (the reference stores Y first), place the lines
// of a 10-bit call at firstLine rows below dst (the packed 8-bit reference writes the
// first at dst) and, for 10-in-16 and float, at row bytes and field layout (their
// reference lines run on contiguously). The 10-bit packed 8-bit writer also writes half-
// and quarter-resolution lines (every second or fourth line and pixel pair), where its
// reference writes nothing. 4:2:0 lines (chroma mode 256) are written by every SSE2 line
// writer; the 10-in-16 and float reference classes treat them as 4:2:2.
//
// Semi-planar writers: see yuv_semiplanar_sse2.cpp.
// ---------------------------------------------------------------------------------

// SSE2 twin of CBaseDCTOutputFormatter_YUV_UCHAR; re-matrixes with the second member.
class COptDCTOutputFormatter_YUV_UCHAR : public CBaseDCTOutputFormatter_YUV_UCHAR {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Sample words at full resolution, component orders 1 and 2, without the chroma
  // pre-pass (chroma modes 32 and 8) or re-matrixing: the plain packer's case.
  bool TakesSampleWords8(const FormatCallParams* params) const override;
  int32_t FormatSampleWords8(uint16_t* samples, uint8_t* dst, uint32_t mbCount, FormatCallParams* params) override;
  // Planar 8-bit lines (the draft resampler's sink at half and quarter thin raster):
  // -5 for an odd width before anything is written, -4 when re-matrixing or 4:2:0 lines
  // need the line buffers that Init could not allocate.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  OptColorConversion secondConversion;
};
// 10-bit lines (the quality resampler's sink), re-matrixed by the third member.
class COptDCTOutputFormatter_YUV_UCHAR_10BitIn : public COptDCTOutputFormatter_YUV_UCHAR {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion thirdConversion;
};

class COptDCTOutputFormatterYUV_USHORT_10_6 : public CDCTOutputFormatter {
 public:
  COptDCTOutputFormatterYUV_USHORT_10_6();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  // Planar 8-bit lines as v x 256 words; 12 for a chroma mode other than 1 and 256.
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  OptColorConversion firstConversion;
};
class COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn : public COptDCTOutputFormatterYUV_USHORT_10_6 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  // 12 for a chroma mode other than 1 and 256 (after the rows are addressed).
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion secondConversion;
};

class COptDCTOutputFormatterYUV_USHORT_2_14 : public CDCTOutputFormatter {
 public:
  COptDCTOutputFormatterYUV_USHORT_2_14();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  OptColorConversion firstConversion;
};
class COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn : public COptDCTOutputFormatterYUV_USHORT_2_14 {
 public:
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;

  OptColorConversion secondConversion;
};

// The float writer ignores fieldPerBlockRow: it always places lines by the plain rule. Its
// plain class writes no lines (slot 4 returns 0).
class COptDCTOutputFormatter_YUV_FLOAT : public CDCTOutputFormatter {
 public:
  COptDCTOutputFormatter_YUV_FLOAT();
  int32_t Init(const FormatterInfo_t* info) override;
  int32_t FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t zero, uint32_t mbCount,
                       FormatCallParams* params) override;
  int32_t FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane, uint8_t* dst, uint32_t zero,
                           uint32_t lineCount, FormatCallParams* params) override;

  OptColorConversion firstConversion;
};
// 10-bit lines, re-matrixed by the (only) first member.
class COptDCTOutputFormatter_YUV_FLOAT_10BitIn : public COptDCTOutputFormatter_YUV_FLOAT {
 public:
  int32_t FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount,
                      FormatCallParams* params) override;
};
