// Host-side RGB pictures for orvex: the RGB formats read back as 10-bit codes, the preview.
#include "tools/orvex/rgb_preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvex {
namespace {

uint16_t Clamp10(long v) { return static_cast<uint16_t>(std::min(1023L, std::max(0L, v))); }

// The 10-bit code of one component unit of the format.
uint16_t CodeOf(const uint8_t* unit, uint32_t pixelFormat) {
  if (pixelFormat == 1) return static_cast<uint16_t>(unit[0] << 2);
  uint16_t w;
  std::memcpy(&w, unit, 2);
  if (pixelFormat == 8) return Clamp10(std::lround(64 + static_cast<int16_t>(w) * 876.0 / 16384.0));
  return Clamp10((long(w) + 32) >> 6);
}

}  // namespace

bool CanPreview(const PixelFormat& f) { return CanConvert(f) || IsRgbFormat(f); }

bool ReadRgbCodes(const uint8_t* in, const PixelFormat& f, uint32_t width, uint32_t height, uint32_t rowBytes,
               RgbPlanes* out) {
  if (!IsRgbFormat(f)) return false;
  out->width = width;
  out->height = height;
  const size_t n = size_t(width) * height;
  out->r.assign(n, 0);
  out->g.assign(n, 0);
  out->b.assign(n, 0);
  const size_t unit = f.pixelFormat == 1 ? 1 : 2;
  const uint64_t stride = rowBytes ? rowBytes : HostRowBytes(f, width);
  // Units of A, R, G, B in a pixel: order 8 stores B G R A, order 4 A R G B.
  const int slot[3] = {f.componentOrder == 8 ? 2 : 1, f.componentOrder == 8 ? 1 : 2, f.componentOrder == 8 ? 0 : 3};
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* px = in + stride * y + size_t(x) * 4 * unit;
      const size_t i = size_t(y) * width + x;
      out->r[i] = CodeOf(px + slot[0] * unit, f.pixelFormat);
      out->g[i] = CodeOf(px + slot[1] * unit, f.pixelFormat);
      out->b[i] = CodeOf(px + slot[2] * unit, f.pixelFormat);
    }
  return true;
}

bool WriteRgbPpm(const std::string& path, const RgbPlanes& p, std::string* error) {
  std::vector<uint8_t> rgb(size_t(p.width) * p.height * 3);
  const std::vector<uint16_t>* planes[3] = {&p.r, &p.g, &p.b};
  for (size_t i = 0; i < size_t(p.width) * p.height; ++i)
    for (int k = 0; k < 3; ++k) {
      const double v = ((*planes[k])[i] - 64) / 876.0;  // video range 64..940 to 0..1
      rgb[3 * i + k] = static_cast<uint8_t>(std::lround(std::min(1.0, std::max(0.0, v)) * 255));
    }
  return WritePpmBytes(path, p.width, p.height, rgb, error);
}

}  // namespace orvex
