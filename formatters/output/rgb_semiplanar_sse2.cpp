// SSE2 RGB semi-planar writers of pixel formats 1, 4, 8 and 16: an 8-bit luma plane and a
// plane of Cb Cr byte pairs into the host's RGB pixels, with 4:2:2 chroma or one of four
// bands of vertically interpolated 4:2:0 chroma.
//
// Twins: COptDCTOutputFormatter_RGB_UCHAR / CBaseDCTOutputFormatter_RGB_UCHAR and
// OptOutputFormatter_RGB_USHORT_2_14 / BaseOutputFormatter_RGB_USHORT_2_14 (the reference
// classes of formats 16 and 4 have no semi-planar writer). These convert with the Q13 rows
// of the semi-planar table (the reference's Q16 values >> 3) at 8-bit precision with five
// fraction bits, or at 16 bits for RGB_SHORT, interpolate odd pixels on chroma terms across
// the groups of a line (the line's last pixel keeps its own pair), average chroma rows
// rounding up, place lines by `width` rounded down to 16 pixels and the row bytes to whole
// 16 bytes, and store A R G B for every order but 8. The reference averages samples and
// rows truncating, takes its line length from the row bytes, and stores B G R A for every
// order but 4.
//
// Nothing in the codec calls these. A null pointer or record writes nothing (result 0);
// a line holds exactly its whole groups; row bytes 0 mean the packed row; lines are
// written with streaming stores, fenced before the call returns.
#include "formatters/output/rgb_kernel_sse2.h"
#include "formatters/output/rgb_line_frame.h"
#include "formatters/output/rgb_output.h"

namespace {

using rgbsse2::Rgb16;

constexpr int32_t kOtherChromaMode = 12;

// The semi-planar matrix as 16-bit lanes: gPair (kGb, kGr) for a multiply-add, kR, kB.
rgbsse2::Matrix SemiPlanarMatrix(uint32_t index) {
  const rgbconv::SemiPlanarRow& q = rgbconv::SemiPlanarRowOf(index);
  return rgbsse2::MatrixOf(rgbconv::Q14Matrix{q.kR >> 3, q.kGb >> 3, q.kGr >> 3, q.kB >> 3});
}

// Luma of group g as two 8-lane registers, and its 8 chroma pairs (the rounded-up mean of
// rows a and b when b is set) as cb = (Cb - 128) x 256, cr likewise.
struct Group {
  __m128i y0, y1, cb, cr;
};
inline Group LoadGroup(const uint8_t* luma, const uint8_t* a, const uint8_t* b, uint32_t g) {
  const __m128i z = _mm_setzero_si128();
  const __m128i y = rgbsse2::Load(luma + 16 * g);
  __m128i c = rgbsse2::Load(a + 16 * g);  // Cb0 Cr0 Cb1 Cr1 ... Cb7 Cr7
  if (b != nullptr) c = _mm_avg_epu8(c, rgbsse2::Load(b + 16 * g));
  const __m128i mid = _mm_set1_epi16(128);
  return Group{_mm_unpacklo_epi8(y, z), _mm_unpackhi_epi8(y, z),
               _mm_slli_epi16(_mm_sub_epi16(_mm_and_si128(c, _mm_set1_epi16(0xFF)), mid), 8),
               _mm_slli_epi16(_mm_sub_epi16(_mm_srli_epi16(c, 8), mid), 8)};
}

// The 8-bit result: terms tR = (cr kR) >> 16, tB = (cb kB) >> 16, tG = (cb kGb + cr kGr)
// >> 16 saturated; y = 32 Y; components (clamp(y + t, 0, 8160) + 16) >> 5. Then the
// format's packing of the 8-bit code.
template <class Pack>
struct Result8 {
  static constexpr size_t kUnitBytes = Pack::kUnitBytes;
  using Terms = rgbsse2::Terms;
  static Terms TermsOf(const Group& g, const rgbsse2::Matrix& m) {
    Terms t;
    t.r = _mm_mulhi_epi16(g.cr, m.kR);
    t.b = _mm_mulhi_epi16(g.cb, m.kB);
    const __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi16(g.cb, g.cr), m.gPair);
    const __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi16(g.cb, g.cr), m.gPair);
    t.g = _mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16));
    return t;
  }
  static Terms Last(const Terms& t) {  // lane 0: the group's last pair
    return Terms{_mm_srli_si128(t.r, 14), _mm_srli_si128(t.g, 14), _mm_srli_si128(t.b, 14)};
  }
  static __m128i Code(__m128i v) {
    const __m128i c = _mm_max_epi16(_mm_min_epi16(v, _mm_set1_epi16(8160)), _mm_setzero_si128());
    return _mm_srli_epi16(_mm_add_epi16(c, _mm_set1_epi16(16)), 5);
  }
  static Rgb16 Convert(const Group& g, const Terms& t, const Terms& next) {
    __m128i r[2], gg[2], b[2];
    rgbsse2::SpreadTerms(t.r, next.r, r);
    rgbsse2::SpreadTerms(t.g, next.g, gg);
    rgbsse2::SpreadTerms(t.b, next.b, b);
    const __m128i y[2] = {_mm_slli_epi16(g.y0, 5), _mm_slli_epi16(g.y1, 5)};
    Rgb16 c;
    for (int h = 0; h < 2; ++h) {
      c.r[h] = Pack::Apply(Code(_mm_add_epi16(y[h], r[h])));
      c.g[h] = Pack::Apply(Code(_mm_sub_epi16(y[h], gg[h])));
      c.b[h] = Pack::Apply(Code(_mm_add_epi16(y[h], b[h])));
    }
    return c;
  }
};
struct Byte8 {
  static constexpr size_t kUnitBytes = 1;
  static __m128i Apply(__m128i c) { return c; }
};
struct WordHigh8 {  // the 8-bit code in bits 15..8
  static constexpr size_t kUnitBytes = 2;
  static __m128i Apply(__m128i c) { return _mm_slli_epi16(c, 8); }
};
struct Fixed8 {  // the 2.14 word of code c is that of the 10-bit code 4c
  static constexpr size_t kUnitBytes = 2;
  static __m128i Apply(__m128i c) { return rgbsse2::PackWords214::Apply(_mm_slli_epi16(c, 2)); }
};

// The 16-bit result (RGB_SHORT): full 32-bit terms, y = Y << 21, components
// clamp((y + t + 4096) >> 13, 0, 65535).
struct Result16 {
  static constexpr size_t kUnitBytes = 2;
  struct Terms {
    __m128i r[2], g[2], b[2];  // pairs 0..3, 4..7
  };
  static Terms TermsOf(const Group& g, const rgbsse2::Matrix& m) {
    Terms t;
    rgbsse2::Products32(g.cr, m.kR, &t.r[0], &t.r[1]);
    rgbsse2::Products32(g.cb, m.kB, &t.b[0], &t.b[1]);
    t.g[0] = _mm_madd_epi16(_mm_unpacklo_epi16(g.cb, g.cr), m.gPair);
    t.g[1] = _mm_madd_epi16(_mm_unpackhi_epi16(g.cb, g.cr), m.gPair);
    return t;
  }
  static Terms Last(const Terms& t) {
    return Terms{{_mm_srli_si128(t.r[1], 12), t.r[1]}, {_mm_srli_si128(t.g[1], 12), t.g[1]},
                 {_mm_srli_si128(t.b[1], 12), t.b[1]}};
  }
  static Rgb16 Convert(const Group& g, const Terms& t, const Terms& next) {
    __m128i r[4], gg[4], b[4];
    rgbsse2::SpreadTerms32(t.r[0], t.r[1], next.r[0], 1, r);
    rgbsse2::SpreadTerms32(t.g[0], t.g[1], next.g[0], 1, gg);
    rgbsse2::SpreadTerms32(t.b[0], t.b[1], next.b[0], 1, b);
    const __m128i z = _mm_setzero_si128();
    const __m128i ys[2] = {g.y0, g.y1};
    Rgb16 c;
    for (int h = 0; h < 2; ++h) {
      const __m128i yl[2] = {_mm_slli_epi32(_mm_unpacklo_epi16(ys[h], z), 21),
                             _mm_slli_epi32(_mm_unpackhi_epi16(ys[h], z), 21)};
      const int q = 2 * h;
      c.r[h] = rgbsse2::RoundToWords(_mm_add_epi32(yl[0], r[q]), _mm_add_epi32(yl[1], r[q + 1]), 13);
      c.g[h] = rgbsse2::RoundToWords(_mm_sub_epi32(yl[0], gg[q]), _mm_sub_epi32(yl[1], gg[q + 1]), 13);
      c.b[h] = rgbsse2::RoundToWords(_mm_add_epi32(yl[0], b[q]), _mm_add_epi32(yl[1], b[q + 1]), 13);
    }
    return c;
  }
};

// Streams 16-byte registers to a 16-byte aligned line, or stores them unaligned.
inline void StoreLine(uint8_t* out, const __m128i* v, size_t count, bool aligned) {
  for (size_t i = 0; i < count; ++i) {
    __m128i* p = reinterpret_cast<__m128i*>(out) + i;
    if (aligned) _mm_stream_si128(p, v[i]);
    else _mm_storeu_si128(p, v[i]);
  }
}

// One line of `groups` groups: the terms of each group's pairs are formed once; the odd
// pixel after a group's last pair averages with the next group's first, the line's last
// pixel keeps its own.
template <class R>
void SemiPlanarLine(const uint8_t* luma, const uint8_t* a, const uint8_t* b, uint32_t groups,
                    const rgbsse2::Matrix& m, bool bgra, uint8_t* out) {
  constexpr size_t kGroupBytes = 64 * R::kUnitBytes;
  const bool aligned = reinterpret_cast<uintptr_t>(out) % 16 == 0;
  if (groups == 0) return;
  Group cur = LoadGroup(luma, a, b, 0);
  typename R::Terms t = R::TermsOf(cur, m);
  for (uint32_t g = 0; g < groups; ++g) {
    Group next{};
    typename R::Terms nt = R::Last(t);
    if (g + 1 < groups) {
      next = LoadGroup(luma, a, b, g + 1);
      nt = R::TermsOf(next, m);
    }
    __m128i v[8];
    const size_t regs = rgbsse2::Interleave<R::kUnitBytes>(R::Convert(cur, t, nt), bgra, v);
    StoreLine(out + g * kGroupBytes, v, regs, aligned);
    cur = next;
    t = nt;
  }
}

// Output line i takes luma line i (lines 2 x U bytes apart, U = width rounded down to 16
// pixels) and lies at dst + i x lineStep x (row bytes to whole 16 bytes, or the packed
// row). Chroma: 4:2:2 lines 2U apart (chroma mode 1), or a band of 4:2:0 chroma lines,
// U apart with one per line (chromaFullHeight 1) or 2U apart with one per two lines.
template <class R>
int32_t Sse2SemiPlanar(const CDCTOutputFormatter& f, const uint8_t* y, const uint8_t* cbcr, uint8_t* dst,
                       uint32_t numLines, const FormatCallParams* params, bool rowOrder, bool only420) {
  if (f.chromaMode != kChroma422 && only420 && f.chromaMode != kChroma420) return kOtherChromaMode;
  if (y == nullptr || cbcr == nullptr || dst == nullptr || params == nullptr) return kKernelOk;
  const uint32_t groups = f.width / 16;
  const uint64_t u = 16 * uint64_t(groups);
  const uint64_t rowBytes = f.decodeRowBytes != 0 ? f.decodeRowBytes & ~uint32_t(15) : u * 4 * R::kUnitBytes;
  const uint64_t step = uint64_t(params->semiPlanarLineStep) * rowBytes;
  const rgbsse2::Matrix m = SemiPlanarMatrix(f.semiPlanarMatrixIndex);
  const bool bgra = f.componentOrder == kOrderBgra;
  auto line = [&](uint32_t i, const uint8_t* a, const uint8_t* b) {
    SemiPlanarLine<R>(y + i * 2 * u, a, b, groups, m, bgra, dst + i * step);
  };
  if (f.chromaMode == kChroma422) {
    for (uint32_t i = 0; i < numLines; ++i) line(i, cbcr + i * 2 * u, nullptr);
  } else {
    const bool full = params->interlacedChroma == 1, shifted = params->chromaSiting != 0;
    rgblines::BandRules band;
    band.firstEdge = params->firstRowsWord != 0;
    band.lastEdge = params->lastRowsWord != 0;
    band.parityOrder = !rowOrder;
    const rgblines::BandLayout layout = full ? (shifted ? rgblines::BandLayout::kFullShifted
                                                        : rgblines::BandLayout::kFullDirect)
                                             : (shifted ? rgblines::BandLayout::kHalfOdd : rgblines::BandLayout::kHalfEven);
    const int64_t pitch = int64_t(full ? u : 2 * u);
    rgblines::ForEachBandRow(layout, numLines, band, [&](const rgblines::BandRow& r) {
      line(r.row, cbcr + r.a * pitch, r.b != r.a ? cbcr + r.b * pitch : nullptr);
    });
  }
  _mm_sfence();  // the streamed lines are visible to whoever reads the frame next
  return kKernelOk;
}

}  // namespace

int32_t COptDCTOutputFormatter_RGB_UCHAR::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                           uint8_t* dst, uint32_t, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return Sse2SemiPlanar<Result8<Byte8>>(*this, yPlane, cbcrPlane, dst, lineCount, params, false, false);
}

int32_t COptDCTOutputFormatter_RGB_USHORT_10_6::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                                 uint8_t* dst, uint32_t, uint32_t lineCount,
                                                                 FormatCallParams* params) {
  return Sse2SemiPlanar<Result8<WordHigh8>>(*this, yPlane, cbcrPlane, dst, lineCount, params, false, false);
}

int32_t COptDCTOutputFormatter_RGB_SHORT::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                           uint8_t* dst, uint32_t, uint32_t lineCount,
                                                           FormatCallParams* params) {
  return Sse2SemiPlanar<Result16>(*this, yPlane, cbcrPlane, dst, lineCount, params, false, true);
}

int32_t OptOutputFormatter_RGB_USHORT_2_14::FormatSemiPlanar(const uint8_t* yPlane, const uint8_t* cbcrPlane,
                                                             uint8_t* dst, uint32_t, uint32_t lineCount,
                                                             FormatCallParams* params) {
  return Sse2SemiPlanar<Result8<Fixed8>>(*this, yPlane, cbcrPlane, dst, lineCount, params, true, false);
}
