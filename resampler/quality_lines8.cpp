// CBaseQualityPolyLine's 8-bit line filters in their general forms: the polyphase loop
// over 8-bit lines (widening by 4:3 and narrowing through 10-bit-scale levels, direct
// narrowing, fourfold interpolation through a zero-stuffed line) and the fixed chroma
// decimation and interpolation filters. Edges repeat the first and last samples.
#include <memory>
#include <new>

#include "resampler/polyphase.h"
#include "resampler/quality_polyline.h"

using resample::Clamp;
using resample::Finish;

int32_t CBaseQualityPolyLine::GeneralLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                           const PolyphaseFilterDescriptor* d, int finishCode) {
  const int32_t n = SourceSamples(component);
  if (n <= 0 || source == nullptr || destination == nullptr || !resample::DescriptorUsable(d)) return 0;
  const size_t length = resample::ExtendedLength(*d, n, d->inputsPerGroup);
  if (paddedLine == nullptr || length * sizeof(int16_t) > PaddedLineBytes()) return 0;
  const Finish finish = static_cast<Finish>(finishCode);
  int16_t* ext = reinterpret_cast<int16_t*>(paddedLine);
  for (size_t j = 0; j < length; ++j) {
    const int32_t s = source[Clamp(int64_t(j) - d->edgeCopies, 0, n - 1)];
    // UpsampleLine8 takes 4s - 512 as it stands; ResampleLine8Via10 clamps it like a
    // 10-bit sample (0 gives -508, 255 gives 507).
    ext[j] = static_cast<int16_t>(finish == Finish::kVia10 ? Clamp(4 * s - 512, -508, 507) : 4 * s - 512);
  }
  const int64_t outputs = int64_t(d->outputsPerGroup) * resample::GroupCount(*d, n);
  (void)resample::FilterGeneral(*d, ext, n, d->inputsPerGroup, static_cast<int32_t>(outputs), destination,
                                [finish](int64_t acc) { return resample::FinishSample(finish, acc); });
  return 0;
}

// Levels 4b - 512 of the 8-bit codes (128 the zero level); outputs clamp(y, -127, 126) + 128.
int32_t CBaseQualityPolyLine::UpsampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                            const PolyphaseFilterDescriptor* descriptor, uint32_t) {
  return GeneralLine8(source, destination, component, descriptor, static_cast<int>(Finish::kUp8));
}

int32_t CBaseQualityPolyLine::ResampleLine8Via10(const uint8_t* source, uint8_t* destination,
                                                 uint32_t component, const PolyphaseFilterDescriptor* descriptor,
                                                 uint32_t) {
  return GeneralLine8(source, destination, component, descriptor, static_cast<int>(Finish::kVia10));
}

// The bytes as they stand; (sum + 1024) >> 11 clamped to 0..255.
int32_t CBaseQualityPolyLine::ResampleLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                            const PolyphaseFilterDescriptor* d, uint32_t) {
  const int32_t n = SourceSamples(component);
  if (n <= 0 || source == nullptr || destination == nullptr || !resample::DescriptorUsable(d)) return 0;
  const size_t length = resample::ExtendedLength(*d, n, d->inputsPerGroup);
  if (paddedLine == nullptr || length > PaddedLineBytes()) return 0;
  resample::ExtendLine(source, n, d->edgeCopies, length, paddedLine);
  const int64_t outputs = int64_t(d->outputsPerGroup) * resample::GroupCount(*d, n);
  (void)resample::FilterGeneral(*d, paddedLine, n, d->inputsPerGroup, static_cast<int32_t>(outputs), destination,
                                [](int64_t acc) { return resample::FinishSample(Finish::kRound11, acc); });
  return 0;
}

// The zero-stuffed line: E units of (0, 0, 0, s0, 0, 0, 0), then (s[i], 0, 0, 0) for each
// sample, then E + 1 units of (s[n-1], 0, 0, 0), and zeros as far as a window reaches;
// group windows advance by M + 3 bytes. (sum + 256) >> 9 clamped to 0..255 (the 4:1
// table's rows sum to 512).
int32_t CBaseQualityPolyLine::Interpolate4xLine8(const uint8_t* source, uint8_t* destination, uint32_t component,
                                                 const PolyphaseFilterDescriptor* d, uint32_t) {
  const int32_t n = SourceSamples(component);
  if (n <= 0 || source == nullptr || destination == nullptr || !resample::DescriptorUsable(d)) return 0;
  const int32_t E = d->edgeCopies, step = d->inputsPerGroup + 3;
  const size_t stuffed = size_t(7) * E + 4 * size_t(n) + 4 * size_t(E + 1);
  const size_t length = std::max(stuffed, resample::ExtendedLength(*d, n, step));
  std::unique_ptr<uint8_t[]> line(new (std::nothrow) uint8_t[length]());
  if (!line) return 0;
  for (int32_t u = 0; u < E; ++u) line[7 * size_t(u) + 3] = source[0];
  for (int32_t i = 0; i < n; ++i) line[7 * size_t(E) + 4 * size_t(i)] = source[i];
  for (int32_t u = 0; u <= E; ++u) line[7 * size_t(E) + 4 * size_t(n + u)] = source[n - 1];
  const int64_t outputs = int64_t(d->outputsPerGroup) * resample::GroupCount(*d, n);
  (void)resample::FilterGeneral(*d, line.get(), n, step, static_cast<int32_t>(outputs), destination,
                                [](int64_t acc) { return Clamp((acc + 256) >> 9, 0, 255); });
  return 0;
}

namespace {

uint8_t At(const uint8_t* s, int64_t n, int64_t i) { return s[Clamp(i, 0, n - 1)]; }

}  // namespace

// Output j is centred on sample 2j: taps 8 160 503 706 503 160 8, (sum + 1024) >> 11.
// ceil(n / 2) outputs (n / 2 for the even lengths of chroma lines).
int32_t CBaseQualityPolyLine::DecimateChroma2to1(const uint8_t* source, uint8_t* destination, uint32_t component,
                                                 const PolyphaseFilterDescriptor*, uint32_t) {
  static constexpr int32_t kTaps[7] = {8, 160, 503, 706, 503, 160, 8};
  const int64_t n = SourceSamples(component);
  if (n <= 0 || source == nullptr || destination == nullptr) return 0;
  for (int64_t j = 0; 2 * j < n; ++j) {
    int32_t sum = 1024;
    for (int t = 0; t < 7; ++t) sum += kTaps[t] * At(source, n, 2 * j - 3 + t);
    destination[j] = static_cast<uint8_t>(Clamp(sum >> 11, 0, 255));
  }
  return 0;
}

// Output 2i: 90 844 90 on samples i-1..i+1; output 2i+1: -15 527 527 -15 on i-1..i+2;
// (sum + 512) >> 10 clamped to 0..255. 2n outputs.
int32_t CBaseQualityPolyLine::InterpolateChroma1to2(const uint8_t* source, uint8_t* destination,
                                                    uint32_t component, const PolyphaseFilterDescriptor*,
                                                    uint32_t) {
  const int64_t n = SourceSamples(component);
  if (n <= 0 || source == nullptr || destination == nullptr) return 0;
  for (int64_t i = 0; i < n; ++i) {
    const int32_t a = At(source, n, i - 1), b = source[i], c = At(source, n, i + 1), d = At(source, n, i + 2);
    destination[2 * i] = static_cast<uint8_t>(Clamp((90 * a + 844 * b + 90 * c + 512) >> 10, 0, 255));
    destination[2 * i + 1] = static_cast<uint8_t>(Clamp((-15 * a + 527 * b + 527 * c - 15 * d + 512) >> 10, 0, 255));
  }
  return 0;
}
