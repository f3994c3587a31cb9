// Reference input formatter of pixel format 64: the scalar kernels over the shared walk.
#include "formatters/input/two_plane_input.h"

#include "formatters/input/two_plane_walk.h"

namespace twoplane {
namespace {

// Pixel pair p's components in Y0 Cb Y1 Cr order: 4 x byte + field, then (v + 2) >> 2 below
// depth 10 (1023 gives 256, which the clamp brings back).
inline void ReadPair(PlanePair at, int p, const yuvin::SampleRule& r, int32_t c[4]) {
  int32_t raw[4];
  const uint32_t fields = at.low[p];
  for (int k = 0; k < 4; ++k) {
    const int32_t v = 4 * int32_t(at.image[4 * p + k]) + int32_t((fields >> (2 * k)) & 3u);
    raw[k] = r.tenBit ? v : (v + 2) >> 2;
  }
  yuvin::InYcbcrOrder(raw, r.swapOrder, c);
}

}  // namespace

void ConvertGroup(PlanePair at, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                  const yuvin::SampleRule& r) {
  yuvin::ConvertGroupWith(at, pairs, yLeft, yRight, cb, cr, r, ReadPair);
}

void ConvertLine(PlanePair at, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const yuvin::SampleRule& r) {
  yuvin::ConvertLineWith(at, pairs, y, cb, cr, r, ReadPair);
}

}  // namespace twoplane

int32_t CBaseInputFormatterYUV_10_2_8::FormatBlocks(const void*, int16_t* dst, uint32_t, uint32_t mbCount,
                                                    const FormatCallParams* params) {
  return twoplane::FormatBlocks(*this, initialised, false, dst, mbCount, params, [](const yuvin::SampleRule& r) {
    return [r](twoplane::PlanePair at, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr) {
      twoplane::ConvertGroup(at, pairs, yLeft, yRight, cb, cr, r);
    };
  });
}

int32_t CBaseInputFormatterYUV_10_2_8::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                                   uint32_t endLine, const FormatCallParams* params) {
  return twoplane::FormatLines(*this, initialised, false, src, planar, firstLine, endLine, params,
                               twoplane::ConvertLine);
}
