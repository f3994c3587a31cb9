// YCbCr 4:2:2 input formatters of signed 2.14 words (pixel format 8) and 32-bit floats
// (pixel format 32): reference classes and SSE2 twins on the shared packed walk
// (yuv_input_walk.h). Both formats pass through the 16-bit studio scale (luma 0.0 / 1.0 at
// 16 x 256 / 235 x 256, chroma -0.5 / 0 / +0.5 at 16, 128 and 240 x 256) on their way to
// the coded depth.
//
// The twins place, fill and clamp alike and differ only where stated:
// - 2.14: none in the values: both reduce the 16-bit value with rounding,
//   (S16 + 2^(15-d)) >> (16-d), so a 2.14 frame that the decoder wrote encodes back to its
//   own 10-bit samples.
// - float: the reference forms x * scale + offset in double and truncates it (below 0 and
//   NaN give 0, above 65535 gives 65535), then reduces in one rounding step; the SSE2 class
//   forms it in single precision, limits it to 65535 (+inf too), converts to nearest (ties
//   to even; NaN and values below the 32-bit range give 0), then truncates to 10 bits.
// - the clamp of crossed limits (reference: the minimum wins; SSE2: the maximum wins).
// FormatBlocks of the 2.14 classes honours a non-zero keep-midpoint flag, that of the float
// classes never does; every FormatLines honours the value 1 only.
#pragma once

#include "formatters/input/input_formatter.h"

class CBaseInputFormatterYUV_Short_2_14 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// SSE2 twin of CBaseInputFormatterYUV_Short_2_14, 16 pixels per step, unaligned host reads.
class COptInputFormatter_YUV_USHORT_2_14 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

class CBaseDCTInputFormatter_YUV_FLOAT : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// SSE2 twin of CBaseDCTInputFormatter_YUV_FLOAT, 16 pixels per step, unaligned host reads.
class COptDCTInputFormatter_YUV_FLOAT : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};
