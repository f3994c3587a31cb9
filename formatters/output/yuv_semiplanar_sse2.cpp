// FormatSemiPlanar of the SSE2 YCbCr classes of pixel formats 1, 4, 8 and 32: an 8-bit luma
// plane and a plane of Cb Cr byte pairs into the host's format, with 4:2:2 chroma (one
// CbCr line per output line) or 4:2:0 chroma rows mapped onto the lines, a line between
// two rows taking their rounded mean. Nothing in the codec calls these.
//
// Geometry: W = 16 x floor(width / 16) source pixels per line; luma line k and, in 4:2:2,
// CbCr line k at 2W x k bytes; 4:2:0 chroma rows W (one row per line) or 2W (one row per
// line pair) apart; output line k at k x lineStep x row bytes (to whole 16 bytes but at
// quarter resolution), row bytes 0 meaning the packed output row. Component order 1 is
// Y0 Cb Y1 Cr, every other code Cb Y0 Cr Y1. With rematrixFlag the samples (means formed
// first) are re-matrixed by the formatter's own component code.
//
// The writers report nothing (always 0). An uninitialised formatter, a null plane,
// destination or record, an unknown chroma mode or (packed 8-bit) divisor writes nothing,
// and chroma rows are never read outside the band: row -1 and the row after the last
// stand in by the row inside. The reference classes' semi-planar writers are another
// design (rows from row bytes, means keeping the half step, order 2 as Cb first only):
// they agree with these where their geometry meets (row bytes the packed row).
#include "formatters/output/yuv_line_engine.h"
#include "formatters/output/two_plane_output.h"
#include "formatters/output/yuv_output.h"

namespace {

using yuvlines::ChromaRows;
using yuvlines::InsideRows;

struct SemiTraits {
  uint32_t pixelFormat;
  bool divisors;  // half and quarter resolution (packed 8-bit only)
};

// Chroma rows of full-resolution output line k (ChromaRows::b: the row to average with).
ChromaRows SemiRows(const FormatCallParams& p, uint32_t lines, uint32_t k) {
  const bool odd = p.chromaSiting != 0;
  if (p.interlacedChroma == 1) {  // one row per line
    const int64_t n = lines;
    if (!odd) return {k, -1};
    if (k + 1 == lines && p.lastRowsWord != 0) return InsideRows(n - 2, -1, n);
    return InsideRows(int64_t(k) - 1, k, n);
  }
  const int64_t P = lines / 2, j = k / 2;  // one row per line pair
  if (!odd) {
    if (k % 2 == 0) return {j, -1};
    if (j + 1 == P && p.lastRowsWord != 0) return {j, -1};
    return InsideRows(j, j + 1, P);
  }
  if (k % 2 == 1) return {j, -1};
  if (k == 0 && p.firstRowsWord != 0) return {0, -1};
  return InsideRows(j - 1, j, P);
}

int32_t SemiPlanar(const CDCTOutputFormatter& f, const SemiTraits& t, const uint8_t* yPlane, const uint8_t* cbcr,
                   uint8_t* dst, uint32_t lines, const FormatCallParams* params) {
  if (f.initialised == 0 || yPlane == nullptr || cbcr == nullptr || dst == nullptr || params == nullptr)
    return kKernelOk;
  if (f.chromaMode != kChroma422 && f.chromaMode != kChroma420) return kKernelOk;
  const uint32_t d = t.divisors ? f.resolutionDivisor : kResolutionFull;
  if (d != kResolutionFull && d != kResolutionHalf && d != kResolutionQuarter) return kKernelOk;
  const uint32_t W = f.width / 16u * 16u;
  const bool per422 = f.chromaMode == kChroma422, perLine = params->interlacedChroma == 1;
  // 4:2:0 rows of line pairs need two lines at least.
  const uint32_t written = per422 || perLine ? lines : lines / 2 * 2;
  if (W == 0 || written == 0) return kKernelOk;

  const uint64_t packed = uint64_t(yuvlines::OutputPixels(W, d)) * yuvlines::OutputPixelBytes(t.pixelFormat);
  const uint64_t R = f.decodeRowBytes == 0 ? packed
                     : d == kResolutionQuarter ? f.decodeRowBytes
                                              : f.decodeRowBytes & ~uint32_t(15);
  const uint64_t step = uint64_t(params->semiPlanarLineStep) * R;
  const uint64_t chromaPitch = per422 || !perLine ? 2 * uint64_t(W) : W;

  OptColorConversion own;
  own.componentCode = f.componentCode;
  yuvlines::LineJob job;
  job.pixelFormat = t.pixelFormat;
  job.width = W;
  job.divisor = d;
  job.cbFirst = f.componentOrder != kOrderYCbYCr;
  job.conversion = f.rematrixFlag != 0 ? &own : nullptr;
  // At quarter resolution the shifted 4:2:0 sitings re-matrix the picked pairs.
  job.convertPicked = d == kResolutionQuarter && !per422 && params->chromaSiting != 0;

  // Output line `out` is full-resolution line `k`: its luma line and its chroma row(s).
  auto emit = [&](uint32_t out, uint32_t k) {
    ChromaRows rows = per422 ? ChromaRows{k, -1} : SemiRows(*params, lines, k);
    if (d == kResolutionHalf && rows.b >= 0) rows = {rows.b, -1};  // no means: the second row
    yuvlines::LineSource<uint8_t> s;
    s.y = yPlane + 2 * uint64_t(W) * k;
    s.cb = cbcr + chromaPitch * uint64_t(rows.a);
    if (rows.b >= 0) s.cbMean = cbcr + chromaPitch * uint64_t(rows.b);
    s.interleavedChroma = true;
    yuvlines::EmitLine(s, job, yuvlines::Stage<uint8_t>{}, dst + out * step);
  };
  if (d == kResolutionQuarter) {
    for (uint32_t L = 0; L < lines / 2; ++L) emit(L, 2 * L);
  } else {
    for (uint32_t k = 0; k < written; ++k) emit(k, k);
  }
  return kKernelOk;
}

constexpr SemiTraits kSemiPacked8 = {kPixel8Bit, true};
constexpr SemiTraits kSemi10In16 = {kPixel16Bit10, false};
constexpr SemiTraits kSemi214 = {kPixel2_14, false};
constexpr SemiTraits kSemiFloat = {kPixelFloat, false};
// Pixel format 64: the packed 8-bit image alone, at dst, at full resolution.
constexpr SemiTraits kSemiTwoPlane = {kPixel8Bit, false};

}  // namespace

int32_t COptDCTOutputFormatter_YUV_UCHAR::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                           uint8_t* dst, uint32_t, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return SemiPlanar(*this, kSemiPacked8, yPlane, cbcrPlane, dst, lineCount, params);
}
int32_t COptDCTOutputFormatterYUV_USHORT_10_6::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                                uint8_t* dst, uint32_t, uint32_t lineCount,
                                                                FormatCallParams* params) {
  return SemiPlanar(*this, kSemi10In16, yPlane, cbcrPlane, dst, lineCount, params);
}
int32_t COptDCTOutputFormatterYUV_USHORT_2_14::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                                uint8_t* dst, uint32_t, uint32_t lineCount,
                                                                FormatCallParams* params) {
  return SemiPlanar(*this, kSemi214, yPlane, cbcrPlane, dst, lineCount, params);
}
int32_t COptDCTOutputFormatter_YUV_FLOAT::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                           uint8_t* dst, uint32_t, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return SemiPlanar(*this, kSemiFloat, yPlane, cbcrPlane, dst, lineCount, params);
}
int32_t COptOutputFormatter_YUV_10Bit_2_8::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                            uint8_t* dst, uint32_t, uint32_t lineCount,
                                                            FormatCallParams* params) {
  return SemiPlanar(*this, kSemiTwoPlane, yPlane, cbcrPlane, dst, lineCount, params);
}
