// CResampler: the interface of the thin-raster line resamplers (compression ID 1244), which
// widen 1440-sample planar lines to the display width when decoding and narrow them when
// encoding. The filters and the classes that implement them live beside this header.
#pragma once

#include <cstdint>

#include "base/records.h"

class CDCTOutputFormatter;

class CResampler {
 public:
  CResampler() = default;
  virtual ~CResampler() = default;
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // Copies the record, marks the resampler configured and selects the filter tables of
  // params->filterMode. 0, or 3 when the mode is not 1 to 4 (the
  // resampler stays marked configured).
  virtual int32_t Configure(const ResamplerParams* params) = 0;

  // Resamples lines range->firstLine .. firstLine + lineCount - 1 of the planar Y, Cb, Cr
  // buffer `source`. Widening (decode): passes each output line to sink->FormatLines at the
  // range's destinations; `destination` is unused. Narrowing (encode): writes the lines to
  // `destination`, `sink` is null. 0 when done, 1 (kResamplerNullArgument) for a null
  // source or range (or sink when widening), 3 (kResamplerNotConfigured) before Configure.
  virtual int32_t Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                           const LineRange* range) = 0;
};
