// Colour conversion: coefficients, macroblock walk and the scalar BaseColorConversion.
//
// Pair arithmetic (Cb, Cr shared by luma samples 2k and 2k+1; m the centre, all sums
// 32-bit, >> arithmetic): b = Cb - m, r = Cr - m; dY = s ((A b + B r + 2^16) >> 17);
// Y' = clamp(Y - dY); Cb' = clamp(Cb + s ((C b + D r + 2^17) >> 18));
// Cr' = clamp(Cr + s ((E b + F r + 2^17) >> 18)); every step reads the input values.
#include "transforms/color_conversion.h"

#include "base/format_codes.h"

// Where the coefficients come from: the YCbCr-to-YCbCr matrix M between the two standards'
// luma weights (BT.601 Kr 0.299, Kb 0.114; BT.709 Kr 0.2126, Kb 0.0722), formed in video
// range (luma 219, chroma 224 steps) as T_to x inverse(T_from), with T the RGB-to-YCbCr
// matrix of Kr and Kb. A and B are -M[0][1] and -M[0][2] times 2^17; C, D, E and F are
// M[1][1] - 1, M[1][2], M[2][1] and M[2][2] - 1 times 2^18; each rounded to the nearest
// integer. The BT.709-to-BT.601 row holds the magnitudes of its matrix's entries, every
// one of them negative there, with sign -1.
ColorMatrix ColorMatrixForMode(uint32_t mode) {
  switch (mode) {
    case kComponentYcbcr709: return {15145, 27255, 4886, 30046, 19674, 6639, 1};   // BT.601 -> BT.709
    case kComponentYcbcr601: return {13017, 25126, 2660, 29007, 18993, 4352, -1};  // BT.709 -> BT.601
    default: return {0, 0, 0, 0, 0, 0, 0};
  }
}

ColorBlockWalk ColorBlockWalkFor(const Formatter& f, const FormatCallParams* params) {
  const bool frameOrAlt = f.frameCoded != 0 || (params != nullptr && params->fieldPerBlockRow != 0);
  uint32_t rows = 16;  // 16-byte groups per record: full resolution is 16 x 16 luma samples
  if (f.resolutionDivisor == kResolutionHalf) rows = frameOrAlt ? 4 : 8;
  else if (f.resolutionDivisor != kResolutionFull) rows = frameOrAlt ? 2 : 4;
  if (IsFourBlockLayout(f.blockLayout)) {  // half records: four blocks, 512 bytes
    rows = rows / 2 > 0 ? rows / 2 : 1;
    return {rows, rows, 256};
  }
  return {rows, rows / 2 > 0 ? rows / 2 : 1, 512};
}

namespace {

int32_t Clamp(int32_t v, int32_t maxValue) { return v < 0 ? 0 : v > maxValue ? maxValue : v; }

// Converts one chroma pair and its two luma samples in place.
void ConvertPair(const ColorMatrix& k, int32_t mid, int32_t maxValue, int32_t* y0, int32_t* y1,
                 int32_t* cb, int32_t* cr) {
  const int32_t b = *cb - mid, r = *cr - mid;
  const int32_t dy = k.sign * ((k.a * b + k.b * r + 65536) >> 17);
  const int32_t dcb = k.sign * ((k.c * b + k.d * r + 131072) >> 18);
  const int32_t dcr = k.sign * ((k.e * b + k.f * r + 131072) >> 18);
  *y0 = Clamp(*y0 - dy, maxValue);
  *y1 = Clamp(*y1 - dy, maxValue);
  *cb = Clamp(*cb + dcb, maxValue);
  *cr = Clamp(*cr + dcr, maxValue);
}

template <class T, int kMask>
void ConvertLine(const ColorMatrix& k, int32_t mid, int32_t maxValue, uint32_t width, const T* yIn,
                 const T* cbIn, const T* crIn, T* yOut, T* cbOut, T* crOut) {
  for (uint32_t i = 0; 2 * i < width; ++i) {
    int32_t y0 = yIn[2 * i] & kMask, y1 = yIn[2 * i + 1] & kMask;
    int32_t cb = cbIn[i] & kMask, cr = crIn[i] & kMask;
    ConvertPair(k, mid, maxValue, &y0, &y1, &cb, &cr);
    yOut[2 * i] = T(y0);
    yOut[2 * i + 1] = T(y1);
    cbOut[i] = T(cb);
    crOut[i] = T(cr);
  }
}

// Chroma samples of a 16-byte group in the order they pair with the luma pairs.
const uint8_t* WorkingOrder(uint32_t divisor) {
  static const uint8_t kFull[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  static const uint8_t kHalf[8] = {0, 1, 4, 5, 2, 3, 6, 7};
  static const uint8_t kQuarter[8] = {0, 2, 4, 5, 1, 3, 6, 7};
  return divisor == kResolutionFull ? kFull : divisor == kResolutionHalf ? kHalf : kQuarter;
}

}  // namespace

int32_t BaseColorConversion::Convert(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }

int32_t BaseColorConversion::ConvertLines10(const uint16_t* yIn, const uint16_t* cbIn,
                                            const uint16_t* crIn, uint16_t* yOut,
                                            uint16_t* cbOut, uint16_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return 1;
  ConvertLine<uint16_t, 0x0FFF>(ColorMatrixForMode(componentCode), 512, 1023, width, yIn, cbIn, crIn,
                                yOut, cbOut, crOut);
  return 0;
}

void BaseColorConversion::ConvertLines8(const uint8_t* yIn, const uint8_t* cbIn, const uint8_t* crIn,
                                        uint8_t* yOut, uint8_t* cbOut, uint8_t* crOut) const {
  if (!yIn || !cbIn || !crIn || !yOut || !cbOut || !crOut) return;
  ConvertLine<uint8_t, 0xFF>(ColorMatrixForMode(componentCode), 128, 255, width, yIn, cbIn, crIn, yOut,
                             cbOut, crOut);
}

void BaseColorConversion::ConvertBlocks10(const uint16_t* src, uint16_t* dst, uint16_t mbCount,
                                          const FormatCallParams* params) const {
  if (src == nullptr || dst == nullptr) return;
  const ColorMatrix k = ColorMatrixForMode(componentCode);
  const ColorBlockWalk walk = ColorBlockWalkFor(*this, params);
  const uint8_t* order = WorkingOrder(resolutionDivisor);
  for (uint32_t m = 0; m < mbCount; ++m) {
    const size_t record = size_t(m) * walk.strideWords;
    for (uint32_t j = 0; j < walk.steps; ++j) {
      size_t at[4];  // word offsets of the four groups: luma A, luma B, Cb, Cr
      ColorStepOffsets(*this, walk, record, j, at);
      int32_t v[4][8];  // read every sample of the step before writing any
      for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 8; ++i) v[g][i] = src[at[g] + i] >> 4;
      for (int p = 0; p < 8; ++p) {
        int32_t* luma = v[p < 4 ? 0 : 1] + 2 * (p % 4);
        ConvertPair(k, 512, 1023, &luma[0], &luma[1], &v[2][order[p]], &v[3][order[p]]);
      }
      for (int g = 0; g < 4; ++g)
        for (int i = 0; i < 8; ++i) dst[at[g] + i] = uint16_t(v[g][i] << 4);
    }
  }
}
