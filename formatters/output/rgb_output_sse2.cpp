// SSE2 RGB block writers of pixel formats 1, 4, 8 and 16: the macroblock walk with one
// truncating conversion per macroblock line (16 pixels in 16-bit lanes) and a packer per
// format.
//
// Twins: COptDCTOutputFormatter_RGB_UCHAR / CBaseDCTOutputFormatter_RGB_UCHAR,
// COptDCTOutputFormatter_RGB_SHORT / CBaseDCTOutputFormatter_RGB_SHORT,
// COptDCTOutputFormatter_RGB_USHORT_10_6 / CBaseDCTOutputFormatter_RGB_USHORT_10_6,
// OptOutputFormatter_RGB_USHORT_2_14 / BaseOutputFormatter_RGB_USHORT_2_14. They differ
// from the reference in the conversion (truncating, on chroma terms: a component can be
// one code off the reference's rounded value, and RGB_UCHAR has no floor at 1), write
// nothing at half and quarter resolution, store nothing for component orders other than 4
// and 8, and run the SSE2 chroma pre-pass (RunSse2ChromaPrePass) for chroma modes 32 and
// 8. Host rows are written with unaligned stores; no alignment is assumed.
#include "formatters/output/chroma_prepass.h"
#include "formatters/output/rgb_kernel_sse2.h"
#include "formatters/output/rgb_output.h"

namespace {

using rgbsse2::Rgb16;

// The 16 pixels of one macroblock line: luma from the left and right block's sample row,
// the 8 Cb and 8 Cr samples of the row; the per-pixel terms stay inside the macroblock.
inline Rgb16 ConvertLine(const WalkLine& l, const rgbsse2::Matrix& m) {
  return rgbsse2::TruncatingGroup(rgbsse2::Load(l.lumaLeft), rgbsse2::Load(l.lumaRight), rgbsse2::Load(l.cb),
                                  rgbsse2::Load(l.cr), m);
}

// One macroblock line converted, packed and stored (cut where the picture ends).
template <class Pack>
struct Sse2RgbLine {
  static constexpr uint8_t kUnitBytes = Pack::kUnitBytes;
  static void Line(const WalkLine& l, uint8_t* out, const rgbsse2::Matrix& m, bool bgra) {
    __m128i v[8];
    const size_t regs = rgbsse2::Interleave<Pack::kUnitBytes>(rgbsse2::Packed<Pack>(ConvertLine(l, m)), bgra, v);
    rgbsse2::StoreRegisters(out, v, regs, size_t(l.pixels) * 4 * Pack::kUnitBytes);
  }
};
using Sse2RgbUchar = Sse2RgbLine<rgbsse2::PackBytes>;
using Sse2RgbWord10 = Sse2RgbLine<rgbsse2::PackWords10>;
using Sse2Rgb214 = Sse2RgbLine<rgbsse2::PackWords214>;

// The SSE2 block frame: checks, walk set-up, chroma pre-pass, last row, then the format's
// packer along the walk at full resolution.
template <class P>
int32_t Sse2RgbBlocks(CDCTOutputFormatter& f, uint16_t* samples, uint8_t* dst, uint32_t mbCount,
                      FormatCallParams* params, bool prePass) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (samples == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  if (RgbBlockPlacementUnsupported(f, *params)) return kKernelBadStructure;
  mbCount = f.ClampMbCount(mbCount);
  const rgbsse2::Matrix m = rgbsse2::MatrixOf(rgbconv::MatrixOf(f.rgbMatrixSelect));
  f.unitsPerPixel = 4;
  params->twoPlaneFlag = 0;
  f.SetupMacroblockWalk(params, P::kUnitBytes);
  bool prePassOk = true;
  if (prePass && (f.chromaMode == kChromaHalfWidth || f.chromaMode == kChromaHalfHeight))
    prePassOk = RunSse2ChromaPrePass(f, samples, mbCount, params);
  f.ApplyLastRow(params);
  if (f.resolutionDivisor != kResolutionFull || !IsRgbOrder(f.componentOrder)) return kKernelOk;
  if (!prePassOk || !f.WalkIsValid(params) || mbCount == 0) return kKernelOk;
  const bool bgra = f.componentOrder == kOrderBgra;
  f.ForEachWalkLine(samples, mbCount, params, [&](const WalkLine& line) {
    P::Line(line, dst + line.destUnits * int64_t(P::kUnitBytes), m, bgra);
  });
  return kKernelOk;
}

}  // namespace

int32_t COptDCTOutputFormatter_RGB_UCHAR::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                       uint32_t mbCount, FormatCallParams* params) {
  return Sse2RgbBlocks<Sse2RgbUchar>(*this, samples, dst, mbCount, params, true);
}

int32_t COptDCTOutputFormatter_RGB_SHORT::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                       uint32_t mbCount, FormatCallParams* params) {
  return Sse2RgbBlocks<Sse2RgbWord10>(*this, samples, dst, mbCount, params, true);
}

int32_t COptDCTOutputFormatter_RGB_USHORT_10_6::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                             uint32_t mbCount, FormatCallParams* params) {
  return Sse2RgbBlocks<Sse2RgbWord10>(*this, samples, dst, mbCount, params, false);
}

int32_t OptOutputFormatter_RGB_USHORT_2_14::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                         uint32_t mbCount, FormatCallParams* params) {
  return Sse2RgbBlocks<Sse2Rgb214>(*this, samples, dst, mbCount, params, true);
}
