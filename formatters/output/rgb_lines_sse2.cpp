// SSE2 RGB line writers: the 10-bit line writers of the _10BitIn classes (planar 10-bit
// lines from the thin-raster resampler) and the 8-bit line writers of the plain classes,
// each a choice of rows and chroma lines over one line converter of 16-pixel groups.
//
// Twins: the _10BitIn writers and CBase..._10BitIn::FormatLines / BaseOutputFormatter_RGB_
// USHORT_2_14_10BitIn::FormatLines; the 8-bit writers of COptDCTOutputFormatter_RGB_UCHAR and
// OptOutputFormatter_RGB_USHORT_2_14 and their reference classes' (the plain reference
// classes of formats 16 and 4 write no lines). The SSE2 writers convert with the truncating
// steps on chroma terms (RGB_SHORT: the precise 32-bit steps), keep chroma inside each
// 16-pixel group, place rows by the row bytes (10-bit lines of every format by field
// layout), store nothing for component orders other than 4 and 8, and have their own
// vertical-chroma paths; the reference classes round on sample means.
//
// Every line holds exactly its pixels: a last group shorter than 16 pixels is converted in
// a stack temporary (its last pixel taking its own chroma, as pixel 15 of a group does)
// and only its pixels are stored, so no write and no read passes a line at any width.
#include "formatters/output/rgb_kernel_sse2.h"
#include "formatters/output/rgb_line_frame.h"
#include "formatters/output/rgb_output.h"

namespace {

using rgbsse2::Rgb16;

constexpr int32_t kOtherChromaMode = 12;  // the writers' answer to a chroma mode they do not convert

// The raw samples of one 16-pixel group in 16-bit lanes.
struct GroupSamples {
  __m128i y0, y1, cb, cr;
};

// One output line's samples: luma, and chroma line a, or the rounded-up mean of lines a
// and b (cbB, crB set).
template <class T>
struct LineSource {
  const T* y;
  const T* cb;
  const T* cr;
  const T* cbB = nullptr;
  const T* crB = nullptr;
};

inline GroupSamples LoadGroup(const LineSource<uint16_t>& s, uint32_t g) {
  GroupSamples v{rgbsse2::Load(s.y + 16 * g), rgbsse2::Load(s.y + 16 * g + 8), rgbsse2::Load(s.cb + 8 * g),
                 rgbsse2::Load(s.cr + 8 * g)};
  if (s.cbB != nullptr) {
    v.cb = _mm_avg_epu16(v.cb, rgbsse2::Load(s.cbB + 8 * g));  // (a + b + 1) >> 1
    v.cr = _mm_avg_epu16(v.cr, rgbsse2::Load(s.crB + 8 * g));
  }
  return v;
}

inline GroupSamples LoadGroup(const LineSource<uint8_t>& s, uint32_t g) {
  const __m128i z = _mm_setzero_si128();
  const __m128i y = rgbsse2::Load(s.y + 16 * g);
  __m128i cb = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.cb + 8 * g));
  __m128i cr = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.cr + 8 * g));
  if (s.cbB != nullptr) {
    cb = _mm_avg_epu8(cb, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.cbB + 8 * g)));
    cr = _mm_avg_epu8(cr, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s.crB + 8 * g)));
  }
  return GroupSamples{_mm_unpacklo_epi8(y, z), _mm_unpackhi_epi8(y, z), _mm_unpacklo_epi8(cb, z),
                      _mm_unpacklo_epi8(cr, z)};
}

// The conversions of a group, from raw samples to stored units. Truncating: the samples
// brought to the 14-bit scale by Scale (10-bit << 4, 8-bit << 6, or 10-bit reduced to 8
// bits, min((s + 2) >> 2, 255), then << 6).
struct Scale10 {
  using Sample = uint16_t;
  static __m128i Apply(__m128i v) { return _mm_slli_epi16(v, 4); }
};
struct Scale8 {
  using Sample = uint8_t;
  static __m128i Apply(__m128i v) { return _mm_slli_epi16(v, 6); }
};
struct Scale10As8 {
  using Sample = uint16_t;
  static __m128i Apply(__m128i v) {
    return _mm_slli_epi16(_mm_min_epi16(_mm_srli_epi16(_mm_add_epi16(v, _mm_set1_epi16(2)), 2), _mm_set1_epi16(255)), 6);
  }
};
template <class Pack, class Scale>
struct Truncating {
  using Sample = typename Scale::Sample;
  static constexpr size_t kUnitBytes = Pack::kUnitBytes;
  static Rgb16 Convert(const GroupSamples& s, const rgbsse2::Matrix& m) {
    return rgbsse2::Packed<Pack>(
        rgbsse2::TruncatingGroup(Scale::Apply(s.y0), Scale::Apply(s.y1), Scale::Apply(s.cb), Scale::Apply(s.cr), m));
  }
};
template <class Pack> using Truncating10 = Truncating<Pack, Scale10>;
template <class Pack> using Truncating8 = Truncating<Pack, Scale8>;
template <class Pack> using Truncating10As8 = Truncating<Pack, Scale10As8>;
// Precise (RGB_SHORT): 32-bit terms from 10-bit samples << 6 or 8-bit samples << 8.
template <class T, int kShift>
struct Precise {
  using Sample = T;
  static constexpr size_t kUnitBytes = 2;
  static Rgb16 Convert(const GroupSamples& s, const rgbsse2::Matrix& m) {
    return rgbsse2::PreciseGroup(s.y0, s.y1, s.cb, s.cr, kShift, m);
  }
};
using Precise10 = Precise<uint16_t, 6>;
using Precise8 = Precise<uint8_t, 8>;

// Converts and stores `pixels` pixels of one line at out.
template <class K>
void ConvertLine(const LineSource<typename K::Sample>& src, uint32_t pixels, const rgbsse2::Matrix& m, bool bgra,
                 uint8_t* out) {
  using T = typename K::Sample;
  constexpr size_t kGroupBytes = 64 * K::kUnitBytes;
  const uint32_t groups = pixels / 16, n = pixels % 16;
  __m128i v[8];
  for (uint32_t g = 0; g < groups; ++g) {
    const size_t regs = rgbsse2::Interleave<K::kUnitBytes>(K::Convert(LoadGroup(src, g), m), bgra, v);
    rgbsse2::StoreRegisters(out + g * kGroupBytes, v, regs, regs * 16);
  }
  if (n == 0) return;
  // The last group: its n luma samples and (n + 1) / 2 chroma samples (means formed),
  // the chroma lanes after them repeating the last one.
  alignas(16) T y[16] = {}, cb[8], cr[8];
  const uint32_t c = (n + 1) / 2, g = groups;
  for (uint32_t i = 0; i < n; ++i) y[i] = src.y[16 * g + i];
  for (uint32_t i = 0; i < 8; ++i) {
    const uint32_t k = 8 * g + (i < c ? i : c - 1);
    cb[i] = src.cbB == nullptr ? src.cb[k] : static_cast<T>((src.cb[k] + src.cbB[k] + 1) >> 1);
    cr[i] = src.crB == nullptr ? src.cr[k] : static_cast<T>((src.cr[k] + src.crB[k] + 1) >> 1);
  }
  const LineSource<T> staged{y, cb, cr};
  const size_t regs = rgbsse2::Interleave<K::kUnitBytes>(K::Convert(LoadGroup(staged, 0), m), bgra, v);
  rgbsse2::StoreRegisters(out + g * kGroupBytes, v, regs, size_t(n) * 4 * K::kUnitBytes);
}

template <class T>
LineSource<T> BandSource(const T* y, const T* cb, const T* cr, uint64_t lumaPitch, uint64_t chromaPitch,
                         const rgblines::BandRow& r) {
  LineSource<T> s{y + r.row * lumaPitch, cb + r.a * int64_t(chromaPitch), cr + r.a * int64_t(chromaPitch)};
  if (r.b != r.a) {
    s.cbB = cb + r.b * int64_t(chromaPitch);
    s.crB = cr + r.b * int64_t(chromaPitch);
  }
  return s;
}

bool PlanesPresent(const void* y, const void* cb, const void* cr, const void* dst) {
  return y != nullptr && cb != nullptr && cr != nullptr && dst != nullptr;
}

// ---------------------------------------------------------------------------------
// 10-bit lines.
// ---------------------------------------------------------------------------------
struct TenBitRules {
  bool verticalForEveryMode;  // every chroma mode but 1 takes the vertical path (else 256, others 12)
  bool loneTopRow;            // vertical, shifted siting with the top edge: one line still writes row 0
  bool eightPixelUnits;       // 2.14: vertical pitches from width / 8 x 8 and rows by row bytes
                              // to whole 16 bytes; multi-line input at the width rounded up to 16
};

// Main path (chroma mode 1): line i of the call at its placement, samples of line i right
// after line i - 1's. Vertical path: 2 x (numLines / 2) rows r at dst + r x lineStep x row
// bytes, luma line r and chroma lines at twice their length apart, chroma of each row as
// its siting and edge words say (chroma lines before or after the band are the caller's).
template <class Main, class Vertical>
int32_t Sse2TenBitLines(const CDCTOutputFormatter& f, void* y, void* cb, void* cr, uint8_t* dst, uint32_t firstLine,
                        uint32_t numLines, const FormatCallParams* params, const TenBitRules& rules) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (!PlanesPresent(y, cb, cr, dst)) return kKernelNullPointer;
  const rgbsse2::Matrix m = rgbsse2::MatrixOf(rgbconv::MatrixOf(f.rgbMatrixSelect));
  const uint32_t w = f.width;
  const uint64_t packed = uint64_t(w) * 4 * Main::kUnitBytes;
  const uint64_t S = f.decodeRowBytes != 0 ? f.decodeRowBytes : packed;
  rgblines::LinePlacement place;
  const int32_t placed = rgblines::PlaceLines(f.fieldLayout, f.height, f.fieldGap, S, firstLine, numLines, &place);
  if (placed != kKernelOk) return placed;
  const bool vertical = f.chromaMode != kChroma422;
  if (vertical && f.chromaMode != kChroma420 && !rules.verticalForEveryMode) return kOtherChromaMode;
  if (vertical && params == nullptr) return kKernelNullPointer;
  if (!IsRgbOrder(f.componentOrder)) return kKernelOk;  // stores nothing
  const bool bgra = f.componentOrder == kOrderBgra;
  const uint16_t* ys = static_cast<const uint16_t*>(y);
  const uint16_t* cbs = static_cast<const uint16_t*>(cb);
  const uint16_t* crs = static_cast<const uint16_t*>(cr);
  if (!vertical) {
    const uint64_t pitch = rules.eightPixelUnits ? (uint64_t(w) + 15) / 16 * 16 : w, chroma = (pitch + 1) / 2;
    for (uint32_t i = 0; i < numLines; ++i)
      ConvertLine<Main>({ys + i * pitch, cbs + i * chroma, crs + i * chroma}, w, m, bgra, dst + place.Offset(i));
    return kKernelOk;
  }
  const uint64_t unit = rules.eightPixelUnits ? w / 8 * 8 : w;
  const uint64_t rowBytes = rules.eightPixelUnits && f.decodeRowBytes != 0 ? f.decodeRowBytes & ~uint32_t(15) : S;
  const uint64_t rowStep = uint64_t(params->semiPlanarLineStep) * rowBytes;
  rgblines::BandRules band;
  band.firstEdge = params->firstRowsWord != 0;
  band.lastEdge = params->lastRowsWord != 0;
  band.loneTopRow = rules.loneTopRow;
  rgblines::ForEachBandRow(params->chromaSiting != 0 ? rgblines::BandLayout::kHalfOdd : rgblines::BandLayout::kHalfEven,
                           numLines, band, [&](const rgblines::BandRow& r) {
                             ConvertLine<Vertical>(BandSource(ys, cbs, crs, 2 * unit, unit, r), w, m, bgra,
                                                   dst + r.row * rowStep);
                           });
  return kKernelOk;
}

constexpr TenBitRules kSixteenBitLines{false, true, false};  // RGB_SHORT and RGB_USHORT_10_6
constexpr TenBitRules kUcharLines{true, true, false};
constexpr TenBitRules kFixedLines{true, false, true};       // RGB_USHORT_2_14

}  // namespace

int32_t COptDCTOutputFormatter_RGB_UCHAR_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                              uint32_t firstLine, uint32_t lineCount,
                                                              FormatCallParams* params) {
  return Sse2TenBitLines<Truncating10<rgbsse2::PackBytes>, Truncating10As8<rgbsse2::PackBytes>>(
      *this, y, cb, cr, dst, firstLine, lineCount, params, kUcharLines);
}

int32_t COptDCTOutputFormatter_RGB_USHORT_10_6_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                    uint32_t firstLine, uint32_t lineCount,
                                                                    FormatCallParams* params) {
  using K = Truncating10<rgbsse2::PackWords10>;
  return Sse2TenBitLines<K, K>(*this, y, cb, cr, dst, firstLine, lineCount, params, kSixteenBitLines);
}

int32_t COptDCTOutputFormatter_RGB_SHORT_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                              uint32_t firstLine, uint32_t lineCount,
                                                              FormatCallParams* params) {
  return Sse2TenBitLines<Precise10, Precise10>(*this, y, cb, cr, dst, firstLine, lineCount, params,
                                               kSixteenBitLines);
}

int32_t OptOutputFormatter_RGB_USHORT_2_14_10BitIn::FormatLines(void* y, void* cb, void* cr, uint8_t* dst,
                                                                uint32_t firstLine, uint32_t lineCount,
                                                                FormatCallParams* params) {
  using K = Truncating10<rgbsse2::PackWords214>;
  return Sse2TenBitLines<K, K>(*this, y, cb, cr, dst, firstLine, lineCount, params, kFixedLines);
}

// ---------------------------------------------------------------------------------
// 8-bit lines.
// ---------------------------------------------------------------------------------
namespace {

// What a chroma mode other than 1 does: the vertical path (8-bit half- and full-height
// chroma), the 4:2:0 layouts of the 2.14 writer, result 12, or nothing at all (result 0).
enum class OtherMode : uint8_t { kVertical, kLayouts420, kResult12, kNothing };

struct EightBitRules {
  OtherMode mode256, modeOther;
  bool scalarRun;            // pixels after the last 32-pixel block use the rounded scalar conversion
  uint32_t shiftedLastBack;  // vertical full height, shifted, last band: the last row takes line n - 1 - this
};

// One 8-bit line of the main path: whole 32-pixel blocks in groups, then (scalarRun) the
// rest pixel by pixel, rounded; without the run the whole line goes through the groups.
template <class K, class Run>
void EightBitLine(const LineSource<uint8_t>& src, uint32_t w, bool scalarRun, const rgbsse2::Matrix& m,
                  const rgbconv::Q14Matrix& q, bool bgra, uint8_t* out) {
  const uint32_t blocks = scalarRun ? w / 32 * 32 : w;
  ConvertLine<K>(src, blocks, m, bgra, out);
  if (blocks < w)
    rgblines::RoundedLine<Run>(src.y, src.cb, src.cr, blocks, w, w, 128, 255, rgblines::OddChroma::kRoundedMean, q,
                               bgra ? rgbconv::kBgraSlots : rgbconv::kArgbSlots,
                               out + size_t(blocks) * 4 * K::kUnitBytes);
}

// The vertical path: rows r of whole 16-pixel groups at dst + r x lineStep x (row bytes
// to whole 16 bytes), luma line r at twice the line length; chroma at one line per two
// rows (pitch: the groups' width) or one per row (pitch: half the width to whole 16).
template <class K>
void EightBitVertical(const CDCTOutputFormatter& f, const LineSource<uint8_t>& planes, uint8_t* dst, uint64_t S,
                      uint32_t numLines, const FormatCallParams& p, const EightBitRules& rules,
                      const rgbsse2::Matrix& m, bool bgra) {
  const uint64_t w16 = f.width / 16 * 16;
  const uint64_t rowStep = uint64_t(p.semiPlanarLineStep) * (S & ~uint64_t(15));
  const bool full = p.interlacedChroma == 1, shifted = p.chromaSiting != 0;
  rgblines::BandRules band;
  band.firstEdge = p.firstRowsWord != 0;
  band.lastEdge = p.lastRowsWord != 0;
  band.lastAloneBack = rules.shiftedLastBack;
  band.loneTopRow = true;
  band.parityOrder = true;
  const rgblines::BandLayout layout = full ? (shifted ? rgblines::BandLayout::kFullShifted : rgblines::BandLayout::kFullDirect)
                                           : (shifted ? rgblines::BandLayout::kHalfOdd : rgblines::BandLayout::kHalfEven);
  const uint64_t chromaPitch = full ? f.width / 2 / 16 * 16 : w16;
  rgblines::ForEachBandRow(layout, numLines, band, [&](const rgblines::BandRow& r) {
    ConvertLine<K>(BandSource(planes.y, planes.cb, planes.cr, 2 * w16, chromaPitch, r), uint32_t(w16), m, bgra,
                   dst + r.row * rowStep);
  });
}

// The 2.14 writer's 4:2:0 layouts: output line L from luma line 2L, chroma lines of half
// the width one per line (interlacedChroma 1) or one per two lines, at dst + L x lineStep
// x (row bytes to whole 16 bytes, or the packed row).
template <class K>
void FixedLayouts420(const CDCTOutputFormatter& f, const LineSource<uint8_t>& planes, uint8_t* dst,
                     uint32_t numLines, const FormatCallParams& p, const rgbsse2::Matrix& m, bool bgra) {
  const uint64_t w = f.width;
  const uint64_t rowBytes = f.decodeRowBytes != 0 ? f.decodeRowBytes & ~uint32_t(15) : w * 8;
  const uint64_t rowStep = uint64_t(p.semiPlanarLineStep) * rowBytes;
  const bool perLine = p.interlacedChroma == 1, shifted = p.chromaSiting != 0;
  rgblines::BandRules band;
  band.firstEdge = p.firstRowsWord != 0;
  band.lastEdge = p.lastRowsWord != 0;
  band.parityOrder = true;
  const rgblines::BandLayout layout = perLine ? (shifted ? rgblines::BandLayout::kFullShifted : rgblines::BandLayout::kFullDirect)
                                              : (shifted ? rgblines::BandLayout::kHalfOdd : rgblines::BandLayout::kHalfEven);
  const uint64_t chromaPitch = perLine ? w / 2 : 2 * (w / 2);
  rgblines::ForEachBandRow(layout, numLines, band, [&](const rgblines::BandRow& r) {
    ConvertLine<K>(BandSource(planes.y, planes.cb, planes.cr, 2 * w, chromaPitch, r), uint32_t(w), m, bgra,
                   dst + r.row * rowStep);
  });
}

template <class K, class Run>
int32_t Sse2EightBitLines(const CDCTOutputFormatter& f, void* y, void* cb, void* cr, uint8_t* dst, uint32_t numLines,
                          const FormatCallParams* params, const EightBitRules& rules) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (!PlanesPresent(y, cb, cr, dst)) return kKernelNullPointer;
  const rgbconv::Q14Matrix& q = rgbconv::MatrixOf(f.rgbMatrixSelect);
  const rgbsse2::Matrix m = rgbsse2::MatrixOf(q);
  const uint32_t w = f.width;
  const uint64_t S = f.decodeRowBytes != 0 ? f.decodeRowBytes : uint64_t(w) * 4 * K::kUnitBytes;
  const OtherMode mode = f.chromaMode == kChroma422 ? OtherMode::kNothing
                         : f.chromaMode == kChroma420 ? rules.mode256 : rules.modeOther;
  if (f.chromaMode != kChroma422) {
    if (mode == OtherMode::kResult12) return kOtherChromaMode;
    if (mode == OtherMode::kNothing) return kKernelOk;
    if (params == nullptr) return kKernelNullPointer;
  }
  if (!IsRgbOrder(f.componentOrder)) return kKernelOk;  // stores nothing
  const bool bgra = f.componentOrder == kOrderBgra;
  const LineSource<uint8_t> planes{static_cast<const uint8_t*>(y), static_cast<const uint8_t*>(cb),
                                   static_cast<const uint8_t*>(cr)};
  if (mode == OtherMode::kVertical) {
    EightBitVertical<K>(f, planes, dst, S, numLines, *params, rules, m, bgra);
  } else if (mode == OtherMode::kLayouts420) {
    FixedLayouts420<K>(f, planes, dst, numLines, *params, m, bgra);
  } else {
    const uint64_t cw = (uint64_t(w) + 1) / 2;
    for (uint32_t k = 0; k < numLines; ++k)
      EightBitLine<K, Run>({planes.y + k * uint64_t(w), planes.cb + k * cw, planes.cr + k * cw}, w, rules.scalarRun,
                           m, q, bgra, dst + k * S);
  }
  return kKernelOk;
}

constexpr EightBitRules kUcharEightBit{OtherMode::kVertical, OtherMode::kVertical, true, 1};
constexpr EightBitRules kWordEightBit{OtherMode::kVertical, OtherMode::kResult12, true, 0};
constexpr EightBitRules kShortEightBit{OtherMode::kResult12, OtherMode::kNothing, false, 0};
constexpr EightBitRules kFixedEightBit{OtherMode::kLayouts420, OtherMode::kLayouts420, true, 1};

}  // namespace

int32_t COptDCTOutputFormatter_RGB_UCHAR::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                      uint32_t lineCount, FormatCallParams* params) {
  return Sse2EightBitLines<Truncating8<rgbsse2::PackBytes>, rgbconv::EncodeByte8>(*this, y, cb, cr, dst, lineCount, params,
                                                                      kUcharEightBit);
}

int32_t COptDCTOutputFormatter_RGB_USHORT_10_6::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                            uint32_t lineCount, FormatCallParams* params) {
  return Sse2EightBitLines<Truncating8<rgbsse2::PackWords10>, rgbconv::EncodeWord8>(*this, y, cb, cr, dst, lineCount, params,
                                                                        kWordEightBit);
}

int32_t COptDCTOutputFormatter_RGB_SHORT::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                      uint32_t lineCount, FormatCallParams* params) {
  return Sse2EightBitLines<Precise8, rgbconv::EncodeWord8>(*this, y, cb, cr, dst, lineCount, params, kShortEightBit);
}

int32_t OptOutputFormatter_RGB_USHORT_2_14::FormatLines(void* y, void* cb, void* cr, uint8_t* dst, uint32_t,
                                                        uint32_t lineCount, FormatCallParams* params) {
  return Sse2EightBitLines<Truncating8<rgbsse2::PackWords214>, rgbconv::EncodeFixed8>(*this, y, cb, cr, dst, lineCount, params,
                                                                          kFixedEightBit);
}
