// Packed YCbCr input formatters: the shared walk (line addressing, partial last row,
// block placement, planar lines) and the reference classes with their scalar kernels.
#include "formatters/input/yuv_input.h"

#include "base/field_geometry.h"
#include "base/geometry.h"
#include "base/status.h"
#include "formatters/input/pad_fill.h"
#include "formatters/input/yuv_input_walk.h"

namespace yuvin {
namespace {

constexpr uint32_t kYcbcrComponent = kComponentYcbcr709;  // either 4:2:2 code: the row length is the same
constexpr uint32_t kPlanarSamples8 = 1;   // planarSampleCode of byte planar samples

inline int32_t FromByte(uint8_t b, const SampleRule& r) { return r.tenBit ? int32_t(b) << 2 : b; }

inline int32_t FromWord(const uint8_t* p, const SampleRule& r) {
  const uint32_t w = uint32_t(p[0]) | (uint32_t(p[1]) << 8);  // little-endian
  if (r.oneStepReduce) return r.tenBit ? int32_t((w + 32) >> 6) : int32_t((w + 128) >> 8);
  const int32_t v = int32_t(w >> 6);
  return r.tenBit ? v : (v + 2) >> 2;
}

// Components of pixel pair p in Y0 Cb Y1 Cr order.
template <bool kWords>
inline void ReadPair(const uint8_t* src, int p, const SampleRule& r, int32_t c[4]) {
  int32_t raw[4];
  for (int k = 0; k < 4; ++k)
    raw[k] = kWords ? FromWord(src + 8 * p + 2 * k, r) : FromByte(src[4 * p + k], r);
  InYcbcrOrder(raw, r.swapOrder, c);
}

// The field geometry of the formatter's layout; `frame` is its reading of the coding word.
FieldGeometry GeometryOf(const Formatter& f, bool frame, uint64_t pitch) {
  return DecodeFieldLayout(static_cast<uint32_t>(f.fieldLayout), frame, f.resolutionDivisor, pitch, f.fieldGap,
                           f.height);
}

// Layouts the packed walk can address: both fields in the frame, interleaved or stacked.
bool Addressable(const FieldGeometry& g) { return g.placement == FieldPlacement::kInterleaved || g.stacked; }

}  // namespace

bool AddressBlockLines(const Formatter& f, uint64_t pitch, BlockLines* out, uint64_t areaPitch) {
  const FieldGeometry g = GeometryOf(f, f.frameCoded == 1, areaPitch != 0 ? areaPitch : pitch);
  if (!Addressable(g)) return false;
  if (g.splitsLines) {
    // Even lines from the first field's area, odd lines from the second's, a row per pair.
    *out = g.firstFieldBelow ? BlockLines{g.secondArea, 0, pitch} : BlockLines{0, g.secondArea, pitch};
  } else {
    const uint64_t s = g.rowStep * pitch;
    *out = BlockLines{0, s, 2 * s};
  }
  return true;
}

bool AddressPlanarLines(const Formatter& f, uint64_t pitch, uint32_t firstLine, PlanarLines* out,
                        uint64_t areaPitch) {
  const FieldGeometry g = GeometryOf(f, f.frameCoded != 0, areaPitch != 0 ? areaPitch : pitch);
  if (!Addressable(g)) return false;
  if (g.splitsLines) {
    const uint64_t half = uint64_t(firstLine) * pitch / 2;
    const uint64_t even = g.firstFieldBelow ? g.secondArea : 0, odd = g.firstFieldBelow ? 0 : g.secondArea;
    *out = PlanarLines{pitch, half + even, half + odd, pitch};
  } else {
    // Stacked fields coded by fields leave twice the pitch in the row stride all the same.
    const uint64_t s = g.rowStep * pitch;
    *out = PlanarLines{g.stacked ? 2 * pitch : s, firstLine * s, firstLine * s + s, 2 * s};
  }
  return true;
}

uint64_t RowPitch(const Formatter& f, const PackedFormat& format) {
  return EffectiveRowBytes(f.encodeRowBytes, format.pixelFormat, kYcbcrComponent, f.width, 1);
}

void Fill(int16_t* p, size_t n, int16_t v) {
  for (size_t i = 0; i < n; ++i) p[i] = v;
}

SampleRule MakeRule(const Formatter& f, bool keepMidpoint, bool maxWins) {
  SampleRule r;
  r.swapOrder = f.componentOrder == kOrderCbYCrY;
  r.tenBit = f.bitDepth == 10;
  r.maxWins = maxWins;
  if (maxWins) {
    // The SSE2 kernels compare as signed 16-bit values.
    r.lumaMin = int16_t(f.lumaMin), r.lumaMax = int16_t(f.lumaMax);
    r.chromaMin = int16_t(f.chromaMin), r.chromaMax = int16_t(f.chromaMax);
  } else {
    r.lumaMin = f.lumaMin, r.lumaMax = f.lumaMax, r.chromaMin = f.chromaMin, r.chromaMax = f.chromaMax;
  }
  r.midpoint = keepMidpoint ? 0 : (r.tenBit ? 512 : 128);
  return r;
}

int32_t FormatLines(Formatter& f, uint32_t initialised, const PackedFormat& format, LineKernel kernel,
                    bool maxWins, bool oneStepReduce, const void* src, int16_t* planar, uint32_t firstLine,
                    uint32_t endLine, const FormatCallParams* params, bool byteLines) {
  if (initialised == 0) return kKernelNotInitialised;
  if (src == nullptr || planar == nullptr || params == nullptr) return kKernelNullPointer;
  const uint64_t pitch = RowPitch(f, format);
  PlanarLines lines;
  if (!AddressPlanarLines(f, pitch, firstLine, &lines)) {
    f.rowStride = uint32_t(PackedRowBytes(format.pixelFormat, kYcbcrComponent, f.width, 1));
    return kKernelBadStructure;
  }
  f.rowStride = uint32_t(lines.stride);
  if (byteLines && f.planarSampleCode == kPlanarSamples8) {
    if (f.chromaMode != kChroma422 && f.chromaMode != kChroma420 && f.chromaMode != kChroma420Alt)
      return kLinesReturnChromaMode;
    if (f.width % 2 != 0) return kKernelOddWidth;
    return FormatByteLines(f, format, kernel, MakeRule(f, params->keepMidpoint == 1, maxWins),
                           static_cast<const uint8_t*>(src), lines, firstLine, endLine,
                           reinterpret_cast<uint8_t*>(planar));
  }
  // 16-bit planar lines (line-step code 2, the codec's value) of 4:2:2.
  const uint8_t* s = static_cast<const uint8_t*>(src);
  return FormatLinesAt(
      f, initialised, format, maxWins, oneStepReduce, src, planar, firstLine, endLine, params,
      [s](const PlanarLines& at, uint32_t k, bool second) {
        return s + (second ? at.b : at.a) + uint64_t(k) * at.advance;
      },
      [kernel](const uint8_t* line, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& r) {
        kernel(line, pairs, y, cb, cr, r);
      });
}

void ConvertGroupUchar(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                       const SampleRule& rule) {
  ConvertGroupWith(src, pairs, yLeft, yRight, cb, cr, rule, ReadPair<false>);
}
void ConvertGroupUshort10(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb,
                          int16_t* cr, const SampleRule& rule) {
  ConvertGroupWith(src, pairs, yLeft, yRight, cb, cr, rule, ReadPair<true>);
}
void ConvertLineUchar(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                      const SampleRule& rule) {
  ConvertLineWith(src, pairs, y, cb, cr, rule, ReadPair<false>);
}
void ConvertLineUshort10(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                         const SampleRule& rule) {
  ConvertLineWith(src, pairs, y, cb, cr, rule, ReadPair<true>);
}

// The reference classes' kernels.
template <> struct ClassOf<YuvInputClass::kBaseUchar> {
  static constexpr PackedFormat kFormat = kUcharFormat;
  using Groups = GroupsOf<ConvertGroupUchar>;
  static constexpr LineKernel kLine = ConvertLineUchar;
  static constexpr RowsPath kRows = NoRowsPath;
};
template <> struct ClassOf<YuvInputClass::kBaseUshort10> {
  static constexpr PackedFormat kFormat = kUshort10Format;
  using Groups = GroupsOf<ConvertGroupUshort10>;
  static constexpr LineKernel kLine = ConvertLineUshort10;
  static constexpr RowsPath kRows = NoRowsPath;
};

}  // namespace yuvin

template class YuvInputFormatter<YuvInputClass::kBaseUchar>;
template class YuvInputFormatter<YuvInputClass::kBaseUshort10>;
