// Reference YCbCr output formatters of pixel formats 1, 4, 8 and 32: the block writers (one
// walk, a per-format pair packer) and the thin-raster line writers, with those of 64.
#include "formatters/output/yuv_output.h"

#include <cstring>

#include "formatters/output/chroma_prepass.h"
#include "formatters/output/two_plane_output.h"

namespace {

// Per-format packers: the unit type and the conversion of a luma and a chroma sample.
struct Pack8 {
  using Unit = uint8_t;
  static Unit Luma(uint16_t v) { return yuvout::Clip8(v); }
  static Unit Chroma(uint16_t v) { return yuvout::Clip8(v); }
};
struct Pack10In16 {
  using Unit = uint16_t;
  static Unit Luma(uint16_t v) { return yuvout::Word16(v); }
  static Unit Chroma(uint16_t v) { return yuvout::Word16(v); }
};
struct Pack214 {
  using Unit = int16_t;
  static Unit Luma(uint16_t v) { return yuvout::Fixed214Luma(v); }
  static Unit Chroma(uint16_t v) { return yuvout::Fixed214Chroma(v); }
};
struct PackFloat {
  using Unit = float;
  static Unit Luma(uint16_t v) { return yuvout::FloatLuma(v); }
  static Unit Chroma(uint16_t v) { return yuvout::FloatChroma(v); }
};

// The reference block writer: checks, walk set-up, last row, slots, then pair by pair
// along every walk line. Lines are cut where the picture ends (an odd last pixel keeps
// the first two units of its pair).
template <class P>
int32_t ReferenceBlocks(CDCTOutputFormatter& f, uint16_t* samples, uint8_t* dst, uint32_t mbCount,
                        FormatCallParams* params, bool prePass) {
  using Unit = typename P::Unit;
  constexpr size_t kUnitBytes = sizeof(Unit);
  if (f.initialised == 0) return kKernelNotInitialised;
  if (samples == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  mbCount = f.ClampMbCount(mbCount);
  f.unitsPerPixel = 2;
  bool prePassOk = true;
  if (prePass && (f.chromaMode == kChromaHalfWidth || f.chromaMode == kChromaHalfHeight))
    prePassOk = RunChromaPrePass(f, samples, mbCount, params);
  params->twoPlaneFlag = 0;
  f.SetupMacroblockWalk(params, static_cast<uint8_t>(kUnitBytes));
  f.ApplyLastRow(params);
  f.SetYcbcrSlots();
  if (!prePassOk || !f.WalkIsValid(params) || mbCount == 0) return kKernelOk;
  const uint16_t slot[4] = {f.slotY0, f.slotCb, f.slotY1, f.slotCr};
  f.ForEachWalkLine(samples, mbCount, params, [&](const WalkLine& line) {
    uint8_t* out = dst + line.destUnits * int64_t(kUnitBytes);
    const uint32_t half = line.fullPixels / 2;
    for (uint32_t j = 0; 2 * j < line.pixels; ++j) {
      const uint32_t i = 2 * j;
      const uint16_t* luma = i < half ? line.lumaLeft + i : line.lumaRight + (i - half);
      Unit pair[4];
      pair[slot[0]] = P::Luma(luma[0]);
      pair[slot[1]] = P::Chroma(line.cb[j]);
      pair[slot[2]] = P::Luma(luma[1]);
      pair[slot[3]] = P::Chroma(line.cr[j]);
      const size_t units = i + 1 < line.pixels ? 4 : 2;
      std::memcpy(out + size_t(4 * j) * kUnitBytes, pair, units * kUnitBytes);
    }
  });
  return kKernelOk;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Pixel format 1.
// ---------------------------------------------------------------------------------
CBaseDCTOutputFormatter_YUV_UCHAR::CBaseDCTOutputFormatter_YUV_UCHAR() { outputPixelFormat_ = kPixel8Bit; }

int32_t CBaseDCTOutputFormatter_YUV_UCHAR::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, true, info);
}

int32_t CBaseDCTOutputFormatter_YUV_UCHAR::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                        uint32_t mbCount, FormatCallParams* params) {
  return ReferenceBlocks<Pack8>(*this, samples, dst, mbCount, params, true);
}

int32_t CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, false, info);
}

// ---------------------------------------------------------------------------------
// Pixel formats 4, 32 and 8.
// ---------------------------------------------------------------------------------
CBaseDCTOutputFormatterYUV_USHORT_10_6::CBaseDCTOutputFormatterYUV_USHORT_10_6() {
  outputPixelFormat_ = kPixel16Bit10;
}

int32_t CBaseDCTOutputFormatterYUV_USHORT_10_6::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                             uint32_t mbCount, FormatCallParams* params) {
  return ReferenceBlocks<Pack10In16>(*this, samples, dst, mbCount, params, false);
}

CBaseDCTOutputFormatterYUV_FLOAT::CBaseDCTOutputFormatterYUV_FLOAT() { outputPixelFormat_ = kPixelFloat; }

int32_t CBaseDCTOutputFormatterYUV_FLOAT::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                       uint32_t mbCount, FormatCallParams* params) {
  return ReferenceBlocks<PackFloat>(*this, samples, dst, mbCount, params, false);
}

CBaseDCTOutputFormatterYUV_USHORT_2_14::CBaseDCTOutputFormatterYUV_USHORT_2_14() {
  outputPixelFormat_ = kPixel2_14;
}

int32_t CBaseDCTOutputFormatterYUV_USHORT_2_14::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                             uint32_t mbCount, FormatCallParams* params) {
  return ReferenceBlocks<Pack214>(*this, samples, dst, mbCount, params, true);
}

int32_t CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, true, info);
}

// ---------------------------------------------------------------------------------
// Line writers (thin-raster resampler sinks).
// ---------------------------------------------------------------------------------
namespace {

// Line packers: the unit and the conversion of one line value (an 8-bit code or a 10-bit
// code in a 16-bit word).
struct Line8To8 {
  using Src = uint8_t;
  using Unit = uint8_t;
  static Unit Luma(Src v) { return v; }
  static Unit Chroma(Src v) { return v; }
};
struct Line10To8 {
  using Src = uint16_t;
  using Unit = uint8_t;
  static Unit Luma(Src v) {
    const uint32_t t = (uint32_t(v) + 2) & 0xFFFF;
    return static_cast<Unit>(t >= 1023 ? 255 : t >> 2);
  }
  static Unit Chroma(Src v) { return Luma(v); }
};
struct Line10To16 {
  using Src = uint16_t;
  using Unit = uint16_t;
  static Unit Luma(Src v) { return yuvout::Line10Scale(v); }
  static Unit Chroma(Src v) { return yuvout::Line10Scale(v); }
};
struct Line10ToFloat {
  using Src = uint16_t;
  using Unit = float;
  static Unit Luma(Src v) { return yuvout::FloatLumaS(yuvout::Line10Scale(v)); }
  static Unit Chroma(Src v) { return yuvout::FloatChromaS(yuvout::Line10Scale(v)); }
};
struct Line8To214 {
  using Src = uint8_t;
  using Unit = int16_t;
  static Unit Luma(Src b) { return yuvout::Fixed214LumaS(static_cast<uint16_t>(b << 8)); }
  static Unit Chroma(Src b) { return yuvout::Fixed214ChromaS(static_cast<uint16_t>(b << 8)); }
};
struct Line10To214 {
  using Src = uint16_t;
  using Unit = int16_t;
  static Unit Luma(Src v) { return yuvout::Fixed214LumaS(yuvout::Line10Scale(v)); }
  static Unit Chroma(Src v) { return yuvout::Fixed214ChromaS(yuvout::Line10Scale(v)); }
};

// One line of `width` pixels from planar y (width values), cb and cr (one per pair) into
// out. An odd last pixel stores the first two units of its pair (its luma and the first
// chroma unit of the order) and reads no luma past the line.
template <class P>
void PackLine(const typename P::Src* y, const typename P::Src* cb, const typename P::Src* cr, uint8_t* out,
              uint32_t width, bool cbFirst) {
  using Unit = typename P::Unit;
  for (uint32_t j = 0; 2 * j < width; ++j) {
    const bool whole = 2 * j + 1 < width;
    const Unit y0 = P::Luma(y[2 * j]);
    const Unit y1 = whole ? P::Luma(y[2 * j + 1]) : Unit{};
    const Unit c = P::Chroma(cb[j]), r = P::Chroma(cr[j]);
    const Unit pair[4] = {cbFirst ? c : y0, cbFirst ? y0 : c, cbFirst ? r : y1, cbFirst ? y1 : r};
    std::memcpy(out + size_t(4 * j) * sizeof(Unit), pair, (whole ? 4 : 2) * sizeof(Unit));
  }
}

// 4:2:0 lines (chroma mode 256) of the 10-bit line path. The sources carry the lines of
// two interleaved fields; one call converts the even lines of one: output row 2j takes luma
// line 4j, row 2j + 1 luma line 4j + 2, and chroma line 2j or the rounded mean of two
// chroma lines, by siting. Rows lie semiPlanarLineStep rows apart. A mean that would need
// a chroma line outside the call's (before line 0, or past line lineCount - 1) takes the
// one line inside it, as the edge words ask for explicitly. With rematrixFlag the row's
// samples (the mean already formed) are re-matrixed in work lines, never in the sources.
constexpr uint32_t kMaxWorkWidth = 3840;

// pack(y, cb, cr, offset) stores one converted row `offset` bytes below the call's first row.
template <class Pack>
int32_t Lines420With(CDCTOutputFormatter& f, const BaseColorConversion& conversion, const uint16_t* y,
                     const uint16_t* cb, const uint16_t* cr, uint32_t lineCount, uint64_t R,
                     const FormatCallParams& params, Pack&& pack) {
  const uint32_t w = f.width;
  if (w > kMaxWorkWidth) return kKernelBadStructure;
  const uint32_t cw = (w + 1) / 2;
  const uint64_t rowStep = uint64_t(params.semiPlanarLineStep) * R;
  const bool shifted = params.chromaSiting != 0;
  const uint32_t H = lineCount / 2;
  uint16_t workY[kMaxWorkWidth], workCb[kMaxWorkWidth / 2], workCr[kMaxWorkWidth / 2];
  auto emit = [&](uint32_t row, uint32_t lumaLine, int64_t a, int64_t b) -> int32_t {
    const int64_t last = int64_t(lineCount) - 1;
    if (b < 0 || b > last) b = -1;
    if (a < 0 || a > last) { a = b >= 0 ? b : 0; b = -1; }
    const uint16_t* ys = y + size_t(lumaLine) * w;
    for (uint32_t i = 0; i < w; ++i) workY[i] = ys[i];
    for (uint32_t k = 0; k < cw; ++k) {
      const uint16_t* ca = cb + size_t(a) * cw;
      const uint16_t* ra = cr + size_t(a) * cw;
      workCb[k] = b < 0 ? ca[k] : static_cast<uint16_t>((ca[k] + cb[size_t(b) * cw + k] + 1) >> 1);
      workCr[k] = b < 0 ? ra[k] : static_cast<uint16_t>((ra[k] + cr[size_t(b) * cw + k] + 1) >> 1);
    }
    if (f.rematrixFlag != 0 &&
        conversion.ConvertLines10(workY, workCb, workCr, workY, workCb, workCr) != 0)
      return kKernelConversionFailed;
    pack(workY, workCb, workCr, row * rowStep);
    return kKernelOk;
  };
  for (uint32_t j = 0; j < H; ++j) {
    const int64_t c = 2 * int64_t(j);
    int32_t r0, r1;
    if (!shifted) {
      const bool alone = j + 1 == H && params.lastRowsWord != 0;
      r0 = emit(2 * j, 4 * j, c, -1);
      r1 = emit(2 * j + 1, 4 * j + 2, c, alone ? -1 : c + 2);
    } else {
      const bool alone = j == 0;  // the row before chroma line 0 is not the call's
      r0 = emit(2 * j, 4 * j, alone ? 0 : c - 2, alone ? -1 : c);
      r1 = emit(2 * j + 1, 4 * j + 2, c, -1);
    }
    if (r0 != kKernelOk) return r0;
    if (r1 != kKernelOk) return r1;
  }
  return kKernelOk;
}

template <class P>
int32_t Lines420(CDCTOutputFormatter& f, const BaseColorConversion& conversion, const uint16_t* y,
                 const uint16_t* cb, const uint16_t* cr, uint8_t* dst, uint32_t lineCount, uint64_t R,
                 const FormatCallParams& params) {
  const bool cbFirst = f.componentOrder == kOrderCbYCrY;
  return Lines420With(f, conversion, y, cb, cr, lineCount, R, params,
                      [&](const uint16_t* ly, const uint16_t* lcb, const uint16_t* lcr, uint64_t offset) {
                        PackLine<P>(ly, lcb, lcr, dst + offset, f.width, cbFirst);
                      });
}

// The shared 10-bit line frame of the 8-bit and 2.14 _10BitIn classes (chroma mode 1):
// line pairs, each source line re-matrixed in place first when rematrixFlag is set.
// `firstLineRows`: frame rows start firstLine rows below dst (2.14) or at dst (8-bit);
// `fullResolutionOnly`: write only at divisor 1 (8-bit).
template <class P>
int32_t TenBitLines(CDCTOutputFormatter& f, const BaseColorConversion& conversion, uint16_t* y, uint16_t* cb,
                    uint16_t* cr, uint8_t* dst, uint32_t firstLine, uint32_t lineCount, bool firstLineRows,
                    uint32_t unitsPerRowPixel, const FormatCallParams* params, bool fullResolutionOnly) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  const uint32_t w = f.width;
  const uint64_t packed = uint64_t(w) * unitsPerRowPixel * sizeof(typename P::Unit);
  // One line is placed as a frame row (for this call: the object keeps its layout).
  // Otherwise the lines are the frame's: a stacked layout puts each line pair's second
  // line in the other field's area.
  const int32_t layout = lineCount <= 1 ? int32_t(kLayoutInterleaved) : f.fieldLayout;
  const uint64_t R = f.decodeRowBytes != 0 ? f.decodeRowBytes : packed;
  const FieldGeometry g =
      DecodeFieldLayout(static_cast<uint32_t>(layout), true, f.resolutionDivisor, R, f.fieldGap, f.height);
  if (layout <= 0 || g.placement == FieldPlacement::kInvalid) {
    f.rowStride = static_cast<uint32_t>(packed);
    return kKernelBadStructure;
  }
  f.rowStride = static_cast<uint32_t>(R);
  // The packed 8-bit class also serves pixel format 2 at half and quarter resolution,
  // where its one caller (the draft resampler) hands it 8-bit lines: reading them as
  // 10-bit words would run past them, so nothing is written there.
  if (fullResolutionOnly && f.resolutionDivisor != kResolutionFull) return kKernelOk;
  if (f.chromaMode == kChroma420) {
    if (params == nullptr) return kKernelNullPointer;
    return Lines420<P>(f, conversion, y, cb, cr, dst, lineCount, R, *params);
  }
  if (f.chromaMode != kChroma422) return kKernelOk;
  // The line conversion works on whole pixel pairs in place: an odd width would make it
  // touch one luma sample past the caller's line.
  if (f.rematrixFlag != 0 && w % 2 != 0) return kKernelOddWidth;
  const bool cbFirst = f.componentOrder == kOrderCbYCrY;
  const uint32_t chromaWidth = (w + 1) / 2;
  for (uint32_t i = 0; 2 * i < lineCount; ++i) {
    for (uint32_t half = 0; half < 2; ++half) {
      if (2 * i + half >= lineCount) break;
      uint64_t offset;
      if (!g.splitsLines) {
        offset = (uint64_t(firstLineRows ? firstLine : 0) + 2 * i + half) * R;
      } else {
        const uint64_t a = (uint64_t(firstLine) * R) / 2 + uint64_t(i) * R;
        const bool lower = (half == 1) != g.firstFieldBelow;
        offset = a + (lower ? g.secondArea : 0);
      }
      if (f.rematrixFlag != 0 && conversion.ConvertLines10(y, cb, cr, y, cb, cr) != 0)
        return kKernelConversionFailed;
      PackLine<P>(y, cb, cr, dst + offset, w, cbFirst);
      y += w;
      cb += chromaWidth;
      cr += chromaWidth;
    }
  }
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatter_YUV_UCHAR::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                       uint32_t lineCount, FormatCallParams*) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  rowStride = 2u * width;
  if (width % 2 != 0) return kKernelOddWidth;
  const uint64_t R = decodeRowBytes != 0 ? decodeRowBytes : 2u * width;
  const uint8_t* ys = static_cast<const uint8_t*>(y);
  const uint8_t* cbs = static_cast<const uint8_t*>(cb);
  const uint8_t* crs = static_cast<const uint8_t*>(cr);
  for (uint32_t j = 0; j < lineCount; ++j) {
    PackLine<Line8To8>(ys, cbs, crs, dst + j * R, width, componentOrder == kOrderCbYCrY);
    ys += width;
    cbs += width / 2;
    crs += width / 2;
  }
  return kKernelOk;
}

int32_t CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                               uint32_t firstLine, uint32_t lineCount,
                                                               FormatCallParams* params) {
  return TenBitLines<Line10To8>(*this, secondConversion, static_cast<uint16_t*>(y), static_cast<uint16_t*>(cb),
                                static_cast<uint16_t*>(cr), dst, firstLine, lineCount, false, 2, params, true);
}

int32_t CBaseDCTOutputFormatterYUV_USHORT_2_14::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                            uint32_t lineCount, FormatCallParams*) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  const uint64_t R = decodeRowBytes != 0 ? decodeRowBytes : 4u * width;
  const uint8_t* ys = static_cast<const uint8_t*>(y);
  const uint8_t* cbs = static_cast<const uint8_t*>(cb);
  const uint8_t* crs = static_cast<const uint8_t*>(cr);
  for (uint32_t j = 0; j < lineCount; ++j) {
    PackLine<Line8To214>(ys, cbs, crs, dst + j * R, width, componentOrder == kOrderCbYCrY);
    ys += width;
    cbs += (width + 1) / 2;
    crs += (width + 1) / 2;
  }
  return kKernelOk;
}

int32_t CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                    uint32_t firstLine, uint32_t lineCount,
                                                                    FormatCallParams* params) {
  return TenBitLines<Line10To214>(*this, firstConversion, static_cast<uint16_t*>(y), static_cast<uint16_t*>(cb),
                                  static_cast<uint16_t*>(cr), dst, firstLine, lineCount, true, 2, params, false);
}

namespace {

// The 16-bit and float line writers: lines run on contiguously from dst (no row bytes, no
// field placement), rowStride the packed line length.
template <class P>
int32_t ContiguousLines(CDCTOutputFormatter& f, const uint16_t* y, const uint16_t* cb, const uint16_t* cr,
                        uint8_t* dst, uint32_t lineCount) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  const uint32_t w = f.width;
  const uint64_t lineBytes = uint64_t(w) * 2 * sizeof(typename P::Unit);
  f.rowStride = static_cast<uint32_t>(lineBytes);
  for (uint32_t j = 0; j < lineCount && w != 0; ++j) {
    PackLine<P>(y, cb, cr, dst + j * lineBytes, w, f.componentOrder == kOrderCbYCrY);
    y += w;
    cb += (w + 1) / 2;
    cr += (w + 1) / 2;
  }
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                    uint32_t, uint32_t lineCount,
                                                                    FormatCallParams*) {
  return ContiguousLines<Line10To16>(*this, static_cast<uint16_t*>(y), static_cast<uint16_t*>(cb),
                                     static_cast<uint16_t*>(cr), dst, lineCount);
}

int32_t CBaseDCTOutputFormatterYUV_FLOAT_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                              uint32_t lineCount, FormatCallParams*) {
  return ContiguousLines<Line10ToFloat>(*this, static_cast<uint16_t*>(y), static_cast<uint16_t*>(cb),
                                        static_cast<uint16_t*>(cr), dst, lineCount);
}

// ---------------------------------------------------------------------------------
// Pixel format 64 (classes in two_plane_output.h): both planes at the record's rows.
// ---------------------------------------------------------------------------------
namespace {

// One line of `width` pixels into the 8-bit row `image` and the 2-bit row `low`: a 10-bit
// value v gives the byte (v mod 1024) >> 2 and the field v & 3, a byte itself and the field
// 0. A lone last pixel stores its luma and first chroma byte; its pair's 2-bit byte takes
// the pair's chroma and a Y1 of 0.
template <class T>
void PackTwoPlaneLine(const T* y, const T* cb, const T* cr, uint8_t* image, uint8_t* low, uint32_t width,
                      bool cbFirst) {
  for (uint32_t j = 0; 2 * j < width; ++j) {
    const bool whole = 2 * j + 1 < width;
    const uint32_t y0 = y[2 * j], y1 = whole ? uint32_t(y[2 * j + 1]) : 0u, c = cb[j], r = cr[j];
    const uint32_t v[4] = {cbFirst ? c : y0, cbFirst ? y0 : c, cbFirst ? r : y1, cbFirst ? y1 : r};
    uint8_t pair[4];
    uint32_t fields = 0;
    for (int p = 0; p < 4; ++p) {
      pair[p] = static_cast<uint8_t>(sizeof(T) == 2 ? (v[p] >> 2) & 0xFF : v[p]);
      if (sizeof(T) == 2) fields |= (v[p] & 3u) << (2 * p);
    }
    std::memcpy(image + 4 * size_t(j), pair, whole ? 4 : 2);
    low[j] = static_cast<uint8_t>(fields);
  }
}

bool PlaneRows(const FormatCallParams* params) {
  return params != nullptr && params->msbPlaneRow != nullptr && params->lsbPlaneRow != nullptr;
}

}  // namespace

int32_t CBaseOutputFormatter_YUV_10Bit_2_8::FormatLines(void* y, void* cb, void* cr, uint8_t*, uint32_t,
                                                        uint32_t lineCount, FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || !PlaneRows(params)) return kKernelNullPointer;
  const uint64_t S = decodeRowBytes != 0 ? decodeRowBytes : 2u * uint64_t(width);
  const uint8_t* ys = static_cast<const uint8_t*>(y);
  const uint8_t* cbs = static_cast<const uint8_t*>(cb);
  const uint8_t* crs = static_cast<const uint8_t*>(cr);
  const size_t cw = (size_t(width) + 1) / 2;
  for (uint32_t j = 0; j < lineCount; ++j) {
    PackTwoPlaneLine(ys + j * size_t(width), cbs + j * cw, crs + j * cw, params->msbPlaneRow + j * S,
                     params->lsbPlaneRow + j * (S / 4), width, componentOrder == kOrderCbYCrY);
  }
  return kKernelOk;
}

// 10-bit lines: S is the larger of the row bytes and the packed 8-bit row. One line is a
// frame row; several follow the layout, a stacked layout putting each pair's second line
// one field area (both planes and the field gap) further on in both planes.
int32_t CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn::FormatLines(void* yv, void* cbv, void* crv, uint8_t* dst,
                                                                uint32_t firstLine, uint32_t lineCount,
                                                                FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (yv == nullptr || cbv == nullptr || crv == nullptr || dst == nullptr || !PlaneRows(params))
    return kKernelNullPointer;
  uint16_t* y = static_cast<uint16_t*>(yv);
  uint16_t* cb = static_cast<uint16_t*>(cbv);
  uint16_t* cr = static_cast<uint16_t*>(crv);
  const uint32_t w = width;
  const uint64_t S = decodeRowBytes > 2u * uint64_t(w) ? decodeRowBytes : 2u * uint64_t(w);
  rowStride = static_cast<uint32_t>(S);
  const int32_t layout = lineCount <= 1 ? int32_t(kLayoutInterleaved) : fieldLayout;
  const FieldGeometry g =
      DecodeFieldLayout(static_cast<uint32_t>(layout), true, kResolutionFull, S + S / 4, fieldGap, height);
  if (layout <= 0 || g.placement == FieldPlacement::kInvalid) return kKernelBadStructure;
  uint8_t* const image = params->msbPlaneRow;
  uint8_t* const low = params->lsbPlaneRow;
  const bool cbFirst = componentOrder == kOrderCbYCrY;
  if (chromaMode == kChroma420) {
    return Lines420With(*this, secondConversion, y, cb, cr, lineCount, S, *params,
                        [&](const uint16_t* ly, const uint16_t* lcb, const uint16_t* lcr, uint64_t offset) {
                          PackTwoPlaneLine(ly, lcb, lcr, image + offset, low + offset / 4, w, cbFirst);
                        });
  }
  if (chromaMode != kChroma422) return kKernelOk;
  // The line conversion works on whole pixel pairs in place.
  if (rematrixFlag != 0 && w % 2 != 0) return kKernelOddWidth;
  const uint32_t chromaWidth = (w + 1) / 2;
  for (uint32_t n = 0; n < lineCount; ++n) {
    const uint32_t i = n / 2, half = n % 2;
    uint64_t rowPart = 0, field = 0;
    if (!g.splitsLines) {
      rowPart = (uint64_t(firstLine) + n) * S;
    } else {
      rowPart = (uint64_t(firstLine) * S) / 2 + uint64_t(i) * S;
      field = (half == 1) != g.firstFieldBelow ? g.secondArea : 0;
    }
    if (rematrixFlag != 0 && secondConversion.ConvertLines10(y, cb, cr, y, cb, cr) != 0)
      return kKernelConversionFailed;
    PackTwoPlaneLine(y, cb, cr, image + rowPart + field, low + rowPart / 4 + field, w, cbFirst);
    y += w;
    cb += chromaWidth;
    cr += chromaWidth;
  }
  return kKernelOk;
}
