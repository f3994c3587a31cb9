// The rows of the reference semi-planar writers that read the even lines of their planes
// (signed 2.14 and v210): output row r takes luma line 2r and a chroma line, or the rounded
// mean of two, by the chroma mode and the record's 4:2:0 words.
#pragma once

#include <cstdint>

#include "base/format_codes.h"
#include "base/records.h"

// Calls row(r, a, b) for every output row r of a call of lineCount rows: chroma line a, and
// b >= 0 for a row that averages lines a and b. Chroma mode 1: line 2r. Mode 256 with
// interlacedChroma 1: line r, or (chromaSiting set) the mean of lines r - 1 and r, the last
// row line n - 2 alone. Mode 256 otherwise, rows in pairs: chroma lines 0, 2, 4, ...; with
// siting 0 row 2j + 1 averages lines 2j and 2j + 2, with siting set row 2j averages 2j - 2
// and 2j; both edges take one line. A line before the plane is never read (line 0 stands in).
// Any other chroma mode has no rows.
template <class Fn>
void ForEachEvenLineRow(uint32_t chromaMode, uint32_t lineCount, const FormatCallParams& params, Fn&& row) {
  auto clamp0 = [](int64_t v) { return v < 0 ? 0 : v; };
  const bool shifted = params.chromaSiting != 0;
  if (chromaMode == kChroma422) {
    for (uint32_t r = 0; r < lineCount; ++r) row(r, 2 * int64_t(r), int64_t(-1));
  } else if (chromaMode == kChroma420 && params.interlacedChroma == 1) {
    for (uint32_t r = 0; r < lineCount; ++r) {
      if (!shifted) row(r, int64_t(r), int64_t(-1));
      else if (r + 1 == lineCount) row(r, clamp0(int64_t(lineCount) - 2), int64_t(-1));
      else row(r, clamp0(int64_t(r) - 1), int64_t(r));
    }
  } else if (chromaMode == kChroma420) {
    const uint32_t H = lineCount / 2;
    for (uint32_t j = 0; j < H; ++j) {
      const int64_t c = 2 * int64_t(j);
      if (!shifted) {
        row(2 * j, c, int64_t(-1));
        if (j + 1 < H) row(2 * j + 1, c, c + 2);
        else row(2 * j + 1, c, int64_t(-1));
      } else {
        if (j == 0) row(0u, int64_t(0), int64_t(-1));
        else row(2 * j, c - 2, c);
        row(2 * j + 1, c, int64_t(-1));
      }
    }
  }
}
