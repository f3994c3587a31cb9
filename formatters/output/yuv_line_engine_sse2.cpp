// The output-line pipeline of the SSE2 YCbCr line and semi-planar writers: staging (copy,
// chroma mean, Cb Cr de-interleave), re-matrixing through OptColorConversion, picking
// every second or fourth pixel pair, and the per-format group packers.
//
// Groups are 16 pixels (16 luma, 8 Cb, 8 Cr in u16 lanes). A group that the line ends
// inside is read from and packed into stack temporaries, so no byte before or after the
// line's own samples and pixels is read or written, whatever the width. v210 lines are
// staged in whole 48-pixel groups (128 bytes) and cut into words by its slot packer.
#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "formatters/output/v210_pack.h"
#include "formatters/output/yuv_line_engine.h"
#include "formatters/output/yuv_pack_sse2.h"

namespace yuvlines {
namespace {

using yuvsse2::Lanes;

// 16 luma, 8 Cb and 8 Cr samples from 16 readable pixels.
inline Lanes LoadGroup(const uint16_t* y, const uint16_t* cb, const uint16_t* cr) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(y)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(y + 8)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(cb)),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(cr))};
}
inline Lanes LoadGroup(const uint8_t* y, const uint8_t* cb, const uint8_t* cr) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i yy = _mm_loadu_si128(reinterpret_cast<const __m128i*>(y));
  return {_mm_unpacklo_epi8(yy, zero), _mm_unpackhi_epi8(yy, zero),
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cb)), zero),
          _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cr)), zero)};
}

// The 16-bit-scale value S of the source: 10-bit v << 6, byte b << 8 (modulo 65536).
inline Lanes Scaled(const Lanes& s, const uint16_t*) { return yuvsse2::ShiftLeft(s, 6); }
inline Lanes Scaled(const Lanes& s, const uint8_t*) { return yuvsse2::ShiftLeft(s, 8); }

// Packed 8-bit from 10-bit values: min(((v + 2) mod 65536) >> 2, 255); bytes unchanged.
inline Lanes To8(const Lanes& s, const uint16_t*) {
  const __m128i two = _mm_set1_epi16(2);
  return {_mm_srli_epi16(_mm_add_epi16(s.y0, two), 2), _mm_srli_epi16(_mm_add_epi16(s.y1, two), 2),
          _mm_srli_epi16(_mm_add_epi16(s.cb, two), 2), _mm_srli_epi16(_mm_add_epi16(s.cr, two), 2)};
}
inline Lanes To8(const Lanes& s, const uint8_t*) { return s; }

// Pixel format 64: the high byte (v mod 1024) >> 2 and the field v & 3 of 10-bit values;
// bytes unchanged with fields 0.
inline Lanes High8(const Lanes& s, const uint16_t*) {
  const __m128i m = _mm_set1_epi16(0xFF);
  return {_mm_and_si128(_mm_srli_epi16(s.y0, 2), m), _mm_and_si128(_mm_srli_epi16(s.y1, 2), m),
          _mm_and_si128(_mm_srli_epi16(s.cb, 2), m), _mm_and_si128(_mm_srli_epi16(s.cr, 2), m)};
}
inline Lanes High8(const Lanes& s, const uint8_t*) { return s; }
inline Lanes Low2(const Lanes& s, const uint16_t*) {
  const __m128i m = _mm_set1_epi16(3);
  return {_mm_and_si128(s.y0, m), _mm_and_si128(s.y1, m), _mm_and_si128(s.cb, m), _mm_and_si128(s.cr, m)};
}
inline Lanes Low2(const Lanes&, const uint8_t*) {
  const __m128i z = _mm_setzero_si128();
  return {z, z, z, z};
}

// One group of `pixels` (1..16) pixels: reads exactly `pixels` luma and (pixels + 1) / 2
// of each chroma, writes exactly pixels x bytes-per-pixel bytes (and, for pixel format 64,
// (pixels + 1) / 2 bytes at low).
template <uint32_t kFormat, class T>
inline __attribute__((always_inline)) void PackGroup(const T* y, const T* cb, const T* cr, uint8_t* out, uint8_t* low, uint32_t pixels, bool cbFirst) {
  Lanes s;
  if (pixels == 16) {
    s = LoadGroup(y, cb, cr);
  } else {
    alignas(16) T ty[16] = {}, tcb[8] = {}, tcr[8] = {};
    std::memcpy(ty, y, pixels * sizeof(T));
    std::memcpy(tcb, cb, (pixels + 1) / 2 * sizeof(T));
    std::memcpy(tcr, cr, (pixels + 1) / 2 * sizeof(T));
    s = LoadGroup(ty, tcb, tcr);
  }
  constexpr uint32_t kBytes = OutputPixelBytes(kFormat);
  __m128i v[8];
  if (kFormat == 1) {
    yuvsse2::Pairs8(To8(s, y), cbFirst, v);
  } else if (kFormat == 64) {
    yuvsse2::Pairs8(High8(s, y), cbFirst, v);
    __m128i fields;
    yuvsse2::PackLowFields(Low2(s, y), cbFirst, &fields);
    yuvsse2::StoreGroup(low, &fields, 8, (size_t(pixels) + 1) / 2);
  } else if (kFormat == 4) {
    yuvsse2::Interleave16(Scaled(s, y), cbFirst, v);
  } else if (kFormat == 8) {
    yuvsse2::Interleave16(yuvsse2::To214(Scaled(s, y)), cbFirst, v);
  } else {
    yuvsse2::PairsFloat(Scaled(s, y), cbFirst, v);
  }
  yuvsse2::StoreGroup(out, v, 16 * kBytes, size_t(pixels) * kBytes);
}

// The group a line ends inside, out of line.
template <uint32_t kFormat, class T>
__attribute__((noinline)) void PackTail(const T* y, const T* cb, const T* cr, uint8_t* out, uint8_t* low,
                                        uint32_t pixels, bool cbFirst) {
  PackGroup<kFormat>(y, cb, cr, out, low, pixels, cbFirst);
}

template <uint32_t kFormat, class T>
void PackPlanar(const T* y, const T* cb, const T* cr, uint8_t* out, uint8_t* low, uint32_t pixels, bool cbFirst) {
  // Whole groups with the group size known at compile time (and the order hoisted), then
  // the group the line ends inside.
  const uint32_t whole = pixels / 16 * 16;
  auto run = [&](auto first) {
    for (uint32_t x = 0; x < whole; x += 16)
      PackGroup<kFormat>(y + x, cb + x / 2, cr + x / 2, out + size_t(x) * OutputPixelBytes(kFormat),
                         low != nullptr ? low + x / 2 : nullptr, 16, decltype(first)::value);
  };
  if (cbFirst) run(std::true_type());
  else run(std::false_type());
  if (whole < pixels)
    PackTail<kFormat>(y + whole, cb + whole / 2, cr + whole / 2, out + size_t(whole) * OutputPixelBytes(kFormat),
                      low != nullptr ? low + whole / 2 : nullptr, pixels - whole, cbFirst);
}

// v210 codes: the low 10 bits of a 10-bit value, 4 x an 8-bit one.
inline Lanes V210Codes(const Lanes& s, const uint16_t*) {
  const __m128i mask = _mm_set1_epi16(static_cast<int16_t>(v210out::kComponentMask));
  return {_mm_and_si128(s.y0, mask), _mm_and_si128(s.y1, mask), _mm_and_si128(s.cb, mask),
          _mm_and_si128(s.cr, mask)};
}
inline Lanes V210Codes(const Lanes& s, const uint8_t*) { return yuvsse2::ShiftLeft(s, 2); }

// v210: each 16-pixel group gives its 32 codes in stream order (Cb0 Y0 Cr0 Y1 ..., the
// Cb-first interleave) to a 48-pixel stage, which the slot packer cuts into words. A group
// the line ends inside is read from stack temporaries.
template <class T>
void PackV210(const T* y, const T* cb, const T* cr, uint8_t* out, uint32_t pixels) {
  alignas(16) uint16_t stream[2 * kV210GroupPixels];
  for (uint32_t x = 0; x < pixels; x += kV210GroupPixels) {
    const uint32_t n = std::min(kV210GroupPixels, pixels - x);
    for (uint32_t g = 0; g < n; g += 16) {
      const uint32_t m = std::min<uint32_t>(16, n - g), at = x + g;
      Lanes s;
      if (m == 16) {
        s = LoadGroup(y + at, cb + at / 2, cr + at / 2);
      } else {
        alignas(16) T ty[16] = {}, tcb[8] = {}, tcr[8] = {};
        std::memcpy(ty, y + at, m * sizeof(T));
        std::memcpy(tcb, cb + at / 2, (m + 1) / 2 * sizeof(T));
        std::memcpy(tcr, cr + at / 2, (m + 1) / 2 * sizeof(T));
        s = LoadGroup(ty, tcb, tcr);
      }
      __m128i v[4];
      yuvsse2::Interleave16(V210Codes(s, y), true, v);
      for (int i = 0; i < 4; ++i) _mm_store_si128(reinterpret_cast<__m128i*>(stream + 2 * g) + i, v[i]);
    }
    v210out::PackSlots(out + OutputOffset(1024, x), 0, stream, 2 * n, true);
  }
}

template <class T>
void PackLine(uint32_t pixelFormat, const T* y, const T* cb, const T* cr, uint8_t* out, uint8_t* low,
              uint32_t pixels, bool cbFirst) {
  switch (pixelFormat) {
    case 1: return PackPlanar<1>(y, cb, cr, out, nullptr, pixels, cbFirst);
    case 4: return PackPlanar<4>(y, cb, cr, out, nullptr, pixels, cbFirst);
    case 8: return PackPlanar<8>(y, cb, cr, out, nullptr, pixels, cbFirst);
    case 32: return PackPlanar<32>(y, cb, cr, out, nullptr, pixels, cbFirst);
    case 64: return low != nullptr ? PackPlanar<64>(y, cb, cr, out, low, pixels, cbFirst) : void();
    case 1024: return PackV210(y, cb, cr, out, pixels);
    default: return;
  }
}

// Re-matrixes n pixels of staged lines in place with the object's mode. The conversions
// run in whole steps of 16 (10-bit) or 32 (8-bit) pixels over the stage's padding.
void Convert(const OptColorConversion& proto, uint16_t* y, uint16_t* cb, uint16_t* cr, uint32_t n) {
  OptColorConversion c = proto;
  c.width = static_cast<uint16_t>(n);
  c.ConvertLines10(y, cb, cr, y, cb, cr);
}
void Convert(const OptColorConversion& proto, uint8_t* y, uint8_t* cb, uint8_t* cr, uint32_t n) {
  OptColorConversion c = proto;
  c.width = static_cast<uint16_t>(n);
  c.ConvertLines8(y, cb, cr, y, cb, cr);
}

constexpr uint32_t RoundUp32(uint32_t n) { return (n + 31) / 32 * 32; }

// Copies pixels [x0, x0 + n) of the source into the stage (chroma means formed, Cb Cr
// pairs split), zero-padded to whole conversion steps.
template <class T>
void StagePiece(const LineSource<T>& s, uint32_t x0, uint32_t n, const Stage<T>& st) {
  std::memcpy(st.y, s.y + x0, n * sizeof(T));
  std::memset(st.y + n, 0, (RoundUp32(n) - n) * sizeof(T));
  const uint32_t c0 = x0 / 2, nc = (n + 1) / 2;
  for (uint32_t i = 0; i < nc; ++i) {
    const size_t at = c0 + i;
    uint32_t b = s.interleavedChroma ? s.cb[2 * at] : s.cb[at];
    uint32_t r = s.interleavedChroma ? s.cb[2 * at + 1] : s.cr[at];
    if (s.cbMean != nullptr) {
      b = (b + (s.interleavedChroma ? s.cbMean[2 * at] : s.cbMean[at]) + 1) >> 1;
      r = (r + (s.interleavedChroma ? s.cbMean[2 * at + 1] : s.crMean[at]) + 1) >> 1;
    }
    st.cb[i] = static_cast<T>(b);
    st.cr[i] = static_cast<T>(r);
  }
  std::memset(st.cb + nc, 0, (RoundUp32(n) / 2 - nc) * sizeof(T));
  std::memset(st.cr + nc, 0, (RoundUp32(n) / 2 - nc) * sizeof(T));
}

// Keeps output pair k = luma 2dk, 2dk + d and chroma dk of the first n staged pixels, in
// place (every sample moves to a lower or equal index, read before it is overwritten).
template <class T>
void PickPairs(const Stage<T>& st, uint32_t n, uint32_t d) {
  const uint32_t outN = n / d;
  for (uint32_t k = 0; 2 * k < outN; ++k) {
    st.y[2 * k] = st.y[2 * d * k];
    if (2 * k + 1 < outN) st.y[2 * k + 1] = st.y[2 * d * k + d];
    st.cb[k] = st.cb[d * k];
    st.cr[k] = st.cr[d * k];
  }
}

template <class T>
void EmitLineT(const LineSource<T>& src, const LineJob& job, const Stage<T>& given, uint8_t* out) {
  const uint32_t w = job.width, d = job.divisor > 1 ? job.divisor : 1;
  const bool v210 = job.pixelFormat == 1024;
  if (w == 0 || (OutputPixelBytes(job.pixelFormat) == 0 && !v210)) return;
  if (job.conversion == nullptr && src.cbMean == nullptr && !src.interleavedChroma && d == 1) {
    if (job.store) PackLine(job.pixelFormat, src.y, src.cb, src.cr, out, job.lowBits, w, job.cbFirst);
    return;
  }
  alignas(16) T ownY[kStagePixels], ownCb[kStagePixels / 2], ownCr[kStagePixels / 2];
  // v210 pieces are whole 48-pixel groups as well as whole conversion steps (96 pixels).
  const uint32_t unit = v210 ? 96 : 32;
  Stage<T> st = given.y != nullptr && given.capacity >= unit ? given : Stage<T>{ownY, ownCb, ownCr, kStagePixels};
  st.capacity = st.capacity / unit * unit;
  for (uint32_t x0 = 0; x0 < w; x0 += st.capacity) {
    const uint32_t n = std::min(st.capacity, w - x0);
    StagePiece(src, x0, n, st);
    if (job.conversion != nullptr && !job.convertPicked) Convert(*job.conversion, st.y, st.cb, st.cr, n);
    if constexpr (sizeof(T) == 2) {
      if (job.backY != nullptr) std::memcpy(job.backY + x0, st.y, n * sizeof(T));
      if (job.backCb != nullptr) {
        std::memcpy(job.backCb + x0 / 2, st.cb, (n + 1) / 2 * sizeof(T));
        std::memcpy(job.backCr + x0 / 2, st.cr, (n + 1) / 2 * sizeof(T));
      }
    }
    if (d > 1) PickPairs(st, n, d);
    const uint32_t outN = OutputPixels(n, d);
    if (job.conversion != nullptr && job.convertPicked) Convert(*job.conversion, st.y, st.cb, st.cr, outN);
    uint8_t* low = job.lowBits != nullptr ? job.lowBits + x0 / d / 2 : nullptr;
    if (job.store)
      PackLine(job.pixelFormat, st.y, st.cb, st.cr, out + OutputOffset(job.pixelFormat, x0 / d), low, outN,
               job.cbFirst);
  }
}

}  // namespace

void EmitLine(const LineSource<uint16_t>& source, const LineJob& job, const Stage<uint16_t>& stage, uint8_t* out) {
  EmitLineT(source, job, stage, out);
}
void EmitLine(const LineSource<uint8_t>& source, const LineJob& job, const Stage<uint8_t>& stage, uint8_t* out) {
  EmitLineT(source, job, stage, out);
}

}  // namespace yuvlines
