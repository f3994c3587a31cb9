// CKernelFactory: one table per kernel family, each row the codes it answers and the
// creators of its reference and SSE2 class; the factory answers null for any code without
// a row. It also takes the one kernel-set decision of a codec object (ReferenceKernelSet).
#include "factory/kernel_factory.h"

#include "formatters/input/v210_input.h"
#include "formatters/input/rgb_input.h"
#include "formatters/input/two_plane_input.h"
#include "formatters/input/yuv_input.h"
#include "formatters/output/two_plane_output.h"
#include "formatters/output/v210_output.h"
#include "formatters/input/yuv_input_fixed_float.h"
#include "formatters/output/rgb_output.h"
#include "formatters/output/yuv_output.h"
#include "transforms/fdct.h"
#include "transforms/idct.h"
#include "platform/cpu.h"
#include "resampler/draft_polyline.h"
#include "resampler/quality_polyline.h"
// A new kernel family adds its header above and its rows below.

namespace {

// These five templates give each concrete class a creator with the return type of its family's
// base, so creators of unrelated classes share one pointer type and can sit in one table. The
// conversion from T* to the base happens here, which needs the full definition of T and is why the
// kernel headers are included above.
template <class T> CForwardDCT* MakeFdct() { return new T(); }
template <class T> CInverseDCT* MakeIdct() { return new T(); }
template <class T> CDCTInputFormatter* MakeInput() { return new T(); }
template <class T> CDCTOutputFormatter* MakeOutput() { return new T(); }
template <class T> CResampler* MakeResampler() { return new T(); }

// A plain function pointer, so a table row costs two addresses and no kernel object exists until
// Build calls the creator it picked.
template <class Base> using Creator = Base* (*)();

// Last step of each lookup: picks one creator of the matching row and runs only that one. The
// caller owns the result. A null creator gives null and does not fall back to the other set, so a
// row may leave one column empty if a family has no class for it.
template <class Base>
Base* Build(Creator<Base> reference, Creator<Base> sse2, uint32_t useReference) {
  // Tested against 0 and not against 1, so a value such as 2 also selects the reference creator.
  Creator<Base> make = useReference != 0 ? reference : sse2;
  return make != nullptr ? make() : nullptr;
}

// ---------------------------------------------------------------------------------
// Transforms. Resolution keys: full is code 1, reduced any other code.
// ---------------------------------------------------------------------------------
enum ResolutionKey { kFullRes, kReducedRes };
// Folding unknown codes into kReducedRes means a lookup by resolution does not fail on an odd
// code: 0, 2 and 7 all find the reduced row.
ResolutionKey KeyOf(uint32_t resolutionCode) { return resolutionCode == 1 ? kFullRes : kReducedRes; }

// Keyed by bit depth alone; the forward transforms have no resolution choice.
struct FdctRow { uint32_t bitDepth; Creator<CForwardDCT> reference, sse2; };
const FdctRow kFdctRows[] = {
    {8, &MakeFdct<CBaseFDCT_8Bit_FullRes_IEEE>, &MakeFdct<COptFDCT_8Bit_FullRes_IEEE>},
    {10, &MakeFdct<CBaseFDCT_10Bit_FullRes_IEEE>, &MakeFdct<COptFDCT_10Bit_FullRes_IEEE>},
};

// Both keys must match. The reduced class serves half and quarter resolution alike, so the row
// does not tell those two apart.
struct IdctRow { uint32_t bitDepth; ResolutionKey resolution; Creator<CInverseDCT> reference, sse2; };
// The four rows cover both depths with both resolution keys. Removing one would make CreateIDCT8
// or CreateIDCT10 return null for that resolution.
const IdctRow kIdctRows[] = {
    {8, kFullRes, &MakeIdct<CBaseIDCT_8Bit_FullRes_IEEE>, &MakeIdct<COptIDCT_8Bit_FullRes_IEEE>},
    {8, kReducedRes, &MakeIdct<CBaseIDCT_8Bit_Half_QuartRes_IEEE>, &MakeIdct<COptIDCT_8Bit_Half_QuartRes_IEEE>},
    {10, kFullRes, &MakeIdct<CBaseIDCT_10Bit_FullRes_IEEE>, &MakeIdct<COptIDCT_10Bit_FullRes_IEEE>},
    {10, kReducedRes, &MakeIdct<CBaseIDCT_10Bit_Half_QuartRes_IEEE>, &MakeIdct<COptIDCT_10Bit_Half_QuartRes_IEEE>},
};

// ---------------------------------------------------------------------------------
// Formatters. Component groups: YCbCr is code 4 or 8, RGB code 2, and the thin-raster
// reduced-resolution rows take every code but 2.
// ---------------------------------------------------------------------------------
enum ComponentGroup { kYcbcr, kRgb, kNotRgb };
// The groups overlap: code 4 is in kYcbcr and in kNotRgb, while code 1 is in kNotRgb only. A table
// that mixes these two groups needs another key to keep its rows apart, as the path does in
// kOutputRows.
bool InGroup(ComponentGroup g, uint32_t componentCode) {
  switch (g) {
    case kYcbcr: return componentCode == 4 || componentCode == 8;
    case kRgb: return componentCode == 2;
    case kNotRgb: return componentCode != 2;
  }
  // Reached only for a value outside the enumerators; such a row would match nothing.
  return false;
}

// The group is part of the key because pixel formats 1, 4 and 8 occur under both YCbCr and RGB
// with different classes.
struct InputRow { ComponentGroup group; uint32_t pixelFormat; Creator<CDCTInputFormatter> reference, sse2; };
// Each row: {group, pixel format, reference creator, SSE2 creator}.
const InputRow kInputRows[] = {
    {kYcbcr, 1, MakeInput<CBaseDCTInputFormatter_YUV_UCHAR>, MakeInput<COptDCTInputFormatter_YUV_UCHAR>},
    {kYcbcr, 4, MakeInput<CBaseDCTInputFormatter_YUV_USHORT_10_6>, MakeInput<COptDCTInputFormatter_YUV_USHORT_10_6>},
    {kYcbcr, 8, MakeInput<CBaseInputFormatterYUV_Short_2_14>, MakeInput<COptInputFormatter_YUV_USHORT_2_14>},
    {kYcbcr, 64, MakeInput<CBaseInputFormatterYUV_10_2_8>, MakeInput<COptInputFormatter_YUV_10Bit_2_8>},
    {kYcbcr, 32, MakeInput<CBaseDCTInputFormatter_YUV_FLOAT>, MakeInput<COptDCTInputFormatter_YUV_FLOAT>},
    {kYcbcr, 1024, MakeInput<CBaseInputFormatterYUV_V210>, MakeInput<COptDCTInputFormatter_YUV_V210>},
    {kRgb, 1, MakeInput<CBaseDCTInputFormatter_RGB_UCHAR>, MakeInput<COptDCTInputFormatter_RGB_UCHAR>},
    {kRgb, 4, MakeInput<CBaseDCTInputFormatter_RGB_USHORT_10_6>, MakeInput<COptDCTInputFormatter_RGB_USHORT_10_6>},
    {kRgb, 8, MakeInput<CBaseDCTInputFormatter_RGB_USHORT_2_14>, MakeInput<COptDCTInputFormatter_RGB_USHORT_2_14>},
    {kRgb, 16, MakeInput<CBaseDCTInputFormatter_RGB_SHORT>, MakeInput<COptDCTInputFormatter_RGB_SHORT>},
};

// Paths: plain (thinRaster 0, any resolution), 10-bit-in (thin raster at full resolution,
// lines from the quality resampler), thin reduced (thin raster at half or quarter).
enum OutputPath { kPlain, k10BitIn, kThinReduced };
// The lookup returns the first row whose group, pixel format and path all match, so a second row
// with the same three keys would never be reached. The kNotRgb rows do not clash with the kYcbcr
// ones because they alone use kThinReduced. One class may appear in several rows, as the YCbCr
// 8-bit classes do.
struct OutputRow {
  ComponentGroup group;
  uint32_t pixelFormat;
  OutputPath path;
  Creator<CDCTOutputFormatter> reference, sse2;
};
// Each row: {group, pixel format, path, reference creator, SSE2 creator}.
const OutputRow kOutputRows[] = {
    {kYcbcr, 1, kPlain, MakeOutput<CBaseDCTOutputFormatter_YUV_UCHAR>, MakeOutput<COptDCTOutputFormatter_YUV_UCHAR>},
    {kYcbcr, 1, k10BitIn, MakeOutput<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn>, MakeOutput<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>},
    {kYcbcr, 4, kPlain, MakeOutput<CBaseDCTOutputFormatterYUV_USHORT_10_6>, MakeOutput<COptDCTOutputFormatterYUV_USHORT_10_6>},
    {kYcbcr, 4, k10BitIn, MakeOutput<CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn>, MakeOutput<COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn>},
    {kYcbcr, 8, kPlain, MakeOutput<CBaseDCTOutputFormatterYUV_USHORT_2_14>, MakeOutput<COptDCTOutputFormatterYUV_USHORT_2_14>},
    {kYcbcr, 8, k10BitIn, MakeOutput<CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn>, MakeOutput<COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn>},
    {kYcbcr, 64, kPlain, MakeOutput<CBaseOutputFormatter_YUV_10Bit_2_8>, MakeOutput<COptOutputFormatter_YUV_10Bit_2_8>},
    {kYcbcr, 64, k10BitIn, MakeOutput<CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn>, MakeOutput<COptOutputFormatter_YUV_10Bit_2_8_10BitIn>},
    {kYcbcr, 32, kPlain, MakeOutput<CBaseDCTOutputFormatterYUV_FLOAT>, MakeOutput<COptDCTOutputFormatter_YUV_FLOAT>},
    {kYcbcr, 32, k10BitIn, MakeOutput<CBaseDCTOutputFormatterYUV_FLOAT_10BitIn>, MakeOutput<COptDCTOutputFormatter_YUV_FLOAT_10BitIn>},
    {kYcbcr, 1024, kPlain, MakeOutput<CBaseDCTOutputFormatterYUV_V210>, MakeOutput<COptDCTOutputFormatterYUV_V210>},
    {kYcbcr, 1024, k10BitIn, MakeOutput<CBaseDCTOutputFormatterYUV_V210_10BitIn>, MakeOutput<COptDCTOutputFormatterYUV_V210_10BitIn>},
    {kRgb, 1, kPlain, MakeOutput<CBaseDCTOutputFormatter_RGB_UCHAR>, MakeOutput<COptDCTOutputFormatter_RGB_UCHAR>},
    {kRgb, 1, k10BitIn, MakeOutput<CBaseDCTOutputFormatter_RGB_UCHAR_10BitIn>, MakeOutput<COptDCTOutputFormatter_RGB_UCHAR_10BitIn>},
    {kRgb, 4, kPlain, MakeOutput<CBaseDCTOutputFormatter_RGB_USHORT_10_6>, MakeOutput<COptDCTOutputFormatter_RGB_USHORT_10_6>},
    {kRgb, 4, k10BitIn, MakeOutput<CBaseDCTOutputFormatter_RGB_USHORT_10_6_10BitIn>, MakeOutput<COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn>},
    {kRgb, 8, kPlain, MakeOutput<BaseOutputFormatter_RGB_USHORT_2_14>, MakeOutput<OptOutputFormatter_RGB_USHORT_2_14>},
    {kRgb, 8, k10BitIn, MakeOutput<BaseOutputFormatter_RGB_USHORT_2_14_10BitIn>, MakeOutput<OptOutputFormatter_RGB_USHORT_2_14_10BitIn>},
    {kRgb, 16, kPlain, MakeOutput<CBaseDCTOutputFormatter_RGB_SHORT>, MakeOutput<COptDCTOutputFormatter_RGB_SHORT>},
    {kRgb, 16, k10BitIn, MakeOutput<CBaseDCTOutputFormatter_RGB_SHORT_10BitIn>, MakeOutput<COptDCTOutputFormatter_RGB_SHORT_10BitIn>},
    {kNotRgb, 1, kThinReduced, MakeOutput<CBaseDCTOutputFormatter_YUV_UCHAR>, MakeOutput<COptDCTOutputFormatter_YUV_UCHAR>},
    {kNotRgb, 2, kThinReduced, MakeOutput<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn>, MakeOutput<COptDCTOutputFormatter_YUV_UCHAR_10BitIn>},
};

// ---------------------------------------------------------------------------------
// Resamplers: full resolution widens with the quality filter, the others with the draft.
// ---------------------------------------------------------------------------------
struct ResamplerRow { ResolutionKey resolution; Creator<CResampler> reference, sse2; };
// One row for each ResolutionKey, which is what lets CreateResampler find a row for whatever code
// it is given.
const ResamplerRow kResamplerRows[] = {
    {kFullRes, MakeResampler<CBaseQualityPolyLine>, MakeResampler<COptQualityPolyLine>},
    {kReducedRes, MakeResampler<CBaseDraftPolyLine>, MakeResampler<COptiDraftPolyLine>},
};

constexpr uint32_t kEdxMmx = 1u << 23;
constexpr uint32_t kEdxSse = 1u << 25;

// Returns 1 or 0 in the form useReferenceKernels stores. A failed Cpuid call counts as lacking the
// features, and the && makes sure r.edx is read only after the call has succeeded.
uint32_t ProcessorLacksSimd() {
  plat::CpuidRegisters r;
  return plat::Cpuid(1, &r) && CKernelFactory::SimdKernelsUsable(r.edx) ? 0 : 1;
}

}  // namespace

// Both bits must be set: 0x02800000 gives true, 0x00800000 (bit 23 alone) gives false. It takes
// the register value as an argument and runs no CPUID itself, so it can be called with a chosen
// value.
bool CKernelFactory::SimdKernelsUsable(uint32_t leaf1Edx) {
  return (leaf1Edx & kEdxMmx) != 0 && (leaf1Edx & kEdxSse) != 0;
}

// The request can only add a reason for the reference set; passing false does not force the SSE2
// set. When the request is true the processor is not queried.
bool CKernelFactory::ReferenceKernelSet(bool referenceRequested) {
  return referenceRequested || ProcessorLacksSimd() != 0;
}

// Queries the processor for each factory object; the answer holds until SetUseReferenceKernels
// replaces it.
CKernelFactory::CKernelFactory() : useReferenceKernels(ProcessorLacksSimd()) {}

// Stores the value as given, replacing the constructor's answer without querying the processor
// again. Only later Create calls read it; kernels already built keep their class.
int32_t CKernelFactory::SetUseReferenceKernels(uint32_t value) {
  useReferenceKernels = value;
  return 0;
}

// The depth is fixed by the method, so null comes back only if the table loses its 8-bit row or
// that row's chosen creator is null.
CForwardDCT* CKernelFactory::CreateFDCT8() const {
  for (const FdctRow& row : kFdctRows)
    if (row.bitDepth == 8) return Build(row.reference, row.sse2, useReferenceKernels);
  return nullptr;
}

CForwardDCT* CKernelFactory::CreateFDCT10() const {
  for (const FdctRow& row : kFdctRows)
    if (row.bitDepth == 10) return Build(row.reference, row.sse2, useReferenceKernels);
  return nullptr;
}

namespace {
// A free function cannot read the private useReferenceKernels, so the two callers pass it in.
CInverseDCT* FindIdct(uint32_t bitDepth, uint32_t resolutionCode, uint32_t useReference) {
  for (const IdctRow& row : kIdctRows)
    if (row.bitDepth == bitDepth && row.resolution == KeyOf(resolutionCode))
      return Build(row.reference, row.sse2, useReference);
  return nullptr;
}
}  // namespace

CInverseDCT* CKernelFactory::CreateIDCT8(uint32_t resolutionCode) const {
  return FindIdct(8, resolutionCode, useReferenceKernels);
}

CInverseDCT* CKernelFactory::CreateIDCT10(uint32_t resolutionCode) const {
  return FindIdct(10, resolutionCode, useReferenceKernels);
}

// Null means no row for the pair: pixel format 16 exists for component code 2 but not for 4, and a
// component code such as 1 belongs to neither group used in kInputRows.
CDCTInputFormatter* CKernelFactory::CreateInputFormatter(uint32_t pixelFormatCode,
                                                         uint32_t componentCode) const {
  for (const InputRow& row : kInputRows)
    if (InGroup(row.group, componentCode) && row.pixelFormat == pixelFormatCode)
      return Build(row.reference, row.sse2, useReferenceKernels);
  return nullptr;
}

CDCTOutputFormatter* CKernelFactory::CreateOutputFormatter(uint32_t pixelFormatCode,
                                                           uint32_t resolutionCode,
                                                           uint32_t thinRaster,
                                                           uint32_t componentCode) const {
  // thinRaster is tested first, so the resolution code has no effect while it is 0. With
  // thinRaster set, code 1 selects k10BitIn and other codes kThinReduced.
  const OutputPath path = thinRaster == 0 ? kPlain : resolutionCode == 1 ? k10BitIn : kThinReduced;
  // Pixel format 2 with component 4 and thinRaster 1 shows the effect of the path: at resolution 2
  // it matches the last row and gives the YCbCr 8-bit _10BitIn class, at resolution 1 it matches
  // nothing and gives null.
  for (const OutputRow& row : kOutputRows)
    if (row.path == path && InGroup(row.group, componentCode) && row.pixelFormat == pixelFormatCode)
      return Build(row.reference, row.sse2, useReferenceKernels);
  return nullptr;
}

CResampler* CKernelFactory::CreateResampler(uint32_t resolutionCode) const {
  for (const ResamplerRow& row : kResamplerRows)
    if (row.resolution == KeyOf(resolutionCode)) return Build(row.reference, row.sse2, useReferenceKernels);
  return nullptr;
}
