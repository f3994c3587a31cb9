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
#include "formatters/output/yuv_pack_sse2.h"

namespace {

using yuvsse2::Lanes;

inline __m128i Load32(const uint16_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}

// The 16 luma, 8 Cb and 8 Cr samples of one walk line (fewer at half and quarter
// resolution: luma pixels 0..7 / 0..3 in y0, chroma in the low lanes).
inline Lanes Gather(const WalkLine& l) {
  Lanes s;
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

// Packed 8-bit: (v + 32) >> 6 saturated to 255 (unsigned saturating add, so every u16
// sample gives the reference's ClipTable8 value). kSampleWords: the samples are 8-bit
// sample words (-512..511), which the signed-to-unsigned saturating pack alone turns into
// the sample bytes.
template <bool kSampleWords>
struct Sse2Pack8 {
  static constexpr uint8_t kUnitBytes = 1;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    Lanes s = Gather(l);
    if (!kSampleWords) {
      const __m128i r = _mm_set1_epi16(32);
      s.y0 = _mm_srli_epi16(_mm_adds_epu16(s.y0, r), 6);  // 0..1023
      s.y1 = _mm_srli_epi16(_mm_adds_epu16(s.y1, r), 6);
      s.cb = _mm_srli_epi16(_mm_adds_epu16(s.cb, r), 6);
      s.cr = _mm_srli_epi16(_mm_adds_epu16(s.cr, r), 6);
    }
    __m128i v[2];
    yuvsse2::Pairs8(s, cbFirst, v);  // saturates to 0..255
    if (l.pixels == 16) {  // a whole group (fullPixels is 16 then too): stored from registers
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v[0]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out) + 1, v[1]);
      return;
    }
    const __m128i part[2] = {v[0], v[1]};
    yuvsse2::StoreGroup(out, part, size_t(l.fullPixels) * 2, size_t(l.pixels) * 2);
  }
};

// 10 bits in 16: v << 2.
struct Sse2Pack10In16 {
  static constexpr uint8_t kUnitBytes = 2;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    __m128i u[4];
    yuvsse2::Interleave16(yuvsse2::ShiftLeft(Gather(l), 2), cbFirst, u);
    yuvsse2::StoreGroup(out, u, size_t(l.fullPixels) * 4, size_t(l.pixels) * 4);
  }
};

// 2.14 of S = v << 2.
struct Sse2Pack214 {
  static constexpr uint8_t kUnitBytes = 2;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    __m128i u[4];
    yuvsse2::Interleave16(yuvsse2::To214(yuvsse2::ShiftLeft(Gather(l), 2)), cbFirst, u);
    yuvsse2::StoreGroup(out, u, size_t(l.fullPixels) * 4, size_t(l.pixels) * 4);
  }
};

// Float of S = v << 2.
struct Sse2PackFloat {
  static constexpr uint8_t kUnitBytes = 4;
  static void Line(const WalkLine& l, uint8_t* out, bool cbFirst) {
    __m128i v[8];
    yuvsse2::PairsFloat(yuvsse2::ShiftLeft(Gather(l), 2), cbFirst, v);
    yuvsse2::StoreGroup(out, v, size_t(l.fullPixels) * 8, size_t(l.pixels) * 8);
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
  // One walk per component order, so no line tests the order.
  if (f.componentOrder == kOrderCbYCrY) {
    f.ForEachWalkLine(samples, mbCount, walkParams, [&](const WalkLine& line) {
      P::Line(line, dst + line.destUnits * int64_t(P::kUnitBytes), true);
    });
  } else {
    f.ForEachWalkLine(samples, mbCount, walkParams, [&](const WalkLine& line) {
      P::Line(line, dst + line.destUnits * int64_t(P::kUnitBytes), false);
    });
  }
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
  return Sse2Blocks<Sse2Pack8<false>>(*this, secondConversion, samples, dst, mbCount, params, {true, true, false});
}

bool COptDCTOutputFormatter_YUV_UCHAR::TakesSampleWords8(const FormatCallParams* params) const {
  return initialised != 0 && params != nullptr && resolutionDivisor == kResolutionFull &&
         IsYcbcrOrder(componentOrder) && chromaMode != kChromaHalfWidth && chromaMode != kChromaHalfHeight &&
         rematrixFlag == 0;
}

int32_t COptDCTOutputFormatter_YUV_UCHAR::FormatSampleWords8(uint16_t* samples, uint8_t* dst, uint32_t mbCount,
                                                             FormatCallParams* params) {
  if (!TakesSampleWords8(params)) return 1;
  // Nothing of the frame but the walk applies here, so the words reach the packer as stored.
  return Sse2Blocks<Sse2Pack8<true>>(*this, secondConversion, samples, dst, mbCount, params, {true, true, false});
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
