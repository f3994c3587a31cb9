// Reference input formatters of signed 2.14 and float YCbCr (pixel formats 8 and 32): the
// scalar conversions to the 16-bit studio scale and the coded depth, on the shared walk.
#include "formatters/input/yuv_input_fixed_float.h"

#include <cstring>

#include "formatters/input/yuv_input_walk.h"
#include "formatters/input/yuv_input_fixed_float_kernels.h"

namespace yuvin {

namespace {

// A 16-bit studio value to the coded depth in one rounding step: (S16 + 2^(15-d)) >> (16-d).
inline int32_t OneStep(uint32_t s16, const SampleRule& r) {
  return r.tenBit ? int32_t((s16 + 32) >> 6) : int32_t((s16 + 128) >> 8);
}

inline int16_t Word(const uint8_t* p) {
  return static_cast<int16_t>(uint16_t(p[0]) | uint16_t(p[1] << 8));  // little-endian
}

void Read214(const uint8_t* src, int p, const SampleRule& r, int32_t c[4]) {
  int32_t raw[4];
  for (int k = 0; k < 4; ++k) raw[k] = Word(src + 8 * p + 2 * k);
  InYcbcrOrder(raw, r.swapOrder, c);
  c[0] = OneStep(Studio214Luma(c[0]), r), c[2] = OneStep(Studio214Luma(c[2]), r);
  c[1] = OneStep(Studio214Chroma(c[1]), r), c[3] = OneStep(Studio214Chroma(c[3]), r);
}

// x * scale + offset in double, truncated toward zero into 0..65535: below 0 and NaN give
// 0 and anything above 65535 (infinity too) 65535, tested before the conversion.
inline uint32_t StudioOfFloat(float x, double scale, double offset) {
  const double v = double(x) * scale + offset;
  if (!(v > 0.0)) return 0;
  if (v >= 65535.0) return 65535;
  return static_cast<uint32_t>(v);
}

void ReadFloat(const uint8_t* src, int p, const SampleRule& r, int32_t c[4]) {
  int32_t raw[4];
  for (int k = 0; k < 4; ++k) {
    float x;
    std::memcpy(&x, src + 16 * p + 4 * k, 4);
    // Luma positions (0, 2 in host order 1; 1, 3 in order 2) take the luma scale.
    const bool luma = (k % 2 == 0) != r.swapOrder;
    raw[k] = OneStep(luma ? StudioOfFloat(x, kFloatLumaScale, kFloatLumaOffset)
                          : StudioOfFloat(x, kFloatChromaScale, kFloatChromaOffset),
                     r);
  }
  InYcbcrOrder(raw, r.swapOrder, c);
}

void Group214(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
              const SampleRule& rule) {
  ConvertGroupWith(src, pairs, yLeft, yRight, cb, cr, rule, Read214);
}
void Line214(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& rule) {
  ConvertLineWith(src, pairs, y, cb, cr, rule, Read214);
}
void GroupFloat(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                const SampleRule& rule) {
  ConvertGroupWith(src, pairs, yLeft, yRight, cb, cr, rule, ReadFloat);
}
void LineFloat(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& rule) {
  ConvertLineWith(src, pairs, y, cb, cr, rule, ReadFloat);
}

}  // namespace

// The reference classes' kernels.
template <> struct ClassOf<YuvInputClass::kBase2_14> {
  static constexpr PackedFormat kFormat = kShort214Format;
  using Groups = GroupsOf<Group214>;
  static constexpr LineKernel kLine = Line214;
  static constexpr RowsPath kRows = NoRowsPath;
};
template <> struct ClassOf<YuvInputClass::kBaseFloat> {
  static constexpr PackedFormat kFormat = kFloatFormat;
  using Groups = GroupsOf<GroupFloat>;
  static constexpr LineKernel kLine = LineFloat;
  static constexpr RowsPath kRows = NoRowsPath;
};

}  // namespace yuvin

template class YuvInputFormatter<YuvInputClass::kBase2_14>;
template class YuvInputFormatter<YuvInputClass::kBaseFloat>;
