// Packed YCbCr 4:2:2 input formatters: 8-bit bytes (pixel format 1) and 10-bit values in
// the upper bits of 16-bit words (pixel format 4), reference classes and SSE2 twins.
//
// Every twin pair gives identical samples, except where noted: the clamp when a minimum
// exceeds its maximum (reference: the minimum wins; SSE2: the maximum wins) and the
// 10-bit-word FormatLines at depth 10, where the reference rounds (word + 32) >> 6 and
// the SSE2 class truncates word >> 6.
#pragma once

#include "formatters/input/input_formatter.h"

// Pixel format 1: Y0 Cb Y1 Cr bytes (Cb Y0 Cr Y1 for ComponentOrderCode 2).
class CBaseDCTInputFormatter_YUV_UCHAR : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// SSE2 twin of CBaseDCTInputFormatter_YUV_UCHAR, 16 pixels per step, unaligned host reads.
class COptDCTInputFormatter_YUV_UCHAR : public CBaseDCTInputFormatter_YUV_UCHAR {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// Pixel format 4: 16-bit little-endian words, the 10-bit sample in bits 6 to 15.
// FormatBlocks always centres its samples.
class CBaseDCTInputFormatter_YUV_USHORT_10_6 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// SSE2 twin of CBaseDCTInputFormatter_YUV_USHORT_10_6.
class COptDCTInputFormatter_YUV_USHORT_10_6 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};
