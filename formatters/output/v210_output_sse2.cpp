// SSE2 v210 output formatters. Twins: COptDCTOutputFormatterYUV_V210 /
// CBaseDCTOutputFormatterYUV_V210 and the _10BitIn pair; the differences each pair keeps
// are stated in v210_output.h. Host rows are read and written with unaligned accesses.
#include <emmintrin.h>

#include "formatters/output/v210_output.h"
#include "formatters/output/v210_pack.h"

namespace {

// A whole macroblock line: the four block lines become the 32-component stream with two
// unpacks (Cb Cr pairs, then with luma), the scalar packer places it at its phase.
struct Sse2Gather {
  static uint32_t Line(const WalkLine& l, uint16_t* out) {
    if (l.pixels != 16 || l.fullPixels != 16) return v210out::GatherLine(l, out);
    const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(v210out::kComponentMask));
    auto code = [&](const uint16_t* p) {
      return _mm_and_si128(_mm_srli_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), 4), mask);
    };
    const __m128i y0 = code(l.lumaLeft), y1 = code(l.lumaRight), cb = code(l.cb), cr = code(l.cr);
    const __m128i c0 = _mm_unpacklo_epi16(cb, cr);  // Cb0 Cr0 Cb1 Cr1 Cb2 Cr2 Cb3 Cr3
    const __m128i c1 = _mm_unpackhi_epi16(cb, cr);  // Cb4 Cr4 .. Cb7 Cr7
    __m128i* o = reinterpret_cast<__m128i*>(out);
    _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(c0, y0));  // Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3
    _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(c0, y0));  // Cb2 Y4 Cr2 Y5 Cb3 Y6 Cr3 Y7
    _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(c1, y1));  // Cb4 Y8 .. Y11
    _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(c1, y1));  // Cb6 Y12 .. Y15
    return v210out::kMacroblockSlots;
  }
};

constexpr v210out::BlockRules kSse2Rules = {false, false, true};

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &secondConversion, true, info);
}

int32_t COptDCTOutputFormatterYUV_V210::FormatBlocks(uint16_t* samples, uint8_t* dst, uint32_t, uint32_t mbCount,
                                                     FormatCallParams* params) {
  return v210out::Blocks<Sse2Gather>(*this, secondConversion, samples, dst, mbCount, params, kSse2Rules);
}

int32_t COptDCTOutputFormatterYUV_V210_10BitIn::Init(const FormatterInfo_t* info) {
  return InitWithMember(*this, &thirdConversion, false, info);
}
