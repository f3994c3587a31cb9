// Where a macroblock row lands in the host frame, shared by both decoder classes.
#include "base/field_geometry.h"
#include "base/geometry.h"
#include "decoder/hd_decoder.h"

RowDestinations ComputeRowDestinations(const DecoderPicture& pic, uint32_t pixelFormat,
                                       uint32_t componentCode, uint32_t frameCoded, int row) {
  const uint32_t res = DivisorOfResolution(pic.resolution);
  const int b = res == kResolutionQuarter ? 1 : 0;
  // Rows are spaced by the formatter's own line stride, so default row bytes at half and
  // quarter resolution follow the reduced width (and v210 its 48-pixel groups).
  const uint64_t rowBytes =
      EffectiveRowBytes(pic.rowBytes, pixelFormat, componentCode, pic.rasterWidth, res);
  const FieldGeometry g = DecodeFieldLayout(pic.fieldLayout, frameCoded == 1, pic.resolution);
  const bool interleaved = g.placement == FieldPlacement::kInterleaved;
  // Host lines per macroblock row: a field line is every other frame line in the
  // interleaved layouts; elsewhere a frame-coded row splits over two field areas.
  const uint64_t lines = g.rowsPerMacroblockRow;
  RowDestinations d;
  const uint64_t o = lines * rowBytes * static_cast<uint64_t>(row < 0 ? 0 : row);
  uint64_t p = 0;
  if (pixelFormat == kPixel8Plus2) {
    // The 2-bit plane of the picture area (rowBytes / 4 per line) comes first; in the
    // interleaved layouts the second field's 8-bit plane starts one 8-bit line lower (the
    // driver already moved its base by rowBytes / 4).
    const uint64_t areaLines = (interleaved ? pic.rasterLines : pic.rasterLines >> 1) >> b;
    p = ((areaLines * rowBytes) >> 2) +
        (interleaved ? (rowBytes - (rowBytes >> 2)) * pic.fieldIndex : 0);
  }
  d.imageRow = p + o;
  d.twoBitRow = o >> 2;
  return d;
}
