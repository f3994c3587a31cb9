// Semi-planar writers of the reference YCbCr classes (pixel formats 1, 4, 8, 32): an 8-bit
// luma plane and a plane of Cb, Cr byte pairs into the host's pixel format, with 4:2:2
// chroma (mode 1) or 4:2:0 chroma rows interpolated vertically (mode 256).
//
// Nothing in the codec calls these. They report nothing (always 0); an uninitialised
// formatter, a null pointer or record, or a call whose rows are not defined (paired 4:2:0
// rows with an odd or too small line count) writes nothing, and a chroma row before the
// plane is never read (the first row takes row 0).
#include <cstring>

#include "formatters/output/semiplanar_rows.h"
#include "formatters/output/yuv_output.h"

namespace {

struct Semi8 {
  using Unit = uint8_t;
  static Unit Luma(uint8_t b) { return b; }
  static Unit Chroma(uint8_t b) { return b; }
  static Unit Mean(uint8_t a, uint8_t b) { return static_cast<Unit>((a + b + 1) >> 1); }
};
struct Semi16 {
  using Unit = uint16_t;
  static Unit Luma(uint8_t b) { return static_cast<Unit>(b << 8); }
  static Unit Chroma(uint8_t b) { return static_cast<Unit>(b << 8); }
  static Unit Mean(uint8_t a, uint8_t b) { return static_cast<Unit>(128 * (a + b)); }
};
struct SemiFloat {
  using Unit = float;
  static Unit Luma(uint8_t b) { return yuvout::FloatLumaS(static_cast<uint16_t>(b << 8)); }
  static Unit Chroma(uint8_t b) { return yuvout::FloatChromaS(static_cast<uint16_t>(b << 8)); }
  static Unit Mean(uint8_t a, uint8_t b) { return yuvout::FloatChromaS(static_cast<uint16_t>(128 * (a + b))); }
};
struct Semi214 {
  using Unit = int16_t;
  static Unit Luma(uint8_t b) { return yuvout::Fixed214LumaS(static_cast<uint16_t>(b << 8)); }
  static Unit Chroma(uint8_t b) { return yuvout::Fixed214ChromaS(static_cast<uint16_t>(b << 8)); }
  static Unit Mean(uint8_t a, uint8_t b) { return yuvout::Fixed214ChromaS(static_cast<uint16_t>(128 * (a + b))); }
};

// Where one output row takes its samples: a luma row, a chroma row and, for an averaged
// row, a second chroma row. Pixel pair k reads luma bytes step x k and step x k + second,
// chroma bytes chromaStep x k (Cb) and chromaStep x k + 1 (Cr).
struct SemiRowSource {
  const uint8_t* luma;
  const uint8_t* chromaA;
  const uint8_t* chromaB;  // null: no averaging
};
struct SemiSampling {
  uint32_t lumaStep = 2, lumaSecond = 1, chromaStep = 2;
};

template <class P>
void SemiRow(const SemiRowSource& s, const SemiSampling& g, uint8_t* out, uint32_t pixels, bool cbFirst) {
  using Unit = typename P::Unit;
  for (uint32_t k = 0; 2 * k < pixels; ++k) {
    const bool whole = 2 * k + 1 < pixels;
    const uint32_t c = g.chromaStep * k;
    const Unit y0 = P::Luma(s.luma[g.lumaStep * k]);
    const Unit y1 = whole ? P::Luma(s.luma[g.lumaStep * k + g.lumaSecond]) : Unit{};
    const Unit cb = s.chromaB ? P::Mean(s.chromaA[c], s.chromaB[c]) : P::Chroma(s.chromaA[c]);
    const Unit cr = !whole ? Unit{} : s.chromaB ? P::Mean(s.chromaA[c + 1], s.chromaB[c + 1]) : P::Chroma(s.chromaA[c + 1]);
    const Unit pair[4] = {cbFirst ? cb : y0, cbFirst ? y0 : cb, cbFirst ? cr : y1, cbFirst ? y1 : cr};
    std::memcpy(out + size_t(4 * k) * sizeof(Unit), pair, (whole ? 4 : 2) * sizeof(Unit));
  }
}

bool SemiPlanarUsable(const CDCTOutputFormatter& f, const uint8_t* y, const uint8_t* c, const uint8_t* dst,
                      const FormatCallParams* params) {
  return f.initialised != 0 && y != nullptr && c != nullptr && dst != nullptr && params != nullptr &&
         f.decodeRowBytes != 0;
}

int64_t Clamp0(int64_t v) { return v < 0 ? 0 : v; }

// Chroma rows (a, b; b < 0: none) of output row j in the paired 4:2:0 arrangement of n
// rows (K = n / 2 chroma rows), for the two sitings.
void PairedRows(uint32_t j, uint32_t n, bool shifted, int64_t& a, int64_t& b) {
  const int64_t K = n / 2;
  const int64_t k = j / 2;
  b = -1;
  if (!shifted) {
    if (j % 2 == 0) a = k;
    else if (k < K - 1) { a = k; b = k + 1; }
    else a = K - 1;
  } else {
    if (j == 0) a = 0;
    else if (j % 2 == 1) a = k;
    else { a = k - 1; b = k; }
  }
}

// Pixel formats 4 and 32: pitch and pixel count from the row bytes (P = B / unit bytes,
// N = B / (2 x unit bytes)); the divisor is not consulted.
template <class P>
int32_t SemiPlanarWords(const CDCTOutputFormatter& f, const uint8_t* y, const uint8_t* c, uint8_t* dst,
                        uint32_t lineCount, const FormatCallParams* params) {
  if (!SemiPlanarUsable(f, y, c, dst, params)) return kKernelOk;
  const uint64_t B = f.decodeRowBytes;
  const uint64_t pitch = B / sizeof(typename P::Unit);
  const uint32_t pixels = static_cast<uint32_t>(B / (2 * sizeof(typename P::Unit)));
  const uint64_t rowStep = uint64_t(params->semiPlanarLineStep) * B;
  const bool cbFirst = f.componentOrder == kOrderCbYCrY;
  const bool shifted = params->chromaSiting != 0;
  const SemiSampling g;
  auto row = [&](uint32_t j, int64_t a, int64_t b, uint64_t chromaPitch) {
    const SemiRowSource s{y + j * pitch, c + uint64_t(a) * chromaPitch, b < 0 ? nullptr : c + uint64_t(b) * chromaPitch};
    SemiRow<P>(s, g, dst + j * rowStep, pixels, cbFirst);
  };
  if (f.chromaMode == kChroma422) {
    for (uint32_t j = 0; j < lineCount; ++j) row(j, j, -1, pitch);
  } else if (f.chromaMode == kChroma420 && params->interlacedChroma == 1) {
    for (uint32_t j = 0; j < lineCount; ++j) {
      if (!shifted) row(j, j, -1, pitch / 2);
      else if (j + 1 < lineCount) row(j, Clamp0(int64_t(j) - 1), j, pitch / 2);
      else row(j, Clamp0(int64_t(lineCount) - 2), -1, pitch / 2);
    }
  } else if (f.chromaMode == kChroma420) {
    const uint32_t rows = lineCount / 2 * 2;
    for (uint32_t j = 0; j < rows; ++j) {
      int64_t a, b;
      PairedRows(j, rows, shifted, a, b);
      row(j, a, b, pitch);
    }
  }
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatterYUV_USHORT_10_6::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                                 uint8_t* dst, uint32_t, uint32_t lineCount,
                                                                 FormatCallParams* params) {
  return SemiPlanarWords<Semi16>(*this, yPlane, cbcrPlane, dst, lineCount, params);
}

int32_t CBaseDCTOutputFormatterYUV_FLOAT::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                           uint8_t* dst, uint32_t, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return SemiPlanarWords<SemiFloat>(*this, yPlane, cbcrPlane, dst, lineCount, params);
}

// Pixel format 1: B / 4 pairs per row from planes of pitch B; half resolution takes every
// second luma sample and row, quarter every fourth sample and eighth row.
int32_t yuvsemi::PackedEightBitSemiPlanar(const CDCTOutputFormatter& f, uint32_t d, const uint8_t* yPlane,
                                          const uint8_t* cbcrPlane, uint8_t* dst, uint32_t lineCount,
                                          const FormatCallParams* params) {
  if (!SemiPlanarUsable(f, yPlane, cbcrPlane, dst, params)) return kKernelOk;
  if (!IsResolutionCode(d)) return kKernelOk;
  const uint64_t B = f.decodeRowBytes;
  const uint32_t pixels = static_cast<uint32_t>(B / 4 * 2);
  const uint64_t rowStep = uint64_t(params->semiPlanarLineStep) * B;
  const bool cbFirst = f.componentOrder == kOrderCbYCrY;
  SemiSampling g;
  g.lumaStep = 2 * d;
  g.lumaSecond = d;
  g.chromaStep = 2 * d;
  const uint32_t sourceRowStep = d == kResolutionFull ? 1 : d == kResolutionHalf ? 2 : 8;
  const uint32_t n = lineCount;
  const uint32_t rows = d == kResolutionQuarter ? n / 2 : n;
  const bool interlaced = params->interlacedChroma == 1;
  const bool shifted = params->chromaSiting != 0;
  const uint64_t chromaPitch = f.chromaMode == kChroma420 && d == kResolutionFull && interlaced ? B / 2 : B;
  auto row = [&](uint32_t r, int64_t a, int64_t b) {
    const SemiRowSource s{yPlane + uint64_t(r) * sourceRowStep * B, cbcrPlane + uint64_t(a) * chromaPitch,
                          b < 0 ? nullptr : cbcrPlane + uint64_t(b) * chromaPitch};
    SemiRow<Semi8>(s, g, dst + r * rowStep, pixels, cbFirst);
  };
  if (f.chromaMode == kChroma422) {
    for (uint32_t r = 0; r < rows; ++r) row(r, int64_t(r) * sourceRowStep, -1);
    return kKernelOk;
  }
  if (f.chromaMode != kChroma420) return kKernelOk;
  const bool paired = !interlaced && d != kResolutionQuarter;
  if (paired && (n < 2 || n % 2 != 0)) return kKernelOk;
  if (d == kResolutionQuarter) {
    if (shifted) return kKernelOk;
    for (uint32_t r = 0; r < rows; ++r) row(r, 4 * int64_t(r), -1);
    return kKernelOk;
  }
  for (uint32_t r = 0; r < n; ++r) {
    const bool last = r + 1 == n;
    int64_t a = 0, b = -1;
    if (d == kResolutionFull && !interlaced) {
      PairedRows(r, n, shifted, a, b);
    } else if (d == kResolutionFull) {
      if (!shifted) a = r;
      else if (last) a = Clamp0(int64_t(n) - 2);
      else { a = Clamp0(int64_t(r) - 1); b = r; }
    } else if (!interlaced) {
      if (shifted) a = 2 * (r / 2);
      else if (r == 0) a = 0;
      else if (last) a = Clamp0(int64_t(n) - 2);
      else a = r % 2 == 1 ? r + 1 : r;
    } else {
      a = shifted && last ? Clamp0(int64_t(n) - 2) : r;
    }
    row(r, a, b);
  }
  return kKernelOk;
}

int32_t CBaseDCTOutputFormatter_YUV_UCHAR::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                            uint8_t* dst, uint32_t, uint32_t lineCount,
                                                            FormatCallParams* params) {
  return yuvsemi::PackedEightBitSemiPlanar(*this, resolutionDivisor, yPlane, cbcrPlane, dst, lineCount, params);
}

// Pixel format 8: w = B / 4 pixels from planes of pitch w; output row r takes luma line 2r.
int32_t CBaseDCTOutputFormatterYUV_USHORT_2_14::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                                 uint8_t* dst, uint32_t, uint32_t lineCount,
                                                                 FormatCallParams* params) {
  if (!SemiPlanarUsable(*this, yPlane, cbcrPlane, dst, params)) return kKernelOk;
  const uint64_t B = decodeRowBytes;
  const uint32_t w = static_cast<uint32_t>(B / 4);
  const uint64_t rowStep = uint64_t(params->semiPlanarLineStep) * B;
  const bool cbFirst = componentOrder == kOrderCbYCrY;
  const SemiSampling g;
  auto row = [&](uint32_t r, int64_t a, int64_t b) {
    const SemiRowSource s{yPlane + uint64_t(2 * r) * w, cbcrPlane + uint64_t(a) * w,
                          b < 0 ? nullptr : cbcrPlane + uint64_t(b) * w};
    SemiRow<Semi214>(s, g, dst + r * rowStep, w, cbFirst);
  };
  ForEachEvenLineRow(chromaMode, lineCount, *params, row);
  return kKernelOk;
}
