// SSE2 v210 output formatters. Twins: COptDCTOutputFormatterYUV_V210 /
// CBaseDCTOutputFormatterYUV_V210 and the _10BitIn pair; the differences each pair keeps
// are stated in v210_output.h. Host rows are read and written with unaligned accesses.
#include <emmintrin.h>

#include <cstring>

#include "formatters/output/v210_lines.h"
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

// ---------------------------------------------------------------------------------
// Line writers.
// ---------------------------------------------------------------------------------
namespace {

using v210out::Chunk;
using v210out::RowConversion;
using v210out::RowSource;

inline __m128i Load(const void* p) { return _mm_load_si128(static_cast<const __m128i*>(p)); }

// Cb Cr pairs and luma of 16 pixels (16-bit lanes) into the 32-component stream.
inline void StoreStream16(__m128i y0, __m128i y1, __m128i cb, __m128i cr, uint16_t* out) {
  const __m128i c0 = _mm_unpacklo_epi16(cb, cr), c1 = _mm_unpackhi_epi16(cb, cr);
  __m128i* o = reinterpret_cast<__m128i*>(out);
  _mm_storeu_si128(o + 0, _mm_unpacklo_epi16(c0, y0));  // Cb0 Y0 Cr0 Y1 .. Y3
  _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(c0, y0));  // Cb2 Y4 .. Y7
  _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(c1, y1));  // Cb4 Y8 .. Y11
  _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(c1, y1));  // Cb6 Y12 .. Y15
}

// The chunks are zero past their pixels and hold whole 16-pixel units, so the staging
// runs over whole units; the packer takes only 2 x pixels codes.
struct Sse2RowKernels {
  static void Convert(const Formatter& member, Chunk<uint16_t>& c, uint32_t pixels) {
    v210out::ChunkConversion<OptColorConversion>(member, pixels).ConvertLines10(c.y, c.cb, c.cr, c.y, c.cb, c.cr);
  }
  static void Convert(const Formatter& member, Chunk<uint8_t>& c, uint32_t pixels) {
    v210out::ChunkConversion<OptColorConversion>(member, pixels).ConvertLines8(c.y, c.cb, c.cr, c.y, c.cb, c.cr);
  }
  static void Stage(const Chunk<uint16_t>& c, uint32_t pixels, uint16_t* stream) {
    const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(v210out::kComponentMask));
    for (uint32_t k = 0; 16 * k < pixels; ++k)
      StoreStream16(_mm_and_si128(Load(c.y + 16 * k), mask), _mm_and_si128(Load(c.y + 16 * k + 8), mask),
                    _mm_and_si128(Load(c.cb + 8 * k), mask), _mm_and_si128(Load(c.cr + 8 * k), mask),
                    stream + 32 * k);
  }
  static void Stage(const Chunk<uint8_t>& c, uint32_t pixels, uint16_t* stream) {
    const __m128i zero = _mm_setzero_si128();
    for (uint32_t k = 0; 16 * k < pixels; ++k) {
      const __m128i y = Load(c.y + 16 * k);  // 8-bit x becomes 4 x
      const __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.cb + 8 * k));
      const __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(c.cr + 8 * k));
      StoreStream16(_mm_slli_epi16(_mm_unpacklo_epi8(y, zero), 2), _mm_slli_epi16(_mm_unpackhi_epi8(y, zero), 2),
                    _mm_slli_epi16(_mm_unpacklo_epi8(cb, zero), 2), _mm_slli_epi16(_mm_unpacklo_epi8(cr, zero), 2),
                    stream + 32 * k);
    }
  }
};

// Clears `bytes` at row, then packs the row there.
template <class T>
void ClearAndPack(const RowSource<T>& s, uint32_t pixels, const RowConversion& rc, uint8_t* row, uint64_t bytes) {
  std::memset(row, 0, bytes);
  v210out::PackRow<Sse2RowKernels>(s, pixels, rc, row);
}

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine,
                                                    uint32_t lineCount, FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  const uint32_t minimum = v210out::RowBytes(width);
  if (decodeRowBytes < minimum) decodeRowBytes = minimum;  // as FormatBlocks raises it; it stays
  const uint64_t R = decodeRowBytes;
  const uint32_t w16 = width / 16 * 16;
  RowConversion rc;
  if (rematrixFlag != 0) rc.conversion = &secondConversion;
  uint8_t* ys = static_cast<uint8_t*>(y);
  const uint8_t* cbs = static_cast<const uint8_t*>(cb);
  const uint8_t* crs = static_cast<const uint8_t*>(cr);
  if (chromaMode == kChroma422) {
    if (uint32_t(firstLine + lineCount) <= firstLine) return kKernelOk;  // no lines, or a range that wraps
    for (uint32_t i = 0; i < lineCount; ++i) {
      const RowSource<uint8_t> s{ys + size_t(i) * w16, cbs + size_t(i) * (w16 / 2), crs + size_t(i) * (w16 / 2)};
      ClearAndPack(s, w16, rc, dst + i * R, R);
    }
    return kKernelOk;
  }
  if (chromaMode != kChroma420) return kKernelOk;
  if (params == nullptr) return kKernelNullPointer;
  if (resolutionDivisor != kResolutionFull) return kKernelOk;
  const uint64_t step = uint64_t(params->semiPlanarLineStep) * (R / 16 * 16);
  const int64_t chromaPitch = w16 / 2;
  // Output line j from luma row `luma` and chroma rows a and b (b < 0: a alone).
  auto line = [&](uint32_t j, uint64_t luma, int64_t a, int64_t b) {
    RowSource<uint8_t> s{ys + luma * w16, cbs + a * chromaPitch, crs + a * chromaPitch};
    if (b >= 0) s.cbB = cbs + b * chromaPitch, s.crB = crs + b * chromaPitch;
    ClearAndPack(s, w16, rc, dst + j * step, R);
  };
  const uint32_t n = lineCount;
  const bool odd = params->chromaSiting != 0;
  if (params->interlacedChroma == 1) {  // one chroma row per output line
    for (uint32_t i = 0; i < n; ++i) {
      if (!odd) line(i, 2 * uint64_t(i), i, -1);
      else if (params->lastRowsWord != 0 && i + 1 == n) line(i, 2 * uint64_t(i), i, -1);  // its own row alone
      else line(i, 2 * uint64_t(i), int64_t(i) - 1, i);
    }
    return kKernelOk;
  }
  // One chroma row per two output lines of one field: field line f is luma row 2f, field
  // chroma line m chroma row 2m.
  const uint32_t P = n / 2;
  auto field = [&](uint32_t f, int64_t m, int64_t m2) { line(f, 2 * uint64_t(f), 2 * m, m2 < 0 ? -1 : 2 * m2); };
  if (P == 0) return kKernelOk;
  if (!odd) {
    for (uint32_t m = 0; m < P; ++m) field(2 * m, m, -1);
    for (uint32_t m = 0; m + 1 < P; ++m) field(2 * m + 1, m, m + 1);
    if (params->lastRowsWord != 0) field(2 * P - 1, P - 1, -1);
    else field(2 * P - 1, P - 1, P);
    return kKernelOk;
  }
  const bool top = params->firstRowsWord != 0;
  if (top) field(0, 0, -1);
  for (uint32_t m = 0; m < P; ++m) field(2 * m + 1, m, -1);
  for (uint32_t m = top ? 1 : 0; m < P; ++m) field(2 * m, int64_t(m) - 1, m);
  return kKernelOk;
}

namespace {

// Where the rows of a multi-line 10-bit call go: frame rows, or line pairs split over the
// two fields of a stacked frame (the first line of a pair in the first field's area or in
// the second's), or, for chroma modes other than 1, bands of consecutive rows.
enum class LineRule { kFrame, kFirstField, kSecondField, kBand };

// The rule of a call, or false for one the writer refuses (-3): several lines with a layout
// that has no rule, or with an odd firstLine where pairs split (half a row into the frame).
bool RuleOf(const CDCTOutputFormatter& f, uint32_t firstLine, uint32_t lineCount, LineRule* rule) {
  *rule = LineRule::kFrame;
  if (lineCount <= 1) return true;
  if (f.fieldLayout <= 0) return false;
  const bool modeOne = f.chromaMode == kChroma422;
  switch (FieldPlacementOf(static_cast<uint32_t>(f.fieldLayout))) {
    case FieldPlacement::kInterleaved:
    case FieldPlacement::kFirstFieldOnly:
    case FieldPlacement::kSecondFieldOnly: return true;
    case FieldPlacement::kStackedUpperFirst: *rule = modeOne ? LineRule::kFirstField : LineRule::kBand; break;
    case FieldPlacement::kStackedLowerFirst: *rule = modeOne ? LineRule::kSecondField : LineRule::kBand; break;
    case FieldPlacement::kInvalid: return false;
  }
  return firstLine % 2 == 0;
}

}  // namespace

int32_t COptDCTOutputFormatterYUV_V210_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                            uint32_t firstLine, uint32_t lineCount,
                                                            FormatCallParams* params) {
  if (initialised == 0) return kKernelNotInitialised;
  if (y == nullptr || cb == nullptr || cr == nullptr || dst == nullptr) return kKernelNullPointer;
  LineRule rule;
  if (!RuleOf(*this, firstLine, lineCount, &rule)) return kKernelBadStructure;
  const bool fourTwoZero = chromaMode == kChroma420;
  if (fourTwoZero && params == nullptr) return kKernelNullPointer;
  // Rows never overlap: the stride is at least the v210 row length.
  const uint32_t minimum = v210out::RowBytes(width);
  const uint64_t S = decodeRowBytes > minimum ? decodeRowBytes : minimum;
  const uint64_t H = S * firstLine / 2, F = S * (height / 2u) + fieldGap;
  const uint32_t w = width, pixels = width & ~1u;  // an odd last pixel has no chroma of its own
  const bool modeOne = chromaMode == kChroma422;
  RowConversion rc;
  if (rematrixFlag != 0) rc = {&thirdConversion, true, !fourTwoZero};
  uint16_t* ys = static_cast<uint16_t*>(y);
  const uint16_t* cbs = static_cast<const uint16_t*>(cb);
  const uint16_t* crs = static_cast<const uint16_t*>(cr);
  for (uint32_t p = 0; 2 * p < lineCount; ++p)
    for (uint32_t half = 0; half < 2 && 2 * p + half < lineCount; ++half) {
      const uint64_t i = 2 * uint64_t(p) + half;  // the call's line
      uint64_t at = 0;
      switch (rule) {
        case LineRule::kFrame: at = S * (firstLine + (modeOne ? 2 : 4) * uint64_t(p)) + (modeOne ? 1 : 2) * half * S; break;
        case LineRule::kFirstField: at = H + S * p + (half ? F : 0); break;
        case LineRule::kSecondField: at = H + S * p + (half ? 0 : F); break;
        case LineRule::kBand: at = H + (2 * uint64_t(p) + half) * S; break;
      }
      RowSource<uint16_t> s{ys + i * w, cbs + i * (w / 2), crs + i * (w / 2)};
      if (fourTwoZero) {
        // Luma at twice the pitch (rows 4p and 4p + 2), chroma lines w samples apart; a row
        // copies one chroma line or averages two, at the picture's edges one.
        s.y = ys + (4 * uint64_t(p) + 2 * half) * w;
        const bool odd = params->chromaSiting != 0;
        int64_t a = p, b = -1;
        if (!odd && half == 1 && !(params->lastRowsWord != 0 && i + 1 == lineCount)) b = int64_t(p) + 1;
        if (odd && half == 0 && !(params->firstRowsWord != 0 && p == 0)) a = int64_t(p) - 1, b = p;
        s.cbA = cbs + a * w, s.crA = crs + a * w;
        if (b >= 0) s.cbB = cbs + b * w, s.crB = crs + b * w;
      }
      ClearAndPack(s, pixels, rc, dst + at, S);
    }
  return kKernelOk;
}
