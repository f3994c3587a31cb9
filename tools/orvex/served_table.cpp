// Prints base/served_formats.h, the one table of what the library serves, with the names
// of this program's formats.
#include "tools/orvex/served_table.h"

#include "base/served_formats.h"
#include <vector>

#include "tools/orvex/picture.h"

namespace orvex {
namespace {

// Turns the rows of kServedFormats into text, either as a printed table or as the reason one
// request is refused. Both read the same rows and take format names from AllFormats, so an edited
// row changes the table and the advice together. Codes, Resolutions and List spell out code sets,
// the latter two after the sets of several rows may have been merged. ServedAdvice narrows step by
// step, from component order to format, resolution and field layout, and reports the first step
// that fails.
std::string Codes(CodeSet set) {
  std::string s;
  ForEachCode(set, [&](uint32_t code) { s += (s.empty() ? "" : ",") + std::to_string(code); });
  return s;
}

// Components and orders are sets in a row, but the pixel format is a single value. Direction, thin
// raster, resolutions and layouts are not looked at, so callers test those that matter to them.
bool RowHolds(const ServedFormatRow& row, const PixelFormat& f) {
  return InCodeSet(row.components, f.componentCode) && InCodeSet(row.orders, f.componentOrder) &&
         row.pixelFormat == f.pixelFormat;
}

// The resolutions a format is served at in one direction, with or without thin raster:
// "full,half,quarter" or "-".
std::string Resolutions(const PixelFormat& f, CodecDirection direction, bool thinRaster) {
  // Several rows may hold the same format, so their resolutions are merged before being spelled
  // out; a resolution found in two rows is printed once.
  CodeSet set = 0;
  for (const ServedFormatRow& row : kServedFormats)
    if (row.direction == direction && row.thinRaster == thinRaster && RowHolds(row, f)) set |= row.resolutions;
  std::string s;
  ForEachCode(set, [&](uint32_t code) {
    s += s.empty() ? "" : ",";
    // Whatever is neither full nor half prints as quarter, here, in List and in ServedAdvice; a
    // further resolution code would need its own branch in all three.
    s += code == kResolutionFull ? "full" : code == kResolutionHalf ? "half" : "quarter";
  });
  return s.empty() ? "-" : s;
}

// "1, 2 and 4" from a set of codes; `words` names resolutions instead.
std::string List(CodeSet set, bool words) {
  // The items are collected first because the joining word depends on which one is last: 1, 2, 4
  // becomes "1", then ", 2", then " and 4".
  std::vector<std::string> items;
  ForEachCode(set, [&](uint32_t code) {
    items.push_back(!words                       ? std::to_string(code)
                    : code == kResolutionFull   ? "full"
                    : code == kResolutionHalf   ? "half"
                                                : "quarter");
  });
  std::string s;
  for (size_t i = 0; i < items.size(); ++i)
    s += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
  return s;
}

// The first matching format wins. A BT.601 request also matches an entry listed under BT.709, so
// it gets that name instead of the bare "format component,order,pixel format" fallback.
std::string NameOf(const FormatRequest& r) {
  for (const PixelFormat& f : AllFormats())
    if (f.pixelFormat == r.pixelFormat && f.componentOrder == r.componentOrder &&
        (f.componentCode == r.componentCode || (f.componentCode == kComponentYcbcr709 && r.componentCode == kComponentYcbcr601)))
      return f.name;
  return "format " + std::to_string(r.componentCode) + "," + std::to_string(r.componentOrder) + "," +
         std::to_string(r.pixelFormat);
}

}  // namespace

std::string ServedAdvice(const FormatRequest& r, bool encode) {
  const CodecDirection d = encode ? CodecDirection::kEncode : CodecDirection::kDecode;
  const char* verb = encode ? "encodes" : "decodes";
  const std::string thin = r.thinRaster ? " with --thin-raster" : "";
  const std::string name = NameOf(r);
  // A component order that does not suit the component code is answered before the table is
  // searched, so the message names the valid orders rather than a list of formats.
  if (IsYcbcrComponent(r.componentCode) && !IsYcbcrOrder(r.componentOrder))
    return "YCbCr (component code 4 or 8) takes the component orders 1 and 2 only";
  if (r.componentCode == kComponentRgb && !IsRgbOrder(r.componentOrder))
    return "RGB (component code 2) takes the component orders 4 and 8 only";
  CodeSet resolutions = 0, layouts = 0;
  bool format = false;
  for (const ServedFormatRow& row : kServedFormats) {
    if (row.direction != d || row.thinRaster != r.thinRaster || !InCodeSet(row.components, r.componentCode) ||
        !InCodeSet(row.orders, r.componentOrder) || row.pixelFormat != r.pixelFormat)
      continue;
    format = true;
    resolutions |= row.resolutions;
    // Layouts come only from rows that serve the requested resolution, while resolutions come from
    // every matching row. If one row gave full with layouts 1 and 2 and another gave half with 1,
    // a half request would be offered layout 1 alone.
    if (InCodeSet(row.resolutions, r.resolution)) layouts |= row.fieldLayouts;
  }
  if (!format) {
    std::string names;
    for (const PixelFormat& f : AllFormats()) {
      // Each known format is tried in a copy of the request that keeps its thin raster setting but
      // asks for full resolution and interleaved fields, so the request's own resolution or layout
      // cannot hide an alternative.
      FormatRequest q = r;
      q.componentCode = f.componentCode, q.componentOrder = f.componentOrder, q.pixelFormat = f.pixelFormat;
      q.resolution = kResolutionFull, q.fieldLayout = kLayoutInterleaved;
      if (IsServed(d, q)) names += (names.empty() ? "" : " ") + std::string(f.name);
    }
    return name + " is not served" + thin + "; the library " + verb + " " + names;
  }
  if (!InCodeSet(resolutions, r.resolution))
    return name + " " + verb + thin + " at " + List(resolutions, true) + " resolution only";
  // The resolution test has passed, so at least one row has contributed its layouts here.
  if (!InCodeSet(layouts, r.fieldLayout)) {
    std::string why;
    if (encode) why = ": encoding takes frames that hold both fields";
    // Decoding at full resolution gets the list of layouts without a reason.
    if (!encode && r.resolution != kResolutionFull) why = ": reduced resolution keeps one field";
    return name + " " + verb + thin + (r.resolution == kResolutionFull ? "" : r.resolution == kResolutionHalf ? " at half resolution" : " at quarter resolution") +
           " in the field layouts " + List(layouts, false) + " only" + why;
  }
  // Some single row now serves the whole request, because layouts were gathered only from rows
  // with the requested resolution.
  return "";
}

std::string ServedTableText() {
  std::string t = "direction\tcomponents\torders\tpixel_format\tresolutions\tthin_raster\tfield_layouts\tformats\n";
  for (const ServedFormatRow& row : kServedFormats) {
    std::string names;
    for (const PixelFormat& f : AllFormats())
      if (RowHolds(row, f)) names += (names.empty() ? "" : " ") + std::string(f.name);
    // The values must follow the column order of the heading line above. A row that matches none
    // of this program's formats shows "-" for its names.
    t += std::string(row.direction == CodecDirection::kEncode ? "encode" : "decode") + "\t" +
         Codes(row.components) + "\t" + Codes(row.orders) + "\t" + std::to_string(row.pixelFormat) + "\t" +
         Codes(row.resolutions) + "\t" + (row.thinRaster ? "yes" : "no") + "\t" + Codes(row.fieldLayouts) +
         "\t" + (names.empty() ? "-" : names) + "\n";
  }
  // The empty line separates the two tables. The four Resolutions calls below must keep this
  // heading's order: both directions without thin raster, then both with it.
  t += "\nformat\tencode\tdecode\tthin_raster_encode\tthin_raster_decode\n";
  for (const PixelFormat& f : AllFormats())
    t += std::string(f.name) + "\t" + Resolutions(f, CodecDirection::kEncode, false) + "\t" +
         Resolutions(f, CodecDirection::kDecode, false) + "\t" + Resolutions(f, CodecDirection::kEncode, true) +
         "\t" + Resolutions(f, CodecDirection::kDecode, true) + "\n";
  return t;
}

}  // namespace orvex
