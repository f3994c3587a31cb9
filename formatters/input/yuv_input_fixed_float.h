// YCbCr 4:2:2 input formatters of signed 2.14 words (pixel format 8) and 32-bit floats
// (pixel format 32): reference classes and SSE2 twins on the shared packed walk
// (yuv_input_walk.h), rows of the YuvInputFormatter table (yuv_input.h). Both formats pass
// through the 16-bit studio scale (luma 0.0 / 1.0 at 16 x 256 / 235 x 256, chroma -0.5 /
// 0 / +0.5 at 16, 128 and 240 x 256) on their way to the coded depth.
//
// Besides the rules of their rows, the kernels' arithmetic:
// - 2.14: none in the values: both reduce the 16-bit value with rounding,
//   (S16 + 2^(15-d)) >> (16-d), so a 2.14 frame that the decoder wrote encodes back to its
//   own 10-bit samples.
// - float: the reference forms x * scale + offset in double and truncates it (below 0 and
//   NaN give 0, above 65535 gives 65535), then reduces in one rounding step; the SSE2 class
//   forms it in single precision, limits it to 65535 (+inf too), converts to nearest (ties
//   to even; NaN and values below the 32-bit range give 0), then truncates to 10 bits.
// FormatBlocks of the 2.14 classes honours a non-zero keep-midpoint flag, that of the float
// classes never does; every FormatLines honours the value 1 only.
#pragma once

#include "formatters/input/yuv_input.h"

class CBaseInputFormatterYUV_Short_2_14 final : public YuvInputFormatter<YuvInputClass::kBase2_14> {};
// SSE2 twin of CBaseInputFormatterYUV_Short_2_14, 16 pixels per step, unaligned host reads.
class COptInputFormatter_YUV_USHORT_2_14 final : public YuvInputFormatter<YuvInputClass::kOpt2_14> {};

class CBaseDCTInputFormatter_YUV_FLOAT final : public YuvInputFormatter<YuvInputClass::kBaseFloat> {};
// SSE2 twin of CBaseDCTInputFormatter_YUV_FLOAT, 16 pixels per step, unaligned host reads.
class COptDCTInputFormatter_YUV_FLOAT final : public YuvInputFormatter<YuvInputClass::kOptFloat> {};
