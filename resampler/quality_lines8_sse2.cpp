// COptQualityPolyLine's 8-bit line filters: SSE2 twins of the general forms in
// quality_lines8.cpp with the same results for every line length. The polyphase ones
// widen the line into a 16-bit edge-extended copy in paddedLine and run the group engine;
// the fixed 8-tap filters run the byte FIR over an edge-extended byte copy.
//   UpsampleLine8 and ResampleLine8Via10: modes 1 and 3 the built-in 4:3 / 3:4 rows,
//     mode 2 the general form with the caller's descriptor, other modes nothing.
//   ResampleLine8 and Interpolate4xLine8: always the 1:4 and 4:1 rows.
#include <algorithm>

#include "resampler/polyphase.h"
#include "resampler/quality_polyline.h"

using resample::Finish;
using resample::Sse2ByteFir;
using resample::Sse2FilterRows;

namespace {

// The 4:1 table's rows are laid out for a line stuffed with three zeros after each
// sample; their non-zero taps are those on samples p-1, p, p+1, p+2 of output 4p + k.
Sse2ByteFir Interpolate4xFir() {
  Sse2ByteFir f;
  f.period = 4;
  f.advance = 1;
  f.shift = 9;
  for (int k = 0; k < 4; ++k) {
    const int32_t* c = g_polyphaseUp4x1.coefficients + g_polyphaseUp4x1.coefficientOffset[k];
    for (int j = 0; j < 4; ++j) {
      const int t = 3 - k + 4 * j;
      f.rows[k][j] = static_cast<int16_t>(t < g_polyphaseUp4x1.taps[k] ? c[t] : 0);
    }
  }
  return f;
}

Sse2ByteFir DecimateFir() {
  static constexpr int16_t kTaps[8] = {8, 160, 503, 706, 503, 160, 8, 0};
  Sse2ByteFir f;
  f.period = 1;
  f.advance = 2;
  f.shift = 11;
  std::copy(kTaps, kTaps + 8, f.rows[0]);
  return f;
}

Sse2ByteFir InterpolateFir() {
  static constexpr int16_t kEven[8] = {90, 844, 90, 0, 0, 0, 0, 0};
  static constexpr int16_t kOdd[8] = {-15, 527, 527, -15, 0, 0, 0, 0};
  Sse2ByteFir f;
  f.period = 2;
  f.advance = 1;
  f.shift = 10;
  std::copy(kEven, kEven + 8, f.rows[0]);
  std::copy(kOdd, kOdd + 8, f.rows[1]);
  return f;
}

// Widens the n source bytes into paddedLine (16-bit, `finish` picks the level), extends
// them and runs the group engine (never short of room for a line of the configured width).
void Filter8(const Sse2FilterRows& f, Finish finish, const uint8_t* source, uint8_t* destination, int32_t n,
             uint8_t* padded, size_t paddedBytes) {
  if (n <= 0 || source == nullptr || destination == nullptr || padded == nullptr) return;
  const int32_t groups = (n + f.stride - 1) / f.stride;
  const size_t length = std::max(resample::Sse2ExtendedLength(f, groups), size_t(f.edgeCopies) + size_t(n));
  if (length * sizeof(int16_t) > paddedBytes) return;
  int16_t* ext = reinterpret_cast<int16_t*>(padded);
  resample::Sse2WidenBytes(source, n, finish, ext, f.edgeCopies);
  resample::FillEdges(ext, n, f.edgeCopies, length);
  resample::Sse2FilterGroups(f, finish, ext, groups, f.outputs * groups, destination);
}

// Copies the n source bytes into `padded` with `front` copies of the first in front and
// copies of the last behind, then runs the byte FIR for ceil(n x num / den) outputs.
void Fir8(const Sse2ByteFir& f, const uint8_t* source, uint8_t* destination, int32_t n, int32_t front,
          int32_t num, int32_t den, uint8_t* padded, size_t paddedBytes) {
  if (n <= 0 || source == nullptr || destination == nullptr || padded == nullptr) return;
  const int32_t count = (n * num + den - 1) / den;
  const int64_t last = int64_t(count - 1) / f.period * f.advance + *std::max_element(f.offset, f.offset + 4) + 8;
  const size_t length = static_cast<size_t>(std::max<int64_t>(last, front + n));
  if (length > paddedBytes) return;  // never for a line of the configured width
  resample::ExtendLine(source, n, front, length, padded);
  resample::Sse2FirBytes(f, padded, count, destination);
}

}  // namespace

int32_t COptQualityPolyLine::UpsampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                           const PolyphaseFilterDescriptor* descriptor, uint32_t mode) {
  static const Sse2FilterRows rows = resample::MakeSse2Rows(g_polyphaseUp4x3);
  if (mode == 2) return CBaseQualityPolyLine::UpsampleLine8(source, destination, component, descriptor, mode);
  if (mode == 1 || mode == 3)
    Filter8(rows, Finish::kUp8, source, destination, SourceSamples(component), paddedLine, PaddedLineBytes());
  return 0;
}

int32_t COptQualityPolyLine::ResampleLine8Via10(const uint8_t* source, uint8_t* destination, uint32_t component,
                                                const PolyphaseFilterDescriptor* descriptor, uint32_t mode) {
  static const Sse2FilterRows rows = resample::MakeSse2Rows(g_polyphaseDown3x4);
  if (mode == 2) return CBaseQualityPolyLine::ResampleLine8Via10(source, destination, component, descriptor, mode);
  if (mode == 1 || mode == 3)
    Filter8(rows, Finish::kVia10, source, destination, SourceSamples(component), paddedLine,
                  PaddedLineBytes());
  return 0;
}

int32_t COptQualityPolyLine::ResampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                           const PolyphaseFilterDescriptor*, uint32_t) {
  static const Sse2FilterRows rows = resample::MakeSse2Rows(g_polyphaseDown1x4);
  Filter8(rows, Finish::kRound11, source, destination, SourceSamples(component), paddedLine, PaddedLineBytes());
  return 0;
}

int32_t COptQualityPolyLine::Interpolate4xLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                                const PolyphaseFilterDescriptor*, uint32_t) {
  static const Sse2ByteFir fir = Interpolate4xFir();
  Fir8(fir, source, destination, SourceSamples(component), 1, 4, 1, paddedLine, PaddedLineBytes());
  return 0;
}

int32_t COptQualityPolyLine::DecimateChroma2to1(const uint8_t* source, uint8_t* destination, uint32_t component,
                                                const PolyphaseFilterDescriptor*, uint32_t) {
  static const Sse2ByteFir fir = DecimateFir();
  Fir8(fir, source, destination, SourceSamples(component), 3, 1, 2, paddedLine, PaddedLineBytes());
  return 0;
}

int32_t COptQualityPolyLine::InterpolateChroma1to2(const uint8_t* source, uint8_t* destination, uint32_t component,
                                                   const PolyphaseFilterDescriptor*, uint32_t) {
  static const Sse2ByteFir fir = InterpolateFir();
  Fir8(fir, source, destination, SourceSamples(component), 1, 2, 1, paddedLine, PaddedLineBytes());
  return 0;
}
