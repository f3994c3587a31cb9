// Prints base/served_formats.h, the one table of what the library serves, with the names
// of this program's formats.
#include "tools/orvex/served_table.h"

#include "base/served_formats.h"
#include "tools/orvex/picture.h"

namespace orvex {
namespace {

std::string Codes(CodeSet set) {
  std::string s;
  ForEachCode(set, [&](uint32_t code) { s += (s.empty() ? "" : ",") + std::to_string(code); });
  return s;
}

bool RowHolds(const ServedFormatRow& row, const PixelFormat& f) {
  return InCodeSet(row.components, f.componentCode) && InCodeSet(row.orders, f.componentOrder) &&
         row.pixelFormat == f.pixelFormat;
}

// The resolutions a format is served at in one direction, with or without thin raster:
// "full,half,quarter" or "-".
std::string Resolutions(const PixelFormat& f, CodecDirection direction, bool thinRaster) {
  CodeSet set = 0;
  for (const ServedFormatRow& row : kServedFormats)
    if (row.direction == direction && row.thinRaster == thinRaster && RowHolds(row, f)) set |= row.resolutions;
  std::string s;
  ForEachCode(set, [&](uint32_t code) {
    s += s.empty() ? "" : ",";
    s += code == kResolutionFull ? "full" : code == kResolutionHalf ? "half" : "quarter";
  });
  return s.empty() ? "-" : s;
}

}  // namespace

std::string ServedTableText() {
  std::string t = "direction\tcomponents\torders\tpixel_format\tresolutions\tthin_raster\tfield_layouts\tformats\n";
  for (const ServedFormatRow& row : kServedFormats) {
    std::string names;
    for (const PixelFormat& f : AllFormats())
      if (RowHolds(row, f)) names += (names.empty() ? "" : " ") + std::string(f.name);
    t += std::string(row.direction == CodecDirection::kEncode ? "encode" : "decode") + "\t" +
         Codes(row.components) + "\t" + Codes(row.orders) + "\t" + std::to_string(row.pixelFormat) + "\t" +
         Codes(row.resolutions) + "\t" + (row.thinRaster ? "yes" : "no") + "\t" + Codes(row.fieldLayouts) +
         "\t" + (names.empty() ? "-" : names) + "\n";
  }
  t += "\nformat\tencode\tdecode\tthin_raster_encode\tthin_raster_decode\n";
  for (const PixelFormat& f : AllFormats())
    t += std::string(f.name) + "\t" + Resolutions(f, CodecDirection::kEncode, false) + "\t" +
         Resolutions(f, CodecDirection::kDecode, false) + "\t" + Resolutions(f, CodecDirection::kEncode, true) +
         "\t" + Resolutions(f, CodecDirection::kDecode, true) + "\n";
  return t;
}

}  // namespace orvex
