// Reference RGB block writers of pixel formats 1, 4, 8 and 16: the macroblock walk with a
// per-format encoding of the rounded conversion, pixel pair by pixel pair.
#include "formatters/output/rgb_output.h"

#include <cstring>

#include "formatters/output/chroma_prepass.h"
#include "formatters/output/rgb_convert.h"

bool RgbBlockPlacementUnsupported(const CDCTOutputFormatter& f, const FormatCallParams& params) {
  if (params.blockRowPlacement != 0) return true;
  if (params.fieldPerBlockRow == 0) return false;
  return !DecodeFieldLayout(static_cast<uint32_t>(f.fieldLayout), f.frameCoded == 1, f.resolutionDivisor)
              .servedSplitRows;
}

namespace {

template <class P>
void StorePixel(uint8_t* out, const rgbconv::Rgb& c, const rgbconv::ComponentSlots& s) {
  using Unit = typename P::Unit;
  Unit px[4];
  px[s.a] = Unit{0};
  px[s.r] = P::Encode(c.r);
  px[s.g] = P::Encode(c.g);
  px[s.b] = P::Encode(c.b);
  std::memcpy(out, px, sizeof(px));
}

// The reference block writer: checks, pre-pass, walk set-up, last row, then two pixels per
// pair along every walk line. Pixel 2k takes chroma sample k, pixel 2k + 1 the rounded-up
// mean of samples k and k + 1; the last pair of a macroblock line keeps its own chroma, so
// chroma never crosses a macroblock edge. Lines are cut where the picture ends.
template <class P>
int32_t ReferenceRgbBlocks(CDCTOutputFormatter& f, uint16_t* samples, uint8_t* dst, uint32_t mbCount,
                           FormatCallParams* params, bool prePass) {
  using Unit = typename P::Unit;
  constexpr size_t kPixelBytes = 4 * sizeof(Unit);
  if (f.initialised == 0) return kKernelNotInitialised;
  if (samples == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  if (RgbBlockPlacementUnsupported(f, *params)) return kKernelBadStructure;
  mbCount = f.ClampMbCount(mbCount);
  f.unitsPerPixel = 4;
  bool prePassOk = true;
  if (prePass && (f.chromaMode == kChromaHalfWidth || f.chromaMode == kChromaHalfHeight))
    prePassOk = RunChromaPrePass(f, samples, mbCount, params);
  params->twoPlaneFlag = 0;
  f.SetupMacroblockWalk(params, static_cast<uint8_t>(sizeof(Unit)));
  f.ApplyLastRow(params);
  const rgbconv::ComponentSlots slots = rgbconv::BlockSlots(f.componentOrder);
  f.slotY0 = slots.a;
  f.slotCb = slots.r;
  f.slotY1 = slots.g;
  f.slotCr = slots.b;
  if (!prePassOk || !f.WalkIsValid(params) || mbCount == 0) return kKernelOk;
  const rgbconv::Q14Matrix& m = rgbconv::MatrixOf(f.rgbMatrixSelect);
  f.ForEachWalkLine(samples, mbCount, params, [&](const WalkLine& line) {
    uint8_t* out = dst + line.destUnits * int64_t(sizeof(Unit));
    const uint32_t half = line.fullPixels / 2;
    for (uint32_t j = 0; 2 * j < line.pixels; ++j) {
      const uint32_t i = 2 * j;
      const uint16_t* luma = i < half ? line.lumaLeft + i : line.lumaRight + (i - half);
      const uint32_t next = j + 1 < half ? 1 : 0;
      const int32_t cb0 = line.cb[j] >> 4, cr0 = line.cr[j] >> 4;
      const int32_t cb1 = line.cb[j + next] >> 4, cr1 = line.cr[j + next] >> 4;
      StorePixel<P>(out + i * kPixelBytes, rgbconv::RoundedRgb(luma[0] >> 4, cb0, cr0, m, 512, 1023), slots);
      if (i + 1 < line.pixels)
        StorePixel<P>(out + (i + 1) * kPixelBytes,
                      rgbconv::RoundedRgb(luma[1] >> 4, (cb0 + cb1 + 1) >> 1, (cr0 + cr1 + 1) >> 1, m, 512, 1023),
                      slots);
    }
  });
  return kKernelOk;
}

}  // namespace

int32_t CBaseDCTOutputFormatter_RGB_UCHAR::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                        uint32_t mbCount, FormatCallParams* params) {
  return ReferenceRgbBlocks<rgbconv::EncodeByte10>(*this, samples, dst, mbCount, params, true);
}

int32_t CBaseDCTOutputFormatter_RGB_SHORT::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                        uint32_t mbCount, FormatCallParams* params) {
  return ReferenceRgbBlocks<rgbconv::EncodeWord10>(*this, samples, dst, mbCount, params, true);
}

int32_t CBaseDCTOutputFormatter_RGB_USHORT_10_6::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                              uint32_t mbCount, FormatCallParams* params) {
  return ReferenceRgbBlocks<rgbconv::EncodeWord10>(*this, samples, dst, mbCount, params, false);
}

int32_t BaseOutputFormatter_RGB_USHORT_2_14::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                          uint32_t mbCount, FormatCallParams* params) {
  return ReferenceRgbBlocks<rgbconv::EncodeFixed10>(*this, samples, dst, mbCount, params, true);
}
