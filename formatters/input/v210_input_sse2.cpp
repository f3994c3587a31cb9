// SSE2 twin of CBaseInputFormatterYUV_V210's FormatLines (COptDCTInputFormatter_YUV_V210):
// each 48-pixel group of a line (eight 16-byte groups of six pixels, 128 bytes) becomes 48
// luma and 24 Cb and 24 Cr samples in SSE2; the last W mod 48 pixels go through the run
// unpacker, which gives the same values. Host reads are unaligned loads inside the group.
#include <emmintrin.h>

#include "base/geometry.h"
#include "base/status.h"
#include "formatters/input/v210_input.h"
#include "formatters/input/yuv_input_walk.h"

namespace {

using V = __m128i;

// out0..2 = a0 b0 c0 a1 | b1 c1 a2 b2 | c2 a3 b3 c3 of three vectors of 32-bit units.
inline void Interleave3(V a, V b, V c, V out[3]) {
  const __m128 A = _mm_castsi128_ps(a), B = _mm_castsi128_ps(b), C = _mm_castsi128_ps(c);
  const __m128 x0 = _mm_shuffle_ps(A, B, _MM_SHUFFLE(0, 0, 0, 0));  // a0 a0 b0 b0
  const __m128 y0 = _mm_shuffle_ps(C, A, _MM_SHUFFLE(1, 1, 0, 0));  // c0 c0 a1 a1
  const __m128 x1 = _mm_shuffle_ps(B, C, _MM_SHUFFLE(1, 1, 1, 1));  // b1 b1 c1 c1
  const __m128 y1 = _mm_shuffle_ps(A, B, _MM_SHUFFLE(2, 2, 2, 2));  // a2 a2 b2 b2
  const __m128 x2 = _mm_shuffle_ps(C, A, _MM_SHUFFLE(3, 3, 2, 2));  // c2 c2 a3 a3
  const __m128 y2 = _mm_shuffle_ps(B, C, _MM_SHUFFLE(3, 3, 3, 3));  // b3 b3 c3 c3
  out[0] = _mm_castps_si128(_mm_shuffle_ps(x0, y0, _MM_SHUFFLE(2, 0, 2, 0)));
  out[1] = _mm_castps_si128(_mm_shuffle_ps(x1, y1, _MM_SHUFFLE(2, 0, 2, 0)));
  out[2] = _mm_castps_si128(_mm_shuffle_ps(x2, y2, _MM_SHUFFLE(2, 0, 2, 0)));
}

// Even or odd 32-bit units of lo (units 0-3) and hi (units 4-7).
inline V EvenUnits(V lo, V hi) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
}
inline V OddUnits(V lo, V hi) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(3, 1, 3, 1)));
}

// Depth, clamp and midpoint on 16-bit lanes of components 0..1023. The limits are unsigned
// 16-bit values: comparisons run on lanes biased by 0x8000. Above the maximum gives the
// maximum, else below the minimum the minimum, as in the unpacker.
struct Finish {
  V round, bias, lumaLo, lumaHi, chromaLo, chromaHi, midpoint;
  int shift;
  explicit Finish(const yuvin::SampleRule& r)
      : round(_mm_set1_epi16(r.tenBit ? 0 : 2)),
        bias(_mm_set1_epi16(static_cast<int16_t>(0x8000))),
        lumaLo(_mm_set1_epi16(static_cast<int16_t>(r.lumaMin))),
        lumaHi(_mm_set1_epi16(static_cast<int16_t>(r.lumaMax))),
        chromaLo(_mm_set1_epi16(static_cast<int16_t>(r.chromaMin))),
        chromaHi(_mm_set1_epi16(static_cast<int16_t>(r.chromaMax))),
        midpoint(_mm_set1_epi16(static_cast<int16_t>(r.midpoint))),
        shift(r.tenBit ? 0 : 2) {}
  V Apply(V v, V lo, V hi) const {
    v = _mm_srl_epi16(_mm_add_epi16(v, round), _mm_cvtsi32_si128(shift));
    const V vb = _mm_xor_si128(v, bias);
    const V above = _mm_cmpgt_epi16(vb, _mm_xor_si128(hi, bias));
    const V below = _mm_cmpgt_epi16(_mm_xor_si128(lo, bias), vb);
    const V low = _mm_or_si128(_mm_and_si128(below, lo), _mm_andnot_si128(below, v));
    const V clamped = _mm_or_si128(_mm_and_si128(above, hi), _mm_andnot_si128(above, low));
    return _mm_sub_epi16(clamped, midpoint);
  }
  V Luma(V v) const { return Apply(v, lumaLo, lumaHi); }
  V Chroma(V v) const { return Apply(v, chromaLo, chromaHi); }
};

// The three fields of every 32-bit lane.
inline V FieldA(V w) { return _mm_and_si128(w, _mm_set1_epi32(1023)); }
inline V FieldB(V w) { return _mm_and_si128(_mm_srli_epi32(w, 10), _mm_set1_epi32(1023)); }
inline V FieldC(V w) { return _mm_and_si128(_mm_srli_epi32(w, 20), _mm_set1_epi32(1023)); }

inline void Store(int16_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }

// One chroma component of eight groups, c0..c2 holding its samples 0, 1, 2 of group g in
// lane g: out = c0g0 c1g0 c2g0 c0g1 ... (24 samples). As 32-bit units a pair of groups is
// (c0, c1)(c2, c0')(c1', c2'), a three-way interleave of units of three vectors.
inline void StoreChroma(V c0, V c1, V c2, int16_t* out) {
  const V next0 = _mm_srli_si128(c0, 2);  // lane g: c0 of group g + 1
  const V a = EvenUnits(_mm_unpacklo_epi16(c0, c1), _mm_unpackhi_epi16(c0, c1));
  const V b = EvenUnits(_mm_unpacklo_epi16(c2, next0), _mm_unpackhi_epi16(c2, next0));
  const V c = OddUnits(_mm_unpacklo_epi16(c1, c2), _mm_unpackhi_epi16(c1, c2));
  V o[3];
  Interleave3(a, b, c, o);
  for (int i = 0; i < 3; ++i) Store(out + 8 * i, o[i]);
}

// 48 pixels from the 128 bytes at src. Words of a group: w0 = Cb0 Y0 Cr0, w1 = Y1 Cb1 Y2,
// w2 = Cr1 Y3 Cb2, w3 = Y4 Cr2 Y5 (fields A, B, C = bits 0, 10, 20).
void Group48(const uint8_t* src, const Finish& k, int16_t* y, int16_t* cb, int16_t* cr) {
  V w[2][4];  // [groups 0-3, 4-7][word] with group g in lane g mod 4 (a 4 x 4 transpose)
  for (int h = 0; h < 2; ++h) {
    const V* g = reinterpret_cast<const V*>(src + 64 * h);
    const V g0 = _mm_loadu_si128(g), g1 = _mm_loadu_si128(g + 1);
    const V g2 = _mm_loadu_si128(g + 2), g3 = _mm_loadu_si128(g + 3);
    const V t0 = _mm_unpacklo_epi32(g0, g1), t1 = _mm_unpacklo_epi32(g2, g3);
    const V t2 = _mm_unpackhi_epi32(g0, g1), t3 = _mm_unpackhi_epi32(g2, g3);
    w[h][0] = _mm_unpacklo_epi64(t0, t1);
    w[h][1] = _mm_unpackhi_epi64(t0, t1);
    w[h][2] = _mm_unpacklo_epi64(t2, t3);
    w[h][3] = _mm_unpackhi_epi64(t2, t3);
  }
  // Eight groups in 16-bit lanes (values <= 1023 pack without saturating).
  auto lanes = [&](V (*field)(V), int word) { return _mm_packs_epi32(field(w[0][word]), field(w[1][word])); };
  const V y0 = k.Luma(lanes(FieldB, 0)), y1 = k.Luma(lanes(FieldA, 1)), y2 = k.Luma(lanes(FieldC, 1));
  const V y3 = k.Luma(lanes(FieldB, 2)), y4 = k.Luma(lanes(FieldA, 3)), y5 = k.Luma(lanes(FieldC, 3));
  // Luma as units (Y0 Y1)(Y2 Y3)(Y4 Y5) per group: a three-way interleave per four groups.
  const V p01[2] = {_mm_unpacklo_epi16(y0, y1), _mm_unpackhi_epi16(y0, y1)};
  const V p23[2] = {_mm_unpacklo_epi16(y2, y3), _mm_unpackhi_epi16(y2, y3)};
  const V p45[2] = {_mm_unpacklo_epi16(y4, y5), _mm_unpackhi_epi16(y4, y5)};
  for (int h = 0; h < 2; ++h) {
    V o[3];
    Interleave3(p01[h], p23[h], p45[h], o);
    for (int i = 0; i < 3; ++i) Store(y + 24 * h + 8 * i, o[i]);
  }
  StoreChroma(k.Chroma(lanes(FieldA, 0)), k.Chroma(lanes(FieldB, 1)), k.Chroma(lanes(FieldC, 2)), cb);
  StoreChroma(k.Chroma(lanes(FieldC, 0)), k.Chroma(lanes(FieldA, 2)), k.Chroma(lanes(FieldB, 3)), cr);
}

void Sse2Line(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const yuvin::SampleRule& r) {
  const Finish k(r);
  uint32_t p = 0;
  for (; p + 24 <= pairs; p += 24, src += kV210GroupBytes) Group48(src, k, y + 2 * p, cb + p, cr + p);
  if (p < pairs)
    CBaseInputFormatterYUV_V210::UnpackV210Run(src, 0, y + 2 * p, cb + p, cr + p, 2 * (pairs - p),
                                               uint16_t(r.midpoint), r.tenBit ? 10 : 8, uint16_t(r.lumaMin),
                                               uint16_t(r.lumaMax), uint16_t(r.chromaMin), uint16_t(r.chromaMax));
}

}  // namespace

int32_t COptDCTInputFormatter_YUV_V210::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                                    uint32_t endLine, const FormatCallParams* params) {
  return yuvin::FormatLines(*this, initialised, yuvin::kV210Format, Sse2Line, false, false, src, planar, firstLine,
                            endLine, params);
}
