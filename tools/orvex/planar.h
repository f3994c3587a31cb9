// Raw files that orvex converts itself, to and from a host format the library serves:
// planar 4:2:2 (yuv422p: 8-bit planes Y, Cb, Cr; yuv422p10le: the same planes of 16-bit
// little-endian words holding 10-bit values) and YUV4MPEG2 (Y4M) streams of such planes.
// 8-bit planes go through uyvy, 10-bit planes through yuv16, both exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/orvex/picture.h"

namespace orvex {

enum class FileKind { kHost, kPlanar8, kPlanar10, kY4m };

// The kind a --format name gives: kHost for the library's own formats (and unknown names).
FileKind FileKindOf(const std::string& name);
// The names of the converted kinds, in help order: "yuv422p", "yuv422p10le", "y4m".
const std::vector<std::string>& FileFormatNames();

// The host format a planar picture goes through: uyvy for 8 bits, yuv16 for 10.
const PixelFormat& HostFormatOfPlanes(bool tenBit);

// Bytes of a planar 4:2:2 picture: Y of width x lines, Cb and Cr of width / 2 x lines, a
// byte a sample, or two for 10 bits.
uint64_t PlanarFrameBytes(uint32_t width, uint32_t lines, bool tenBit);

// A packed host frame (HostFormatOfPlanes, packed rows) to planes, and planes to one. The
// conversions are exact both ways; HostFromPlanar refuses, with *error naming the plane
// and position, a 10-bit word above 1023.
void PlanarFromHost(const uint8_t* host, uint32_t width, uint32_t lines, bool tenBit, uint8_t* planar);
bool HostFromPlanar(const uint8_t* planar, uint32_t width, uint32_t lines, bool tenBit, uint8_t* host,
                    std::string* error);

// The stream header of a Y4M file, as far as orvex reads it.
struct Y4mHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  bool tenBit = false;
  char interlace = '?';  // p progressive, t top field first, b bottom field first, m mixed, ? unknown
};

// Reads the stream header line (without its newline): "YUV4MPEG2 W1920 H1080 ... C422".
// Only C422 (8 bits) and C422p10 (10 bits) are taken; false, with *error, otherwise.
bool ParseY4mHeader(const std::string& line, Y4mHeader* h, std::string* error);
// The stream header line orvex writes, with its newline. VC-3 frames carry no frame rate,
// so it states 25 frames a second and square pixels.
std::string Y4mHeaderLine(uint32_t width, uint32_t height, bool tenBit, bool interlaced);

}  // namespace orvex
