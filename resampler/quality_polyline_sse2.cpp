// COptQualityPolyLine's 10-bit line filters: SSE2 twins of the general forms of
// CBaseQualityPolyLine with the same results for every line length. The built-in rows
// hold the values of the 4:3 / 3:4 tables (modes 1 and 3) and the 3:2 / 2:3 tables (mode
// 2); other modes leave both lines untouched. The conditioned line is copied once into
// paddedLine with its edge extension, so every group's window is read without tests; the
// vector work is the group engine of polyphase_sse2.cpp.
#include <algorithm>

#include "resampler/polyphase.h"
#include "resampler/quality_polyline.h"

using resample::Finish;
using resample::Sse2FilterRows;

namespace {

const Sse2FilterRows* UpRows(uint32_t mode, uint32_t component) {
  static const Sse2FilterRows up4x3 = resample::MakeSse2Rows(g_polyphaseUp4x3);
  static const Sse2FilterRows up3x2Luma = resample::MakeSse2Rows(g_polyphaseUp3x2Luma);
  static const Sse2FilterRows up3x2Chroma = resample::MakeSse2Rows(g_polyphaseUp3x2Chroma);
  if (mode == 1 || mode == 3) return &up4x3;
  if (mode == 2) return component == kResampleLuma ? &up3x2Luma : &up3x2Chroma;
  return nullptr;
}

const Sse2FilterRows* DownRows(uint32_t mode, uint32_t component) {
  static const Sse2FilterRows down3x4 = resample::MakeSse2Rows(g_polyphaseDown3x4);
  static const Sse2FilterRows down2x3Luma = resample::MakeSse2Rows(g_polyphaseDown2x3Luma);
  static const Sse2FilterRows down2x3Chroma = resample::MakeSse2Rows(g_polyphaseDown2x3Chroma);
  if (mode == 1 || mode == 3) return &down3x4;
  if (mode == 2) return component == kResampleLuma ? &down2x3Luma : &down2x3Chroma;
  return nullptr;
}

// Conditions the source in place (and into ext), extends it, filters it.
void Filter10(const Sse2FilterRows& f, Finish finish, int16_t* source, int16_t* destination, int32_t n,
              int32_t outputLimit, bool offset, int16_t* ext, size_t extBytes) {
  if (n <= 0 || source == nullptr || destination == nullptr || ext == nullptr) return;
  const int32_t groups = (n + f.stride - 1) / f.stride;
  const size_t length = std::max(resample::Sse2ExtendedLength(f, groups), size_t(f.edgeCopies) + size_t(n));
  if (length * sizeof(int16_t) > extBytes) return;
  resample::Sse2ConditionLine10(source, n, offset, ext, f.edgeCopies);
  resample::FillEdges(ext, n, f.edgeCopies, length);
  const int64_t count = std::min<int64_t>(int64_t(f.outputs) * groups, std::max(outputLimit, 0));
  resample::Sse2FilterGroups(f, finish, ext, groups, static_cast<int32_t>(count), destination);
}

}  // namespace

int32_t COptQualityPolyLine::UpsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                                            const PolyphaseFilterDescriptor*, uint32_t mode) {
  const Sse2FilterRows* f = UpRows(mode, component);
  if (f != nullptr)
    Filter10(*f, Finish::kUp10, source, destination, SourceSamples(component), DestinationSamples(component),
             offsetBinary != 0, reinterpret_cast<int16_t*>(paddedLine), PaddedLineBytes());
  return 0;
}

int32_t COptQualityPolyLine::DownsampleLine10(int16_t* source, int16_t* destination, uint32_t component,
                                              const PolyphaseFilterDescriptor*, uint32_t mode) {
  const Sse2FilterRows* f = DownRows(mode, component);
  if (f != nullptr)
    Filter10(*f, Finish::kDown10, source, destination, SourceSamples(component), DestinationSamples(component),
             false, reinterpret_cast<int16_t*>(paddedLine), PaddedLineBytes());
  return 0;
}
