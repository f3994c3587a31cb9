// What the 2.14 and float input classes share: their walk geometry and the maps onto the
// 16-bit studio scale (luma 0.0 / 1.0 at 4096 / 60160, chroma -0.5 / 0 / +0.5 at 4096 /
// 32768 / 61440).
#pragma once

#include <cstdint>

#include "formatters/input/yuv_input_walk.h"

namespace yuvin {

// 2.14: four 16-bit words a pair (8 bytes); float: four floats (16 bytes). Records of the
// four-block layouts are 256 samples apart. 2.14 also builds the six-block chroma modes
// (Cb at entry 4 minus 8, as packed 8-bit); float formats 4:2:2 only.
constexpr PackedFormat kShort214Format = {kPixel2_14, 8, true, 256, OtherChromaModes::kSixBlock, false};
constexpr PackedFormat kFloatFormat = {kPixelFloat, 16, false, 256, OtherChromaModes::kFillOnly, false};

// Signed 2.14 word (value = word / 16384) to 0..65535: luma 4096 + 56064 x value, chroma
// 32768 + 57344 x value, to nearest with halves up (262176 = 16 x 16386, 65537 =
// 4 x 16384 + 1); products and sums fit 32 bits, shifts floor.
inline uint32_t Studio214Luma(int32_t w) {
  const int32_t v = (219 * w + 262176) >> 6;
  return uint32_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}
inline uint32_t Studio214Chroma(int32_t w) {
  const int32_t v = (7 * w + 65537) >> 1;
  return uint32_t(v < 0 ? 0 : v > 65535 ? 65535 : v);
}

// Float scale and offset, exact in single precision (56064 = 219 x 256, 57344 = 224 x 256;
// the half is the conversion's rounding).
constexpr float kFloatLumaScale = 56064.0f, kFloatLumaOffset = 4096.5f;
constexpr float kFloatChromaScale = 57344.0f, kFloatChromaOffset = 32768.5f;

}  // namespace yuvin
