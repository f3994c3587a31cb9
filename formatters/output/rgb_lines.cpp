// Reference RGB line and semi-planar writers: planar 8-bit and 10-bit lines, and an 8-bit
// luma plane with an interleaved Cb Cr plane, converted pixel by pixel with the rounded
// conversion. Every line holds exactly `width` pixels and reads exactly its own samples.
#include <cstring>

#include "formatters/output/rgb_line_frame.h"
#include "formatters/output/rgb_output.h"

namespace {

using rgblines::OddChroma;

using rgbconv::EncodeByte10;
using rgbconv::EncodeByte8;
using rgbconv::EncodeFixed10;
using rgbconv::EncodeFixed8;
using rgbconv::EncodeWord10;

bool PlanesPresent(const void* y, const void* cb, const void* cr, const void* dst) {
  return y != nullptr && cb != nullptr && cr != nullptr && dst != nullptr;
}

// 8-bit lines: line k at dst + k x R, its samples right after line k - 1's in each plane.
template <class E>
int32_t EightBitLines(const CDCTOutputFormatter& f, void* y, void* cb, void* cr, uint8_t* dst, uint32_t lineCount) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (!PlanesPresent(y, cb, cr, dst)) return kKernelNullPointer;
  const uint32_t w = f.width, cw = (w + 1) / 2;
  const uint64_t R = f.decodeRowBytes != 0 ? f.decodeRowBytes : uint64_t(w) * 4 * sizeof(typename E::Unit);
  const rgbconv::ComponentSlots slots = rgbconv::LineSlots(f.componentOrder);
  const rgbconv::Q14Matrix& m = rgbconv::MatrixOf(f.rgbMatrixSelect);
  for (uint32_t k = 0; k < lineCount; ++k)
    rgblines::RoundedLine<E>(static_cast<const uint8_t*>(y) + size_t(k) * w, static_cast<const uint8_t*>(cb) + size_t(k) * cw,
                             static_cast<const uint8_t*>(cr) + size_t(k) * cw, 0, w, w, 128, 255,
                             OddChroma::kRoundedMean, m, slots, dst + k * R);
  return kKernelOk;
}

// 10-bit lines of the 16-bit formats: lines follow each other from dst (the row bytes and
// the field layout are not read); odd pixels take the truncated chroma mean.
template <class E>
int32_t ContiguousTenBitLines(const CDCTOutputFormatter& f, void* y, void* cb, void* cr, uint8_t* dst,
                              uint32_t lineCount) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (!PlanesPresent(y, cb, cr, dst)) return kKernelNullPointer;
  const uint32_t w = f.width, cw = (w + 1) / 2;
  const rgbconv::ComponentSlots slots = rgbconv::LineSlots(f.componentOrder);
  const rgbconv::Q14Matrix& m = rgbconv::MatrixOf(f.rgbMatrixSelect);
  for (uint32_t k = 0; k < lineCount; ++k)
    rgblines::RoundedLine<E>(static_cast<const uint16_t*>(y) + size_t(k) * w,
                             static_cast<const uint16_t*>(cb) + size_t(k) * cw,
                             static_cast<const uint16_t*>(cr) + size_t(k) * cw, 0, w, w, 512, 1023,
                             OddChroma::kTruncatedMean, m, slots, dst + size_t(k) * w * 8);
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatter_RGB_UCHAR::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                       uint32_t lineCount, FormatCallParams*) {
  return EightBitLines<EncodeByte8>(*this, y, cb, cr, dst, lineCount);
}

int32_t BaseOutputFormatter_RGB_USHORT_2_14::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                         uint32_t lineCount, FormatCallParams*) {
  return EightBitLines<EncodeFixed8>(*this, y, cb, cr, dst, lineCount);
}

int32_t CBaseDCTOutputFormatter_RGB_SHORT_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                               uint32_t lineCount, FormatCallParams*) {
  return ContiguousTenBitLines<EncodeWord10>(*this, y, cb, cr, dst, lineCount);
}

int32_t CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                     uint32_t, uint32_t lineCount,
                                                                     FormatCallParams*) {
  return ContiguousTenBitLines<EncodeWord10>(*this, y, cb, cr, dst, lineCount);
}

int32_t BaseOutputFormatter_RGB_USHORT_2_14_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                 uint32_t, uint32_t lineCount, FormatCallParams*) {
  return ContiguousTenBitLines<EncodeFixed10>(*this, y, cb, cr, dst, lineCount);
}

// ---------------------------------------------------------------------------------
// 10-bit lines of the 8-bit format: rows by field layout, and 4:2:0 chroma.
// ---------------------------------------------------------------------------------
namespace {

// The 4:2:0 line of the 8-bit class: samples reduced to bytes first (1..255), then BT.709
// on chroma terms of c' = 64 c8 - 8192: pixel 2k takes the terms of sample k, pixel 2k + 1
// the rounded-up mean of the terms of k and k + 1 (the line's last pixel its own).
void Line420(const int16_t* y, const int16_t* cbA, const int16_t* cbB, const int16_t* crA, const int16_t* crB,
             uint32_t w, const rgbconv::ComponentSlots& s, uint8_t* out) {
  auto s8 = [](int32_t v) { return rgbconv::Clamp((v + 2) >> 2, 1, 255); };
  auto chroma = [&](const int16_t* a, const int16_t* b, uint32_t k) { return s8((a[k] + b[k] + 1) >> 1); };
  struct Terms { int32_t r, g, b; };
  auto terms = [&](uint32_t k) {
    const int32_t cb = 64 * chroma(cbA, cbB, k) - 8192, cr = 64 * chroma(crA, crB, k) - 8192;
    return Terms{(cr * 25226) >> 16, (cr * 7499 + cb * 3001) >> 16, (cb * 29724) >> 16};
  };
  for (uint32_t x = 0; x < w; ++x) {
    Terms t = terms(x / 2);
    if (x % 2 == 1 && x + 1 != w) {
      const Terms n = terms(x / 2 + 1);
      t = Terms{(t.r + n.r + 1) >> 1, (t.g + n.g + 1) >> 1, (t.b + n.b + 1) >> 1};
    }
    const int32_t yy = 16 * s8(y[x]);
    uint8_t px[4];
    px[s.a] = 0;
    px[s.r] = rgbconv::ByteOf10(rgbconv::Clamp((t.r + yy) >> 2, 0, 1023));
    px[s.g] = rgbconv::ByteOf10(rgbconv::Clamp((yy - t.g) >> 2, 0, 1023));
    px[s.b] = rgbconv::ByteOf10(rgbconv::Clamp((t.b + yy) >> 2, 0, 1023));
    std::memcpy(out + 4 * size_t(x), px, 4);
  }
}

// Output row n takes luma row 2n; chroma rows c[j] lie w / 2 samples apart and every second
// one is used, sited on the even rows (siting 0) or between them, rows n lying
// semiPlanarLineStep x decodeRowBytes apart. The chroma rows before the planes and past the
// call's are read where the siting and edge words name them; the caller provides them.
int32_t TenBitLines420(const CDCTOutputFormatter& f, const int16_t* y, const int16_t* cb, const int16_t* cr,
                       uint8_t* dst, uint32_t lineCount, const FormatCallParams& params) {
  const uint32_t w = f.width, cw = (w + 1) / 2;
  const uint64_t rowStep = uint64_t(params.semiPlanarLineStep) * f.decodeRowBytes;
  const rgbconv::ComponentSlots slots = rgbconv::LineSlots(f.componentOrder);
  const bool shifted = params.chromaSiting != 0;
  rgblines::BandRules rules;
  rules.firstEdge = params.firstRowsWord != 0;
  rules.lastEdge = params.lastRowsWord != 0;
  const uint32_t rows = lineCount / 2 * 2;
  rgblines::ForEachBandRow(shifted ? rgblines::BandLayout::kHalfOdd : rgblines::BandLayout::kHalfEven, rows, rules,
                           [&](const rgblines::BandRow& r) {
                             // Rows of chroma lines lie two chroma rows apart; with both
                             // words set, row 1 takes chroma row 1.
                             int64_t a = 2 * r.a, b = 2 * r.b;
                             if (shifted && rules.firstEdge && r.row == 1) a = b = 1;
                             Line420(y + size_t(2 * r.row) * w, cb + a * int64_t(cw), cb + b * int64_t(cw),
                                     cr + a * int64_t(cw), cr + b * int64_t(cw), w, slots, dst + r.row * rowStep);
                           });
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                               uint32_t firstLine, uint32_t lineCount,
                                                               FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (!PlanesPresent(y, cb, cr, dst)) return kKernelNullPointer;
  const uint32_t w = width, cw = (w + 1) / 2;
  const uint64_t R = decodeRowBytes != 0 ? decodeRowBytes : uint64_t(w) * 4;
  // A call of one line is placed as a frame row; the configured layout stays as it is.
  rgblines::LinePlacement place;
  const int32_t placed = rgblines::PlaceLines(fieldLayout, height, fieldGap, R, firstLine, lineCount, &place);
  if (placed != kKernelOk) return placed;
  const int16_t* ys = static_cast<const int16_t*>(y);
  const int16_t* cbs = static_cast<const int16_t*>(cb);
  const int16_t* crs = static_cast<const int16_t*>(cr);
  if (chromaMode == kChroma420) {
    if (params == nullptr) return kKernelNullPointer;
    return TenBitLines420(*this, ys, cbs, crs, dst, lineCount, *params);
  }
  if (chromaMode != kChroma422) return kKernelOk;
  const rgbconv::ComponentSlots slots = rgbconv::LineSlots(componentOrder);
  const rgbconv::Q14Matrix& m = rgbconv::MatrixOf(rgbMatrixSelect);
  for (uint32_t i = 0; i < lineCount; ++i)
    rgblines::RoundedLine<EncodeByte10>(ys + size_t(i) * w, cbs + size_t(i) * cw, crs + size_t(i) * cw, 0, w, w, 512, 1023,
                                  OddChroma::kRoundedMean, m, slots, dst + place.Offset(i));
  return kKernelOk;
}

// ---------------------------------------------------------------------------------
// Semi-planar: an 8-bit luma plane and a plane of Cb Cr byte pairs.
// ---------------------------------------------------------------------------------
namespace {

// One line of `pixels` pixels, Q16 matrix, chroma the pairs of row a, or the truncated
// mean (x + y) >> 1 of rows a and b: pixel 0 of pair j from its own chroma, pixel 1 with
// each chroma term (coefficient x (Cj + Cj+1 - 256)) / 2 (toward zero), the line's last
// pair from its own chroma again. Components clamp to 0..255.
template <class E>
void SemiPlanarLine(const uint8_t* luma, const uint8_t* a, const uint8_t* b, uint32_t pixels,
                    const rgbconv::SemiPlanarRow& m, const rgbconv::ComponentSlots& s, uint8_t* out) {
  using Unit = typename E::Unit;
  auto c = [&](uint32_t i) { return int64_t(b == a ? a[i] : (a[i] + b[i]) >> 1); };
  for (uint32_t x = 0; x < pixels; ++x) {
    const uint32_t j = x / 2;
    const bool mean = x % 2 == 1 && 2 * (j + 1) < pixels;
    const int64_t cbSum = mean ? c(2 * j) + c(2 * j + 2) - 256 : 2 * (c(2 * j) - 128);
    const int64_t crSum = mean ? c(2 * j + 1) + c(2 * j + 3) - 256 : 2 * (c(2 * j + 1) - 128);
    const int64_t luma16 = 65536 * int64_t(luma[x]) + 32768;
    const int64_t r = luma16 + m.kR * crSum / 2;
    const int64_t g = luma16 - m.kGb * cbSum / 2 - m.kGr * crSum / 2;
    const int64_t bl = luma16 + m.kB * cbSum / 2;
    Unit px[4];
    px[s.a] = Unit{0};
    px[s.r] = E::Encode(rgbconv::Clamp(static_cast<int32_t>(r >> 16), 0, 255));
    px[s.g] = E::Encode(rgbconv::Clamp(static_cast<int32_t>(g >> 16), 0, 255));
    px[s.b] = E::Encode(rgbconv::Clamp(static_cast<int32_t>(bl >> 16), 0, 255));
    std::memcpy(out + size_t(x) * sizeof(px), px, sizeof(px));
  }
}

// Pixels per line and the plane pitch are decodeRowBytes / (4 x unit) and twice that;
// output line k lies k x semiPlanarLineStep x decodeRowBytes from dst. Chroma mode 1 takes
// one chroma row per line; 4:2:0 (256) one per two lines at the plane pitch, or one per
// line at half of it (interlacedChroma 1), rows between or after sited rows taking the
// truncated mean of two. Chroma rows outside the call's are never read (they clamp to
// the first or last), and the paired layouts write nothing for fewer than two lines.
// A null pointer or record writes nothing; the result is always 0.
template <class E>
int32_t SemiPlanar(const CDCTOutputFormatter& f, const uint8_t* y, const uint8_t* cbcr, uint8_t* dst,
                   uint32_t lineCount, const FormatCallParams* params) {
  if (y == nullptr || cbcr == nullptr || dst == nullptr || params == nullptr) return kKernelOk;
  const uint32_t unitPixels = 4 * sizeof(typename E::Unit);
  const uint32_t pixels = f.decodeRowBytes / unitPixels;
  const uint64_t pitch = 2 * uint64_t(pixels);
  const uint64_t step = uint64_t(params->semiPlanarLineStep) * f.decodeRowBytes;
  const rgbconv::ComponentSlots slots = rgbconv::BlockSlots(f.componentOrder);
  const rgbconv::SemiPlanarRow& m = rgbconv::SemiPlanarRowOf(f.semiPlanarMatrixIndex);
  if (pixels == 0 || (f.chromaMode != kChroma422 && f.chromaMode != kChroma420)) return kKernelOk;
  auto line = [&](uint32_t row, const uint8_t* a, const uint8_t* b) {
    SemiPlanarLine<E>(y + row * pitch, a, b, pixels, m, slots, dst + row * step);
  };
  if (f.chromaMode == kChroma422) {
    for (uint32_t k = 0; k < lineCount; ++k) line(k, cbcr + k * pitch, cbcr + k * pitch);
    return kKernelOk;
  }
  const bool perLine = params->interlacedChroma == 1, shifted = params->chromaSiting != 0;
  const uint64_t chromaPitch = perLine ? pitch / 2 : pitch;
  const uint32_t rows = perLine ? lineCount : lineCount / 2 * 2;
  const int64_t lastChroma = int64_t(perLine ? rows : rows / 2) - 1;
  rgblines::BandRules rules;
  rules.firstEdge = true;
  rules.lastEdge = true;
  rules.lastAloneBack = 0;
  const rgblines::BandLayout layout = perLine ? (shifted ? rgblines::BandLayout::kFullShifted
                                                         : rgblines::BandLayout::kFullDirect)
                                              : (shifted ? rgblines::BandLayout::kHalfOdd : rgblines::BandLayout::kHalfEven);
  auto clamp = [&](int64_t c) { return c < 0 ? 0 : c > lastChroma ? lastChroma : c; };
  rgblines::ForEachBandRow(layout, rows, rules, [&](const rgblines::BandRow& r) {
    line(r.row, cbcr + clamp(r.a) * chromaPitch, cbcr + clamp(r.b) * chromaPitch);
  });
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatter_RGB_UCHAR::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                            uint8_t* dst, uint32_t, uint32_t lineCount,
                                                            FormatCallParams* params) {
  return SemiPlanar<EncodeByte8>(*this, yPlane, cbcrPlane, dst, lineCount, params);
}

int32_t BaseOutputFormatter_RGB_USHORT_2_14::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                              uint8_t* dst, uint32_t, uint32_t lineCount,
                                                              FormatCallParams* params) {
  return SemiPlanar<EncodeFixed8>(*this, yPlane, cbcrPlane, dst, lineCount, params);
}
