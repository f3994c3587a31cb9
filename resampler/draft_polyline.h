// The draft resampler, which widens 8-bit planar lines when a thin-raster picture is
// decoded at half or quarter resolution (720 or 360 luma samples to 960 or 480):
// CBaseDraftPolyLine (reference: a general polyphase filter whose geometry and taps come
// from the configuration) and its SSE2 twin COptiDraftPolyLine (built-in taps: the 4:3
// filter in modes 1 and 3, the 3:2 filter otherwise). Each output line goes to the sink's
// FormatLines with the line's index, one line and no record.
//
// With the codec's configuration (mode 1, 4 outputs per 3 inputs, 8 taps, divisor 2048)
// the twins hand the sink identical lines for every source width that is a multiple of 6
// (and in mode 2, with 3 outputs per 2 inputs configured, of 4).
// Documented differences: the SSE2 class ignores the configured geometry and table, and
// the reference class refuses (3) a geometry it cannot run: more than 8 taps, no table,
// or a table with fewer phases than outputs per group.
#pragma once

#include <cstdint>

#include "resampler/resampler.h"

class CBaseDraftPolyLine : public CResampler {
 public:
  int32_t Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                   const LineRange* range) override;
  // One step of one plane: takes source samples into the history while the phase is at
  // least L, then forms outputs for phases below L (advancing by M), dropping them until
  // tapCount / 2 samples have been taken. Returns 0.
  int32_t FilterLine(int16_t* history, int32_t outputsPerGroup, int32_t inputsPerGroup, int32_t* phase,
                     int32_t* notTaken, int32_t width, const uint8_t** sourceCursor, uint8_t** outputCursor,
                     int32_t step, const int16_t* tapTable, int32_t normaliser, int32_t* written) override;

  int32_t UpsampleLine10(int16_t*, int16_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override { return 0; }
  int32_t UpsampleLine8(const uint8_t*, uint8_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override {
    return 0;
  }
  int32_t DownsampleLine10(int16_t*, int16_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override {
    return 0;
  }
  int32_t InterpolateLine3Tap(const uint8_t*, uint8_t*, uint32_t, uint32_t, uint32_t) override { return 0; }
  int32_t ResampleLine8Via10(const uint8_t*, uint8_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override {
    return 0;
  }
  int32_t ResampleLine8(const uint8_t*, uint8_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override {
    return 0;
  }
  int32_t Interpolate4xLine8(const uint8_t*, uint8_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override {
    return 0;
  }
  int32_t DecimateChroma2to1(const uint8_t*, uint8_t*, uint32_t, const PolyphaseFilterDescriptor*, uint32_t) override {
    return 0;
  }
  int32_t InterpolateChroma1to2(const uint8_t*, uint8_t*, uint32_t, const PolyphaseFilterDescriptor*,
                                uint32_t) override {
    return 0;
  }

 protected:
  // The checks of both drivers: 1 for a null source, sink or range (before anything else)
  // or a null range destination; 3 before a successful Configure.
  int32_t BeginDraft(const void* source, CDCTOutputFormatter* sink, const LineRange* range);
  // Row n of the host's frame: destination + n x stride.
  int64_t DraftStride() const { return RowLength(); }

 private:
  // Moves samples into the history while the phase is at least L (the cursor stays on
  // the last sample once the line is taken). Returns 0.
  int32_t DraftShiftInSamples(int16_t* history, int32_t taps, int32_t outputsPerGroup, int32_t* phase,
                              int32_t* notTaken, const uint8_t** sourceCursor, int32_t step);
  bool GeometryUsable() const;
  void FilterPlanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr);
};

class COptiDraftPolyLine : public CBaseDraftPolyLine {
 public:
  int32_t Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                   const LineRange* range) override;
  // Two outputs per three samples with taps (498, 1499, 51, 0) and (0, 51, 1499, 498),
  // (sum + 1024) >> 11: layout 1 takes every source byte and writes 960 samples, any other
  // layout every second byte and writes 480. Reads source bytes 0 .. 1440 (1441 bytes).
  int32_t InterpolateLine3Tap(const uint8_t* source, uint8_t* destination, uint32_t layout, uint32_t unused1,
                              uint32_t unused2) override;
};
