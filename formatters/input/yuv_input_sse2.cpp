// SSE2 twins of the packed YCbCr input formatters: 16 pixels per step in 16-bit lanes.
// Host frames may sit at any address, so every host read is an unaligned 16-byte load
// that stays inside the 16 pixels being converted; partial groups at the right edge of
// the picture finish in the reference kernel. Clamps are min(max(v, lo), hi) on signed
// 16-bit lanes: the maximum wins when the limits cross.
#include <emmintrin.h>

#include "base/status.h"
#include "formatters/input/yuv_input.h"
#include "formatters/input/yuv_input_lanes_sse2.h"
#include "formatters/input/yuv_input_walk.h"

namespace {

using yuvin::EvenLanes;
using yuvin::Finish;
using yuvin::Limits;
using yuvin::OddLanes;
using yuvin::SampleRule;
using yuvin::Store;

// 8 pixel pairs of bytes -> Y[0..7], Y[8..15], Cb[0..7], Cr[0..7] as finished samples.
inline void Uchar16(const uint8_t* src, const SampleRule& r, const Limits& l, __m128i out[4]) {
  __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));       // pairs 0-3
  __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));  // pairs 4-7
  if (r.swapOrder) {  // Cb Y0 Cr Y1 -> Y0 Cb Y1 Cr: swap the bytes of every word
    a = _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
    b = _mm_or_si128(_mm_slli_epi16(b, 8), _mm_srli_epi16(b, 8));
  }
  const __m128i byteMask = _mm_set1_epi16(0x00FF);
  __m128i yA = _mm_and_si128(a, byteMask);  // Y0 .. Y7
  __m128i yB = _mm_and_si128(b, byteMask);  // Y8 .. Y15
  const __m128i cA = _mm_srli_epi16(a, 8);  // Cb0 Cr0 Cb1 Cr1 Cb2 Cr2 Cb3 Cr3
  const __m128i cB = _mm_srli_epi16(b, 8);  // Cb4 Cr4 .. Cb7 Cr7
  __m128i cb = EvenLanes(cA, cB);
  __m128i cr = OddLanes(cA, cB);
  if (r.tenBit) {
    yA = _mm_slli_epi16(yA, 2), yB = _mm_slli_epi16(yB, 2);
    cb = _mm_slli_epi16(cb, 2), cr = _mm_slli_epi16(cr, 2);
  }
  out[0] = Finish(yA, l.lumaLo, l.lumaHi, l.midpoint);
  out[1] = Finish(yB, l.lumaLo, l.lumaHi, l.midpoint);
  out[2] = Finish(cb, l.chromaLo, l.chromaHi, l.midpoint);
  out[3] = Finish(cr, l.chromaLo, l.chromaHi, l.midpoint);
}

// Word -> 10-bit sample (>> 6), reduced to 8 bits as (v + 2) >> 2 below depth 10.
inline __m128i Words10(const uint8_t* p, const SampleRule& r) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));  // two pixel pairs
  if (r.swapOrder) v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xB1), 0xB1);  // swap word pairs
  v = _mm_srli_epi16(v, 6);
  if (!r.tenBit) v = _mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(2)), 2);
  return v;  // Y Cb Y Cr Y Cb Y Cr
}

inline void Ushort16(const uint8_t* src, const SampleRule& r, const Limits& l, __m128i out[4]) {
  const __m128i q0 = Words10(src, r), q1 = Words10(src + 16, r);
  const __m128i q2 = Words10(src + 32, r), q3 = Words10(src + 48, r);
  const __m128i yA = EvenLanes(q0, q1);   // Y0 .. Y7
  const __m128i yB = EvenLanes(q2, q3);   // Y8 .. Y15
  const __m128i c01 = OddLanes(q0, q1);   // Cb0 Cr0 .. Cb3 Cr3
  const __m128i c23 = OddLanes(q2, q3);   // Cb4 Cr4 .. Cb7 Cr7
  out[0] = Finish(yA, l.lumaLo, l.lumaHi, l.midpoint);
  out[1] = Finish(yB, l.lumaLo, l.lumaHi, l.midpoint);
  out[2] = Finish(EvenLanes(c01, c23), l.chromaLo, l.chromaHi, l.midpoint);
  out[3] = Finish(OddLanes(c01, c23), l.chromaLo, l.chromaHi, l.midpoint);
}

// The block walk's kernel: 16 pixels in SSE2 with the limits set up once per call of the
// walk, a partial group at the right edge in the reference kernel.
template <void (*kConvert)(const uint8_t*, const SampleRule&, const Limits&, __m128i*),
          yuvin::GroupKernel kTail>
struct MakeGroupKernel {
  auto operator()(const SampleRule& r) const {
    return [r, l = Limits(r)](const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb,
                              int16_t* cr) {
      if (pairs < 8) return kTail(src, pairs, yLeft, yRight, cb, cr, r);
      __m128i out[4];
      kConvert(src, r, l, out);
      Store(yLeft, out[0]), Store(yRight, out[1]), Store(cb, out[2]), Store(cr, out[3]);
    };
  }
};

template <void (*kConvert)(const uint8_t*, const SampleRule&, const Limits&, __m128i*),
          yuvin::LineKernel kTail, uint32_t kBytesPerPair>
void Line(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& r) {
  const Limits l(r);
  uint32_t p = 0;
  for (; p + 8 <= pairs; p += 8) {
    __m128i out[4];
    kConvert(src + kBytesPerPair * p, r, l, out);
    Store(y + 2 * p, out[0]), Store(y + 2 * p + 8, out[1]), Store(cb + p, out[2]), Store(cr + p, out[3]);
  }
  if (p < pairs) kTail(src + kBytesPerPair * p, pairs - p, y + 2 * p, cb + p, cr + p, r);
}

using UcharGroup = MakeGroupKernel<Uchar16, yuvin::ConvertGroupUchar>;
using UshortGroup = MakeGroupKernel<Ushort16, yuvin::ConvertGroupUshort10>;
constexpr yuvin::LineKernel kUcharLine = Line<Uchar16, yuvin::ConvertLineUchar, 4>;
constexpr yuvin::LineKernel kUshortLine = Line<Ushort16, yuvin::ConvertLineUshort10, 8>;

}  // namespace

int32_t COptDCTInputFormatter_YUV_UCHAR::FormatBlocks(const void* src, int16_t* dst, uint32_t, uint32_t mbCount,
                                                      const FormatCallParams* params) {
  return yuvin::FormatBlocksWith(*this, initialised, yuvin::kUcharFormat, true, src, dst, mbCount, params,
                                 UcharGroup());
}
int32_t COptDCTInputFormatter_YUV_UCHAR::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                                     uint32_t endLine, const FormatCallParams* params) {
  return yuvin::FormatLines(*this, initialised, yuvin::kUcharFormat, kUcharLine, true, false, src, planar,
                            firstLine, endLine, params, true);
}
int32_t COptDCTInputFormatter_YUV_USHORT_10_6::FormatBlocks(const void* src, int16_t* dst, uint32_t,
                                                            uint32_t mbCount, const FormatCallParams* params) {
  return yuvin::FormatBlocksWith(*this, initialised, yuvin::kUshort10Format, true, src, dst, mbCount, params,
                                 UshortGroup());
}
int32_t COptDCTInputFormatter_YUV_USHORT_10_6::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                                           uint32_t endLine, const FormatCallParams* params) {
  return yuvin::FormatLines(*this, initialised, yuvin::kUshort10Format, kUshortLine, true, false, src, planar,
                            firstLine, endLine, params, true);
}
