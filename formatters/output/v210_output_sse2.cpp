// SSE2 v210 output formatters: the block writer over the macroblock walk, and the line and
// semi-planar writers, whose rows are packed by the one output-line pipeline of the YCbCr
// writers (yuv_line_engine.h, with its v210 packer). Twins: COptDCTOutputFormatterYUV_V210
// / CBaseDCTOutputFormatterYUV_V210 and the _10BitIn pair; the differences each pair keeps
// are stated in v210_output.h. Host rows are read and written with unaligned accesses.
#include <emmintrin.h>

#include <cstring>

#include "formatters/output/v210_output.h"
#include "formatters/output/v210_pack.h"
#include "formatters/output/yuv_line_engine.h"
#include "formatters/output/yuv_pack_sse2.h"

namespace {

// A whole macroblock line: the four block lines become the 32-component stream (the
// Cb-first pair interleave), the scalar packer places it at its phase.
struct Sse2Gather {
  static uint32_t Line(const WalkLine& l, uint16_t* out) {
    if (l.pixels != 16 || l.fullPixels != 16) return v210out::GatherLine(l, out);
    const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(v210out::kComponentMask));
    auto code = [&](const uint16_t* p) {
      return _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 4), mask);
    };
    __m128i v[4];  // Cb-first pairs: Cb0 Y0 Cr0 Y1 ... Y15
    yuvsse2::Interleave16({code(l.lumaLeft), code(l.lumaRight), code(l.cb), code(l.cr)}, true, v);
    for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, v[i]);
    return v210out::kMacroblockSlots;
  }
};

constexpr v210out::BlockRules kSse2Rules = {false, false, true};

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, true, info);
}

int32_t COptDCTOutputFormatterYUV_V210::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t, uint32_t mbCount,
                                                     FormatCallParams* params) {
  return v210out::Blocks<Sse2Gather>(*this, secondConversion, samples, dst, mbCount, params, kSse2Rules);
}

int32_t COptDCTOutputFormatterYUV_V210_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &thirdConversion, false, info);
}

// ---------------------------------------------------------------------------------
// Line and semi-planar writers.
// ---------------------------------------------------------------------------------
namespace {

using yuvlines::ChromaRows;
using yuvlines::InsideRows;
using yuvlines::LineJob;
using yuvlines::LineSource;

// Clears `bytes` at row (the v210 row length: the host's row padding after it is kept),
// then packs `pixels` pixels of `source` there (v210, re-matrixed with `conversion` when
// it is set; `back` 10-bit lines take the converted samples).
template <class T>
void ClearAndPack(const LineSource<T>& source, uint32_t pixels, const OptColorConversion* conversion, uint8_t* row,
                  uint64_t bytes, uint16_t* backY = nullptr, uint16_t* backCb = nullptr, uint16_t* backCr = nullptr) {
  std::memset(row, 0, bytes);
  LineJob job;
  job.pixelFormat = kPixelV210;
  job.width = pixels;
  job.conversion = conversion;
  job.backY = backY, job.backCb = backCb, job.backCr = backCr;
  yuvlines::EmitLine(source, job, yuvlines::Stage<T>{}, row);
}

template <class T>
LineSource<T> Planar(const T* y, const T* cb, const T* cr, ChromaRows rows, uint64_t chromaPitch) {
  LineSource<T> s;
  s.y = y;
  s.cb = cb + rows.a * int64_t(chromaPitch), s.cr = cr + rows.a * int64_t(chromaPitch);
  if (rows.b >= 0) s.cbMean = cb + rows.b * int64_t(chromaPitch), s.crMean = cr + rows.b * int64_t(chromaPitch);
  return s;
}

// The 4:2:0 lines of the 8-bit line writer, in its writing order: line(j, luma, rows) makes
// output line j from luma row `luma` and chroma `rows` (rows outside the call's n are never
// read: a mean that would need one takes the row inside). One chroma row per line
// (chromaPerLine 1): luma row 2i, chroma row i or the mean of rows i - 1 and i; the last
// line with its bottom edge takes its own row alone. Otherwise the lines of one field,
// field line f luma row 2f and field chroma line m chroma row 2m.
template <class Line>
void EightBitRows420(const FormatCallParams& params, uint32_t n, Line&& line) {
  const bool odd = params.chromaSiting != 0;
  const int64_t rows = n;
  if (params.interlacedChroma == 1) {
    for (uint32_t i = 0; i < n; ++i) {
      const bool alone = !odd || (params.lastRowsWord != 0 && i + 1 == n);
      line(i, 2 * uint64_t(i), alone ? ChromaRows{i, -1} : InsideRows(int64_t(i) - 1, i, rows));
    }
    return;
  }
  const uint32_t P = n / 2;
  auto field = [&](uint32_t f, int64_t m, int64_t m2) {
    line(f, 2 * uint64_t(f), m2 < 0 ? ChromaRows{2 * m, -1} : InsideRows(2 * m, 2 * m2, rows));
  };
  if (P == 0) return;
  if (!odd) {
    for (uint32_t m = 0; m < P; ++m) field(2 * m, m, -1);
    for (uint32_t m = 0; m + 1 < P; ++m) field(2 * m + 1, m, m + 1);
    field(2 * P - 1, P - 1, params.lastRowsWord != 0 ? -1 : int64_t(P));
    return;
  }
  const bool top = params.firstRowsWord != 0;
  if (top) field(0, 0, -1);
  for (uint32_t m = 0; m < P; ++m) field(2 * m + 1, m, -1);
  for (uint32_t m = top ? 1 : 0; m < P; ++m) field(2 * m, int64_t(m) - 1, m);
}

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine,
                                                    uint32_t lineCount, FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  const uint32_t minimum = v210out::RowBytes(width);
  if (decodeRowBytes < minimum) decodeRowBytes = minimum;  // as FormatBlocks raises it; it stays
  const uint64_t R = decodeRowBytes;
  const uint32_t w16 = width / 16 * 16;
  const OptColorConversion* conversion = rematrixFlag != 0 ? &secondConversion : nullptr;
  const uint8_t* ys = static_cast<const uint8_t*>(y);
  const uint8_t* cbs = static_cast<const uint8_t*>(cb);
  const uint8_t* crs = static_cast<const uint8_t*>(cr);
  if (chromaMode == kChroma422) {
    if (uint32_t(firstLine + lineCount) <= firstLine) return kKernelOk;  // no lines, or a range that wraps
    for (uint32_t i = 0; i < lineCount; ++i)
      ClearAndPack(Planar(ys + size_t(i) * w16, cbs, crs, {i, -1}, w16 / 2), w16, conversion, dst + i * R, minimum);
    return kKernelOk;
  }
  if (chromaMode != kChroma420) return kKernelOk;
  if (params == nullptr) return kKernelNullPointer;
  if (resolutionDivisor != kResolutionFull) return kKernelOk;
  // The 4:2:0 path re-matrixes with the formatter's own component code.
  OptColorConversion own = secondConversion;
  own.componentCode = componentCode;
  const uint64_t step = uint64_t(params->semiPlanarLineStep) * (R / 16 * 16);
  EightBitRows420(*params, lineCount, [&](uint32_t j, uint64_t luma, ChromaRows rows) {
    ClearAndPack(Planar(ys + luma * w16, cbs, crs, rows, w16 / 2), w16, rematrixFlag != 0 ? &own : nullptr,
                 dst + j * step, minimum);
  });
  return kKernelOk;
}

namespace {

// Where the rows of a multi-line 10-bit call go: frame rows, or line pairs split over the
// two fields of a stacked frame (the first line of a pair in the first field's area or in
// the second's), or, for chroma modes other than 1, bands of consecutive rows.
enum class LineRule { kFrame, kFirstField, kSecondField, kBand };

// The rule of a call, or false for one the writer refuses (-3): several lines with a layout
// that has no rule, or with an odd firstLine where pairs split (half a row into the frame).
bool RuleOf(const CDCTOutputFormatter& f, uint32_t firstLine, uint32_t lineCount, LineRule* rule) {
  *rule = LineRule::kFrame;
  if (lineCount <= 1) return true;
  if (f.fieldLayout <= 0) return false;
  const bool modeOne = f.chromaMode == kChroma422;
  switch (FieldPlacementOf(static_cast<uint32_t>(f.fieldLayout))) {
    case FieldPlacement::kInterleaved:
    case FieldPlacement::kFirstFieldOnly:
    case FieldPlacement::kSecondFieldOnly: return true;
    case FieldPlacement::kStackedUpperFirst: *rule = modeOne ? LineRule::kFirstField : LineRule::kBand; break;
    case FieldPlacement::kStackedLowerFirst: *rule = modeOne ? LineRule::kSecondField : LineRule::kBand; break;
    case FieldPlacement::kInvalid: return false;
  }
  return firstLine % 2 == 0;
}

// Byte offset of the call's line 2p + half under `rule` (S the stride, H = S x firstLine / 2,
// F the second field's area).
uint64_t RowOffset(LineRule rule, bool modeOne, uint64_t S, uint32_t firstLine, uint64_t F, uint32_t p,
                   uint32_t half) {
  const uint64_t H = S * firstLine / 2;
  switch (rule) {
    case LineRule::kFrame: return S * (firstLine + (modeOne ? 2 : 4) * uint64_t(p)) + (modeOne ? 1 : 2) * half * S;
    case LineRule::kFirstField: return H + S * p + (half ? F : 0);
    case LineRule::kSecondField: return H + S * p + (half ? 0 : F);
    case LineRule::kBand: return H + (2 * uint64_t(p) + half) * S;
  }
  return 0;
}

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                            uint32_t firstLine, uint32_t lineCount,
                                                            FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  LineRule rule;
  if (!RuleOf(*this, firstLine, lineCount, &rule)) return kKernelBadStructure;
  const bool fourTwoZero = chromaMode == kChroma420;
  if (fourTwoZero && params == nullptr) return kKernelNullPointer;
  // Rows never overlap: the stride is at least the v210 row length.
  const uint32_t minimum = v210out::RowBytes(width);
  const uint64_t S = decodeRowBytes > minimum ? decodeRowBytes : minimum;
  const uint64_t F = S * (height / 2u) + fieldGap;
  const uint32_t w = width, pixels = width & ~1u;  // an odd last pixel has no chroma of its own
  const OptColorConversion* conversion = rematrixFlag != 0 ? &thirdConversion : nullptr;
  uint16_t* ys = static_cast<uint16_t*>(y);
  uint16_t* cbs = static_cast<uint16_t*>(cb);
  uint16_t* crs = static_cast<uint16_t*>(cr);
  const uint32_t pairs = (lineCount + 1) / 2;
  for (uint32_t p = 0; p < pairs; ++p)
    for (uint32_t half = 0; half < 2 && 2 * p + half < lineCount; ++half) {
      const uint64_t i = 2 * uint64_t(p) + half;  // the call's line
      uint8_t* row = dst + RowOffset(rule, chromaMode == kChroma422, S, firstLine, F, p, half);
      if (!fourTwoZero) {  // line i, re-matrixed in place
        uint16_t* ly = ys + i * w;
        ClearAndPack(Planar<uint16_t>(ly, cbs, crs, {int64_t(i), -1}, w / 2), pixels, conversion, row, minimum,
                     conversion ? ly : nullptr, conversion ? cbs + i * (w / 2) : nullptr,
                     conversion ? crs + i * (w / 2) : nullptr);
        continue;
      }
      // 4:2:0: luma at twice the pitch (rows 4p and 4p + 2), chroma lines w samples apart,
      // the call's `pairs` lines; a row copies one or averages two, at the edges one. The
      // re-matrixed luma goes back to its line, the chroma never does.
      const bool odd = params->chromaSiting != 0;
      ChromaRows rows{int64_t(p), -1};
      if (!odd && half == 1 && !(params->lastRowsWord != 0 && i + 1 == lineCount))
        rows = InsideRows(p, int64_t(p) + 1, pairs);
      if (odd && half == 0 && !(params->firstRowsWord != 0 && p == 0)) rows = InsideRows(int64_t(p) - 1, p, pairs);
      uint16_t* ly = ys + (4 * uint64_t(p) + 2 * half) * w;
      ClearAndPack(Planar<uint16_t>(ly, cbs, crs, rows, w), pixels, conversion, row, minimum, conversion ? ly : nullptr);
    }
  return kKernelOk;
}

// The 4:2:0 lines of the semi-planar writer: line(k, rows) makes output line k from chroma
// `rows` (row numbers inside the band). One chroma row per line (chromaPerLine 1): row k,
// or the mean of rows k - 1 and k with the last line taking row n - 2 alone at the bottom
// edge. Otherwise one row per two lines: row j for one line of the pair, the mean of two
// neighbours for the other, one row at the edge a flag names.
namespace {

template <class Line>
void SemiPlanarRows420(const FormatCallParams& params, uint32_t n, Line&& line) {
  const bool odd = params.chromaSiting != 0;
  if (params.interlacedChroma == 1) {
    const int64_t rows = n;
    for (uint32_t k = 0; k < n; ++k) {
      if (!odd) line(k, ChromaRows{k, -1});
      else if (params.lastRowsWord != 0 && k + 1 == n) line(k, InsideRows(int64_t(n) - 2, -1, rows));
      else line(k, InsideRows(int64_t(k) - 1, k, rows));
    }
    return;
  }
  const uint32_t P = n / 2;
  for (uint32_t j = 0; j < P; ++j) {
    if (!odd) {
      line(2 * j, ChromaRows{j, -1});
      line(2 * j + 1, params.lastRowsWord != 0 && j + 1 == P ? ChromaRows{j, -1} : InsideRows(j, int64_t(j) + 1, P));
    } else {
      line(2 * j + 1, ChromaRows{j, -1});
      line(2 * j, params.firstRowsWord != 0 && j == 0 ? ChromaRows{0, -1} : InsideRows(int64_t(j) - 1, j, P));
    }
  }
}

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                         uint8_t* dst, uint32_t, uint32_t lineCount,
                                                         FormatCallParams* params) {
  if (initialised == 0 || yPlane == nullptr || cbcrPlane == nullptr || dst == nullptr || params == nullptr)
    return kKernelOk;
  if (chromaMode != kChroma422 && chromaMode != kChroma420) return kKernelOk;
  const uint64_t W = width / 16 * 16;
  const uint32_t minimum = v210out::RowBytes(width);
  const uint64_t R = decodeRowBytes / 16 * 16 > minimum ? decodeRowBytes / 16 * 16 : minimum;
  const uint64_t step = uint64_t(params->semiPlanarLineStep) * R;
  const OptColorConversion* conversion = rematrixFlag != 0 ? &secondConversion : nullptr;
  // Output line k: luma line k (2 W bytes apart), and Cb Cr line k or 4:2:0 chroma rows W
  // (chromaPerLine 1) or 2 W bytes apart.
  const uint64_t pitch = chromaMode == kChroma422 ? 2 * W : params->interlacedChroma == 1 ? W : 2 * W;
  auto line = [&](uint32_t k, ChromaRows rows) {
    LineSource<uint8_t> s;
    s.y = yPlane + 2 * W * k;
    s.cb = cbcrPlane + pitch * uint64_t(rows.a);
    if (rows.b >= 0) s.cbMean = cbcrPlane + pitch * uint64_t(rows.b);
    s.interleavedChroma = true;
    ClearAndPack(s, uint32_t(W), conversion, dst + k * step, minimum);
  };
  if (chromaMode == kChroma422) {
    for (uint32_t k = 0; k < lineCount; ++k) line(k, ChromaRows{k, -1});
    return kKernelOk;
  }
  SemiPlanarRows420(*params, lineCount, line);
  return kKernelOk;
}
