// The one output-line pipeline of the SSE2 YCbCr line and semi-planar writers: it takes
// the samples of one output line (a luma line and one chroma line, or the rounded mean of
// two), optionally re-matrixes them, optionally keeps every second or fourth pixel pair,
// and packs them in the host's pixel format. Each writer only says which lines feed which
// row (formatters/output/yuv_lines*_sse2.cpp, yuv_semiplanar_sse2.cpp).
#pragma once

#include <cstdint>

#include "base/format_codes.h"
#include "base/geometry.h"
#include "base/records.h"
#include "transforms/color_conversion.h"

namespace yuvlines {

// Pixels a stack stage holds; a longer line is processed in pieces of this many pixels
// (a multiple of 32, so pieces keep whole re-matrix steps and whole quarter groups).
constexpr uint32_t kStagePixels = 1920;

// Where the samples of one output line come from. Chroma is planar (cb, cr lines of
// (width + 1) / 2 samples) or, for the semi-planar writers, one line of Cb Cr byte pairs
// in cb (cr unused).
template <class T>
struct LineSource {
  const T* y = nullptr;
  const T* cb = nullptr;
  const T* cr = nullptr;
  const T* cbMean = nullptr;  // a second chroma line: chroma is (a + b + 1) >> 1 of both
  const T* crMean = nullptr;
  bool interleavedChroma = false;
};

// Staging lines for one piece of an output line: `capacity` pixels (a multiple of 32) of
// luma and capacity / 2 of each chroma, 16-byte aligned. Null pointers: a stack stage of
// kStagePixels.
template <class T>
struct Stage {
  T* y = nullptr;
  T* cb = nullptr;
  T* cr = nullptr;
  uint32_t capacity = 0;
};

struct LineJob {
  uint32_t pixelFormat = 0;  // output: 1 packed 8-bit, 4 10 bits in 16, 8 2.14, 32 float, 1024 v210,
                             // 64 the 8-bit image at out and the 2-bit plane at lowBits
  uint8_t* lowBits = nullptr;  // pixel format 64: the line's 2-bit plane row (one byte a pixel pair)
  uint32_t width = 0;        // source pixels of the line
  uint32_t divisor = 1;      // 1, 2, 4: output pair k takes luma 2dk, 2dk + d and chroma dk
  bool cbFirst = false;      // Cb Y0 Cr Y1 instead of Y0 Cb Y1 Cr
  bool store = true;         // false: re-matrix (and write back) only
  // Re-matrix with this object's componentCode (null: no re-matrixing), before the pairs
  // are picked, or after it when convertPicked is set.
  const OptColorConversion* conversion = nullptr;
  bool convertPicked = false;
  // 10-bit lines re-matrixed in place: the converted samples also go back to these lines
  // (the chroma ones only where backCb is set).
  uint16_t* backY = nullptr;
  uint16_t* backCb = nullptr;
  uint16_t* backCr = nullptr;
};

// Output pixels of a line of `width` source pixels at `divisor`.
constexpr uint32_t OutputPixels(uint32_t width, uint32_t divisor) { return divisor > 1 ? width / divisor : width; }
// Bytes per output pixel of the YCbCr formats the lines write (BytesPerPixelForFormat; 0
// for another code, v210 included); for pixel format 64 those of its 8-bit image.
constexpr uint32_t OutputPixelBytes(uint32_t pixelFormat) {
  return pixelFormat == kPixel8Bit || pixelFormat == kPixel8Plus2 || pixelFormat == kPixel16Bit10 ||
                 pixelFormat == kPixel2_14 || pixelFormat == kPixelFloat
             ? BytesPerPixelForFormat(pixelFormat, kComponentYcbcr709)
             : 0;
}
// v210 lines: kV210GroupPixels (48) pixels in kV210GroupBytes (128), base/geometry.h. The
// pipeline packs a v210 line from its start through the word of its last component (0 in
// that word's open slots); the rest of the row is the caller's.
// Bytes from a line's start to its output pixel x (for v210 a multiple of 48).
constexpr uint64_t OutputOffset(uint32_t pixelFormat, uint32_t x) {
  return pixelFormat == kPixelV210 ? uint64_t(x) / kV210GroupPixels * kV210GroupBytes
                                   : uint64_t(x) * OutputPixelBytes(pixelFormat);
}

// Writes the line's OutputPixels(width, divisor) pixels at out; nothing past them.
// 10-bit sources hold 10-bit values in u16 words (taken modulo 65536 as each format says);
// 8-bit sources bytes. Pixel format 64 splits a 10-bit value v into the byte (v mod 1024)
// >> 2 and the field v & 3; an 8-bit source gives its byte and the field 0.
void EmitLine(const LineSource<uint16_t>& source, const LineJob& job, const Stage<uint16_t>& stage, uint8_t* out);
void EmitLine(const LineSource<uint8_t>& source, const LineJob& job, const Stage<uint8_t>& stage, uint8_t* out);

// Chroma of one output line in a 4:2:0 arrangement: row a, or the mean of rows a and b.
struct ChromaRows {
  int64_t a = 0;
  int64_t b = -1;  // -1: row a alone
};
// The rows a line asks for, limited to the `rows` rows the call holds: a mean that would
// need a row before the first or after the last takes the one row inside.
constexpr ChromaRows InsideRows(int64_t a, int64_t b, int64_t rows) {
  const bool aIn = a >= 0 && a < rows, bIn = b >= 0 && b < rows;
  if (!aIn && !bIn) return {0, -1};
  if (!aIn) return {b, -1};
  if (!bIn || b == a) return {a, -1};
  return {a, b};
}

}  // namespace yuvlines
