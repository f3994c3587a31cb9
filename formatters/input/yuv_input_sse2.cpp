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

// 8 pixel pairs of bytes -> Y[0..7], Y[8..15], Cb[0..7], Cr[0..7] as finished samples, the
// host order and coded depth fixed: luma in the even bytes (the odd ones for Cb Y0 Cr Y1),
// chroma in the others. kClamp false leaves out the clamp, for limits that hold every
// value the bytes give; kRaw (no clamp, 8 bits) leaves out the centring too: the bytes
// themselves, 0..255.
template <bool kSwap, bool kTenBit, bool kClamp, bool kRaw = false>
inline void UcharFixed(const uint8_t* src, const Limits& l, __m128i out[4]) {
  static_assert(!kRaw || (!kTenBit && !kClamp), "raw samples are the bytes");
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));       // pairs 0-3
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));  // pairs 4-7
  const __m128i low = _mm_set1_epi16(0x00FF);
  __m128i yA = kSwap ? _mm_srli_epi16(a, 8) : _mm_and_si128(a, low);  // Y0 .. Y7
  __m128i yB = kSwap ? _mm_srli_epi16(b, 8) : _mm_and_si128(b, low);  // Y8 .. Y15
  // Cb0 Cr0 Cb1 Cr1 .. Cb7 Cr7 as bytes, then split into 16-bit lanes.
  const __m128i c = kSwap ? _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low))
                          : _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
  __m128i cb = _mm_and_si128(c, low);
  __m128i cr = _mm_srli_epi16(c, 8);
  if (kTenBit) {
    yA = _mm_slli_epi16(yA, 2), yB = _mm_slli_epi16(yB, 2);
    cb = _mm_slli_epi16(cb, 2), cr = _mm_slli_epi16(cr, 2);
  }
  if (kClamp) {
    out[0] = Finish(yA, l.lumaLo, l.lumaHi, l.midpoint);
    out[1] = Finish(yB, l.lumaLo, l.lumaHi, l.midpoint);
    out[2] = Finish(cb, l.chromaLo, l.chromaHi, l.midpoint);
    out[3] = Finish(cr, l.chromaLo, l.chromaHi, l.midpoint);
  } else if (kRaw) {
    out[0] = yA, out[1] = yB, out[2] = cb, out[3] = cr;
  } else {
    out[0] = _mm_sub_epi16(yA, l.midpoint), out[1] = _mm_sub_epi16(yB, l.midpoint);
    out[2] = _mm_sub_epi16(cb, l.midpoint), out[3] = _mm_sub_epi16(cr, l.midpoint);
  }
}

// UcharFixed<true, false, false> with the midpoint 128: each byte flipped to x - 128 as a
// signed byte, so luma is one arithmetic shift and the centring needs no subtracts.
inline void UcharCentredSwap(const uint8_t* src, __m128i out[4]) {
  const __m128i flip = _mm_set1_epi8(-128);
  const __m128i low = _mm_set1_epi16(0x00FF);
  const __m128i a = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), flip);
  const __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), flip);
  out[0] = _mm_srai_epi16(a, 8);  // Y0 .. Y7 - 128
  out[1] = _mm_srai_epi16(b, 8);
  const __m128i c = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));  // Cb0 Cr0 .. as bytes
  out[2] = _mm_srai_epi16(_mm_slli_epi16(c, 8), 8);
  out[3] = _mm_srai_epi16(c, 8);
}

inline void Uchar16(const uint8_t* src, const SampleRule& r, const Limits& l, __m128i out[4]) {
  if (r.swapOrder) {  // Cb Y0 Cr Y1
    if (r.tenBit) UcharFixed<true, true, true>(src, l, out);
    else UcharFixed<true, false, true>(src, l, out);
  } else {
    if (r.tenBit) UcharFixed<false, true, true>(src, l, out);
    else UcharFixed<false, false, true>(src, l, out);
  }
}

// Whether the clamp can change a sample the bytes give (0..255, or 0..1020 at depth 10).
inline bool ClampMatters(const SampleRule& r) {
  const int32_t top = r.tenBit ? 1020 : 255;
  return r.lumaMin > 0 || r.chromaMin > 0 || r.lumaMax < top || r.chromaMax < top;
}

// The plain walk of a row: line by line across every macroblock of the call, each taking
// its 16 pixels of the line. kCentred: UcharCentredSwap (kSwap, 8 bits, no clamp, midpoint
// 128); kRaw: the bytes uncentred (8 bits, no clamp).
template <bool kSwap, bool kTenBit, bool kClamp, bool kCentred = false, bool kRaw = false>
void UcharRows(const uint8_t* base, const yuvin::LineSlot* slots, int slotCount, uint32_t mbCount, int16_t* dst,
               const Limits& limits) {
  const Limits l = limits;  // in registers: the stores below cannot change a copy
  for (int i = 0; i < slotCount; ++i) {
    const size_t yLeft = slots[i].yLeft, yRight = slots[i].yRight, cb = slots[i].cb, cr = slots[i].cr;
    const uint8_t* p = base + slots[i].source;
    int16_t* rec = dst;
    // Four macroblocks a step: the pointer steps and the branch come once per four.
#pragma GCC unroll 4
    for (uint32_t m = 0; m < mbCount; ++m, p += 32, rec += 512) {
      __m128i out[4];
      if constexpr (kCentred) UcharCentredSwap(p, out);
      else UcharFixed<kSwap, kTenBit, kClamp, kRaw>(p, l, out);
      Store(rec + yLeft, out[0]), Store(rec + yRight, out[1]), Store(rec + cb, out[2]), Store(rec + cr, out[3]);
    }
  }
}

using UcharRowsFn = void (*)(const uint8_t*, const yuvin::LineSlot*, int, uint32_t, int16_t*, const Limits&);
constexpr UcharRowsFn kUcharRows[2][2][2] = {
    {{UcharRows<false, false, false>, UcharRows<false, false, true>},
     {UcharRows<false, true, false>, UcharRows<false, true, true>}},
    {{UcharRows<true, false, false>, UcharRows<true, false, true>},
     {UcharRows<true, true, false>, UcharRows<true, true, true>}}};

// The common call the plain walk takes without the general walk's per-line work: 4:2:2
// records of eight blocks, every macroblock of the call inside the picture width, at least
// one picture line. Its line slots and sample rule.
struct PlainCall {
  yuvin::LineSlot slots[16];
  int slotCount = 0;
  SampleRule rule;
  bool clamp = false;
};
// False, having done nothing, for any other call.
bool PreparePlainCall(Formatter& f, uint32_t initialised, const void* src, int16_t* dst, uint32_t mbCount,
                      const FormatCallParams* params, PlainCall* call) {
  if (initialised == 0 || src == nullptr || dst == nullptr || params == nullptr || mbCount == 0) return false;
  if (f.chromaMode != kChroma422 || IsFourBlockLayout(f.blockLayout) || 8u * mbCount > f.width / 2u) return false;
  const uint32_t pictureLines = padfill::PictureLines(params->lastRowFlag != 0, f.padLines);
  if (pictureLines == 0) return false;
  yuvin::BlockLines lines;
  if (!yuvin::AddressBlockLines(f, yuvin::RowPitch(f, yuvin::kUcharFormat), &lines)) return false;
  f.unitsPerPixel = 2;
  call->slotCount = yuvin::BlockLineSlots(f.BlockOffsetTable, lines, pictureLines, kBlockLines, call->slots);
  call->rule = yuvin::MakeRule(f, params->keepMidpoint != 0, true);
  call->clamp = ClampMatters(call->rule);
  return true;
}

// Samples that need no clamp and are centred by 128 at depth 8: the bytes themselves are
// the centred samples plus 128.
inline bool OffsetByMidpoint(const PlainCall& c) { return !c.rule.tenBit && !c.clamp && c.rule.midpoint == 128; }

// Whether the block table places the eight blocks on the record's eight blocks, one each,
// so the walk writes every sample of the record (layouts 1, 2 and 8 set only some entries
// and may leave blocks unwritten, which the transform then reads as they are).
inline bool FillsWholeRecord(const uint16_t* bot) {
  unsigned blocks = 0;
  for (int i = 0; i < 8; ++i)
    if (bot[i] % 8 == 0 && bot[i] < 64) blocks |= 1u << (bot[i] / 8);
  return blocks == 0xFFu;
}

// The plain walk's samples of a prepared call.
void PlainRows(const PlainCall& c, const void* src, int16_t* dst, uint32_t mbCount) {
  const SampleRule& r = c.rule;
  const UcharRowsFn rows = r.swapOrder && OffsetByMidpoint(c) ? UcharRows<true, false, false, true>
                                                              : kUcharRows[r.swapOrder][r.tenBit][c.clamp];
  rows(static_cast<const uint8_t*>(src), c.slots, c.slotCount, mbCount, dst, Limits(r));
}

// The plain walk of FormatBlocks; false (nothing done) for a call it does not take.
bool FormatUcharRows(Formatter& f, uint32_t initialised, const void* src, int16_t* dst, uint32_t mbCount,
                     const FormatCallParams* params) {
  PlainCall c;
  if (!PreparePlainCall(f, initialised, src, dst, mbCount, params, &c)) return false;
  PlainRows(c, src, dst, mbCount);
  return true;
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

template <bool kSwap, bool kTenBit, bool kClamp>
inline void UcharFixedGroup(const uint8_t* src, const SampleRule&, const Limits& l, __m128i out[4]) {
  UcharFixed<kSwap, kTenBit, kClamp>(src, l, out);
}
template <bool kSwap, bool kTenBit, bool kClamp>
constexpr yuvin::LineKernel kUcharFixedLine = Line<UcharFixedGroup<kSwap, kTenBit, kClamp>, yuvin::ConvertLineUchar, 4>;
constexpr yuvin::LineKernel kUcharLines[2][2][2] = {
    {{kUcharFixedLine<false, false, false>, kUcharFixedLine<false, false, true>},
     {kUcharFixedLine<false, true, false>, kUcharFixedLine<false, true, true>}},
    {{kUcharFixedLine<true, false, false>, kUcharFixedLine<true, false, true>},
     {kUcharFixedLine<true, true, false>, kUcharFixedLine<true, true, true>}}};
// One line of 8-bit pairs in the kernel of its order, depth and clamp.
void UcharLine(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& r) {
  kUcharLines[r.swapOrder][r.tenBit][ClampMatters(r)](src, pairs, y, cb, cr, r);
}

using UcharGroup = MakeGroupKernel<Uchar16, yuvin::ConvertGroupUchar>;
using UshortGroup = MakeGroupKernel<Ushort16, yuvin::ConvertGroupUshort10>;
constexpr yuvin::LineKernel kUcharLine = UcharLine;
constexpr yuvin::LineKernel kUshortLine = Line<Ushort16, yuvin::ConvertLineUshort10, 8>;

}  // namespace

// The SSE2 classes' kernels; 8-bit bytes first try the whole-row path.
namespace yuvin {
template <> struct ClassOf<YuvInputClass::kOptUchar> {
  static constexpr PackedFormat kFormat = kUcharFormat;
  using Groups = UcharGroup;
  static constexpr LineKernel kLine = kUcharLine;
  static constexpr RowsPath kRows = FormatUcharRows;
};
template <> struct ClassOf<YuvInputClass::kOptUshort10> {
  static constexpr PackedFormat kFormat = kUshort10Format;
  using Groups = UshortGroup;
  static constexpr LineKernel kLine = kUshortLine;
  static constexpr RowsPath kRows = NoRowsPath;
};
}  // namespace yuvin

template class YuvInputFormatter<YuvInputClass::kOptUchar>;

// A call of the plain walk whose samples are centred by 128 with no clamp, and which
// writes the whole record, leaves the bytes uncentred (no centring subtracts, and the
// chroma split needs no sign extension: 3 fewer operations per 16 pixels) for the
// transform to take the offset in; another call of the plain walk formats and transforms
// as FormatBlocks and Forward (prepared once), any other call as the base does.
int32_t COptDCTInputFormatter_YUV_UCHAR::FormatAndTransformBlocks(const void* src, int16_t* dst, uint32_t mbCount,
                                                                  const FormatCallParams* params,
                                                                  CForwardDCT& transform) {
  PlainCall c;
  if (!PreparePlainCall(*this, initialised, src, dst, mbCount, params, &c))
    return CDCTInputFormatter::FormatAndTransformBlocks(src, dst, mbCount, params, transform);
  if (!OffsetByMidpoint(c) || !FillsWholeRecord(BlockOffsetTable)) {
    PlainRows(c, src, dst, mbCount);
    return transform.Forward(dst, dst, static_cast<uint16_t>(mbCount), 0, 0);
  }
  const UcharRowsFn rows = c.rule.swapOrder ? UcharRows<true, false, false, false, true>
                                            : UcharRows<false, false, false, false, true>;
  rows(static_cast<const uint8_t*>(src), c.slots, c.slotCount, mbCount, dst, Limits(c.rule));
  return transform.ForwardOffset128(dst, static_cast<uint16_t>(mbCount));
}
template class YuvInputFormatter<YuvInputClass::kOptUshort10>;
