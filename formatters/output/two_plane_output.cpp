// Reference output formatters of pixel format 64: the block writer over the common walk
// and the semi-planar writer. Their line writers are with the other reference YCbCr line
// writers in yuv_output.cpp.
#include "formatters/output/two_plane_output.h"

#include <cstring>

#include "formatters/output/chroma_prepass.h"
#include "formatters/output/yuv_output.h"

CBaseOutputFormatter_YUV_10Bit_2_8::CBaseOutputFormatter_YUV_10Bit_2_8() { outputPixelFormat_ = kPixel8Plus2; }

int32_t CBaseOutputFormatter_YUV_10Bit_2_8::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, true, info);
}

int32_t CBaseOutputFormatter_YUV_10Bit_2_8_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, true, info);
}

namespace {

// The 2-bit byte of four samples at 14-bit scale, in the order of their bytes in the image.
inline uint8_t LowFields(const uint16_t v[4]) {
  uint32_t b = 0;
  for (int p = 0; p < 4; ++p) b |= ((uint32_t(v[p]) >> 4) & 3u) << (2 * p);
  return static_cast<uint8_t>(b);
}

}  // namespace

// The walk places each line at D + F units from the macroblock row (D its row and column
// part, F the second-field term): the 8-bit image at msbPlaneRow + D + F, the 2-bit plane
// at lsbPlaneRow + D / 4 + F, since one field area holds both planes.
int32_t CBaseOutputFormatter_YUV_10Bit_2_8::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                         uint32_t mbCount, FormatCallParams* params) {
  if (const int32_t status = TwoPlaneCallStatus(*this, samples, dst, params); status != kKernelOk) return status;
  mbCount = ClampMbCount(mbCount);
  unitsPerPixel = 2;
  bool prePassOk = true;
  if (chromaMode == kChromaHalfWidth || chromaMode == kChromaHalfHeight)
    prePassOk = RunChromaPrePass(*this, samples, mbCount, params);
  params->twoPlaneFlag = 1;
  SetupMacroblockWalk(params, 1);
  ApplyLastRow(params);
  SetYcbcrSlots();
  uint8_t* const image = params->msbPlaneRow;
  uint8_t* const low = params->lsbPlaneRow;
  // The record's rows move past the run, so a call for the rest of the row continues there.
  params->msbPlaneRow = image + int64_t(mbCount) * walk.mbAdvance;
  params->lsbPlaneRow = low + int64_t(mbCount) * (walk.mbAdvance / 4);
  if (!prePassOk || !WalkIsValid(params) || mbCount == 0) return kKernelOk;
  const uint16_t slot[4] = {slotY0, slotCb, slotY1, slotCr};
  ForEachWalkLine(samples, mbCount, params, [&](const WalkLine& line) {
    uint8_t* out = image + line.destUnits;
    uint8_t* fields = low + (line.destUnits - line.fieldUnits) / 4 + line.fieldUnits;
    const uint32_t half = line.fullPixels / 2;
    for (uint32_t j = 0; 2 * j < line.pixels; ++j) {
      const uint32_t i = 2 * j;
      const uint16_t* luma = i < half ? line.lumaLeft + i : line.lumaRight + (i - half);
      const bool whole = i + 1 < line.pixels;
      uint16_t v[4];
      v[slot[0]] = luma[0];
      v[slot[1]] = line.cb[j];
      v[slot[2]] = luma[1];  // inside the block even for a lone last pixel (its field is kept)
      v[slot[3]] = line.cr[j];
      uint8_t pair[4];
      for (int p = 0; p < 4; ++p) pair[p] = static_cast<uint8_t>(v[p] >> 6);
      std::memcpy(out + 4 * size_t(j), pair, whole ? 4 : 2);
      fields[j] = LowFields(v);
    }
  });
  return kKernelOk;
}

int32_t CBaseOutputFormatter_YUV_10Bit_2_8::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                             uint8_t* dst, uint32_t, uint32_t lineCount,
                                                             FormatCallParams* params) {
  return yuvsemi::PackedEightBitSemiPlanar(*this, kResolutionFull, yPlane, cbcrPlane, dst, lineCount, params);
}
