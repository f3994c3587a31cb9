// What the library serves: per direction, the combinations of component code, component
// order, pixel format, resolution, thin raster and field layout that have a formatter that
// writes (decode) or reads (encode) every line the layout places. Configure refuses every other
// combination with -36 before it builds anything; the factory tests, `orvex info` and the
// README read the same rows.
//
// A resolution or layout that the existing formatters already place adds its rows here
// and nothing else. A new pixel format needs more than its rows: its code
// (base/format_codes.h) and row geometry (BytesPerPixelForFormat / PackedRowBytes in
// base/geometry.h), an input formatter and an output formatter per served direction, each a
// reference class and its SSE2 twin (formatters/input, formatters/output; a _10BitIn
// writer too where thin raster is served), their rows in the factory's tables
// (factory/kernel_factory.cpp), its name in orvex's format list (tools/orvex), its pair
// tests, and the README's table. A format with a second plane (as pixel format 64) also
// needs the host-frame layout (codec/host_frame.h), the decoder's row destinations and the
// encoder's frame driver.
#pragma once

#include <cstdint>

#include "base/format_codes.h"
#include "orvex_descriptors.h"

enum class CodecDirection : uint8_t { kEncode, kDecode };

// A set of codes that are each a single bit (component codes, component orders,
// resolutions, field layouts): it holds a code that is one of its bits, and no word of
// several bits or none.
using CodeSet = uint32_t;

constexpr bool InCodeSet(CodeSet set, uint32_t code) {
  return code != 0 && (code & (code - 1)) == 0 && (set & code) != 0;
}

// Calls fn(code) for every code of the set, lowest first.
template <class Fn>
void ForEachCode(CodeSet set, Fn&& fn) {
  for (uint32_t bit = 1; bit != 0; bit <<= 1)
    if ((set & bit) != 0) fn(bit);
}

constexpr CodeSet kYcbcrComponents = kComponentYcbcr601 | kComponentYcbcr709;
constexpr CodeSet kYcbcrOrders = kOrderYCbYCr | kOrderCbYCrY;
constexpr CodeSet kRgbComponents = kComponentRgb;
constexpr CodeSet kRgbOrders = kOrderArgb | kOrderBgra;
constexpr CodeSet kFullResolutionOnly = kResolutionFull;
constexpr CodeSet kReducedResolutions = kResolutionHalf | kResolutionQuarter;
// Layouts whose buffer holds both fields (interleaved or stacked).
constexpr CodeSet kBothFieldLayouts = kLayoutInterleaved | kLayoutInterleavedAlt | kLayoutInterleavedAlt64 |
                                      kLayoutStackedUpperFirst | kLayoutStackedUpperFirst128 |
                                      kLayoutStackedLowerFirst | kLayoutStackedLowerFirst256;
// Layouts whose buffer holds one field's lines.
constexpr CodeSet kOneFieldLayouts = kLayoutFirstFieldOnly | kLayoutFirstFieldOnly512 |
                                     kLayoutSecondFieldOnly | kLayoutSecondFieldOnly1024;
constexpr CodeSet kEveryFieldLayout = kBothFieldLayouts | kOneFieldLayouts;

struct ServedFormatRow {
  CodecDirection direction;
  CodeSet components;
  CodeSet orders;
  uint32_t pixelFormat;  // one PixelFormatCode per row
  CodeSet resolutions;
  bool thinRaster;       // compression ID 1244 with the thin-raster option 1
  CodeSet fieldLayouts;
};

// The combination a host asks Configure for.
struct FormatRequest {
  uint32_t componentCode = 0;
  uint32_t componentOrder = 0;
  uint32_t pixelFormat = 0;
  uint32_t resolution = 0;
  bool thinRaster = false;
  uint32_t fieldLayout = 0;
};

// The request of a host's format descriptor; thin raster is its option on the one ID that
// has it, which the caller knows.
constexpr FormatRequest FormatRequestOf(const UnCompInfo& format, bool thinRaster) {
  FormatRequest r;
  r.componentCode = format.componentCode;
  r.componentOrder = format.componentOrderCode;
  r.pixelFormat = format.pixelFormatCode;
  r.resolution = format.resolutionCode;
  r.thinRaster = thinRaster;
  r.fieldLayout = format.fieldLayoutCode;
  return r;
}

// Encoding reads full-resolution frames that hold both fields: YCbCr in packed 8-bit,
// 10 bits in 16-bit words, signed 2.14, float, the 8+2-bit format and v210, and RGB in its
// two component orders from all four RGB pixel formats; the reader of a single field's
// lines has no input formatter yet.
// Decoding writes the six YCbCr formats at full resolution in every layout, and packed
// 8-bit YCbCr at half and quarter resolution, where only the one-field layouts place lines
// (the v210 and 8+2-bit block writers write nothing there: both are full resolution only).
// Decoding also writes the four RGB formats at full resolution in every layout.
// YCbCr and RGB are each served in their own component orders only.
// Thin raster (1244 from and to 1920-wide frames): encoding narrows the planar lines of
// every reader; decoding widens into the 10-bit line writers of every full-resolution
// format, and at half and quarter resolution the draft resampler hands 8-bit lines to the
// packed 8-bit writer (the planar format 2 has no writer of 8-bit lines and is not served).
inline constexpr ServedFormatRow kServedFormats[] = {
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel8Bit, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel16Bit10, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel2_14, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixelFloat, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixelV210, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel8Plus2, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel8Bit, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel16Bit10, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel2_14, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel16BitFull, kFullResolutionOnly, false, kBothFieldLayouts},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel8Bit, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel8Bit, kReducedResolutions, false, kOneFieldLayouts},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel16Bit10, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel2_14, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixelFloat, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixelV210, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel8Plus2, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel8Bit, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel16Bit10, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel2_14, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel16BitFull, kFullResolutionOnly, false, kEveryFieldLayout},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel8Bit, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel16Bit10, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel2_14, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixelFloat, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixelV210, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kYcbcrComponents, kYcbcrOrders, kPixel8Plus2, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel8Bit, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel16Bit10, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel2_14, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kEncode, kRgbComponents, kRgbOrders, kPixel16BitFull, kFullResolutionOnly, true, kBothFieldLayouts},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel8Bit, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel16Bit10, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel2_14, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixelFloat, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixelV210, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel8Plus2, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel8Bit, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel16Bit10, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel2_14, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kRgbComponents, kRgbOrders, kPixel16BitFull, kFullResolutionOnly, true, kEveryFieldLayout},
    {CodecDirection::kDecode, kYcbcrComponents, kYcbcrOrders, kPixel8Bit, kReducedResolutions, true, kOneFieldLayouts},
};

constexpr bool RowServes(const ServedFormatRow& row, CodecDirection direction, const FormatRequest& r) {
  return row.direction == direction && InCodeSet(row.components, r.componentCode) &&
         InCodeSet(row.orders, r.componentOrder) && row.pixelFormat == r.pixelFormat &&
         InCodeSet(row.resolutions, r.resolution) && row.thinRaster == r.thinRaster &&
         InCodeSet(row.fieldLayouts, r.fieldLayout);
}

constexpr bool IsServed(CodecDirection direction, const FormatRequest& request) {
  for (const ServedFormatRow& row : kServedFormats)
    if (RowServes(row, direction, request)) return true;
  return false;
}

// The lowest field layout served for the request's other words, or 0 when none is: the
// layout a host that names none should ask for.
constexpr uint32_t FirstServedFieldLayout(CodecDirection direction, FormatRequest request) {
  for (uint32_t layout = 1; layout != 0 && layout <= kLayoutSecondFieldOnly1024; layout <<= 1) {
    request.fieldLayout = layout;
    if (IsServed(direction, request)) return layout;
  }
  return 0;
}
