// The quality resampler: CBaseQualityPolyLine (reference; every line operation in its
// general form, driven by the descriptor it is given) and its SSE2 twin
// COptQualityPolyLine (built-in coefficient rows chosen by the mode). The kernel factory
// builds them for full resolution, where they widen 1440-sample 10-bit lines to 1920
// (decoding) and narrow 1920 to 1440 (encoding), at 8-bit precision.
//
// The twins give identical results, sample for sample and source line for source line,
// for every line length, with two documented differences of the SSE2 class: its 10-bit
// and 8-bit polyphase operations do nothing in modes other than 1 to 3 (mode 4 is served
// by the general forms only) and use their built-in rows whatever descriptor is passed;
// ResampleLine8 and Interpolate4xLine8 always filter with the 1:4 and 4:1 tables.
#pragma once

#include <cstdint>

#include "resampler/resampler.h"

class CBaseQualityPolyLine : public CResampler {
 public:
  // The quality driver (quality_polyline.cpp): widening passes every output line to the
  // sink with firstLine 0 and one line; narrowing writes the destination planes.
  int32_t Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                   const LineRange* range) override;

  // 10-bit lines (quality_polyline.cpp). The source line is rewritten with its
  // conditioned levels. Up: codes 4..1016 around 512; down: signed levels -508..507.
  // Outputs: L x ceil(n / M), at most the destination line's length.
  int32_t UpsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                         const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t DownsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                           const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  // 8-bit lines (quality_lines8.cpp); the source line is not written. L x ceil(n / M)
  // outputs (4n for Interpolate4xLine8, ceil(n / 2) and 2n for the chroma filters).
  int32_t UpsampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                        const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t ResampleLine8Via10(const uint8_t* source, uint8_t* destination, uint32_t component,
                             const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t ResampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                        const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t Interpolate4xLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                             const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  // Fixed filters on lines of any length: 7 taps / 2048 at every second position, and
  // 3 taps / 1024 (even outputs) with 4 taps / 1024 (odd outputs) between samples.
  int32_t DecimateChroma2to1(const uint8_t* source, uint8_t* destination, uint32_t component,
                             const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t InterpolateChroma1to2(const uint8_t* source, uint8_t* destination, uint32_t component,
                                const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  // Not a quality filter.
  int32_t InterpolateLine3Tap(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t) override { return 0; }

 protected:
  // The driver of both classes; `alignedLines` selects the SSE2 class's work line set.
  int32_t Drive(const void* source, void* destination, CDCTOutputFormatter* sink,
                const LineRange* range, bool alignedLines);
  // The general 8-bit polyphase loop with a conversion of the source bytes (shared by
  // UpsampleLine8 and ResampleLine8Via10 of both classes).
  int32_t GeneralLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                       const PolyphaseFilterDescriptor* descriptor, int finishCode);

 private:
  int32_t WidenLines(int16_t* source, CDCTOutputFormatter* sink, const LineRange& range,
                     bool alignedLines);
  int32_t NarrowLines(int16_t* source, int16_t* destination, const LineRange& range);
};

class COptQualityPolyLine : public CBaseQualityPolyLine {
 public:
  int32_t Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                   const LineRange* range) override;
  // quality_polyline_sse2.cpp: modes 1 and 3 the 4:3 / 3:4 rows, 2 the 3:2 / 2:3 rows,
  // any other mode nothing.
  int32_t UpsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                         const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t DownsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                           const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  // quality_lines8_sse2.cpp.
  int32_t UpsampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                        const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t ResampleLine8Via10(const uint8_t* source, uint8_t* destination, uint32_t component,
                             const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t ResampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                        const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t Interpolate4xLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                             const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t DecimateChroma2to1(const uint8_t* source, uint8_t* destination, uint32_t component,
                             const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
  int32_t InterpolateChroma1to2(const uint8_t* source, uint8_t* destination, uint32_t component,
                                const PolyphaseFilterDescriptor* descriptor, uint32_t mode) override;
};
