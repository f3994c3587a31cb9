// CResampler: the base of the thin-raster line resamplers (compression ID 1244), which
// widen 1440-sample planar lines to the display width when decoding and narrow them when
// encoding. It owns the configuration, the work buffers and the choice of filter tables;
// the quality family (quality_polyline.h) and the draft family (draft_polyline.h) derive
// from it. The filter tables are in resampler_tables.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/records.h"
#include "platform/aligned_buffer.h"

class CDCTOutputFormatter;

// A polyphase line filter. Output k of group g is formed from taps[k] consecutive samples
// of the edge-extended line (edgeCopies copies of the first sample, the line, copies of
// the last sample), beginning at g x inputsPerGroup + start[k], each weighted by the next
// coefficient from coefficientOffset[k] on. Coefficients are in units of 1/2048.
struct PolyphaseFilterDescriptor {
  int32_t outputsPerGroup;
  int32_t inputsPerGroup;
  int32_t edgeCopies;
  int32_t start[11];
  int32_t coefficientOffset[11];
  int32_t taps[11];
  int32_t coefficients[64];
};

// The filter tables (resampler_tables.cpp). Up: coded width to display width; down: the
// reverse. The 3:2 and 2:3 luma and chroma tables hold the same values.
extern const PolyphaseFilterDescriptor g_polyphaseUp4x3;
extern const PolyphaseFilterDescriptor g_polyphaseDown3x4;
extern const PolyphaseFilterDescriptor g_polyphaseUp3x2Luma;
extern const PolyphaseFilterDescriptor g_polyphaseUp3x2Chroma;
extern const PolyphaseFilterDescriptor g_polyphaseDown2x3Luma;
extern const PolyphaseFilterDescriptor g_polyphaseDown2x3Chroma;
extern const PolyphaseFilterDescriptor g_polyphaseUp4x1;
extern const PolyphaseFilterDescriptor g_polyphaseDown1x4;
// Draft tap tables: phases of eight signed taps in units of 1/2048, tap 0 on the newest
// sample. The rows sum to 2048, 2049, 2049, 2048 and 2047, 2048, 2047; they are used as
// they stand.
constexpr int kDraftTaps = 8;
extern const int16_t g_draftTaps4x3[4 * kDraftTaps];
extern const int16_t g_draftTaps3x2[3 * kDraftTaps];

// Component index of a line operation: 1 luma (a line of sourceWidth samples), 2 Cr and
// 3 Cb (half as many).
enum ResamplerComponent : uint32_t { kResampleLuma = 1, kResampleCr = 2, kResampleCb = 3 };

class CResampler {
 public:
  CResampler();
  virtual ~CResampler();
  CResampler(const CResampler&) = delete;
  CResampler& operator=(const CResampler&) = delete;

  // Copies the record's fields, then chooses the filter tables of its mode and sizes the
  // work buffers for its widths. 0; or 3 (kResamplerNotConfigured) for a mode other than 1
  // to 4, a resolution code other than 1, 2 or 4, a width below 0 or above 8192, or
  // buffers that cannot be had. After a 3 the fields hold the new record, the tables chosen before are kept,
  // and the object counts as not configured until a Configure succeeds. 1 for a null record.
  virtual int32_t Configure(const ResamplerParams* params);

  // Resamples lines range->firstLine .. firstLine + lineCount - 1 (kept inside the planes)
  // of the planar Y, Cb, Cr buffer `source`. Widening (decode): hands each output line to
  // sink->FormatLines at its row below range->destination; `destination` is unused.
  // Narrowing (encode): writes the lines to the planes at `destination`; `sink` is unused.
  // 0 when done; 1 (kResamplerNullArgument) for a null source or range, a null sink or
  // range destination when widening, a null destination when narrowing; 3 before a
  // successful Configure. The base class resamples nothing and returns 0.
  virtual int32_t Resample(const void* source, void* destination, CDCTOutputFormatter* sink,
                           const LineRange* range);

  // One step of the reference draft filter over one plane (draft_polyline.cpp); empty here.
  virtual int32_t FilterLine(int16_t* history, int32_t outputsPerGroup, int32_t inputsPerGroup,
                             int32_t* phase, int32_t* notTaken, int32_t width,
                             const uint8_t** sourceCursor, uint8_t** outputCursor, int32_t step,
                             const int16_t* tapTable, int32_t normaliser, int32_t* written);

  // Line operations. Each returns 0; the classes that do not carry one keep an empty body.
  virtual int32_t UpsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                                 const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t UpsampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t DownsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                                   const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t InterpolateLine3Tap(const uint8_t* source, uint8_t* destination, uint32_t layout,
                                      uint32_t unused1, uint32_t unused2) = 0;
  virtual int32_t ResampleLine8Via10(const uint8_t* source, uint8_t* destination, uint32_t component,
                                     const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t ResampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t Interpolate4xLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                     const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t DecimateChroma2to1(const uint8_t* source, uint8_t* destination, uint32_t component,
                                     const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;
  virtual int32_t InterpolateChroma1to2(const uint8_t* source, uint8_t* destination, uint32_t component,
                                        const PolyphaseFilterDescriptor* descriptor, uint32_t mode) = 0;

  // Samples in a line of the component: sourceWidth (or destinationWidth) for luma, half
  // of it for chroma.
  int32_t SourceSamples(uint32_t component) const;
  int32_t DestinationSamples(uint32_t component) const;
  // Bytes usable at each work buffer's aligned address.
  size_t QualityLinesBytes() const { return qualityBuffer_.size(); }
  size_t PaddedLineBytes() const { return paddedBuffer_.size(); }
  size_t DraftLineBytes() const { return draftLumaBuffer_.size(); }

  // Configuration (copied from ResamplerParams by Configure).
  uint8_t configured = 0;
  uint8_t direction = 0;       // 1 widens (decoding); any other value narrows
  int32_t sourceWidth = 0;     // luma samples per source line
  int32_t planeLines = 0;      // lines per plane of the source (and narrowed) buffer
  uint32_t resolution = 1;
  uint32_t pixelFormat = 1;
  uint32_t componentCode = 4;
  int32_t rowBytes = 0;        // 0 or less: the packed row of the host's format
  int32_t fieldGap = 0;
  uint32_t mode = 0;           // resample mode 1 to 4
  int32_t destinationWidth = 0;
  // Work buffers, used from their 16-byte-aligned first byte: the draft output lines, the
  // quality driver's widened line set, the edge-extended copy of a line.
  uint8_t* draftCbLine = nullptr;
  uint8_t* draftCrLine = nullptr;
  uint8_t* draftLumaLine = nullptr;
  uint8_t* qualityLines = nullptr;
  uint8_t* paddedLine = nullptr;
  const PolyphaseFilterDescriptor* const* selectedUp = nullptr;    // upPair after a success
  const PolyphaseFilterDescriptor* const* selectedDown = nullptr;  // downPair after a success
  const PolyphaseFilterDescriptor* upPair[2] = {nullptr, nullptr};    // luma, chroma
  const PolyphaseFilterDescriptor* downPair[2] = {nullptr, nullptr};  // luma, chroma
  uint32_t fieldLayout = 0;
  int32_t outputsPerGroup = 0;  // the reference draft filter's geometry
  int32_t inputsPerGroup = 0;
  int32_t normaliser = 0;
  const int16_t* draftTable = nullptr;
  int32_t draftTablePhases = 0;  // rows of draftTable
  uint8_t* destination = nullptr;  // the range destination of the latest Resample
  uint32_t frameCoded = 1;
  uint32_t offsetBinary = 0;  // 1: widened samples carry the midpoint 512
  uint16_t tapCount = 0;

 protected:
  // The checks every Resample makes first: 1 for a null source or range, 3 before a
  // successful Configure; else stores the range's destination and returns 0.
  int32_t BeginResample(const void* source, const LineRange* range);
  // The lines of the range that lie inside the planes: [*first, *end).
  void LinesOfRange(const LineRange& range, int32_t* first, int32_t* end) const;
  // Row stride in the host's frame: rowBytes when above 0, else the packed row of the
  // format at destinationWidth.
  int64_t RowLength() const;
  // The configured draft geometry is one the reference draft filter can run: 1..16
  // outputs and inputs per group, 1..8 taps (its history), a positive divisor.
  bool DraftGeometryUsable() const;

 private:
  void CopyFields(const ResamplerParams& params);
  bool SizeWorkBuffers();
  bool SizeBuffer(plat::AlignedBuffer* buffer, size_t bytes);
  size_t DraftLineCapacity() const;

  plat::AlignedBuffer draftLumaBuffer_;
  plat::AlignedBuffer draftCbBuffer_;
  plat::AlignedBuffer draftCrBuffer_;
  plat::AlignedBuffer qualityBuffer_;
  plat::AlignedBuffer paddedBuffer_;
};

// Line `first` of the three planes of a planar buffer (the Y plane of `lines` lines of
// `width` samples, then the Cb and the Cr plane of `lines` lines of width / 2), moved on
// one line at a time.
template <class T>
struct PlaneCursor {
  PlaneCursor(T* base, int64_t width, int64_t lines, int64_t first)
      : y(base + first * width),
        cb(base + lines * width + first * (width / 2)),
        cr(base + lines * (width + width / 2) + first * (width / 2)),
        lumaStep(width),
        chromaStep(width / 2) {}
  void Next() {
    y += lumaStep;
    cb += chromaStep;
    cr += chromaStep;
  }
  T* y;
  T* cb;
  T* cr;
  int64_t lumaStep, chromaStep;
};

// Byte offsets of the quality driver's widened line set in qualityLines: the Y line of W
// 16-bit samples at 0, then the Cb and Cr lines of W / 2. The reference class keeps them
// contiguous; the SSE2 class starts each 16 bytes after the previous line's end rounded
// up to 16, so every line is 16-byte aligned.
struct QualityLineSet {
  size_t cbOffset;
  size_t crOffset;
  size_t endOffset;
};
QualityLineSet QualityLineSetFor(int32_t width, bool aligned);
