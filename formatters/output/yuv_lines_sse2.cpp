// FormatLines of the SSE2 YCbCr classes of pixel formats 1, 4, 8, 32 and 64: the 10-bit line
// writers of the _10BitIn classes (planar 10-bit lines from the thin-raster resampler)
// and the 8-bit line writers of the plain classes (planar 8-bit lines), each a table of
// which source lines feed which row over the one line pipeline (yuv_line_engine.h).
//
// Twins: the _10BitIn writers and CBase..._10BitIn::FormatLines; COptDCTOutputFormatter_YUV_UCHAR
// and COptDCTOutputFormatterYUV_USHORT_2_14 and their CBase classes' 8-bit FormatLines (the
// plain 10-in-16 reference class writes no lines). They give the same bytes on the same
// lines except where each class's comment in yuv_output.h says otherwise.
//
// Rules every writer here keeps: the object's configuration is never changed (a call of
// one line is placed as a frame row without rewriting fieldLayout; only rowStride, the
// call's own working word, is stored); 4:2:0 chroma rows outside the call's lines are
// never read (a mean that would need one takes the row inside); row bytes 0 mean the
// packed row at the output width; a path that needs the record fails with -2 without one.
#include "formatters/output/yuv_line_engine.h"
#include "formatters/output/two_plane_output.h"
#include "formatters/output/yuv_output.h"

namespace {

using yuvlines::ChromaRows;
using yuvlines::InsideRows;
using yuvlines::LineJob;
using yuvlines::LineSource;
using yuvlines::Stage;

constexpr int32_t kOtherModeResult10In16 = 12;  // the 10-in-16 writers' answer to another chroma mode

bool IsLineDivisor(uint32_t d) { return d == kResolutionFull || d == kResolutionHalf || d == kResolutionQuarter; }

// Row bytes of the 4:2:0 and reduced paths: the host's value to whole 16 bytes, or the
// packed row of the output line.
uint64_t RowBytesOr(const CDCTOutputFormatter& f, uint64_t packed) {
  return f.decodeRowBytes != 0 ? (f.decodeRowBytes & ~uint32_t(15)) : packed;
}

// ---------------------------------------------------------------------------------
// 10-bit lines.
// ---------------------------------------------------------------------------------
struct TenBitTraits {
  uint32_t pixelFormat;
  bool rowsFirst;           // rows are addressed before the chroma mode is looked at
  int32_t otherModeResult;  // result for a chroma mode other than 1 and 256
  bool divisors;            // writes half- and quarter-resolution lines (packed 8-bit only)
};

// 4:2:2 rows: line i at (firstLine + i) x S, or, in a stacked layout, line pairs one field
// area apart from floor(firstLine x S / 2). Pixel format 64's 2-bit rows take a quarter of
// the row part and the whole field area.
struct Rows422 {
  uint64_t S = 0, half = 0, area = 0;
  uint32_t first = 0;
  bool split = false, firstBelow = false;
  uint64_t RowPart(uint32_t i) const { return split ? half + uint64_t(i / 2) * S : (uint64_t(first) + i) * S; }
  uint64_t FieldPart(uint32_t i) const { return split && (((i & 1) != 0) != firstBelow) ? area : 0; }
  uint64_t Offset(uint32_t i) const { return RowPart(i) + FieldPart(i); }
  uint64_t LowOffset(uint32_t i) const { return RowPart(i) / 4 + FieldPart(i); }
};

// Pixel format 64 (twoPlane): S is at least the packed row, and a field area holds both
// planes (S + S / 4 a line).
bool AddressRows(CDCTOutputFormatter& f, uint64_t packed, uint32_t firstLine, uint32_t numLines, bool twoPlane,
                 Rows422* r) {
  const uint64_t S = twoPlane ? (f.decodeRowBytes > packed ? f.decodeRowBytes : packed)
                              : f.decodeRowBytes != 0 ? f.decodeRowBytes : packed;
  const int32_t layout = numLines <= 1 ? int32_t(kLayoutInterleaved) : f.fieldLayout;
  const FieldGeometry g = DecodeFieldLayout(static_cast<uint32_t>(layout), true, kResolutionFull,
                                            twoPlane ? S + S / 4 : S, f.fieldGap, f.height);
  if (layout <= 0 || g.placement == FieldPlacement::kInvalid) {
    f.rowStride = static_cast<uint32_t>(twoPlane ? S : packed);
    return false;
  }
  f.rowStride = static_cast<uint32_t>(S);
  r->S = S;
  r->first = firstLine;
  r->half = uint64_t(firstLine) * S / 2;
  r->split = g.stacked;
  r->firstBelow = g.firstFieldBelow;
  r->area = g.secondArea;
  return true;
}

struct TenBitCall {
  CDCTOutputFormatter& f;
  const OptColorConversion& member;
  const TenBitTraits& t;
  uint16_t* y;
  uint16_t* cb;
  uint16_t* cr;
  uint8_t* dst;    // the image (pixel format 64: the record's 8-bit row)
  uint8_t* low;    // pixel format 64: the record's 2-bit row; else null
  uint32_t numLines;

  uint32_t W() const { return f.width; }
  size_t Cw() const { return (size_t(f.width) + 1) / 2; }
  LineJob Job(uint32_t divisor) const {
    LineJob job;
    job.pixelFormat = t.pixelFormat;
    job.width = f.width;
    job.divisor = divisor;
    job.cbFirst = f.componentOrder == kOrderCbYCrY;
    job.store = IsYcbcrOrder(f.componentOrder);
    job.conversion = f.rematrixFlag != 0 ? &member : nullptr;
    return job;
  }
  // Line `line` of the call, re-matrixed in place (the caller's samples are replaced).
  void InPlace(uint32_t line, uint32_t divisor, uint8_t* out, uint8_t* lowOut = nullptr) const {
    LineJob job = Job(divisor);
    job.lowBits = lowOut;
    uint16_t* ly = y + size_t(line) * W();
    uint16_t* lcb = cb + size_t(line) * Cw();
    uint16_t* lcr = cr + size_t(line) * Cw();
    if (job.conversion != nullptr) job.backY = ly, job.backCb = lcb, job.backCr = lcr;
    LineSource<uint16_t> s;
    s.y = ly, s.cb = lcb, s.cr = lcr;
    yuvlines::EmitLine(s, job, Stage<uint16_t>{}, out);
  }
  // Luma line `luma` with chroma line(s) `c`, re-matrixed in a stage (sources unchanged).
  void Mean(uint32_t luma, ChromaRows c, uint32_t divisor, uint8_t* out, uint8_t* lowOut = nullptr) const {
    LineJob job = Job(divisor);
    job.lowBits = lowOut;
    LineSource<uint16_t> s;
    s.y = y + size_t(luma) * W();
    s.cb = cb + size_t(c.a) * Cw(), s.cr = cr + size_t(c.a) * Cw();
    if (c.b >= 0) s.cbMean = cb + size_t(c.b) * Cw(), s.crMean = cr + size_t(c.b) * Cw();
    yuvlines::EmitLine(s, job, Stage<uint16_t>{}, out);
  }
  uint8_t* Low(uint64_t offset) const { return low != nullptr ? low + offset : nullptr; }
};

int32_t TenBit422(const TenBitCall& c, const Rows422& rows) {
  const uint32_t d = c.t.divisors ? c.f.resolutionDivisor : kResolutionFull;
  if (d == kResolutionFull) {
    for (uint32_t i = 0; i < c.numLines; ++i) c.InPlace(i, 1, c.dst + rows.Offset(i), c.Low(rows.LowOffset(i)));
    return kKernelOk;
  }
  if (!IsLineDivisor(d)) return kKernelOk;
  // Line n of the reduced picture is input line d x n, every d-th pixel pair of it.
  const uint64_t R = RowBytesOr(c.f, uint64_t(yuvlines::OutputPixels(c.W(), d)) * 2);
  for (uint32_t n = 0; n < c.numLines / d; ++n) c.InPlace(d * n, d, c.dst + n * R);
  return kKernelOk;
}

// The lines of one field of a 4:2:0 picture given in frame order: output line j is luma
// line 2j; field chroma line k is chroma line 2k and serves output lines 2k and 2k + 1.
int32_t TenBit420(const TenBitCall& c, const FormatCallParams& p) {
  const uint32_t d = c.t.divisors ? c.f.resolutionDivisor : kResolutionFull;
  if (!IsLineDivisor(d)) return kKernelOk;
  const uint32_t n = c.numLines, P = n / 2;
  const uint64_t step = uint64_t(p.semiPlanarLineStep) *
                        RowBytesOr(c.f, uint64_t(yuvlines::OutputPixels(c.W(), d)) *
                                            yuvlines::OutputPixelBytes(c.t.pixelFormat));
  auto line = [&](uint32_t j, ChromaRows rows) { c.Mean(2 * j, rows, d, c.dst + j * step, c.Low(j * step / 4)); };
  const bool odd = p.chromaSiting != 0;
  if (d == kResolutionQuarter) {  // output line j: field line 2j (luma 4j), field chroma line j
    for (uint32_t pass = 0; pass < 2; ++pass)  // even lines, then odd lines
      for (uint32_t j = pass; j < P; j += 2) c.Mean(4 * j, {2 * int64_t(j), -1}, d, c.dst + j * step);
    return kKernelOk;
  }
  const bool averages = d == kResolutionFull;
  if (!odd) {
    for (uint32_t k = 0; k < P; ++k) line(2 * k, {2 * int64_t(k), -1});
    for (uint32_t k = 0; k < P; ++k) {
      const bool edge = k + 1 == P && p.lastRowsWord != 0;
      line(2 * k + 1, averages && !edge ? InsideRows(2 * k, 2 * k + 2, n) : ChromaRows{2 * int64_t(k), -1});
    }
    return kKernelOk;
  }
  // Chroma on odd lines: output line 0 has no field chroma line above it; it takes line 0
  // alone (written first) when the top edge is flagged or nothing is averaged.
  const bool edgeFirst = n >= 1 && (p.firstRowsWord != 0 || !averages);
  if (edgeFirst) line(0, {0, -1});
  for (uint32_t k = 0; k < P; ++k) line(2 * k + 1, {2 * int64_t(k), -1});
  for (uint32_t k = edgeFirst ? 1 : 0; k < P; ++k)
    line(2 * k, averages ? InsideRows(2 * int64_t(k) - 2, 2 * k, n) : ChromaRows{2 * int64_t(k), -1});
  return kKernelOk;
}

// Pixel format 64 writes both planes at the record's rows (dst is only tested for null), so
// it needs the record and both rows in every call.
bool PlaneRows(const FormatCallParams* params) {
  return params != nullptr && params->msbPlaneRow != nullptr && params->lsbPlaneRow != nullptr;
}

int32_t TenBitLines(CDCTOutputFormatter& f, const OptColorConversion& member, const TenBitTraits& t, void* y,
                    void* cb, void* cr, uint8_t* dst, uint32_t firstLine, uint32_t numLines,
                    const FormatCallParams* params) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  const bool twoPlane = t.pixelFormat == kPixel8Plus2;
  if (twoPlane && !PlaneRows(params)) return kKernelNullPointer;
  const TenBitCall c{f,
                     member,
                     t,
                     static_cast<uint16_t*>(y),
                     static_cast<uint16_t*>(cb),
                     static_cast<uint16_t*>(cr),
                     twoPlane ? params->msbPlaneRow : dst,
                     twoPlane ? params->lsbPlaneRow : nullptr,
                     numLines};
  const uint64_t packed = uint64_t(f.width) * yuvlines::OutputPixelBytes(t.pixelFormat);
  Rows422 rows;
  if (t.rowsFirst && !AddressRows(f, packed, firstLine, numLines, twoPlane, &rows)) return kKernelBadStructure;
  if (f.chromaMode == kChroma422) {
    if (!t.rowsFirst && !AddressRows(f, packed, firstLine, numLines, twoPlane, &rows)) return kKernelBadStructure;
    return TenBit422(c, rows);
  }
  if (f.chromaMode == kChroma420) {
    if (params == nullptr) return kKernelNullPointer;
    return TenBit420(c, *params);
  }
  return t.otherModeResult;
}

constexpr TenBitTraits kPacked8TenBit = {kPixel8Bit, false, kKernelOk, true};
constexpr TenBitTraits k10In16TenBit = {kPixel16Bit10, true, kOtherModeResult10In16, false};
constexpr TenBitTraits k214TenBit = {kPixel2_14, true, kKernelOk, false};
constexpr TenBitTraits kFloatTenBit = {kPixelFloat, false, kKernelOk, false};
constexpr TenBitTraits kTwoPlaneTenBit = {kPixel8Plus2, true, kKernelOk, false};

// ---------------------------------------------------------------------------------
// 8-bit lines.
// ---------------------------------------------------------------------------------
struct EightBitTraits {
  uint32_t pixelFormat;
  int32_t otherModeResult;
  bool divisors;          // the 4:2:0 path writes half- and quarter-resolution lines
  bool otherOrderCbFirst; // the 4:2:0 path stores orders other than 1 and 2 as Cb Y0 Cr Y1
};

// The formatter's three line buffers as a stage: the whole line, its width rounded up to
// whole re-matrix steps (Init sizes them so).
Stage<uint8_t> LineBufferStage(const CDCTOutputFormatter& f) {
  if (!f.LineBuffersUsable()) return {};
  const size_t held = f.LineBufferBytes(1) > 80 ? f.LineBufferBytes(1) - 80 : 0;
  return {f.alignedLineY, f.alignedLineCb, f.alignedLineCr, static_cast<uint32_t>(held / 32 * 32)};
}

struct EightBitCall {
  CDCTOutputFormatter& f;
  const EightBitTraits& t;
  const uint8_t* y;
  const uint8_t* cb;
  const uint8_t* cr;
  uint8_t* dst;  // the image (pixel format 64: the record's 8-bit row)
  uint8_t* low;  // pixel format 64: the record's 2-bit row; else null
  uint32_t numLines;
  LineJob job;
  Stage<uint8_t> stage;

  uint8_t* Low(uint64_t offset) const { return low != nullptr ? low + offset : nullptr; }
  void Line(size_t luma, ChromaRows c, uint8_t* out, uint8_t* lowOut = nullptr) const {
    const size_t w = f.width, cw = (w + 1) / 2;
    LineSource<uint8_t> s;
    s.y = y + luma * w;
    s.cb = cb + size_t(c.a) * cw, s.cr = cr + size_t(c.a) * cw;
    if (c.b >= 0) s.cbMean = cb + size_t(c.b) * cw, s.crMean = cr + size_t(c.b) * cw;
    LineJob lineJob = job;
    lineJob.lowBits = lowOut;
    yuvlines::EmitLine(s, lineJob, stage, out);
  }
};

// Per-line 4:2:0 chroma (one chroma row per output line): output line j takes luma row
// 2j (4j at quarter resolution).
void PerLine420(const EightBitCall& c, const FormatCallParams& p, uint32_t d, uint64_t step) {
  const int64_t n = c.numLines;
  const bool odd = p.chromaSiting != 0;
  const uint32_t lines = d == kResolutionQuarter ? c.numLines / 2 : c.numLines;
  for (uint32_t j = 0; j < lines; ++j) {
    ChromaRows rows;
    if (d == kResolutionQuarter) {
      rows = odd ? InsideRows(2 * int64_t(j) - 1, 2 * j, n) : ChromaRows{2 * int64_t(j), -1};
    } else if (d == kResolutionHalf) {
      rows = InsideRows(odd ? int64_t(j) - 1 : j, -1, n);
    } else if (odd) {
      rows = j + 1 == n && p.lastRowsWord != 0 ? ChromaRows{n - 1, -1} : InsideRows(int64_t(j) - 1, j, n);
    } else {
      rows = {j, -1};
    }
    c.Line((d == kResolutionQuarter ? 4 : 2) * size_t(j), rows, c.dst + j * step, c.Low(j * step / 4));
  }
}

// Paired 4:2:0 chroma (one field of frame-interleaved material): output line j takes luma
// row 2j (4j at quarter resolution); field chroma line m is chroma row 2m.
void Paired420(const EightBitCall& c, const FormatCallParams& p, uint32_t d, uint64_t step) {
  const int64_t n = c.numLines;
  const bool odd = p.chromaSiting != 0, top = p.firstRowsWord != 0, bottom = p.lastRowsWord != 0;
  auto field = [](int64_t m) { return ChromaRows{2 * m, -1}; };
  auto mean = [n](int64_t a, int64_t b) { return InsideRows(2 * a, 2 * b, n); };
  auto line = [&](uint32_t j, ChromaRows rows) {
    c.Line((d == kResolutionQuarter ? 4 : 2) * size_t(j), rows, c.dst + j * step, c.Low(j * step / 4));
  };
  if (d == kResolutionQuarter) {
    const uint32_t q = c.numLines / 4;
    for (uint32_t pass = 0; pass < 2; ++pass)  // even lines, then odd lines
      for (uint32_t j = pass; j < 2 * q; j += 2) line(j, !odd ? field(j) : j == 0 ? field(0) : mean(j - 1, j));
    return;
  }
  const uint32_t h = c.numLines / 2;
  if (h == 0) return;
  if (!odd) {
    for (uint32_t m = 0; m < h; ++m) line(2 * m, field(m));
    for (uint32_t m = 0; m < h; ++m) {
      const bool alone = d == kResolutionHalf || (m + 1 == h && bottom);
      line(2 * m + 1, alone ? field(m) : mean(m, m + 1));
    }
    return;
  }
  if (d == kResolutionHalf) {  // line 0: field line 0; line j >= 1: field line (j - 1) / 2
    line(0, field(0));
    for (uint32_t m = 0; m < h; ++m) line(2 * m + 1, field(m));
    for (uint32_t m = 1; m < h; ++m) line(2 * m, field(m - 1));
    return;
  }
  if (top) line(0, field(0));
  for (uint32_t m = 0; m < h; ++m) line(2 * m + 1, field(m));
  for (uint32_t m = top ? 1 : 0; m < h; ++m) line(2 * m, mean(int64_t(m) - 1, m));
}

int32_t EightBitLines(CDCTOutputFormatter& f, const OptColorConversion& member, const EightBitTraits& t,
                      const void* y, const void* cb, const void* cr, uint8_t* dst, uint32_t firstLine,
                      uint32_t numLines, const FormatCallParams* params) {
  if (f.initialised == 0) return kKernelNotInitialised;
  const bool twoPlane = t.pixelFormat == kPixel8Plus2;
  if (y == nullptr || cb == nullptr || cr == nullptr || (twoPlane ? !PlaneRows(params) : dst == nullptr))
    return kKernelNullPointer;
  EightBitCall c{f,
                 t,
                 static_cast<const uint8_t*>(y),
                 static_cast<const uint8_t*>(cb),
                 static_cast<const uint8_t*>(cr),
                 twoPlane ? params->msbPlaneRow : dst,
                 twoPlane ? params->lsbPlaneRow : nullptr,
                 numLines,
                 LineJob{},
                 LineBufferStage(f)};
  c.job.pixelFormat = t.pixelFormat;
  c.job.width = f.width;
  const uint32_t bpp = yuvlines::OutputPixelBytes(t.pixelFormat);
  if (f.chromaMode == kChroma422) {
    if (firstLine + numLines <= firstLine) return kKernelOk;  // no lines, or a count that wraps
    // Width and order are tested before anything is written.
    if (f.width % 2 != 0) return kKernelOddWidth;
    if (!IsYcbcrOrder(f.componentOrder)) return kKernelOk;
    // Re-matrixing converts each line into the line buffers first.
    if (f.rematrixFlag != 0 && !f.LineBuffersUsable()) return kKernelNoLineBuffer;
    c.job.cbFirst = f.componentOrder == kOrderCbYCrY;
    c.job.conversion = f.rematrixFlag != 0 ? &member : nullptr;
    const uint64_t P = f.decodeRowBytes != 0 ? f.decodeRowBytes : uint64_t(f.width) * bpp;
    for (uint32_t i = 0; i < numLines; ++i) c.Line(i, {int64_t(i), -1}, c.dst + i * P, c.Low(i * (P / 4)));
    return kKernelOk;
  }
  if (f.chromaMode != kChroma420) return t.otherModeResult;
  if (params == nullptr) return kKernelNullPointer;
  // Means and re-matrixing are formed in the line buffers.
  if (!f.LineBuffersUsable()) return kKernelNoLineBuffer;
  const uint32_t d = t.divisors ? f.resolutionDivisor : kResolutionFull;
  if (!IsLineDivisor(d)) return kKernelOk;
  if (!IsYcbcrOrder(f.componentOrder) && !t.otherOrderCbFirst) return kKernelOk;
  // The 4:2:0 path re-matrixes with the formatter's own component code.
  OptColorConversion own = member;
  own.componentCode = f.componentCode;
  c.job.divisor = d;
  c.job.cbFirst = f.componentOrder != kOrderYCbYCr;
  c.job.conversion = f.rematrixFlag != 0 ? &own : nullptr;
  const uint64_t step = uint64_t(params->semiPlanarLineStep) *
                        RowBytesOr(f, uint64_t(yuvlines::OutputPixels(f.width, d)) * bpp);
  if (params->interlacedChroma == 1) {
    PerLine420(c, *params, d, step);
  } else {
    Paired420(c, *params, d, step);
  }
  return kKernelOk;
}

constexpr EightBitTraits kPacked8EightBit = {kPixel8Bit, kKernelOk, true, true};
constexpr EightBitTraits k10In16EightBit = {kPixel16Bit10, kOtherModeResult10In16, false, false};
constexpr EightBitTraits k214EightBit = {kPixel2_14, kKernelOk, false, false};
constexpr EightBitTraits kTwoPlaneEightBit = {kPixel8Plus2, kKernelOk, false, false};

}  // namespace

int32_t COptDCTOutputFormatter_YUV_UCHAR_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                              uint32_t firstLine, uint32_t lineCount,
                                                              FormatCallParams* params) {
  return TenBitLines(*this, thirdConversion, kPacked8TenBit, y, cb, cr, dst, firstLine, lineCount, params);
}
int32_t COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                   uint32_t firstLine, uint32_t lineCount,
                                                                   FormatCallParams* params) {
  return TenBitLines(*this, secondConversion, k10In16TenBit, y, cb, cr, dst, firstLine, lineCount, params);
}
int32_t COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                   uint32_t firstLine, uint32_t lineCount,
                                                                   FormatCallParams* params) {
  return TenBitLines(*this, secondConversion, k214TenBit, y, cb, cr, dst, firstLine, lineCount, params);
}
int32_t COptDCTOutputFormatter_YUV_FLOAT_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                              uint32_t firstLine, uint32_t lineCount,
                                                              FormatCallParams* params) {
  return TenBitLines(*this, firstConversion, kFloatTenBit, y, cb, cr, dst, firstLine, lineCount, params);
}

int32_t COptDCTOutputFormatter_YUV_UCHAR::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine,
                                                      uint32_t lineCount, FormatCallParams* params) {
  return EightBitLines(*this, secondConversion, kPacked8EightBit, y, cb, cr, dst, firstLine, lineCount, params);
}
int32_t COptDCTOutputFormatterYUV_USHORT_10_6::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                           uint32_t firstLine, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return EightBitLines(*this, firstConversion, k10In16EightBit, y, cb, cr, dst, firstLine, lineCount, params);
}
int32_t COptDCTOutputFormatterYUV_USHORT_2_14::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                           uint32_t firstLine, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return EightBitLines(*this, firstConversion, k214EightBit, y, cb, cr, dst, firstLine, lineCount, params);
}

int32_t COptOutputFormatter_YUV_10Bit_2_8_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                               uint32_t firstLine, uint32_t lineCount,
                                                               FormatCallParams* params) {
  return TenBitLines(*this, secondConversion, kTwoPlaneTenBit, y, cb, cr, dst, firstLine, lineCount, params);
}
int32_t COptOutputFormatter_YUV_10Bit_2_8::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine,
                                                       uint32_t lineCount, FormatCallParams* params) {
  return EightBitLines(*this, firstConversion, kTwoPlaneEightBit, y, cb, cr, dst, firstLine, lineCount, params);
}
