// Field geometry: what a field layout code means for where the lines of a coded picture
// lie in the host's frame. The one decoding of a field layout shared by the macroblock
// walk, the line writers, the input formatters, the reduced-resolution transforms, the
// decoder's row destinations, the encoder's picture sources and the host-frame extent.
// Each caller reads the frame-coding word its own way and passes the result.
#pragma once

#include <cstdint>

#include "base/format_codes.h"

struct FieldGeometry {
  FieldPlacement placement = FieldPlacement::kInvalid;

  // Stacked layouts: the two fields lie in two areas, the lower one `secondArea` bytes
  // (or units, as the caller's row bytes are) from the top: (lines >> 1) rows and the
  // field gap. 0 for every other layout.
  bool stacked = false;
  bool firstFieldBelow = false;  // lower-first stacking: the first field's area is the lower one
  uint64_t secondArea = 0;

  // The coded picture's own lines (the whole frame when frame-coded, one field when not):
  bool splitsLines = false;  // frame-coded and stacked: even lines in the first field's area, odd in the second's
  uint32_t firstLine = 0;    // the first line kept: 1 when a frame keeps only its second field's lines
  uint32_t lineStep = 1;     // lines from one kept line to the next: 2 when a frame keeps one field
  uint32_t rowStep = 1;      // host rows between successive lines placed in one area: 2 for a
                             // field of an interleaved frame
  // Host rows that one macroblock row of the picture covers (in each area when split). A
  // code that names no placement counts as a separated layout. At half resolution the
  // kept field already halves the height, so the rows are those of full resolution; at
  // quarter resolution they are halved once more.
  uint32_t rowsPerMacroblockRow = 16;

  // The block writers place the layout's lines at this resolution: every layout at full
  // resolution, the single-field layouts at half and quarter resolution, nothing at any
  // other resolution code. `servedSplitRows`: the same for macroblock rows that carry
  // eight lines of each field (FormatCallParams::fieldPerBlockRow), which leaves out the
  // single-field layouts at full resolution.
  bool served = false;
  bool servedSplitRows = false;
};

// `layout` is the FieldLayoutCode (a negative signed word is just an unknown code),
// `resolution` the ResolutionCode; rowBytes, fieldGap and lines (of the whole frame in
// the host, at this resolution) only give secondArea.
constexpr FieldGeometry DecodeFieldLayout(uint32_t layout, bool frameCoded, uint32_t resolution,
                                          uint64_t rowBytes = 0, uint64_t fieldGap = 0,
                                          uint32_t lines = 0) {
  FieldGeometry g;
  g.placement = FieldPlacementOf(layout);
  const bool interleaved = g.placement == FieldPlacement::kInterleaved;
  const bool single = g.placement == FieldPlacement::kFirstFieldOnly ||
                      g.placement == FieldPlacement::kSecondFieldOnly;
  g.stacked = g.placement == FieldPlacement::kStackedUpperFirst ||
              g.placement == FieldPlacement::kStackedLowerFirst;
  g.firstFieldBelow = g.placement == FieldPlacement::kStackedLowerFirst;
  g.secondArea = g.stacked ? uint64_t(lines >> 1) * rowBytes + fieldGap : 0;

  g.splitsLines = g.stacked && frameCoded;
  if (single && frameCoded) {
    g.lineStep = 2;
    g.firstLine = g.placement == FieldPlacement::kSecondFieldOnly ? 1 : 0;
  }
  g.rowStep = interleaved && !frameCoded ? 2 : 1;
  const uint32_t frameRows = interleaved ? 16 : 8;
  g.rowsPerMacroblockRow = (frameCoded ? frameRows : 2 * frameRows) >> (resolution == kResolutionQuarter ? 1 : 0);

  if (resolution == kResolutionFull) {
    g.served = g.placement != FieldPlacement::kInvalid;
    g.servedSplitRows = interleaved || g.stacked;
  } else if (IsResolutionCode(resolution)) {
    g.served = g.servedSplitRows = single;
  }
  return g;
}
