// CDCTInputFormatter: the base of every input formatter, which turns one macroblock row
// of host pixels into centred DCT input blocks, or lines of it into planar lines for the
// thin-raster resampler.
#pragma once

#include <cstdint>

#include "base/records.h"
#include "base/formatter.h"
#include "transforms/fdct.h"

class CDCTInputFormatter : public Formatter {
 public:
  CDCTInputFormatter() = default;
  ~CDCTInputFormatter() override = default;

  // Copies `info` through Formatter::SetInfo and marks the object initialised; the
  // caller then applies the encode field gap and row bytes. Returns 0, or -2 (and stays
  // as it was) for a null record.
  int32_t Init(const FormatterInfo_t* info);

  // One macroblock row: `src` is the first byte of the row's first line in the host
  // frame (as the field layout arranges it), `dst` room for mbCount 1024-byte records.
  // `reserved` is ignored. Returns 0, -1 not initialised, -2 null pointer, -3 layout.
  virtual int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                               const FormatCallParams* params) = 0;
  // Lines [firstLine, endLine) of a macroblock row, taken in pairs, into the planar Y,
  // Cb, Cr buffer `planar`. Returns 0, -1, -2, -3, -6 (line-step code) or 12 (chroma mode).
  virtual int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                              const FormatCallParams* params) = 0;
  // FormatBlocks of mbCount macroblocks, then transform.Forward of the records in place:
  // FormatBlocks' failure, else what Forward returns. A class may hand the transform its
  // records in another form for the calls it has a fast path for (the coefficients are
  // the same).
  virtual int32_t FormatAndTransformBlocks(const void* src, int16_t* dst, uint32_t mbCount,
                                           const FormatCallParams* params, CForwardDCT& transform);

  uint32_t initialised = 0;
};
