// The shared walk of the pixel format 64 input formatters: where the 2-bit plane's bytes
// of a macroblock line or a planar line lie, given the 8-bit walk of the packed formats.
// Each class supplies only its sample kernels (two_plane_input.cpp, two_plane_input_sse2.cpp).
#pragma once

#include <cstdint>

#include "base/field_geometry.h"
#include "formatters/input/yuv_input_walk.h"

namespace twoplane {

// The bytes of one run of pixels: the 8-bit image and its 2-bit plane.
struct PlanePair {
  const uint8_t* image;
  const uint8_t* low;
};

// Chroma modes other than 4:2:2 are refused: no record layout is settled for two planes.
constexpr yuvin::PackedFormat kFormat = {kPixel8Plus2, 4, true, 512, yuvin::OtherChromaModes::kRefused, false, true};

// A line's 2-bit offset: a quarter of its row part, and its field part whole.
inline uint64_t LowOffset(uint64_t rowPart, uint64_t fieldPart) { return rowPart / 4 + fieldPart; }

// Converts `pairs` (1..8) pixel pairs: the GroupKernel contract of yuv_input_walk.h.
using GroupKernel = void (*)(PlanePair at, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                             const yuvin::SampleRule& rule);
using LineKernel = void (*)(PlanePair at, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                            const yuvin::SampleRule& rule);

// The reference kernels (also the SSE2 kernels' tails).
void ConvertGroup(PlanePair at, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                  const yuvin::SampleRule& rule);
void ConvertLine(PlanePair at, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const yuvin::SampleRule& rule);

// FormatBlocks over the packed walk: makeKernel(rule) gives k(PlanePair, pairs, ...).
template <typename MakeKernel>
int32_t FormatBlocks(Formatter& f, uint32_t initialised, bool maxWins, int16_t* dst, uint32_t mbCount,
                     const FormatCallParams* params, MakeKernel&& makeKernel) {
  if (initialised == 0) return kKernelNotInitialised;
  if (dst == nullptr || params == nullptr || params->msbPlaneRow == nullptr || params->lsbPlaneRow == nullptr)
    return kKernelNullPointer;
  const uint64_t pitch = yuvin::RowPitch(f, kFormat);
  yuvin::BlockLines lines;
  if (!yuvin::AddressBlockLines(f, pitch, &lines, pitch + pitch / 4)) return kKernelBadStructure;
  // Split frames read even lines from one field area and odd lines from the other: those
  // terms are field parts; every other offset of the walk is a row part.
  const bool split = DecodeFieldLayout(static_cast<uint32_t>(f.fieldLayout), f.frameCoded == 1,
                                       f.resolutionDivisor).splitsLines;
  const uint8_t* image = params->msbPlaneRow;
  const uint8_t* low = params->lsbPlaneRow;
  auto columns = [=](const uint8_t* line, uint32_t m, uint32_t from) {
    const uint64_t start = (from & 1) ? lines.odd : lines.even, rows = uint64_t(from / 2) * lines.step;
    const uint64_t at = split ? LowOffset(rows, start) : LowOffset(start + rows, 0);
    return PlanePair{line + 32 * size_t(m), low + at + 8 * size_t(m)};
  };
  return yuvin::FormatBlocksAt(f, initialised, kFormat, maxWins, image, dst, mbCount, params, makeKernel, columns);
}

// FormatLines over the packed line walk, both planes from the record's rows.
template <typename Kernel>
int32_t FormatLines(Formatter& f, uint32_t initialised, bool maxWins, const void* src, int16_t* planar,
                    uint32_t firstLine, uint32_t endLine, const FormatCallParams* params, Kernel&& kernel) {
  if (initialised == 0) return kKernelNotInitialised;
  if (params == nullptr || params->msbPlaneRow == nullptr || params->lsbPlaneRow == nullptr)
    return kKernelNullPointer;
  const uint64_t pitch = yuvin::RowPitch(f, kFormat);
  const FieldGeometry g = DecodeFieldLayout(static_cast<uint32_t>(f.fieldLayout), f.frameCoded != 0,
                                            f.resolutionDivisor, pitch + pitch / 4, f.fieldGap, f.height);
  const uint64_t half = uint64_t(firstLine) * pitch / 2;
  const uint64_t evenField = g.firstFieldBelow ? g.secondArea : 0, oddField = g.firstFieldBelow ? 0 : g.secondArea;
  const uint8_t* image = params->msbPlaneRow;
  const uint8_t* low = params->lsbPlaneRow;
  return yuvin::FormatLinesAt(
      f, initialised, kFormat, maxWins, false, src, planar, firstLine, endLine, params,
      [=](const yuvin::PlanarLines& lines, uint32_t k, bool second) {
        const uint64_t at = (second ? lines.b : lines.a) + uint64_t(k) * lines.advance;
        if (!g.splitsLines) return PlanePair{image + at, low + LowOffset(at, 0)};
        const uint64_t field = second ? oddField : evenField;
        return PlanePair{image + at, low + LowOffset(half + uint64_t(k) * lines.advance, field)};
      },
      kernel);
}

}  // namespace twoplane
