// CResampler: construction, work buffers, Configure and the checks every Resample shares.
#include "resampler/resampler.h"

#include <algorithm>

#include "base/format_codes.h"
#include "base/geometry.h"
#include "base/status.h"

namespace {

constexpr size_t Round16(size_t v) { return (v + 15) & ~size_t(15); }

// The widths the buffers are first sized for: a 1920-sample display line.
constexpr int32_t kInitialWidth = 1920;
// Lines wider than this (four times the widest raster of the library) are refused: the
// buffers are sized from the widths.
constexpr int32_t kMaxLineWidth = 8192;
// Words the edge-extended copy of a line holds beyond its samples: the largest edge
// extension in front (7) and the furthest reach of a filter window behind the last
// group (at most 24 words), rounded up.
constexpr size_t kExtensionWords = 64;

bool IsResolution(uint32_t code) {
  return code == kResolutionFull || code == kResolutionHalf || code == kResolutionQuarter;
}

}  // namespace

QualityLineSet QualityLineSetFor(int32_t width, bool aligned) {
  const size_t w = width > 0 ? size_t(width) : 0;
  const size_t yBytes = 2 * w, cBytes = 2 * (w / 2);
  QualityLineSet s;
  if (aligned) {
    s.cbOffset = Round16(yBytes) + 16;
    s.crOffset = s.cbOffset + Round16(cBytes) + 16;
  } else {
    s.cbOffset = yBytes;
    s.crOffset = yBytes + cBytes;
  }
  s.endOffset = s.crOffset + cBytes;
  return s;
}

CResampler::CResampler() {
  // The codec's widths (1440 and 1920) fit these; Configure grows them for wider lines.
  sourceWidth = destinationWidth = kInitialWidth;
  outputsPerGroup = 4;
  inputsPerGroup = 3;
  tapCount = kDraftTaps;
  normaliser = 2048;
  (void)SizeWorkBuffers();
  sourceWidth = destinationWidth = 0;
  outputsPerGroup = inputsPerGroup = normaliser = 0;
  tapCount = 0;
}

CResampler::~CResampler() = default;

int32_t CResampler::SourceSamples(uint32_t component) const {
  return component == kResampleLuma ? sourceWidth : sourceWidth / 2;
}

int32_t CResampler::DestinationSamples(uint32_t component) const {
  return component == kResampleLuma ? destinationWidth : destinationWidth / 2;
}

void CResampler::CopyFields(const ResamplerParams& p) {
  direction = p.direction;
  sourceWidth = p.sourceWidth;
  planeLines = static_cast<int32_t>(p.lines);
  resolution = p.resolution;
  pixelFormat = p.pixelFormat;
  componentCode = p.componentCode;
  rowBytes = static_cast<int32_t>(p.rowBytes);
  fieldGap = static_cast<int32_t>(p.fieldGap);
  mode = p.filterMode;
  destinationWidth = static_cast<int32_t>(p.destinationWidth);
  fieldLayout = p.fieldLayout;
  outputsPerGroup = static_cast<int32_t>(p.outputsPerGroup);
  inputsPerGroup = static_cast<int32_t>(p.inputsPerGroup);
  normaliser = static_cast<int32_t>(p.normaliser);
  frameCoded = p.frameCoded;
  offsetBinary = p.offsetBinary;
  tapCount = p.tapCount;
}

size_t CResampler::DraftLineCapacity() const {
  const size_t w = sourceWidth > 0 ? size_t(sourceWidth) : 0;
  size_t need = 2 * w;  // the SSE2 filters give 4 samples per 3, or 3 per 2
  if (DraftGeometryUsable()) {
    // The reference filter takes one sample or more per step, up to the line and T
    // copies of its last sample, and forms at most ceil(L / M) outputs per step.
    const size_t perStep = size_t(outputsPerGroup + inputsPerGroup - 1) / size_t(inputsPerGroup);
    need = std::max(need, (w + tapCount + 2) * perStep);
  }
  return Round16(need + 16);
}

bool CResampler::SizeBuffer(plat::AlignedBuffer* buffer, size_t bytes) {
  if (buffer->size() >= bytes && !buffer->empty()) return true;
  return buffer->Allocate(bytes);  // zero-filled; left empty on failure
}

// Grows each buffer to what the configured widths need; never shrinks one.
bool CResampler::SizeWorkBuffers() {
  const size_t source = sourceWidth > 0 ? size_t(sourceWidth) : 0;
  const size_t draft = DraftLineCapacity();
  bool ok = SizeBuffer(&draftLumaBuffer_, draft);
  ok = SizeBuffer(&draftCbBuffer_, draft) && ok;
  ok = SizeBuffer(&draftCrBuffer_, draft) && ok;
  ok = SizeBuffer(&qualityBuffer_, Round16(QualityLineSetFor(destinationWidth, true).endOffset) + 16) && ok;
  ok = SizeBuffer(&paddedBuffer_, 2 * (source + kExtensionWords)) && ok;
  draftLumaLine = draftLumaBuffer_.data();
  draftCbLine = draftCbBuffer_.data();
  draftCrLine = draftCrBuffer_.data();
  qualityLines = qualityBuffer_.data();
  paddedLine = paddedBuffer_.data();
  return ok;
}

int32_t CResampler::Configure(const ResamplerParams* params) {
  if (params == nullptr) return kResamplerNullArgument;
  CopyFields(*params);
  // Not configured until tables and buffers are in place: a Resample in between would
  // reach line operations without a filter or a buffer.
  configured = 0;
  if (mode < 1 || mode > 4 || !IsResolution(resolution)) return kResamplerNotConfigured;
  if (sourceWidth < 0 || destinationWidth < 0 || sourceWidth > kMaxLineWidth || destinationWidth > kMaxLineWidth)
    return kResamplerNotConfigured;
  if (!SizeWorkBuffers()) return kResamplerNotConfigured;
  const bool draft = resolution == kResolutionHalf || resolution == kResolutionQuarter;
  switch (mode) {
    case 1:
    case 3:
      upPair[0] = upPair[1] = &g_polyphaseUp4x3;
      downPair[0] = downPair[1] = &g_polyphaseDown3x4;
      if (draft) {
        draftTable = g_draftTaps4x3;
        draftTablePhases = 4;
      }
      break;
    case 2:
      upPair[0] = &g_polyphaseUp3x2Luma;
      upPair[1] = &g_polyphaseUp3x2Chroma;
      downPair[0] = &g_polyphaseDown2x3Luma;
      downPair[1] = &g_polyphaseDown2x3Chroma;
      if (draft) {
        draftTable = g_draftTaps3x2;
        draftTablePhases = 3;
      }
      break;
    default:  // 4: 4:1 and 1:4; the draft table stays as it was
      upPair[0] = upPair[1] = &g_polyphaseUp4x1;
      downPair[0] = downPair[1] = &g_polyphaseDown1x4;
      break;
  }
  selectedUp = upPair;
  selectedDown = downPair;
  configured = 1;
  return kResamplerOk;
}

int32_t CResampler::Resample(const void*, void*, CDCTOutputFormatter*, const LineRange*) {
  return kResamplerOk;
}

int32_t CResampler::FilterLine(int16_t*, int32_t, int32_t, int32_t*, int32_t*, int32_t,
                               const uint8_t**, uint8_t**, int32_t, const int16_t*, int32_t,
                               int32_t*) {
  return kResamplerOk;
}

int32_t CResampler::BeginResample(const void* source, const LineRange* range) {
  if (source == nullptr || range == nullptr) return kResamplerNullArgument;
  if (configured == 0) return kResamplerNotConfigured;
  destination = range->destination;
  return kResamplerOk;
}

void CResampler::LinesOfRange(const LineRange& range, int32_t* first, int32_t* end) const {
  const int64_t f = static_cast<int32_t>(range.firstLine);
  const int64_t n = static_cast<int32_t>(range.lineCount);
  const int64_t lo = std::max<int64_t>(f, 0);
  const int64_t hi = n > 0 ? std::min<int64_t>(f + n, planeLines) : lo;
  *first = static_cast<int32_t>(lo);
  *end = static_cast<int32_t>(std::max(lo, hi));
}

bool CResampler::DraftGeometryUsable() const {
  const int32_t L = outputsPerGroup, M = inputsPerGroup;
  return L >= 1 && L <= 16 && M >= 1 && M <= 16 && tapCount >= 1 && tapCount <= kDraftTaps && normaliser >= 1;
}

int64_t CResampler::RowLength() const {
  if (rowBytes > 0) return rowBytes;
  const uint32_t w = destinationWidth > 0 ? uint32_t(destinationWidth) : 0;
  return static_cast<int64_t>(PackedRowBytes(pixelFormat, componentCode, w, 1));
}
