// CBaseDraftPolyLine: the reference draft resampler, a general polyphase filter over
// 8-bit lines whose geometry (outputs and inputs per group, taps, divisor, tap table)
// comes from the configuration, run one plane step at a time as a history machine.
#include "resampler/draft_polyline.h"

#include "base/status.h"
#include "formatters/output/output_formatter.h"

namespace {

// One plane of one line in the reference filter.
struct PlaneState {
  int16_t history[kDraftTaps];
  int32_t phase;
  int32_t notTaken;
  int32_t written;
  int32_t width;
  const uint8_t* cursor;
  uint8_t* output;
};

void StartPlane(PlaneState* s, const uint8_t* line, int32_t width, uint8_t* output, int32_t L) {
  for (int16_t& h : s->history) h = line[0];
  s->phase = L + L / 2;
  s->notTaken = width;
  s->written = 0;
  s->width = width;
  s->cursor = line;
  s->output = output;
}

}  // namespace

int32_t CBaseDraftPolyLine::BeginDraft(const void* source, CDCTOutputFormatter* sink, const LineRange* range) {
  if (source == nullptr || sink == nullptr || range == nullptr) return kResamplerNullArgument;
  const int32_t begin = BeginResample(source, range);
  if (begin != kResamplerOk) return begin;
  return range->destination == nullptr ? kResamplerNullArgument : kResamplerOk;
}

bool CBaseDraftPolyLine::GeometryUsable() const {
  return DraftGeometryUsable() && draftTable != nullptr && outputsPerGroup <= draftTablePhases;
}

int32_t CBaseDraftPolyLine::Resample(const void* source, void*, CDCTOutputFormatter* sink,
                                     const LineRange* range) {
  const int32_t begin = BeginDraft(source, sink, range);
  if (begin != kResamplerOk) return begin;
  if (!GeometryUsable()) return kResamplerNotConfigured;
  const int64_t stride = DraftStride();
  int32_t first = 0, end = 0;
  LinesOfRange(*range, &first, &end);
  if (sourceWidth < 2) return kResamplerOk;  // no chroma sample to widen
  PlaneCursor<const uint8_t> in(static_cast<const uint8_t*>(source), sourceWidth, planeLines, first);
  for (int32_t n = first; n < end; ++n, in.Next()) {
    FilterPlanes(in.y, in.cb, in.cr);
    (void)sink->FormatLines(draftLumaLine, draftCbLine, draftCrLine, range->destination + n * stride,
                            static_cast<uint32_t>(n), 1, nullptr);
  }
  return kResamplerOk;
}

// Cb, Y, Cr, Y, ... so luma advances two samples per chroma sample, until luma has taken
// its line and tapCount / 2 - 1 copies of its last sample; then one more chroma step each
// when the filter widens.
void CBaseDraftPolyLine::FilterPlanes(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
  const int32_t L = outputsPerGroup, M = inputsPerGroup, T = tapCount, N = normaliser;
  PlaneState sy, sb, sr;
  StartPlane(&sy, y, sourceWidth, draftLumaLine, L);
  StartPlane(&sb, cb, sourceWidth / 2, draftCbLine, L);
  StartPlane(&sr, cr, sourceWidth / 2, draftCrLine, L);
  auto step = [&](PlaneState& s) {
    (void)FilterLine(s.history, L, M, &s.phase, &s.notTaken, s.width, &s.cursor, &s.output, 1, draftTable, N,
                     &s.written);
  };
  const int32_t lag = T / 2 - 1;
  if (sourceWidth + lag > 0) {
    for (;;) {
      step(sb);
      step(sy);
      step(sr);
      if (sy.notTaken + lag < 1) break;
      step(sy);
      if (sy.notTaken + lag < 1) break;
    }
  }
  if (L > M) {
    step(sb);
    step(sr);
  }
}

int32_t CBaseDraftPolyLine::DraftShiftInSamples(int16_t* history, int32_t taps, int32_t outputsPerGroup_,
                                                int32_t* phase, int32_t* notTaken, const uint8_t** sourceCursor,
                                                int32_t step) {
  while (*phase >= outputsPerGroup_) {
    *phase -= outputsPerGroup_;
    for (int32_t k = taps - 1; k > 0; --k) history[k] = history[k - 1];
    history[0] = **sourceCursor;
    --*notTaken;
    if (*notTaken > 0) *sourceCursor += step;  // once the line is taken, repeat its last sample
  }
  return 0;
}

int32_t CBaseDraftPolyLine::FilterLine(int16_t* history, int32_t outputsPerGroup_, int32_t inputsPerGroup_,
                                       int32_t* phase, int32_t* notTaken, int32_t width,
                                       const uint8_t** sourceCursor, uint8_t** outputCursor, int32_t step,
                                       const int16_t* tapTable, int32_t normaliser_, int32_t* written) {
  const int32_t T = tapCount;
  (void)DraftShiftInSamples(history, T, outputsPerGroup_, phase, notTaken, sourceCursor, step);
  const int32_t remaining = *notTaken;
  const int32_t lag = T / 2 - 1;  // outputs wait until T / 2 samples are in
  while (*phase < outputsPerGroup_) {
    int32_t sum = 0;
    for (int32_t k = 0; k < T; ++k) sum += int32_t(tapTable[*phase * T + k]) * history[k];
    int32_t v = (sum + normaliser_ / 2) / normaliser_;  // truncated toward zero
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    if (width - remaining - 1 >= lag) {
      **outputCursor = static_cast<uint8_t>(v);
      *outputCursor += step;
      ++*written;
    }
    *phase += inputsPerGroup_;
  }
  return 0;
}
