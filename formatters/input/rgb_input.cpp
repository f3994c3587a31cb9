// RGB input formatters: the colour matrices, the reference pixel conversion and chroma
// run, the scalar form of the SSE2 arithmetic, and the reference classes.
#include "formatters/input/rgb_input.h"

#include "base/format_codes.h"
#include "base/status.h"
#include "formatters/input/pad_fill.h"
#include "formatters/input/rgb_input_walk.h"

namespace rgbin {
namespace {

// Rows Y, Cb, Cr of R, G, B weights in 1/16384: the standard's luma coefficients and its
// colour-difference rows scaled by 224/219, each luma row summing to 16384 and each
// chroma row to 0, so that R = G = B = v gives luma v and neutral chroma. No luma offset:
// RGB is taken as video range already.
constexpr int32_t kBt709[3][3] = {{3483, 11718, 1183}, {-1920, -6459, 8379}, {8379, -7611, -768}};
constexpr int32_t kBt601[3][3] = {{4899, 9617, 1868}, {-2828, -5551, 8379}, {8379, -7016, -1363}};

inline uint32_t Word(const uint8_t* p) { return uint32_t(p[0]) | (uint32_t(p[1]) << 8); }  // little-endian

// Positions of R, G and B among the four components of a pixel.
inline void Positions(bool argb, int pos[3]) {
  pos[0] = argb ? 1 : 2;
  pos[1] = argb ? 2 : 1;
  pos[2] = argb ? 3 : 0;
}

// 2.14 levels: 0.0 is video black and 1.0 video white, as the decoder's 2.14 output
// writes them, so a frame it decoded encodes again at the same levels. At 10 bits 0.0 is
// 64 and 1.0 is 940 (rounded; clamped to 0..1023). The reference works from the same
// mapping at 16-bit scale (64 x the 10-bit levels).
inline int32_t Map2_14To10(int32_t s) {
  const int32_t v = ((s * 876 + 8192) >> 14) + 64;
  return v < 0 ? 0 : v > 1023 ? 1023 : v;
}
inline int32_t Map2_14To16(int32_t s) {
  const int32_t v = ((s * 56064 + 8192) >> 14) + 4096;
  return v < 0 ? 0 : v > 65535 ? 65535 : v;
}

// One component at the reference's working depth (8 or 10 bits), every shift to the right
// after a rounding offset of half the dropped part.
inline int32_t ReferenceComponent(const uint8_t* c, const PixelRule& r) {
  const uint32_t add = r.tenBit ? 32 : 128, shift = r.tenBit ? 6 : 8;
  switch (r.source) {
    case Source::kUchar: return int32_t(c[0]) << (r.tenBit ? 2 : 0);
    case Source::kUshort10:
    case Source::kShort: return int32_t((Word(c) + add) >> shift);  // 65535 gives 1024 or 256
    case Source::k2_14: return int32_t((uint32_t(Map2_14To16(int16_t(Word(c)))) + add) >> shift);
  }
  return 0;
}

// The SSE2 arithmetic's component at 10-bit scale: 4 x byte, word >> 6 (truncating).
inline int32_t Sse2Component(const uint8_t* c, const PixelRule& r) {
  switch (r.source) {
    case Source::kUchar: return int32_t(c[0]) << 2;
    case Source::kUshort10:
    case Source::kShort: return int32_t(Word(c) >> 6);
    case Source::k2_14: return Map2_14To10(int16_t(Word(c)));
  }
  return 0;
}

inline void Components(const uint8_t* px, const PixelRule& r, bool reference, int32_t rgb[3]) {
  const uint32_t unit = r.source == Source::kUchar ? 1 : 2;
  int pos[3];
  Positions(r.argb, pos);
  for (int k = 0; k < 3; ++k)
    rgb[k] = reference ? ReferenceComponent(px + unit * pos[k], r) : Sse2Component(px + unit * pos[k], r);
}

inline int32_t Dot(const int32_t w[3], const int32_t rgb[3]) { return w[0] * rgb[0] + w[1] * rgb[1] + w[2] * rgb[2]; }

// Reference clamp: above the maximum gives the maximum, else below the minimum the minimum.
inline int32_t ClampMaxFirst(int32_t v, int32_t lo, int32_t hi) { return v > hi ? hi : v < lo ? lo : v; }
// SSE2 clamp: raised to the minimum, then lowered to the maximum (the maximum wins).
inline int32_t ClampMinFirst(int32_t v, int32_t lo, int32_t hi) {
  v = v < lo ? lo : v;
  return v > hi ? hi : v;
}

// Reference pixel: stored luma; chroma clamped but not yet filtered or centred.
struct RefPixel {
  int32_t y, cb, cr;
};
RefPixel ConvertReference(const uint8_t* px, const PixelRule& r) {
  int32_t rgb[3];
  Components(px, r, true, rgb);
  const int32_t offset = (r.tenBit ? 512 : 128) << 14;
  const int16_t y = int16_t((Dot(r.matrix[0], rgb) + 8192) >> 14);
  const int16_t cb = int16_t((Dot(r.matrix[1], rgb) + offset + 8192) >> 14);
  const int16_t cr = int16_t((Dot(r.matrix[2], rgb) + offset + 8192) >> 14);
  return RefPixel{ClampMaxFirst(y, r.lumaMin, r.lumaMax) - r.midpoint, ClampMaxFirst(cb, r.chromaMin, r.chromaMax),
                  ClampMaxFirst(cr, r.chromaMin, r.chromaMax)};
}

}  // namespace

PixelRule MakePixelRule(const Formatter& f, const ClassRules& rules, bool keepMidpoint) {
  PixelRule r;
  r.source = rules.source;
  r.argb = f.componentOrder == kOrderArgb;
  r.tenBit = f.bitDepth == 10;
  r.filter = f.chromaFilterFlag != 0;
  r.matrix = f.rgbMatrixSelect == 0 ? kBt709 : kBt601;
  if (rules.sse2) {  // the SSE2 kernels compare as signed 16-bit values
    r.lumaMin = int16_t(f.lumaMin), r.lumaMax = int16_t(f.lumaMax);
    r.chromaMin = int16_t(f.chromaMin), r.chromaMax = int16_t(f.chromaMax);
  } else {
    r.lumaMin = f.lumaMin, r.lumaMax = f.lumaMax, r.chromaMin = f.chromaMin, r.chromaMax = f.chromaMax;
  }
  r.midpoint = keepMidpoint ? 0 : (r.tenBit ? 512 : 128);
  r.fill = padfill::SaturatedFill(r.tenBit ? 10 : 8);
  return r;
}

// Chroma is clamped per pixel, then filtered along the whole run: output k takes
// (c[2k-1] + 2 c[2k] + c[2k+1]) / 4, truncated toward zero, with c[-1] = c[0] at the start
// of the run (or after a gap of pixels outside the picture) and c[2k+1] = c[2k] where the
// picture ends inside a pair.
void ReferenceRun(const Span* spans, int spanCount, const PixelRule& r, int16_t* y, int16_t* cb, int16_t* cr) {
  const uint32_t unit = r.source == Source::kUchar ? 4 : 8;
  bool havePrevious = false;
  int32_t previous[2] = {0, 0};
  for (int s = 0; s < spanCount; ++s) {
    const Span& span = spans[s];
    for (uint32_t j = 0; j < span.count; j += 2) {
      int16_t* cOut[2] = {cb + j / 2, cr + j / 2};
      if (j >= span.valid) {
        y[j] = r.fill;
        if (j + 1 < span.count) y[j + 1] = r.fill;
        *cOut[0] = *cOut[1] = r.fill;
        havePrevious = false;
        continue;
      }
      const RefPixel a = ConvertReference(span.pixels + unit * j, r);
      RefPixel b = a;
      y[j] = int16_t(a.y);
      if (j + 1 < span.valid) {
        b = ConvertReference(span.pixels + unit * (j + 1), r);
        y[j + 1] = int16_t(b.y);
      } else if (j + 1 < span.count) {
        y[j + 1] = r.fill;
      }
      const int32_t c0[2] = {a.cb, a.cr}, c1[2] = {b.cb, b.cr};
      for (int k = 0; k < 2; ++k) {
        const int32_t left = havePrevious ? previous[k] : c0[k];
        const int32_t v = r.filter ? (left + 2 * c0[k] + c1[k]) / 4 : c0[k];
        *cOut[k] = int16_t(v - r.midpoint);
        previous[k] = c1[k];
      }
      havePrevious = true;
    }
    y += span.count, cb += span.count / 2, cr += span.count / 2;
  }
}

// At 10-bit scale: (sum + 8193) >> 14, chroma + 512; chroma filtered on these unclamped
// values within the group ((c[2k-1] + 2 c[2k] + c[2k+1]) >> 2, c[-1] = c[0]); then
// (v + 2) >> 2 below depth 10, the clamp and the midpoint.
void Sse2ModelGroup(const uint8_t* pixels, uint32_t valid, const PixelRule& r, int16_t* y, int16_t* cb,
                    int16_t* cr) {
  const uint32_t unit = r.source == Source::kUchar ? 4 : 8;
  int32_t luma[16], chroma[2][16];
  for (uint32_t i = 0; i < valid && i < 16; ++i) {
    int32_t rgb[3];
    Components(pixels + unit * i, r, false, rgb);
    luma[i] = int16_t((Dot(r.matrix[0], rgb) + 8193) >> 14);
    chroma[0][i] = int16_t((Dot(r.matrix[1], rgb) + 8193) >> 14) + 512;
    chroma[1][i] = int16_t((Dot(r.matrix[2], rgb) + 8193) >> 14) + 512;
  }
  auto finish = [&r](int32_t v, int32_t lo, int32_t hi) {
    if (!r.tenBit) v = (v + 2) >> 2;
    return int16_t(ClampMinFirst(v, lo, hi) - r.midpoint);
  };
  for (uint32_t i = 0; i < 16; ++i) y[i] = i < valid ? finish(luma[i], r.lumaMin, r.lumaMax) : r.fill;
  for (uint32_t k = 0; k < 8; ++k) {
    const uint32_t i = 2 * k;
    for (int c = 0; c < 2; ++c) {
      int16_t* out = c == 0 ? cb : cr;
      if (i >= valid) {
        out[k] = r.fill;
        continue;
      }
      const int32_t* v = chroma[c];
      const int32_t right = i + 1 < valid ? v[i + 1] : v[i], left = k > 0 ? v[i - 1] : v[i];
      out[k] = finish(r.filter ? (left + 2 * v[i] + right) >> 2 : v[i], r.chromaMin, r.chromaMax);
    }
  }
}

}  // namespace rgbin

namespace rgbin {

// The reference classes: one run per macroblock line (32 pixels in the 32-pixel
// arrangement, whose lower half lies a fixed number of host rows down the same stream).
template <> struct ClassOf<RgbInputClass::kBaseUchar> {
  static constexpr ClassRules kRules = {Source::kUchar, kPixel8Bit, 4, false, true, 32, 8, 4,
                                        HalfHeight::kByPair, false, 0};
  static constexpr RunConverter kConvert = ReferenceRun;
};
template <> struct ClassOf<RgbInputClass::kBaseUshort10> {
  static constexpr ClassRules kRules = {Source::kUshort10, kPixel16Bit10, 8, false, false, 32, 8, 8,
                                        HalfHeight::kByPair, true, 0};
  static constexpr RunConverter kConvert = ReferenceRun;
};
template <> struct ClassOf<RgbInputClass::kBase2_14> {
  static constexpr ClassRules kRules = {Source::k2_14, kPixel2_14, 8, false, true, 16, 8, 4,
                                        HalfHeight::kByPair, false, 0};
  static constexpr RunConverter kConvert = ReferenceRun;
};
template <> struct ClassOf<RgbInputClass::kBaseShort> {
  static constexpr ClassRules kRules = {Source::kShort, kPixel16BitFull, 8, false, true, 16, 8, 4,
                                        HalfHeight::kByPair, false, 3};
  static constexpr RunConverter kConvert = ReferenceRun;
};

}  // namespace rgbin

template class RgbInputFormatter<RgbInputClass::kBaseUchar>;
template class RgbInputFormatter<RgbInputClass::kBaseUshort10>;
template class RgbInputFormatter<RgbInputClass::kBase2_14>;
template class RgbInputFormatter<RgbInputClass::kBaseShort>;
