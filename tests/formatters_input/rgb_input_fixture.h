// Test fixture of the RGB input formatters: the eight classes, a FormatterInfo_t for a
// small picture, host pixels in each format and component order, record access.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/records.h"
#include "formatters/input/rgb_input.h"
#include "formatters_input/geometry_info.h"

namespace rgbtest {

// Host encodings of a component, in class order: reference classes 0..3, SSE2 classes 4..7.
enum Source { kBytes = 0, kWords10 = 1, kFixed2_14 = 2, kWords16 = 3 };

struct ClassCase {
  const char* name;
  Source source;
  bool sse2;
};
const ClassCase kClasses[8] = {
    {"RGB_UCHAR base", kBytes, false},      {"RGB_USHORT_10_6 base", kWords10, false},
    {"RGB_USHORT_2_14 base", kFixed2_14, false}, {"RGB_SHORT base", kWords16, false},
    {"RGB_UCHAR opt", kBytes, true},        {"RGB_USHORT_10_6 opt", kWords10, true},
    {"RGB_USHORT_2_14 opt", kFixed2_14, true},  {"RGB_SHORT opt", kWords16, true},
};

inline std::unique_ptr<CDCTInputFormatter> Make(int c) {
  switch (c) {
    case 0: return std::make_unique<CBaseDCTInputFormatter_RGB_UCHAR>();
    case 1: return std::make_unique<CBaseDCTInputFormatter_RGB_USHORT_10_6>();
    case 2: return std::make_unique<CBaseDCTInputFormatter_RGB_USHORT_2_14>();
    case 3: return std::make_unique<CBaseDCTInputFormatter_RGB_SHORT>();
    case 4: return std::make_unique<COptDCTInputFormatter_RGB_UCHAR>();
    case 5: return std::make_unique<COptDCTInputFormatter_RGB_USHORT_10_6>();
    case 6: return std::make_unique<COptDCTInputFormatter_RGB_USHORT_2_14>();
    default: return std::make_unique<COptDCTInputFormatter_RGB_SHORT>();
  }
}
inline size_t PixelBytes(int c) { return kClasses[c].source == kBytes ? 4 : 8; }

struct Geometry {
  uint16_t width = 16, height = 16, padLines = 0;
  uint8_t depth = 10;
  uint32_t layout = 1, frameCoded = 1, order = 8, chromaMode = 1, blockLayout = 7;
  uint32_t rowBytes = 0, fieldGap = 0, filter = 0, matrix = 0;
};

inline FormatterInfo_t Info(const Geometry& s) {
  FormatterInfo_t info = inputtest::GeometryInfo(s, 2);
  info.rgbMatrixSelect = s.matrix;
  info.chromaFilterFlag = s.filter;
  return info;
}

inline std::unique_ptr<CDCTInputFormatter> Ready(int c, const Geometry& s) {
  auto f = Make(c);
  const FormatterInfo_t info = Info(s);
  if (f->Init(&info) != 0) return nullptr;
  f->SetFieldGap(s.fieldGap);
  f->SetRowBytes(s.rowBytes);
  return f;
}

// One host pixel at byte `at`: R, G, B in host units (bytes, or 16-bit words), A R G B for
// order 4 and B G R A otherwise; the alpha component holds junk that no class reads.
inline void PutPixel(std::vector<uint8_t>& frame, size_t at, Source s, uint32_t order, uint32_t r, uint32_t g,
                     uint32_t b) {
  const uint32_t v[4] = {order == 4 ? 0x5A5Au : b, order == 4 ? r : g, order == 4 ? g : r, order == 4 ? b : 0x5A5Au};
  for (int k = 0; k < 4; ++k) {
    if (s == kBytes) {
      frame[at + k] = uint8_t(v[k]);
    } else {
      frame[at + 2 * k] = uint8_t(v[k]), frame[at + 2 * k + 1] = uint8_t(v[k] >> 8);
    }
  }
}

// Host units of a 10-bit level, as the SSE2 classes read them back: the byte of its 8-bit
// level, the word with it in bits 6..15, the 2.14 value of that level (64 is 0.0, 940 is
// 1.0), the 16-bit word with its bits repeated.
inline uint32_t HostUnits(Source s, uint32_t v10) {
  switch (s) {
    case kBytes: return (v10 + 2) >> 2 > 255 ? 255 : (v10 + 2) >> 2;
    case kWords10: return v10 << 6;
    case kFixed2_14: return uint16_t(int16_t((int32_t(v10) - 64) * 16384 / 876));
    case kWords16: return (v10 << 6) | (v10 >> 4);
  }
  return 0;
}

// Block b, row r, column c of record m (records of `recordSamples`, identity table).
inline int16_t At(const int16_t* dst, int m, int b, int r, int c, int recordSamples = 512) {
  return dst[recordSamples * m + 64 * b + 8 * r + c];
}

}  // namespace rgbtest
