// COptiDraftPolyLine: SSE2 twin of CBaseDraftPolyLine with built-in taps (the values of
// g_draftTaps4x3 in modes 1 and 3, of g_draftTaps3x2 in any other mode), and the three-tap
// line interpolator. Every output is one 8-tap multiply-add of the window that ends at its
// newest sample, (sum + 1024) >> 11, saturated to 0..255 (the byte FIR of
// polyphase_sse2.cpp). Line lengths follow sourceWidth: 4 outputs per 3 samples (or 3 per
// 2), and the windows read an edge-extended copy of the line, so nothing past a plane is
// read.
#include <cstring>

#include "base/status.h"
#include "formatters/output/output_formatter.h"
#include "resampler/draft_polyline.h"
#include "resampler/polyphase.h"

using resample::Sse2ByteFir;

namespace {

// Copies of the first sample in front of the line: the first window ends on sample 3
// and reaches back seven samples.
constexpr int32_t kFront = 4;

// Output k of a group of `period` outputs is row rows[k] on the window that ends `end[k]`
// samples after sample advance x g + 3; lanes hold the window oldest first.
Sse2ByteFir DraftFir(const int16_t* table, int32_t period, int32_t advance, const int32_t* rows,
                     const int32_t* end) {
  Sse2ByteFir f;
  f.period = period;
  f.advance = advance;
  f.shift = 11;
  for (int32_t k = 0; k < period; ++k) {
    f.offset[k] = end[k];
    for (int i = 0; i < 8; ++i) f.rows[k][i] = table[rows[k] * kDraftTaps + 7 - i];
  }
  return f;
}

// 4:3: outputs 4g .. 4g+3 are rows 2, 1, 0, 3 on the windows ending at samples 3g+3,
// 3g+4, 3g+5, 3g+5.
const Sse2ByteFir& FourThirds() {
  static const int32_t rows[4] = {2, 1, 0, 3}, end[4] = {0, 1, 2, 2};
  static const Sse2ByteFir f = DraftFir(g_draftTaps4x3, 4, 3, rows, end);
  return f;
}

// 3:2: outputs 3g .. 3g+2 are rows 0, 2, 1 on the windows ending at 2g+3, 2g+3, 2g+4.
const Sse2ByteFir& ThreeHalves() {
  static const int32_t rows[3] = {0, 2, 1}, end[3] = {0, 0, 1};
  static const Sse2ByteFir f = DraftFir(g_draftTaps3x2, 3, 2, rows, end);
  return f;
}

}  // namespace

int32_t COptiDraftPolyLine::Resample(const void* source, void*, CDCTOutputFormatter* sink,
                                     const LineRange* range) {
  const int32_t begin = BeginDraft(source, sink, range);
  if (begin != kResamplerOk) return begin;
  const bool fourThirds = mode == 1 || mode == 3;
  const Sse2ByteFir& fir = fourThirds ? FourThirds() : ThreeHalves();
  const int64_t stride = DraftStride();
  auto widen = [&](const uint8_t* line, int64_t width, uint8_t* out) {
    const int64_t count = fourThirds ? 4 * (width / 3) : 3 * (width / 2);
    const int64_t length = (count - 1) / fir.period * fir.advance + 2 + 8;
    if (count <= 0 || size_t(count) > DraftLineBytes() || size_t(length) > PaddedLineBytes()) return;
    resample::ExtendLine(line, static_cast<int32_t>(width), kFront, size_t(length), paddedLine);
    resample::Sse2FirBytes(fir, paddedLine, static_cast<int32_t>(count), out);
  };
  int32_t first = 0, end = 0;
  LinesOfRange(*range, &first, &end);
  if (sourceWidth < 2) return kResamplerOk;  // no chroma sample to widen
  PlaneCursor<const uint8_t> in(static_cast<const uint8_t*>(source), sourceWidth, planeLines, first);
  for (int32_t n = first; n < end; ++n, in.Next()) {
    widen(in.cb, sourceWidth / 2, draftCbLine);
    widen(in.cr, sourceWidth / 2, draftCrLine);
    widen(in.y, sourceWidth, draftLumaLine);
    (void)sink->FormatLines(draftLumaLine, draftCbLine, draftCrLine, range->destination + n * stride,
                            static_cast<uint32_t>(n), 1, nullptr);
  }
  return kResamplerOk;
}

int32_t COptiDraftPolyLine::InterpolateLine3Tap(const uint8_t* source, uint8_t* destination, uint32_t layout,
                                                uint32_t, uint32_t) {
  static const Sse2ByteFir fir = [] {
    Sse2ByteFir f;
    f.period = 2;
    f.advance = 3;
    f.shift = 11;
    const int16_t even[4] = {498, 1499, 51, 0}, odd[4] = {0, 51, 1499, 498};
    std::memcpy(f.rows[0], even, sizeof(even));
    std::memcpy(f.rows[1], odd, sizeof(odd));
    return f;
  }();
  if (source == nullptr || destination == nullptr) return 0;
  const int32_t n = layout == 1 ? 960 : 480;
  const int32_t samples = 3 * n / 2 + 1;  // through source byte 1440 in both layouts
  // The samples, then zeros where the last windows' unused lanes reach.
  alignas(16) uint8_t line[1441 + 16] = {};
  for (int32_t i = 0; i < samples; ++i) line[i] = source[layout == 1 ? i : 2 * i];
  resample::Sse2FirBytes(fir, line, n, destination);
  return 0;
}
