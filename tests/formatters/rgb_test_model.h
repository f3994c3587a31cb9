// A scalar model of the SSE2 RGB writers' truncating conversion, written from its steps
// (16-bit lanes that wrap, high halves of products, a saturated green sum, term means
// inside a 16-pixel group), and of the four packings; plus helpers that read the
// components of a written RGB pixel back. Shared by the RGB output formatter tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "formatters/output/rgb_convert.h"

namespace rgbmodel {

inline int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
inline int16_t Sat(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }

struct Terms {
  int16_t r, g, b;
};

// Chroma terms of one chroma sample pair at 14-bit scale.
inline Terms TermsOf(uint16_t cb14, uint16_t cr14, const rgbconv::Q14Matrix& m) {
  const int32_t cb = Wrap(int32_t(cb14) - 8192), cr = Wrap(int32_t(cr14) - 8192);
  return Terms{static_cast<int16_t>((cr * m.kR) >> 16), Sat((cb * m.kGb + cr * m.kGr) >> 16),
               static_cast<int16_t>((cb * m.kB) >> 16)};
}
inline int16_t Mean(int16_t a, int16_t b) { return static_cast<int16_t>(Wrap(Wrap(a + b) + 1) >> 1); }
inline Terms Mean(const Terms& a, const Terms& b) { return Terms{Mean(a.r, b.r), Mean(a.g, b.g), Mean(a.b, b.b)}; }

inline int32_t Clamp10(int32_t v) { return v > 1023 ? 1023 : v < 0 ? 0 : v; }

inline rgbconv::Rgb PixelOf(uint16_t y14, const Terms& t) {
  const int32_t y = Wrap(int32_t(y14) + 2) >> 2;
  return rgbconv::Rgb{Clamp10(Wrap(y + t.r) >> 2), Clamp10(Wrap(y - t.g) >> 2), Clamp10(Wrap(y + t.b) >> 2)};
}

// The 16 pixels of one group: pixel 2j takes the terms of sample j, pixel 2j + 1 the mean
// of the terms of samples j and j + 1, pixel 15 the terms of sample 7.
inline void Group(const uint16_t y[16], const uint16_t cb[8], const uint16_t cr[8], const rgbconv::Q14Matrix& m,
                  rgbconv::Rgb out[16]) {
  for (int j = 0; j < 8; ++j) {
    const Terms t = TermsOf(cb[j], cr[j], m);
    const Terms odd = j < 7 ? Mean(t, TermsOf(cb[j + 1], cr[j + 1], m)) : t;
    out[2 * j] = PixelOf(y[2 * j], t);
    out[2 * j + 1] = PixelOf(y[2 * j + 1], odd);
  }
}

// Packings of a 10-bit code.
inline uint8_t Byte(int32_t v) { return static_cast<uint8_t>(((v + 2) >> 2) > 255 ? 255 : (v + 2) >> 2); }
inline uint16_t Word10(int32_t v) { return static_cast<uint16_t>(v << 6); }
inline int16_t Word214(int32_t v) { return static_cast<int16_t>((v * 76608 - 4900743) >> 12); }

// The 10-bit code a 2.14 word stands for (the mapping is strictly increasing), or -1.
inline int32_t CodeOf214(int16_t w) {
  for (int32_t v = 0; v < 1024; ++v)
    if (Word214(v) == w) return v;
  return -1;
}

// One written pixel of a format: alpha and R, G, B as units (bytes or 16-bit words).
struct Pixel {
  int32_t a, r, g, b;
};
inline Pixel ReadPixel(const uint8_t* p, size_t unitBytes, bool bgra) {
  int32_t u[4];
  for (int i = 0; i < 4; ++i) {
    if (unitBytes == 1) {
      u[i] = p[i];
    } else {
      uint16_t w;
      std::memcpy(&w, p + 2 * i, 2);
      u[i] = w;
    }
  }
  return bgra ? Pixel{u[3], u[2], u[1], u[0]} : Pixel{u[0], u[1], u[2], u[3]};
}

// ---------------------------------------------------------------------------------
// Lines of the SSE2 line writers.
// ---------------------------------------------------------------------------------

// How a line's samples reach the conversion: truncating from 10-bit (<< 4) or 8-bit (<< 6)
// samples, or from 10-bit samples reduced to 8 bits first; precise from 10-bit (<< 6) or
// 8-bit (<< 8) samples.
enum class LineKind { kTrunc10, kTrunc8, kTrunc10As8, kPrecise10, kPrecise8 };

inline uint16_t Scale14(LineKind k, int32_t s) {
  switch (k) {
    case LineKind::kTrunc10: return static_cast<uint16_t>(s << 4);
    case LineKind::kTrunc8: return static_cast<uint16_t>(s << 6);
    default: {
      const int32_t r = (s + 2) >> 2;
      return static_cast<uint16_t>((r > 255 ? 255 : r) << 6);
    }
  }
}

// Precise: 32-bit terms of one chroma pair, and one pixel's words.
struct Terms32 {
  int64_t r, g, b;
};
inline Terms32 PreciseTerms(int32_t cbRaw, int32_t crRaw, int shift, const rgbconv::Q14Matrix& m) {
  const int32_t cb = Wrap((cbRaw << shift) - 32768), cr = Wrap((crRaw << shift) - 32768);
  return Terms32{int64_t(cr) * m.kR, int64_t(cb) * m.kGb + int64_t(cr) * m.kGr, int64_t(cb) * m.kB};
}
inline int32_t Word16(int64_t v) {
  const int64_t x = (v + 8192) >> 14;
  return static_cast<int32_t>(x < 0 ? 0 : x > 65535 ? 65535 : x);
}

// R, G, B of every pixel of an SSE2 line of `pixels` pixels: 10-bit codes (truncating) or
// 16-bit words (precise). Pixel x takes chroma x / 2; an odd pixel the mean of the terms of
// x / 2 and x / 2 + 1, except pixel 15 of each 16-pixel group and the line's last pixel.
template <class T>
std::vector<rgbconv::Rgb> SseLine(LineKind kind, const T* y, const T* cb, const T* cr, uint32_t pixels,
                                  const rgbconv::Q14Matrix& m) {
  std::vector<rgbconv::Rgb> out(pixels);
  for (uint32_t x = 0; x < pixels; ++x) {
    const uint32_t k = x / 2;
    const bool mean = x % 2 == 1 && x % 16 != 15 && x + 1 < pixels;
    if (kind == LineKind::kPrecise10 || kind == LineKind::kPrecise8) {
      const int shift = kind == LineKind::kPrecise10 ? 6 : 8;
      Terms32 t = PreciseTerms(cb[k], cr[k], shift, m);
      if (mean) {
        const Terms32 n = PreciseTerms(cb[k + 1], cr[k + 1], shift, m);
        t = Terms32{(t.r + n.r) >> 1, (t.g + n.g) >> 1, (t.b + n.b) >> 1};
      }
      const int64_t yl = int64_t(static_cast<uint16_t>(y[x] << shift)) * 16384;
      out[x] = rgbconv::Rgb{Word16(yl + t.r), Word16(yl - t.g), Word16(yl + t.b)};
      continue;
    }
    Terms t = TermsOf(Scale14(kind, cb[k]), Scale14(kind, cr[k]), m);
    if (mean) t = Mean(t, TermsOf(Scale14(kind, cb[k + 1]), Scale14(kind, cr[k + 1]), m));
    out[x] = PixelOf(Scale14(kind, y[x]), t);
  }
  return out;
}

// The rounded 8-bit conversion (the reference 8-bit lines and the scalar run): Q14 with
// chroma offset 128 and 8192 added, clamped to 0..255.
inline rgbconv::Rgb Rounded8(int32_t y, int32_t cb, int32_t cr, const rgbconv::Q14Matrix& m) {
  return rgbconv::RoundedRgb(y, cb, cr, m, 128, 255);
}

// ---------------------------------------------------------------------------------
// The SSE2 semi-planar writers.
// ---------------------------------------------------------------------------------

// One line of `pixels` pixels from luma bytes and Cb Cr byte pairs, with the Q13 row of
// the semi-planar table: the 8-bit result (eight) or the 16-bit result. Odd pixels average
// the terms of their pair and the next, rounding up; the line's last pixel keeps its own.
inline std::vector<rgbconv::Rgb> SemiPlanarLine(const uint8_t* y, const uint8_t* cbcr, uint32_t pixels,
                                                const rgbconv::SemiPlanarRow& q16, bool eight) {
  const int64_t kR = q16.kR >> 3, kGb = q16.kGb >> 3, kGr = q16.kGr >> 3, kB = q16.kB >> 3;
  struct T {
    int64_t r, g, b;
  };
  auto terms = [&](uint32_t k) {
    const int64_t cb = (cbcr[2 * k] - 128) * 256, cr = (cbcr[2 * k + 1] - 128) * 256;
    if (eight) return T{(cr * kR) >> 16, (cb * kGb + cr * kGr) >> 16, (cb * kB) >> 16};
    return T{cr * kR, cb * kGb + cr * kGr, cb * kB};
  };
  std::vector<rgbconv::Rgb> out(pixels);
  for (uint32_t x = 0; x < pixels; ++x) {
    T t = terms(x / 2);
    if (x % 2 == 1 && x + 1 < pixels) {
      const T n = terms(x / 2 + 1);
      t = T{(t.r + n.r + 1) >> 1, (t.g + n.g + 1) >> 1, (t.b + n.b + 1) >> 1};
    }
    auto c8 = [](int64_t v) { return int32_t(((v < 0 ? 0 : v > 8160 ? 8160 : v) + 16) >> 5); };
    auto c16 = [](int64_t v) {
      const int64_t w = (v + 4096) >> 13;
      return int32_t(w < 0 ? 0 : w > 65535 ? 65535 : w);
    };
    const int64_t l = eight ? 32 * int64_t(y[x]) : int64_t(y[x]) << 21;
    out[x] = eight ? rgbconv::Rgb{c8(l + t.r), c8(l - t.g), c8(l + t.b)}
                   : rgbconv::Rgb{c16(l + t.r), c16(l - t.g), c16(l + t.b)};
  }
  return out;
}

}  // namespace rgbmodel
