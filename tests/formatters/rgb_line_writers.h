// The RGB line writers of each pixel format (SSE2 and reference, 10-bit and 8-bit) and the
// formatter record of a line test, shared by the RGB line and band tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "formatters/output/rgb_output.h"
#include "output_info.h"
#include "rgb_test_model.h"

namespace rgblinetest {

using Make = std::function<std::unique_ptr<CDCTOutputFormatter>()>;
template <class T>
Make MakeOf() {
  return [] { return std::unique_ptr<CDCTOutputFormatter>(new T()); };
}

// One pixel format's line writers: the SSE2 10-bit and 8-bit writers, their reference
// twins (null: the reference class writes no such lines) and the model of each SSE2 line.
struct Writer {
  const char* name;
  uint32_t pixelFormat;
  size_t unitBytes;
  Make opt10, ref10, opt8, ref8;
  rgbmodel::LineKind kind10, kind8;
};

inline const std::vector<Writer>& Writers() {
  using K = rgbmodel::LineKind;
  static const std::vector<Writer> w = {
      {"uchar", kPixel8Bit, 1, MakeOf<COptDCTOutputFormatter_RGB_UCHAR_10BitIn>(),
       MakeOf<CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn>(), MakeOf<COptDCTOutputFormatter_RGB_UCHAR>(),
       MakeOf<CBaseDCTOutputFormatter_RGB_UCHAR>(), K::kTrunc10, K::kTrunc8},
      {"ushort_10_6", kPixel16Bit10, 2, MakeOf<COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn>(),
       MakeOf<CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn>(), MakeOf<COptDCTOutputFormatter_RGB_USHORT_10_6>(),
       nullptr, K::kTrunc10, K::kTrunc8},
      {"ushort_2_14", kPixel2_14, 2, MakeOf<OptOutputFormatter_RGB_USHORT_2_14_10BitIn>(),
       MakeOf<BaseOutputFormatter_RGB_USHORT_2_14_10BitIn>(), MakeOf<OptOutputFormatter_RGB_USHORT_2_14>(),
       MakeOf<BaseOutputFormatter_RGB_USHORT_2_14>(), K::kTrunc10, K::kTrunc8},
      {"short", kPixel16BitFull, 2, MakeOf<COptDCTOutputFormatter_RGB_SHORT_10BitIn>(),
       MakeOf<CBaseDCTOutputFormatter_RGB_SHORT_10BitIn>(), MakeOf<COptDCTOutputFormatter_RGB_SHORT>(), nullptr,
       K::kPrecise10, K::kPrecise8},
  };
  return w;
}
inline const Writer& WriterFor(uint32_t pf) {
  for (const Writer& w : Writers())
    if (w.pixelFormat == pf) return w;
  return Writers()[0];
}

inline FormatterInfo_t LineInfo(uint16_t width, uint32_t order = kOrderArgb, uint32_t chromaMode = kChroma422,
                         uint32_t layout = kLayoutInterleaved, uint16_t height = 32) {
  FormatterInfo_t info = outputtest::MakeInfo(width, height, 1, layout, 1, order, kComponentRgb);
  info.chromaMode = chromaMode;
  return info;
}

inline size_t PixelBytes(const Writer& w) { return 4 * w.unitBytes; }

// Uniform planar lines (lines x width pixels) of one sample type.
template <class T>
struct Planes {
  std::vector<T> y, cb, cr;
  Planes(uint32_t width, uint32_t lines, int yv, int cbv, int crv)
      : y(size_t(width) * lines, T(yv)), cb(size_t((width + 1) / 2) * lines, T(cbv)),
        cr(size_t((width + 1) / 2) * lines, T(crv)) {}
};

}  // namespace rgblinetest
