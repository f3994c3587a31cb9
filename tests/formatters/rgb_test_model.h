// A scalar model of the SSE2 RGB writers' truncating conversion, written from its steps
// (16-bit lanes that wrap, high halves of products, a saturated green sum, term means
// inside a 16-pixel group), and of the four packings; plus helpers that read the
// components of a written RGB pixel back. Shared by the RGB output formatter tests.
#pragma once

#include <cstdint>
#include <cstring>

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

}  // namespace rgbmodel
