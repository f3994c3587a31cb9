// The frame the RGB line and semi-planar writers share (reference and SSE2): where the
// lines of one call go in the host's frame, which chroma lines feed each row of a band of
// vertically interpolated chroma, and the rounded scalar conversion of a whole line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "base/field_geometry.h"
#include "base/status.h"
#include "formatters/output/rgb_convert.h"

namespace rgblines {

// ---------------------------------------------------------------------------------
// Row placement of the 10-bit line writers.
// ---------------------------------------------------------------------------------

// Where line i of a call goes: a call of at most one line, and a multi-line call in a
// layout of one raster, put line i at (firstLine + i) rows; a multi-line call in a stacked
// layout alternates between the two fields' areas, line pairs one row apart from
// (firstLine x S) / 2 in each.
struct LinePlacement {
  uint64_t rowBytes = 0;
  uint32_t firstLine = 0;
  bool stacked = false;
  bool firstFieldBelow = false;
  uint64_t secondArea = 0;  // (height / 2) rows and the field gap
  uint64_t Offset(uint32_t i) const {
    if (!stacked) return (uint64_t(firstLine) + i) * rowBytes;
    const bool lower = (i % 2 == 1) != firstFieldBelow;
    return uint64_t(firstLine) * rowBytes / 2 + uint64_t(i / 2) * rowBytes + (lower ? secondArea : 0);
  }
};

// kKernelBadStructure for a multi-line call in a layout without a placement, and for one in
// a stacked layout with an odd first line (its rows would start half a row into the frame).
inline int32_t PlaceLines(int32_t fieldLayout, uint16_t height, uint32_t fieldGap, uint64_t rowBytes,
                          uint32_t firstLine, uint32_t numLines, LinePlacement* p) {
  p->rowBytes = rowBytes;
  p->firstLine = firstLine;
  if (numLines <= 1) return kKernelOk;
  if (fieldLayout <= 0) return kKernelBadStructure;
  const FieldGeometry g = DecodeFieldLayout(static_cast<uint32_t>(fieldLayout), true, kResolutionFull, rowBytes,
                                            fieldGap, height);
  if (g.placement == FieldPlacement::kInvalid) return kKernelBadStructure;
  if (g.stacked && firstLine % 2 != 0) return kKernelBadStructure;
  p->stacked = g.stacked;
  p->firstFieldBelow = g.firstFieldBelow;
  p->secondArea = g.secondArea;
  return kKernelOk;
}

// ---------------------------------------------------------------------------------
// Bands of 4:2:0 chroma (the vertical paths and semi-planar layouts).
// ---------------------------------------------------------------------------------

// Full height: one chroma line per output row (direct, or the mean of lines i - 1 and i);
// half height: one chroma line per two output rows, line k sited on row 2k (even) or 2k + 1
// (odd), the rows between taking the mean of their two neighbours.
enum class BandLayout : uint8_t { kFullDirect, kFullShifted, kHalfEven, kHalfOdd };

// The writers' differences within one layout.
struct BandRules {
  bool firstEdge = false;  // the band starts at the picture's top (odd half height)
  bool lastEdge = false;   // the band ends at the picture's bottom
  // Full shifted with lastEdge: the last row takes chroma line n - 1 - lastAloneBack alone.
  uint32_t lastAloneBack = 1;
  // Half height, odd: with firstEdge and fewer than two rows, row 0 is still written.
  bool loneTopRow = false;
  // Half height: write all rows of one parity first (even layout: evens, odd layout: row 0
  // when firstEdge, then odds, then the other evens) instead of in rising order. The order
  // shows only where rows coincide (a row step of 0).
  bool parityOrder = false;
};

// Chroma of one output row: line a, or the rounded-up mean of lines a and b.
struct BandRow {
  uint32_t row;
  int64_t a, b;  // b == a: line a alone
};

// Calls fn(BandRow) for every row the layout writes out of `rows` asked for, in the
// writer's order. Lines -1 (before the band) and past the band are named as the layouts
// say; the caller provides them.
template <class Fn>
void ForEachBandRow(BandLayout layout, uint32_t rows, const BandRules& r, Fn&& fn) {
  switch (layout) {
    case BandLayout::kFullDirect:
      for (uint32_t i = 0; i < rows; ++i) fn(BandRow{i, i, i});
      return;
    case BandLayout::kFullShifted:
      for (uint32_t i = 0; i < rows; ++i) {
        if (r.lastEdge && i + 1 == rows) {
          const int64_t alone = int64_t(rows) - 1 - r.lastAloneBack;
          fn(BandRow{i, alone, alone});
        } else {
          fn(BandRow{i, int64_t(i) - 1, int64_t(i)});
        }
      }
      return;
    case BandLayout::kHalfEven: {
      const uint32_t q = rows / 2;
      auto even = [&](uint32_t k) { fn(BandRow{2 * k, k, k}); };
      auto odd = [&](uint32_t k) {
        if (r.lastEdge && k + 1 == q) fn(BandRow{2 * k + 1, k, k});
        else fn(BandRow{2 * k + 1, k, int64_t(k) + 1});
      };
      if (r.parityOrder) {
        for (uint32_t k = 0; k < q; ++k) even(k);
        for (uint32_t k = 0; k < q; ++k) odd(k);
      } else {
        for (uint32_t k = 0; k < q; ++k) { even(k); odd(k); }
      }
      return;
    }
    case BandLayout::kHalfOdd: {
      const uint32_t q = rows / 2;
      auto top = [&]() { fn(r.firstEdge ? BandRow{0, 0, 0} : BandRow{0, -1, 0}); };
      auto even = [&](uint32_t k) { fn(BandRow{2 * k, int64_t(k) - 1, k}); };
      auto odd = [&](uint32_t k) { fn(BandRow{2 * k + 1, k, k}); };
      if (q == 0) {
        if (r.firstEdge && r.loneTopRow && rows > 0) top();
        return;
      }
      if (r.parityOrder) {
        if (r.firstEdge) top();
        for (uint32_t k = 0; k < q; ++k) odd(k);
        if (!r.firstEdge) top();
        for (uint32_t k = 1; k < q; ++k) even(k);
      } else {
        top();
        odd(0);
        for (uint32_t k = 1; k < q; ++k) { even(k); odd(k); }
      }
      return;
    }
  }
}

// ---------------------------------------------------------------------------------
// The rounded scalar conversion of a line (reference writers, and the pixels after the
// last whole group of the SSE2 8-bit line writers).
// ---------------------------------------------------------------------------------

// How odd pixels take their chroma: the rounded-up mean (c + c' + 1) / 2 or the truncated
// mean (c + c') / 2 of their sample and the next (halved toward zero); the pixel that ends
// a 16-pixel group, and the line's last pixel, take their own sample, so nothing past the
// line is read.
enum class OddChroma : uint8_t { kRoundedMean, kTruncatedMean };

// Pixels [from, to) of a line of `width` pixels into out (pixel `from` first): y[x] and
// chroma x / 2 of T samples, converted by RoundedRgb with chroma midpoint `mid` and clamp
// `max`, each component encoded by E::Encode and stored at the slot positions.
template <class E, class T>
void RoundedLine(const T* y, const T* cb, const T* cr, uint32_t from, uint32_t to, uint32_t width, int32_t mid,
                 int32_t max, OddChroma odd, const rgbconv::Q14Matrix& m, const rgbconv::ComponentSlots& s,
                 uint8_t* out) {
  using Unit = typename E::Unit;
  for (uint32_t x = from; x < to; ++x) {
    const uint32_t k = x / 2;
    int32_t b = cb[k], r = cr[k];
    if (x % 2 == 1 && x % 16 != 15 && x + 1 != width) {
      const int32_t round = odd == OddChroma::kRoundedMean ? 1 : 0;
      b = (b + cb[k + 1] + round) / 2;
      r = (r + cr[k + 1] + round) / 2;
    }
    const rgbconv::Rgb c = rgbconv::RoundedRgb(y[x], b, r, m, mid, max);
    Unit px[4];
    px[s.a] = Unit{0};
    px[s.r] = E::Encode(c.r);
    px[s.g] = E::Encode(c.g);
    px[s.b] = E::Encode(c.b);
    std::memcpy(out + size_t(x - from) * sizeof(px), px, sizeof(px));
  }
}

}  // namespace rgblines
