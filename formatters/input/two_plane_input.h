// Input formatters of pixel format 64: 10-bit YCbCr 4:2:2 as an 8-bit image laid out like
// packed 8-bit (Y0 Cb Y1 Cr, order 2 Cb Y0 Cr Y1) plus a 2-bit plane of one byte per pixel
// pair, whose bit pairs 0-1, 2-3, 4-5 and 6-7 hold the two low bits of bytes 0..3 of the
// pair. Both planes are read through the call's record (msbPlaneRow, lsbPlaneRow, the
// macroblock row's first line in each); the 2-bit offsets are the 8-bit row and column
// offsets divided by 4, while the second field of a stacked frame lies one field area
// ((height / 2) x (P + P / 4) plus the field gap, P the 8-bit row) below the first in both
// planes. A sample is 4 x byte + field; at depth 8 it becomes (v + 2) >> 2.
//
// The reference class and its SSE2 twin give identical samples, except that the clamp of
// crossed limits lets the minimum win in the reference and the maximum in the SSE2 class.
#pragma once

#include "formatters/input/input_formatter.h"

// FormatBlocks: -2 for a null dst, record or plane row (src is not read). FormatLines: the
// planar lines of the resampler path, from the record's rows in every layout; -2 for a null
// src, output, record or plane row.
class CBaseInputFormatterYUV_10_2_8 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};

// SSE2 twin of CBaseInputFormatterYUV_10_2_8: 16 pixels per step, unaligned reads of both
// planes (the 2-bit rows and the second field need not lie on 16 bytes).
class COptInputFormatter_YUV_10Bit_2_8 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};
