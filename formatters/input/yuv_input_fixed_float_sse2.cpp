// SSE2 twins of the 2.14 and float YCbCr input formatters (CBaseInputFormatterYUV_Short_2_14,
// CBaseDCTInputFormatter_YUV_FLOAT): 8 pixel pairs per step, unaligned host reads that stay
// inside the pairs converted; a partial group at the right edge of the picture is copied
// into a zeroed stack group first, so it converts exactly as a whole one. The stated
// differences from the references are in yuv_input_fixed_float.h.
#include <emmintrin.h>

#include <cstring>

#include "formatters/input/yuv_input_fixed_float.h"
#include "formatters/input/yuv_input_fixed_float_kernels.h"
#include "formatters/input/yuv_input_lanes_sse2.h"

namespace {

using yuvin::EvenLanes;
using yuvin::Finish;
using yuvin::Limits;
using yuvin::OddLanes;
using yuvin::SampleRule;
using yuvin::Store;

// 32-bit lanes limited to 0..65535 (a negative lane, the conversion's 0x80000000 included,
// gives 0), then (x + half) >> 6 (half 0: truncated to 10 bits; 32: rounded, up to 1024,
// which the clip limits take back).
inline __m128i Studio10(__m128i x, int32_t half = 0) {
  x = _mm_andnot_si128(_mm_cmpgt_epi32(_mm_setzero_si128(), x), x);
  const __m128i top = _mm_set1_epi32(65535);
  const __m128i over = _mm_cmpgt_epi32(x, top);
  x = _mm_or_si128(_mm_andnot_si128(over, x), _mm_and_si128(over, top));
  return _mm_srli_epi32(_mm_add_epi32(x, _mm_set1_epi32(half)), 6);
}

// 10-bit samples of 16 luma (two lanes), 8 Cb and 8 Cr to the coded depth, then clamp and
// centre.
inline void FinishGroup(__m128i yA, __m128i yB, __m128i cb, __m128i cr, const SampleRule& r, const Limits& l,
                        __m128i out[4]) {
  if (!r.tenBit) {  // (v + 2) >> 2: 0..256
    const __m128i two = _mm_set1_epi16(2);
    yA = _mm_srli_epi16(_mm_add_epi16(yA, two), 2), yB = _mm_srli_epi16(_mm_add_epi16(yB, two), 2);
    cb = _mm_srli_epi16(_mm_add_epi16(cb, two), 2), cr = _mm_srli_epi16(_mm_add_epi16(cr, two), 2);
  }
  out[0] = Finish(yA, l.lumaLo, l.lumaHi, l.midpoint);
  out[1] = Finish(yB, l.lumaLo, l.lumaHi, l.midpoint);
  out[2] = Finish(cb, l.chromaLo, l.chromaHi, l.midpoint);
  out[3] = Finish(cr, l.chromaLo, l.chromaHi, l.midpoint);
}

// Two pixel pairs of 2.14 words (Y Cb Y Cr Y Cb Y Cr after the order swap): luma lanes
// (Yw, 16386) and chroma lanes (Cw, 16384) meet the pairs (219, 16) and (7, 4) in one
// multiply-add each: 219 Yw + 262176 and 7 Cw + 65536 (+ 1), then >> 6 and >> 1.
// At depth 10 the 16-bit value is rounded to 10 bits, as the reference does: truncating
// would take a third of the codes one step down, so that 2.14 frames the decoder writes
// would not encode back to their own samples. (At depth 8, truncating to 10 bits and then
// rounding to 8 gives the reference's values already.)
inline void Pairs214(__m128i q, int32_t half, __m128i* luma, __m128i* chroma) {
  const __m128i low = _mm_set1_epi32(0x0000FFFF);
  const __m128i y = _mm_or_si128(_mm_and_si128(q, low), _mm_set1_epi32(16386 << 16));
  const __m128i c = _mm_or_si128(_mm_srli_epi32(q, 16), _mm_set1_epi32(16384 << 16));
  *luma = Studio10(_mm_srai_epi32(_mm_madd_epi16(y, _mm_set1_epi32((16 << 16) | 219)), 6), half);
  *chroma = Studio10(
      _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(c, _mm_set1_epi32((4 << 16) | 7)), _mm_set1_epi32(1)), 1),
      half);  // Cb Cr Cb Cr
}

inline void Short214Group(const uint8_t* src, const SampleRule& r, const Limits& l, __m128i out[4]) {
  __m128i y[4], c[4];
  const int32_t half = r.tenBit ? 32 : 0;
  for (int i = 0; i < 4; ++i) {
    __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16 * i));  // pairs 2i, 2i + 1
    if (r.swapOrder) q = _mm_shufflehi_epi16(_mm_shufflelo_epi16(q, 0xB1), 0xB1);  // Cb Y0 Cr Y1 -> Y0 Cb Y1 Cr
    Pairs214(q, half, &y[i], &c[i]);
  }
  const __m128i c01 = _mm_packs_epi32(c[0], c[1]), c23 = _mm_packs_epi32(c[2], c[3]);  // Cb0 Cr0 .. Cb3 Cr3
  FinishGroup(_mm_packs_epi32(y[0], y[1]), _mm_packs_epi32(y[2], y[3]), EvenLanes(c01, c23), OddLanes(c01, c23), r,
              l, out);
}

// One pixel pair of floats (Y0 Cb Y1 Cr after the order swap): x * scale + offset in single
// precision (product rounded, then the sum), limited to 65535 and converted to nearest with
// ties to even. The limit comes first because the conversion gives 0x80000000 (read as 0)
// for every value beyond the 32-bit range: from x of about 38,300 (x * 56064 > 2^31) and
// for +inf, which must give the highest code as in the reference. min(65535, NaN) is NaN
// (minps returns its second operand when one is NaN), so NaN still converts to the lowest.
inline __m128i FloatPair(const uint8_t* p, const SampleRule& r) {
  __m128 x = _mm_loadu_ps(reinterpret_cast<const float*>(p));
  if (r.swapOrder) x = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
  const __m128 scale = _mm_setr_ps(yuvin::kFloatLumaScale, yuvin::kFloatChromaScale, yuvin::kFloatLumaScale,
                                   yuvin::kFloatChromaScale);
  const __m128 offset = _mm_setr_ps(yuvin::kFloatLumaOffset, yuvin::kFloatChromaOffset, yuvin::kFloatLumaOffset,
                                    yuvin::kFloatChromaOffset);
  const __m128 v = _mm_min_ps(_mm_set1_ps(65535.0f), _mm_add_ps(_mm_mul_ps(x, scale), offset));
  return Studio10(_mm_cvtps_epi32(v));
}

inline void FloatGroup(const uint8_t* src, const SampleRule& r, const Limits& l, __m128i out[4]) {
  __m128i q[4];  // words Y Cb Y Cr Y Cb Y Cr of pairs 2i, 2i + 1
  for (int i = 0; i < 4; ++i) q[i] = _mm_packs_epi32(FloatPair(src + 32 * i, r), FloatPair(src + 32 * i + 16, r));
  const __m128i c01 = OddLanes(q[0], q[1]), c23 = OddLanes(q[2], q[3]);  // Cb0 Cr0 .. Cb3 Cr3
  FinishGroup(EvenLanes(q[0], q[1]), EvenLanes(q[2], q[3]), EvenLanes(c01, c23), OddLanes(c01, c23), r, l, out);
}

using GroupFn = void (*)(const uint8_t*, const SampleRule&, const Limits&, __m128i*);

// Converts `pairs` (1..8) pairs; fewer than 8 go through a zeroed stack group. t: luma
// 0..15, Cb 16..23, Cr 24..31.
template <GroupFn kConvert, uint32_t kPairBytes>
inline void ConvertPadded(const uint8_t* src, uint32_t pairs, const SampleRule& r, const Limits& l, __m128i out[4]) {
  if (pairs == 8) return kConvert(src, r, l, out);
  alignas(16) uint8_t group[8 * kPairBytes] = {};
  std::memcpy(group, src, size_t(pairs) * kPairBytes);
  kConvert(group, r, l, out);
}

template <GroupFn kConvert, uint32_t kPairBytes>
struct MakeGroupKernel {
  auto operator()(const SampleRule& r) const {
    return [r, l = Limits(r)](const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb,
                              int16_t* cr) {
      __m128i out[4];
      ConvertPadded<kConvert, kPairBytes>(src, uint32_t(pairs), r, l, out);
      if (pairs == 8) {
        Store(yLeft, out[0]), Store(yRight, out[1]), Store(cb, out[2]), Store(cr, out[3]);
        return;
      }
      alignas(16) int16_t t[32];
      for (int i = 0; i < 4; ++i) Store(t + 8 * i, out[i]);
      for (int j = 0; j < 2 * pairs; ++j) (j < 8 ? yLeft[j] : yRight[j - 8]) = t[j];
      for (int n = 0; n < pairs; ++n) cb[n] = t[16 + n], cr[n] = t[24 + n];
    };
  }
};

template <GroupFn kConvert, uint32_t kPairBytes>
void Line(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& r) {
  const Limits l(r);
  for (uint32_t p = 0; p < pairs; p += 8) {
    const uint32_t n = pairs - p < 8 ? pairs - p : 8;
    __m128i out[4];
    ConvertPadded<kConvert, kPairBytes>(src + size_t(kPairBytes) * p, n, r, l, out);
    if (n == 8) {
      Store(y + 2 * p, out[0]), Store(y + 2 * p + 8, out[1]), Store(cb + p, out[2]), Store(cr + p, out[3]);
      continue;
    }
    alignas(16) int16_t t[32];
    for (int i = 0; i < 4; ++i) Store(t + 8 * i, out[i]);
    std::memcpy(y + 2 * p, t, 2 * n * sizeof(int16_t));
    std::memcpy(cb + p, t + 16, n * sizeof(int16_t));
    std::memcpy(cr + p, t + 24, n * sizeof(int16_t));
  }
}

}  // namespace

// The SSE2 classes' kernels.
namespace yuvin {
template <> struct ClassOf<YuvInputClass::kOpt2_14> {
  static constexpr PackedFormat kFormat = kShort214Format;
  using Groups = MakeGroupKernel<Short214Group, 8>;
  static constexpr LineKernel kLine = Line<Short214Group, 8>;
  static constexpr RowsPath kRows = NoRowsPath;
};
template <> struct ClassOf<YuvInputClass::kOptFloat> {
  static constexpr PackedFormat kFormat = kFloatFormat;
  using Groups = MakeGroupKernel<FloatGroup, 16>;
  static constexpr LineKernel kLine = Line<FloatGroup, 16>;
  static constexpr RowsPath kRows = NoRowsPath;
};
}  // namespace yuvin

template class YuvInputFormatter<YuvInputClass::kOpt2_14>;
template class YuvInputFormatter<YuvInputClass::kOptFloat>;
