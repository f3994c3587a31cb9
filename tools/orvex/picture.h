// Host-side pictures: planar 4:2:2 YCbCr at 10-bit scale, the generated test picture,
// packing into and out of the host pixel formats, PSNR and a PPM preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvex {

// One host pixel format: the three descriptor codes and how a row is laid out.
struct PixelFormat {
  const char* name;
  uint32_t componentCode;
  uint32_t componentOrder;
  uint32_t pixelFormat;
};

// The formats the command line knows; nullptr when the name is unknown.
const PixelFormat* FindFormat(const std::string& name);
const std::vector<PixelFormat>& AllFormats();

// Bytes of one packed host row of `width` pixels, and of a whole frame of `lines` rows
// (row bytes 0 = packed; pixel format 64 keeps its 2-bit plane, a quarter of the row bytes
// a line, before its 8-bit image).
uint64_t HostRowBytes(const PixelFormat& f, uint32_t width);
uint64_t HostFrameBytes(const PixelFormat& f, uint32_t width, uint32_t lines, uint32_t rowBytes);

// Whether this program can pack and unpack the format itself (for generated pictures,
// PSNR and previews). Other formats still encode and decode as raw bytes.
bool CanConvert(const PixelFormat& f);

// Planar 4:2:2 picture, samples at 10-bit scale (0..1023), chroma half width.
struct Planes {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint16_t> y, cb, cr;
  void Resize(uint32_t w, uint32_t h);
};

// Gradients, hard edges, a zone plate and moderate seeded noise.
Planes GenerateTestPicture(uint32_t width, uint32_t height);

// Packs planes into a host frame (row bytes 0 = packed) and back. Both return false for a
// format CanConvert refuses. `twoPlaneAreas` 2: pixel format 64 in a stacked field layout,
// which holds a 2-bit plane and an 8-bit image per field area (the upper half of the
// rows in the first area, the lower half in the second); 1: one plane and one image.
bool PackPlanes(const Planes& p, const PixelFormat& f, uint32_t rowBytes, uint8_t* out, uint32_t twoPlaneAreas = 1);
bool UnpackPlanes(const uint8_t* in, const PixelFormat& f, uint32_t width, uint32_t height,
                  uint32_t rowBytes, Planes* p, uint32_t twoPlaneAreas = 1);

// PSNR per plane (Y, Cb, Cr) at `bitDepth` scale; 99 dB for identical planes.
struct Psnr {
  double y = 0, cb = 0, cr = 0;
};
Psnr ComputePsnr(const Planes& a, const Planes& b, int bitDepth);

// Binary PPM of the planes, BT.709 studio range to RGB; false, with the reason in
// *error, when the file cannot be created or not every byte reached it.
bool WritePpm(const std::string& path, const Planes& p, std::string* error);
// Whether `path` names a PNG picture (ends in .png, in any case), and whether this build
// writes PNG (libpng found at build time).
bool IsPngName(const std::string& path);
bool CanWritePng();
// Binary PPM of width x height pixels of R, G, B bytes, with the same failure reporting;
// PNG instead when IsPngName(path). "-" is the program's standard output.
bool WritePpmBytes(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgb,
                   std::string* error);

// 64-bit FNV-1a hash of a buffer.
uint64_t Hash64(const uint8_t* data, size_t size);

}  // namespace orvex
