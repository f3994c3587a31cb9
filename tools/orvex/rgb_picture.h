// RGB host pictures for orvex (component code 2, orders 4 ARGB and 8 BGRA, pixel formats
// 1, 4, 8 and 16), converted to and from the planar 4:2:2 YCbCr of picture.h with the
// BT.709 equations at video range, independently of the library's fixed-point matrix.
#pragma once

#include <cstdint>

#include "tools/orvex/picture.h"

namespace orvex {

bool IsRgbFormat(const PixelFormat& f);

// Planes to host RGB: both pixels of a pair take the pair's chroma; levels outside
// 0..1023 are clamped. Alpha is written as 0.
void PackRgb(const Planes& p, const PixelFormat& f, uint64_t stride, uint8_t* out);
// Host RGB to planes: luma of every pixel and the chroma of each pair's even pixel, the
// samples the encoder takes with its chroma filter off.
void UnpackRgb(const uint8_t* in, const PixelFormat& f, uint32_t width, uint32_t height, uint64_t stride,
               Planes* p);

}  // namespace orvex
