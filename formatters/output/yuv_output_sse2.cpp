// SSE2 YCbCr block writers of pixel formats 1, 4, 8 and 32: the shared block frame and one
// line packer per format over the common macroblock walk.
//
// Twins: COptDCTOutputFormatter_YUV_UCHAR / CBaseDCTOutputFormatter_YUV_UCHAR,
// COptDCTOutputFormatterYUV_USHORT_10_6 and COptDCTOutputFormatter_YUV_FLOAT /
// CBaseDCTOutputFormatterYUV_USHORT_10_6 and CBaseDCTOutputFormatterYUV_FLOAT,
// COptDCTOutputFormatterYUV_USHORT_2_14 / CBaseDCTOutputFormatterYUV_USHORT_2_14.
// Bytes are identical on the same samples; the SSE2 writers differ in that they re-matrix
// (rematrixFlag), store nothing for component orders other than 1 and 2, write nothing at
// half and quarter resolution except the 8-bit one, and run their own chroma pre-pass for
// chroma modes 32 and 8 (RunSse2ChromaPrePass: the input side's chroma arrangement).
// Host rows are written with unaligned stores, so no alignment of the frame, row bytes or field gap is assumed.
#include <emmintrin.h>

#include <cstring>

#include "formatters/output/chroma_prepass.h"
#include "formatters/output/yuv_output.h"

namespace {

// The 16 luma, 8 Cb and 8 Cr samples of one walk line (fewer at half and quarter
// resolution: luma pixels 0..7 / 0..3 in y0, chroma in the low lanes).
struct LineSamples {
  __m128i y0, y1, cb, cr;
};

inline __m128i Load32(const uint16_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

inline LineSamples Gather(const WalkLine& l) {
  LineSamples s;
  if (l.fullPixels == 16) {
    s.y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.lumaLeft));
    s.y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.lumaRight));
    s.cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.cb));
    s.cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l.cr));
  } else if (l.fullPixels == 8) {  // 4 luma from each block, 4 of each chroma
    s.y0 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.lumaLeft)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.lumaRight)));
    s.y1 = _mm_setzero_si128();
    s.cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.cb));
    s.cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(l.cr));
  } else {  // 2 luma from each block, 2 of each chroma
    s.y0 = _mm_unpacklo_epi32(Load32(l.lumaLeft), Load32(l.lumaRight));
    s.y1 = _mm_setzero_si128();
    s.cb = Load32(l.cb);
    s.cr = Load32(l.cr);
  }
  return s;
}

// Interleaves converted 16-bit luma and chroma into pixel pairs: order 1 Y0 Cb Y1 Cr,
// order 2 Cb Y0 Cr Y1. out[0] = pixels 0..3, out[1] = 4..7, out[2] = 8..11, out[3] = 12..15.
inline void Interleave16(const LineSamples& s, bool cbFirst, __m128i out[4]) {
  const __m128i c0 = _mm_unpacklo_epi16(s.cb, s.cr);  // Cb0 Cr0 Cb1 Cr1 Cb2 Cr2 Cb3 Cr3
  const __m128i c1 = _mm_unpackhi_epi16(s.cb, s.cr);  // Cb4 Cr4 ... Cb7 Cr7
  if (cbFirst) {
    out[0] = _mm_unpacklo_epi16(c0, s.y0);
    out[1] = _mm_unpackhi_epi16(c0, s.y0);
    out[2] = _mm_unpacklo_epi16(c1, s.y1);
    out[3] = _mm_unpackhi_epi16(c1, s.y1);
  } else {
    out[0] = _mm_unpacklo_epi16(s.y0, c0);
    out[1] = _mm_unpackhi_epi16(s.y0, c0);
    out[2] = _mm_unpacklo_epi16(s.y1, c1);
    out[3] = _mm_unpackhi_epi16(s.y1, c1);
  }
}

// Stores `bytes` of the line (a whole macroblock line) or, where the picture ends inside
// it, only the first `keep` bytes.
inline void StoreLine(uint8_t* out, const __m128i* v, size_t bytes, size_t keep) {
  if (keep == bytes && bytes % 16 == 0) {
    for (size_t i = 0; i < bytes / 16; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + i, v[i]);
    return;
  }
  alignas(16) uint8_t tmp[128];
  for (size_t i = 0; i < (bytes + 15) / 16; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(tmp) + i, v[i]);
  std::memcpy(out, tmp, keep);
}

// Packed 8-bit: (v + 32) >> 6 saturated to 255 (unsigned saturating add, so every u16
// sample gives the reference's ClipTable8 value).
struct Sse2Pack8 {
  static constexpr uint8_t kUnitBytes = 1;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    LineSamples s = Gather(l);
    const __m128i r = _mm_set1_epi16(32);
    s.y0 = _mm_srli_epi16(_mm_adds_epu16(s.y0, r), 6);  // 0..1023
    s.y1 = _mm_srli_epi16(_mm_adds_epu16(s.y1, r), 6);
    s.cb = _mm_srli_epi16(_mm_adds_epu16(s.cb, r), 6);
    s.cr = _mm_srli_epi16(_mm_adds_epu16(s.cr, r), 6);
    __m128i u[4];
    Interleave16(s, cbFirst, u);
    const __m128i v[2] = {_mm_packus_epi16(u[0], u[1]), _mm_packus_epi16(u[2], u[3])};  // saturates to 255
    StoreLine(out, v, size_t(l.fullPixels) * 2, size_t(l.pixels) * 2);
  }
};

// 10 bits in 16: v << 2.
struct Sse2Pack10In16 {
  static constexpr uint8_t kUnitBytes = 2;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    LineSamples s = Gather(l);
    s.y0 = _mm_slli_epi16(s.y0, 2);
    s.y1 = _mm_slli_epi16(s.y1, 2);
    s.cb = _mm_slli_epi16(s.cb, 2);
    s.cr = _mm_slli_epi16(s.cr, 2);
    __m128i u[4];
    Interleave16(s, cbFirst, u);
    StoreLine(out, u, size_t(l.fullPixels) * 4, size_t(l.pixels) * 4);
  }
};

// 2.14: S = v << 2 (u16); Y = (1197 S - 4900743) >> 12, C = (37449 S - 1227067392) >> 17.
// The products are formed as unsigned 32-bit values from the low and high halves of the
// 16 x 16 multiply; 37449 S reaches 2.45e9 (above int32), but S x 37449 - 1227067392 lies
// within +-1.23e9, so the wrapping 32-bit subtraction gives the exact difference. Results
// lie within -9362..17955 and fit the signed words without saturating.
inline __m128i Fixed214(__m128i v, int16_t factor, int32_t offset, int shift) {
  const __m128i s = _mm_slli_epi16(v, 2);
  const __m128i k = _mm_set1_epi16(factor);
  const __m128i lo = _mm_mullo_epi16(s, k);
  const __m128i hi = _mm_mulhi_epu16(s, k);
  const __m128i off = _mm_set1_epi32(offset);
  const __m128i p0 = _mm_sub_epi32(_mm_unpacklo_epi16(lo, hi), off);
  const __m128i p1 = _mm_sub_epi32(_mm_unpackhi_epi16(lo, hi), off);
  const __m128i sh = _mm_cvtsi32_si128(shift);
  return _mm_packs_epi32(_mm_sra_epi32(p0, sh), _mm_sra_epi32(p1, sh));
}

struct Sse2Pack214 {
  static constexpr uint8_t kUnitBytes = 2;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    LineSamples s = Gather(l);
    s.y0 = Fixed214(s.y0, 1197, 4900743, 12);
    s.y1 = Fixed214(s.y1, 1197, 4900743, 12);
    s.cb = Fixed214(s.cb, static_cast<int16_t>(37449), 1227067392, 17);
    s.cr = Fixed214(s.cr, static_cast<int16_t>(37449), 1227067392, 17);
    __m128i u[4];
    Interleave16(s, cbFirst, u);
    StoreLine(out, u, size_t(l.fullPixels) * 4, size_t(l.pixels) * 4);
  }
};

// Float: ((v << 2) - 4096) / 56064 for luma, ((v << 2) - 32768) / 57344 for chroma, as a
// single-precision product with the correctly rounded reciprocals (the reference's
// constants), so both give the same bits on every processor.
struct Sse2PackFloat {
  static constexpr uint8_t kUnitBytes = 4;
  static void Convert(__m128i v, int32_t offset, float scale, __m128& lo, __m128& hi) {
    const __m128i s = _mm_slli_epi16(v, 2);
    const __m128i zero = _mm_setzero_si128();
    const __m128i off = _mm_set1_epi32(offset);
    const __m128 k = _mm_set1_ps(scale);
    lo = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpacklo_epi16(s, zero), off)), k);
    hi = _mm_mul_ps(_mm_cvtepi32_ps(_mm_sub_epi32(_mm_unpackhi_epi16(s, zero), off)), k);
  }
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    const LineSamples s = Gather(l);
    __m128 y[4], cb[2], cr[2];
    Convert(s.y0, 4096, yuvout::kLumaScale, y[0], y[1]);
    Convert(s.y1, 4096, yuvout::kLumaScale, y[2], y[3]);
    Convert(s.cb, 32768, yuvout::kChromaScale, cb[0], cb[1]);
    Convert(s.cr, 32768, yuvout::kChromaScale, cr[0], cr[1]);
    __m128i v[8];
    for (int h = 0; h < 2; ++h) {
      const __m128 c0 = _mm_unpacklo_ps(cb[h], cr[h]);  // Cb Cr of pairs 4h, 4h + 1
      const __m128 c1 = _mm_unpackhi_ps(cb[h], cr[h]);  // pairs 4h + 2, 4h + 3
      const __m128 ya = y[2 * h], yb = y[2 * h + 1];
      const __m128 q[4] = {cbFirst ? _mm_unpacklo_ps(c0, ya) : _mm_unpacklo_ps(ya, c0),
                           cbFirst ? _mm_unpackhi_ps(c0, ya) : _mm_unpackhi_ps(ya, c0),
                           cbFirst ? _mm_unpacklo_ps(c1, yb) : _mm_unpacklo_ps(yb, c1),
                           cbFirst ? _mm_unpackhi_ps(c1, yb) : _mm_unpackhi_ps(yb, c1)};
      for (int i = 0; i < 4; ++i) v[4 * h + i] = _mm_castps_si128(q[i]);
    }
    StoreLine(out, v, size_t(l.fullPixels) * 8, size_t(l.pixels) * 8);
  }
};

struct BlockFrameOptions {
  bool prePass;          // chroma modes 32 and 8
  bool reducedRes;       // writes at divisors 2 and 4 as well
  bool plainPlacement;   // ignores fieldPerBlockRow and blockRowPlacement
};

// The SSE2 block frame: checks, walk set-up, pre-pass, re-matrixing, last row, then the
// format's line packer along the walk.
template <class P>
int32_t Sse2Blocks(CDCTOutputFormatter& f, const OptColorConversion& conversion, uint16_t* samples,
                   uint8_t* dst, uint32_t mbCount, FormatCallParams* params, BlockFrameOptions opt) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (samples == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  mbCount = f.ClampMbCount(mbCount);
  f.unitsPerPixel = 2;
  params->twoPlaneFlag = 0;
  FormatCallParams plain;
  const FormatCallParams* walkParams = params;
  if (opt.plainPlacement) {
    plain = *params;
    plain.fieldPerBlockRow = 0;
    plain.blockRowPlacement = 0;
    walkParams = &plain;
  }
  f.SetupMacroblockWalk(walkParams, P::kUnitBytes);
  bool prePassOk = true;
  if (opt.prePass && (f.chromaMode == kChromaHalfWidth || f.chromaMode == kChromaHalfHeight))
    prePassOk = RunSse2ChromaPrePass(f, samples, mbCount, walkParams);
  if (f.rematrixFlag != 0 && mbCount != 0)
    conversion.ConvertBlocks10(samples, samples, static_cast<uint16_t>(mbCount > 0xFFFF ? 0xFFFF : mbCount),
                               walkParams);
  f.ApplyLastRow(walkParams);
  f.SetYcbcrSlots();
  const uint32_t d = f.resolutionDivisor;
  if (!(d == kResolutionFull || (opt.reducedRes && IsResolutionCode(d)))) return kKernelOk;
  if (!IsYcbcrOrder(f.componentOrder)) return kKernelOk;
  if (!prePassOk || !f.WalkIsValid(walkParams) || mbCount == 0) return kKernelOk;
  const bool cbFirst = f.componentOrder == kOrderCbYCrY;
  f.ForEachWalkLine(samples, mbCount, walkParams, [&](const WalkLine& line) {
    P::Line(line, dst + line.destUnits * int64_t(P::kUnitBytes), cbFirst);
  });
  return kKernelOk;
}

}  // namespace

// ---------------------------------------------------------------------------------
// Classes.
// ---------------------------------------------------------------------------------
int32_t COptDCTOutputFormatter_YUV_UCHAR::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, true, info);
}

int32_t COptDCTOutputFormatter_YUV_UCHAR::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                       uint32_t mbCount, FormatCallParams* params) {
  return Sse2Blocks<Sse2Pack8>(*this, secondConversion, samples, dst, mbCount, params, {true, true, false});
}

int32_t COptDCTOutputFormatter_YUV_UCHAR_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &thirdConversion, false, info);
}

COptDCTOutputFormatterYUV_USHORT_10_6::COptDCTOutputFormatterYUV_USHORT_10_6() {
  outputPixelFormat_ = kPixel16Bit10;
}

int32_t COptDCTOutputFormatterYUV_USHORT_10_6::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, true, info);
}

int32_t COptDCTOutputFormatterYUV_USHORT_10_6::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                            uint32_t mbCount, FormatCallParams* params) {
  return Sse2Blocks<Sse2Pack10In16>(*this, firstConversion, samples, dst, mbCount, params,
                                    {false, false, false});
}

int32_t COptDCTOutputFormatterYUV_USHORT_10_6_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, false, info);
}

COptDCTOutputFormatterYUV_USHORT_2_14::COptDCTOutputFormatterYUV_USHORT_2_14() {
  outputPixelFormat_ = kPixel2_14;
}

int32_t COptDCTOutputFormatterYUV_USHORT_2_14::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, true, info);
}

int32_t COptDCTOutputFormatterYUV_USHORT_2_14::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                            uint32_t mbCount, FormatCallParams* params) {
  return Sse2Blocks<Sse2Pack214>(*this, firstConversion, samples, dst, mbCount, params, {true, false, false});
}

int32_t COptDCTOutputFormatterYUV_USHORT_2_14_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, true, info);
}

COptDCTOutputFormatter_YUV_FLOAT::COptDCTOutputFormatter_YUV_FLOAT() { outputPixelFormat_ = kPixelFloat; }

int32_t COptDCTOutputFormatter_YUV_FLOAT::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &firstConversion, false, info);
}

int32_t COptDCTOutputFormatter_YUV_FLOAT::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t,
                                                       uint32_t mbCount, FormatCallParams* params) {
  return Sse2Blocks<Sse2PackFloat>(*this, firstConversion, samples, dst, mbCount, params, {false, false, true});
}
