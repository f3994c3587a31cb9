// RGB host pictures for orvex: video-range RGB to and from the planar 4:2:2 YCbCr of
// picture.h, through the BT.709 equations in double precision.
#include "tools/orvex/rgb_picture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvex {
namespace {

// BT.709 luma weights; colour differences at video range: 224 of 219 luma steps.
constexpr double kKr = 0.2126, kKb = 0.0722, kChromaScale = 224.0 / 219.0;

double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }
uint16_t Level10(double v) { return static_cast<uint16_t>(std::lround(Clamp(v, 0, 1023))); }

size_t ComponentBytes(const PixelFormat& f) { return f.pixelFormat == 1 ? 1 : 2; }

// Positions of R, G, B among a pixel's four components: A R G B for order 4, else B G R A.
void Slots(const PixelFormat& f, int slot[3]) {
  const bool argb = f.componentOrder == 4;
  slot[0] = argb ? 1 : 2;
  slot[1] = argb ? 2 : 1;
  slot[2] = argb ? 3 : 0;
}

// A 10-bit-scale level in the format's host units and back: bytes of the 8-bit level,
// words with the 10-bit value in bits 6..15, 2.14 with 0.0 at level 64 and 1.0 at 940,
// 16-bit words over the full range.
void PutLevel(uint8_t* at, const PixelFormat& f, double v) {
  v = Clamp(v, 0, 1023);
  uint16_t w = 0;
  switch (f.pixelFormat) {
    case 1: *at = static_cast<uint8_t>(std::min(255L, std::lround(v / 4))); return;
    case 4: w = static_cast<uint16_t>(std::lround(v) << 6); break;
    case 8: w = static_cast<uint16_t>(static_cast<int16_t>(std::lround((v - 64) * 16384 / 876))); break;
    default: w = static_cast<uint16_t>(std::lround(v * 65535 / 1023)); break;
  }
  at[0] = static_cast<uint8_t>(w), at[1] = static_cast<uint8_t>(w >> 8);
}
double GetLevel(const uint8_t* at, const PixelFormat& f) {
  if (f.pixelFormat == 1) return 4.0 * at[0];
  const uint16_t w = static_cast<uint16_t>(at[0] | (at[1] << 8));
  switch (f.pixelFormat) {
    case 4: return w / 64.0;
    case 8: return 64 + static_cast<int16_t>(w) * 876.0 / 16384;
    default: return w * 1023.0 / 65535;
  }
}

}  // namespace

bool IsRgbFormat(const PixelFormat& f) {
  return f.componentCode == 2 && (f.componentOrder == 4 || f.componentOrder == 8) &&
         (f.pixelFormat == 1 || f.pixelFormat == 4 || f.pixelFormat == 8 || f.pixelFormat == 16);
}

void PackRgb(const Planes& p, const PixelFormat& f, uint64_t stride, uint8_t* out) {
  const size_t unit = ComponentBytes(f);
  int slot[3];
  Slots(f, slot);
  for (uint32_t r = 0; r < p.height; ++r)
    for (uint32_t c = 0; c < p.width; ++c) {
      const size_t chroma = size_t(r) * (p.width / 2) + c / 2;
      const double y = p.y[size_t(r) * p.width + c];
      const double cb = (p.cb[chroma] - 512.0) / kChromaScale, cr = (p.cr[chroma] - 512.0) / kChromaScale;
      const double red = y + 2 * (1 - kKr) * cr, blue = y + 2 * (1 - kKb) * cb;
      const double green = (y - kKr * red - kKb * blue) / (1 - kKr - kKb);
      uint8_t* px = out + stride * r + 4 * unit * c;
      std::memset(px, 0, 4 * unit);  // alpha 0
      const double rgb[3] = {red, green, blue};
      for (int k = 0; k < 3; ++k) PutLevel(px + unit * slot[k], f, rgb[k]);
    }
}

void UnpackRgb(const uint8_t* in, const PixelFormat& f, uint32_t width, uint32_t height, uint64_t stride,
               Planes* p) {
  p->Resize(width, height);
  const size_t unit = ComponentBytes(f);
  int slot[3];
  Slots(f, slot);
  for (uint32_t r = 0; r < height; ++r)
    for (uint32_t c = 0; c < width; ++c) {
      const uint8_t* px = in + stride * r + 4 * unit * c;
      const double red = GetLevel(px + unit * slot[0], f), green = GetLevel(px + unit * slot[1], f);
      const double blue = GetLevel(px + unit * slot[2], f);
      const double y = kKr * red + (1 - kKr - kKb) * green + kKb * blue;
      p->y[size_t(r) * width + c] = Level10(y);
      if (c % 2 != 0) continue;  // the even pixel's chroma, as the encoder keeps it by default
      const size_t chroma = size_t(r) * (width / 2) + c / 2;
      p->cb[chroma] = Level10(512 + kChromaScale * (blue - y) / (2 * (1 - kKb)));
      p->cr[chroma] = Level10(512 + kChromaScale * (red - y) / (2 * (1 - kKr)));
    }
}

}  // namespace orvex
