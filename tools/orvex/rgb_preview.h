// RGB host frames read back as 10-bit codes, and a PPM preview of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/orvex/picture.h"
#include "tools/orvex/rgb_picture.h"

namespace orvex {

// R, G and B as 10-bit video-range codes (64 black, 940 white), one plane each.
struct RgbPlanes {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> r, g, b;
};

// Whether --preview can show the format: one this program converts, or RGB.
bool CanPreview(const PixelFormat& f);

// Reads an RGB host frame (row bytes 0 = packed). Bytes stand for 4 x their value, 16-bit
// words for their top 10 bits rounded, 2.14 words for 64 + 876 x the value, clamped to
// 0..1023. False for a format that is not RGB.
bool ReadRgbCodes(const uint8_t* in, const PixelFormat& f, uint32_t width, uint32_t height, uint32_t rowBytes,
               RgbPlanes* out);

// Binary PPM of the picture with its video range stretched to 0..255, as the YCbCr
// preview shows it; false, with the reason in *error, when not every byte was written.
bool WriteRgbPpm(const std::string& path, const RgbPlanes& p, std::string* error);

}  // namespace orvex
