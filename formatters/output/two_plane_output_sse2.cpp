// SSE2 output formatters of pixel format 64: the block writer over the common walk (the
// line writers are in yuv_lines_sse2.cpp, the semi-planar writer in yuv_semiplanar_sse2.cpp).
//
// Twins: COptOutputFormatter_YUV_10Bit_2_8 / CBaseOutputFormatter_YUV_10Bit_2_8. Bytes are
// identical on the same samples; the SSE2 writer differs in that it re-matrixes
// (rematrixFlag), stores nothing for component orders other than 1 and 2, writes nothing at
// half and quarter resolution, and leaves the record's plane rows where they were. The
// second field of each plane and the 2-bit rows need not lie on 16 bytes, so every host
// store is unaligned.
#include <emmintrin.h>

#include "formatters/output/chroma_prepass.h"
#include "formatters/output/two_plane_output.h"
#include "formatters/output/yuv_pack_sse2.h"

namespace {

using yuvsse2::Lanes;

// One walk line of 16 pixels: the image bytes (v >> 6) & 255 (v << 2 in 16 bits, then >> 8:
// bits 6..13 of v) and the fields (v >> 4) & 3, 32 bytes and 8 bytes; where the picture
// ends inside the line, only its pixels (and their pairs' 2-bit bytes).
void PackTwoPlane(const WalkLine& l, uint8_t* image, uint8_t* low, bool cbFirst) {
  const Lanes s = {_mm_loadu_si128(reinterpret_cast<const __m128i*>(l.lumaLeft)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.lumaRight)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.cb)),
                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.cr))};
  const __m128i byteMask = _mm_set1_epi16(0xFF), fieldMask = _mm_set1_epi16(3);
  auto high = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 6), byteMask); };
  auto field = [&](__m128i v) { return _mm_and_si128(_mm_srli_epi16(v, 4), fieldMask); };
  const Lanes h = {high(s.y0), high(s.y1), high(s.cb), high(s.cr)};
  const Lanes f = {field(s.y0), field(s.y1), field(s.cb), field(s.cr)};
  __m128i bytes[2], fields;
  yuvsse2::Pairs8(h, cbFirst, bytes);
  yuvsse2::PackLowFields(f, cbFirst, &fields);
  yuvsse2::StoreGroup(image, bytes, 32, size_t(l.pixels) * 2);
  yuvsse2::StoreGroup(low, &fields, 8, (size_t(l.pixels) + 1) / 2);
}

}  // namespace

COptOutputFormatter_YUV_10Bit_2_8::COptOutputFormatter_YUV_10Bit_2_8() { outputPixelFormat_ = kPixel8Plus2; }

int32_t COptOutputFormatter_YUV_10Bit_2_8::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, true, info);
}

int32_t COptOutputFormatter_YUV_10Bit_2_8_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, true, info);
}

// The walk places each line at D + F units from the macroblock row (F the second-field
// term): the image at msbPlaneRow + D + F, the 2-bit plane at lsbPlaneRow + D / 4 + F.
int32_t COptOutputFormatter_YUV_10Bit_2_8::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                        uint32_t mbCount, FormatCallParams* params) {
  if (const int32_t status = TwoPlaneCallStatus(*this, samples, dst, params); status != kKernelOk) return status;
  mbCount = ClampMbCount(mbCount);
  unitsPerPixel = 2;
  params->twoPlaneFlag = 1;
  SetupMacroblockWalk(params, 1);
  bool prePassOk = true;
  if (chromaMode == kChromaHalfWidth || chromaMode == kChromaHalfHeight)
    prePassOk = RunSse2ChromaPrePass(*this, samples, mbCount, params);
  if (rematrixFlag != 0 && mbCount != 0)
    firstConversion.ConvertBlocks10(samples, samples, static_cast<uint16_t>(mbCount > 0xFFFF ? 0xFFFF : mbCount),
                                    params);
  ApplyLastRow(params);
  SetYcbcrSlots();
  if (resolutionDivisor != kResolutionFull || !IsYcbcrOrder(componentOrder)) return kKernelOk;
  if (!prePassOk || !WalkIsValid(params) || mbCount == 0) return kKernelOk;
  uint8_t* const image = params->msbPlaneRow;
  uint8_t* const low = params->lsbPlaneRow;
  const bool cbFirst = componentOrder == kOrderCbYCrY;
  ForEachWalkLine(samples, mbCount, params, [&](const WalkLine& line) {
    PackTwoPlane(line, image + line.destUnits, low + (line.destUnits - line.fieldUnits) / 4 + line.fieldUnits,
                 cbFirst);
  });
  return kKernelOk;
}
