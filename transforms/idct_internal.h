// Inverse DCT internals shared by the reference and SSE2 classes (and their tests): the
// flow graphs written once over an arithmetic "ops" type, so the scalar classes and the
// SSE2 classes run the same sequence of operations, plus the output placement rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/field_geometry.h"
#include "base/records.h"

namespace idct {

// ---------------------------------------------------------------------------------
// Scalar helpers with the wrapping semantics of the SIMD lanes.
// ---------------------------------------------------------------------------------
inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }
inline int32_t Wrap32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu));
}
inline int16_t Sat16(int32_t v) { return static_cast<int16_t>(v < -32768 ? -32768 : (v > 32767 ? 32767 : v)); }
inline int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Which record block lands where: block types of the decoder are {1,1,1,1,2,2,3,3}.
constexpr int kBlocksPerMacroblock = 8;

// The full-resolution SSE2 classes take block types with period blocksPerMacroblock; a
// period of 0 or above 8 would divide by zero or read past the 8-entry array, so it
// falls back to 8.
inline uint32_t BlockTypePeriod(uint32_t blocksPerMacroblock) {
  return (blocksPerMacroblock == 0 || blocksPerMacroblock > 8) ? 8u : blocksPerMacroblock;
}

// ---------------------------------------------------------------------------------
// Full resolution: B. G. Lee's 8-point flow graph on inputs in bit-reversed frequency
// order (0, 4, 2, 6, 1, 5, 3, 7). O::M<c, r, s>(a) is (a * c + r) >> s in the class's
// own arithmetic. kHalved selects the 10-bit second pass, in which four products are
// taken from halved sums (O::Half) at one fraction bit less. Always inlined: as a call,
// the SSE2 classes pass their eight vectors through memory twice per block.
// ---------------------------------------------------------------------------------
template <bool kHalved, class O, class V>
__attribute__((always_inline)) inline void LeeFlowGraph(const V p[8], V out[8]) {
  const V e0 = O::Add(p[0], p[1]);
  const V e1 = O::Sub(p[0], p[1]);
  const V t = O::template M<23170, 16384, 15>(O::Add(p[2], p[3]));
  const V ea = kHalved ? O::template M<17734, 8192, 14>(O::Half(O::Add(p[2], t)))
                       : O::template M<17734, 16384, 15>(O::Add(p[2], t));
  const V eb = O::template M<21407, 8192, 14>(O::Sub(p[2], t));
  const V g0 = O::Add(e0, ea), g1 = O::Add(e1, eb), g2 = O::Sub(e1, eb), g3 = O::Sub(e0, ea);
  const V q = O::template M<23170, 16384, 15>(O::Add(p[5], p[6]));
  const V o0 = O::Add(p[4], q), o1 = O::Sub(p[4], q);
  const V z = O::Add(p[4], p[6]);
  const V w = O::template M<23170, 16384, 15>(O::Add(O::Add(p[4], p[5]), O::Add(p[6], p[7])));
  const V oc = kHalved ? O::template M<17734, 8192, 14>(O::Half(O::Add(z, w)))
                       : O::template M<17734, 16384, 15>(O::Add(z, w));
  const V od = O::template M<21407, 8192, 14>(O::Sub(z, w));
  const V h0 = kHalved ? O::template M<16705, 8192, 14>(O::Half(O::Add(o0, oc)))
                       : O::template M<16705, 16384, 15>(O::Add(o0, oc));
  const V h1 = kHalved ? O::template M<19705, 8192, 14>(O::Half(O::Add(o1, od)))
                       : O::template M<19705, 16384, 15>(O::Add(o1, od));
  const V h2 = O::template M<29490, 16384, 15>(O::Sub(o1, od));
  const V h3 = O::template M<20995, 4096, 13>(O::Sub(o0, oc));
  out[0] = O::Add(g0, h0);
  out[1] = O::Add(g1, h1);
  out[2] = O::Add(g2, h2);
  out[3] = O::Add(g3, h3);
  out[4] = O::Sub(g3, h3);
  out[5] = O::Sub(g2, h2);
  out[6] = O::Sub(g1, h1);
  out[7] = O::Sub(g0, h0);
}

// The products M<c, r, s> of the 8-bit flow graph (and of the 10-bit one's halved second
// pass), plus three factors that reach the other forms of the SSE2 16-bit product (no
// added input, the input added twice) and a rounding term that is not half the step.
struct ProductStep {
  int32_t c, r, s;
};
constexpr ProductStep kProductSteps[] = {
    {23170, 16384, 15}, {17734, 16384, 15}, {21407, 8192, 14}, {16705, 16384, 15},
    {19705, 16384, 15}, {29490, 16384, 15}, {20995, 4096, 13}, {17734, 8192, 14},
    {16705, 8192, 14},  {19705, 8192, 14},  {5000, 16384, 15}, {30000, 8192, 14},
    {12000, 1000, 14},
};
constexpr int kProductStepCount = sizeof(kProductSteps) / sizeof(kProductSteps[0]);

// The SSE2 16-bit product of step kProductSteps[index] on count values (count a multiple
// of 8), as the 8-bit classes compute it.
void Sse2Product16(int index, const int16_t* in, int16_t* out, size_t count);

// Prescale class of stored element 8a + b: 0 half (a < 2 and b < 2), 1 root (exactly one),
// 2 unit (neither).
inline int PrescaleClass(int a, int b) { return (a < 2 ? 0 : 1) + (b < 2 ? 0 : 1); }

// Rounding terms of the last step, by output line: the 10-bit pattern is not alternating.
constexpr int32_t kRound10[8] = {16399, 16400, 16399, 16399, 16400, 16399, 16399, 16399};
constexpr int32_t kRound8[8] = {8224, 8223, 8224, 8223, 8224, 8223, 8224, 8223};

// Scalar full-resolution block transforms: 64 samples (0..1023 or 0..255) in raster order.
// exact = true computes what the SSE2 class computes; false the reference arithmetic.
void FullRes10Block(const int16_t* in, bool exact, uint16_t samples[64]);
void FullRes8Block(const int16_t* in, bool exact, uint16_t samples[64]);

// The SSE2 full-resolution kernel of depth `bits` (8 or 10) on one block, raster output
// (14-bit scale): with sparse, through the kernel of the block's rows and lanes as the
// classes run it; else through the whole-block kernel, the general path the sparse
// kernels must match.
void Sse2FullResRaster(int bits, const int16_t* in, bool sparse, uint16_t samples[64]);

// Planar placement of block n (0..7) of one macroblock at full resolution: 8 lines of
// 8 u16 samples. lines is how many of them lie inside the plane (0 when the block's
// 16 bytes do not fit in a line, or the geometry is empty).
struct PlanarPlace {
  uint8_t* first = nullptr;
  ptrdiff_t stride = 0;  // bytes from one line to the next
  int lines = 0;
};
// Defined here so that the block loops inline it and keep its call-invariant parts out.
inline PlanarPlace PlaceFullResPlanar(void* destination, int n, int32_t pitch, uint32_t planeLines,
                                      uint32_t columnBytes) {
  PlanarPlace place;
  if (pitch <= 0 || destination == nullptr) return place;
  const uint64_t p = static_cast<uint64_t>(pitch);
  const uint64_t lines = planeLines;
  uint64_t base = 0, stride = 0, column = 0, line0 = 0;
  if (n < 4) {  // Y plane: L lines of 2P bytes; blocks 0 1 on lines 0-7, 2 3 on lines 8-15
    stride = 2 * p;
    line0 = 8u * static_cast<uint64_t>(n >> 1);
    column = uint64_t(columnBytes) + 16u * static_cast<uint64_t>(n & 1);
  } else {      // Cb at 2PL, Cr at 3PL: L lines of P bytes; blocks 4 6 lines 0-7, 5 7 lines 8-15
    base = (n < 6 ? 2u : 3u) * p * lines;
    stride = p;
    line0 = 8u * static_cast<uint64_t>(n & 1);
    column = uint64_t(columnBytes) / 2;
  }
  if (column + 16 > stride || line0 >= lines) return place;  // outside the plane
  place.lines = static_cast<int>(lines - line0 < 8 ? lines - line0 : 8);
  place.stride = static_cast<ptrdiff_t>(stride);
  place.first = static_cast<uint8_t*>(destination) + base + line0 * stride + column;
  return place;
}

// Stores 64 samples of one full-resolution block: raster (u16 << rasterShift) or planar.
void StoreFullResBlock(const uint16_t samples[64], int rasterShift, int planarShift,
                       bool planar, void* destination, int block, int32_t pitch,
                       uint32_t planeLines, uint32_t columnBytes);

// ---------------------------------------------------------------------------------
// Half and quarter resolution.
// ---------------------------------------------------------------------------------
// Layout of a reduced block's output, from the object's settings.
struct ReducedLayout {
  bool half = true;        // resolution 2; any other value is quarter resolution
  bool fieldCoded = false; // frameCoded 0
  bool oddLines = false;   // frame-coded, keeping the second field's lines (32, 1024)
};
// A frame-coded picture keeps the odd lines for field layouts 32 and 1024 and the even
// lines for every other layout (16 and 512, and any value that names no field), so a
// block's output is always a selection of its own samples.
inline ReducedLayout MakeReducedLayout(uint32_t resolution, uint32_t frameCoded,
                                       uint32_t fieldLayout) {
  ReducedLayout l;
  l.half = resolution == kResolutionHalf;
  l.fieldCoded = frameCoded == 0;
  l.oddLines = DecodeFieldLayout(fieldLayout, !l.fieldCoded, resolution).firstLine == 1;
  return l;
}

// Differences of the reference twins from the SSE2 classes.
struct ReducedVariant {
  bool reference = false;  // chroma unit factor 32767 (8-bit: rounded products), filler
                           // words copy the samples, 10-bit frame-coded quarter luma exact
};

// Prescale factors by horizontal frequency u, for v in {0, 4} and for the other v.
constexpr int16_t kLumaFactor[4][2] = {{4096, 5792}, {5792, 8191}, {4095, 5791}, {5792, 8191}};
constexpr int16_t kChromaHalf = 16384, kChromaRoot = 23168, kChromaUnit = 32764;
constexpr int16_t kChromaUnitReference = 32767;
// Stored row a of a block holds horizontal frequency kRev3[a]; lane b vertical kRev3[b].
constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Reduced transforms written over O (V: one 16-bit value or a vector of lanes).
// O: Add, Sub, Shl<k>, Mul(a, c) = upper half of a * c.
template <class O>
struct Reduced {
  using V = typename O::V;
  enum Kind { kB, kBPrime, kBL };
  // Four-point butterfly; y3 enters only through m.
  template <Kind kKind>
  static void Butterfly(V y0, V y1, V y2, V m, V e[4]) {
    const V s = O::Add(y0, y2), d = O::Sub(y0, y2);
    const V t1 = kKind == kBPrime ? O::Mul(O::template Shl<1>(O::Add(y1, m)), 17734)
                                  : O::template Shl<1>(O::Mul(O::Add(y1, m), 17734));
    const V t2 = kKind == kBL ? O::template Shl<2>(O::Mul(O::Sub(y1, m), 21407))
                              : O::template Shl<1>(O::Mul(O::template Shl<1>(O::Sub(y1, m)), 21407));
    e[0] = O::Add(s, t1);
    e[1] = O::Add(d, t2);
    e[2] = O::Sub(d, t2);
    e[3] = O::Sub(s, t1);
  }
  static V Rot(V a) { return O::Mul(O::template Shl<1>(a), 23170); }      // mul(a << 1, c)
  static V RotL(V a) { return O::template Shl<1>(O::Mul(a, 23170)); }     // mul(a, c) << 1

  // Luma: 4-point horizontal transform of P(0..3, v) to grid columns 0..3.
  template <int kBits>
  static void LumaRows(const V p[4], V h[4]) {
    const V sum = O::Add(p[1], p[3]);
    if (kBits == 10) {
      Butterfly<kBL>(p[0], p[1], p[2], RotL(sum), h);
    } else {
      Butterfly<kB>(p[0], p[1], p[2], Rot(sum), h);
    }
  }
  // Chroma: 8-point horizontal transform of P(0..7, v); only columns 0, 2, 4, 6.
  template <int kBits>
  static void ChromaRows(const V p[8], V h[4]) {
    V ee[4], eo[4];
    Butterfly<kBPrime>(p[0], p[2], p[4], Rot(O::Add(p[2], p[6])), ee);
    const V y1 = O::Add(p[1], p[3]), y3 = O::Add(p[5], p[7]);
    const V y2 = Rot(O::Add(p[3], p[5]));
    const V m = kBits == 10 ? Rot(O::Add(y1, y3)) : RotL(O::Add(y1, y3));
    Butterfly<kB>(p[1], y1, y2, m, eo);
    const V o0 = O::template Shl<2>(O::Mul(eo[0], 8352));
    const V o1 = O::template Shl<2>(O::Mul(eo[1], 9852));
    const V o2 = O::template Shl<1>(O::Mul(O::template Shl<1>(eo[2]), 14745));
    const V o3 = O::template Shl<1>(O::Mul(O::template Shl<2>(eo[3]), 20995));
    h[0] = O::Add(ee[0], o0);
    h[1] = O::Add(ee[2], o2);
    h[2] = O::Sub(ee[3], o3);
    h[3] = O::Sub(ee[1], o1);
  }
  // 8-point vertical transform of V0..V7 (natural frequency order) to lines x(0..7).
  template <int kBits, bool kLuma>
  static void Columns(const V v[8], V x[8]) {
    constexpr bool kLumaBL = kBits == 10 && kLuma;  // 10-bit luma uses BL and RotL
    V ee[4], eo[4];
    const V me = kLuma ? RotL(O::Add(v[2], v[6])) : Rot(O::Add(v[2], v[6]));
    if (kLumaBL) Butterfly<kBL>(v[0], v[2], v[4], me, ee);
    else Butterfly<kB>(v[0], v[2], v[4], me, ee);
    const V y1 = O::Add(v[1], v[3]), y3 = O::Add(v[5], v[7]);
    const V y2 = kLumaBL ? RotL(O::Add(v[3], v[5])) : Rot(O::Add(v[3], v[5]));
    const V mo = RotL(O::Add(y1, y3));
    if (kLumaBL) Butterfly<kBL>(v[1], y1, y2, mo, eo);
    else Butterfly<kB>(v[1], y1, y2, mo, eo);
    const V o0 = O::template Shl<2>(O::Mul(eo[0], 8352));
    const V o1 = O::template Shl<2>(O::Mul(eo[1], 9852));
    const V o2 = O::template Shl<2>(O::Mul(eo[2], 14745));
    const V o3 = kLumaBL ? O::template Shl<3>(O::Mul(eo[3], 20995))
                         : O::template Shl<2>(O::Mul(O::template Shl<1>(eo[3]), 20995));
    for (int n = 0; n < 4; ++n) {
      const V on = n == 0 ? o0 : n == 1 ? o1 : n == 2 ? o2 : o3;
      x[n] = O::Add(ee[n], on);
      x[7 - n] = O::Sub(ee[n], on);
    }
  }
};

// Midpoint, rounding and shift of the last step, and the sample range, by depth and path.
struct ReducedFinal {
  int16_t bias;
  int shift;
  int16_t max;
};
inline ReducedFinal FinalOf(int bits, bool luma) {
  if (bits == 10) return luma ? ReducedFinal{4100, 3, 1023} : ReducedFinal{8200, 4, 1023};
  return ReducedFinal{8224, 6, 255};
}

// Scalar reduced transform of one block into the 8 x 4 sample grid s(r, c).
void ReducedGrid10(const int16_t* in, bool luma, bool reference, int16_t grid[8][4]);
void ReducedGrid8(const int16_t* in, bool luma, bool reference, int16_t grid[8][4]);

// Writes a block's reduced output from its grid into the first words of dst (raster).
void EmitReducedRaster(const int16_t grid[8][4], int bits, bool luma, ReducedLayout layout,
                       bool reference, uint16_t* dst);

// Writes block n (0..7) of a macroblock as bytes into the planar buffer (thin raster).
// 10-bit samples are reduced to 8-bit precision. Lines and columns outside the planes
// that the geometry describes are not written.
void EmitReducedPlanar(const int16_t grid[8][4], int bits, bool luma, ReducedLayout layout,
                       uint8_t* destination, int n, int32_t pitch, uint32_t planeLines,
                       uint32_t column);

// Shared call loop of the reduced reference classes.
int32_t ReducedReferenceRun(const int16_t* coefficients, void* destination, uint16_t blockCount,
                            const uint8_t* blockTypes, int bits, ReducedLayout layout,
                            bool planar, int32_t pitch, uint32_t planeLines, uint32_t column);

}  // namespace idct
