// Forward DCT, SSE2 classes: twins of CBaseFDCT_8Bit_FullRes_IEEE and
// CBaseFDCT_10Bit_FullRes_IEEE with bit-identical output for every input (all sums wrap
// as in the reference; every product is exact). Buffers must be 16-byte aligned.
//
// Per block: the eight rows are transposed so that the row pass handles all rows at once
// in 16-bit lanes (lane = row), each rotation a pmaddwd of two 16-bit products into 32-bit
// lanes; the 32-bit results are transposed back in 4 x 4 tiles and the column pass runs
// on four columns at a time in 32-bit lanes (lane = column), with the column classes as
// per-lane constants and masks.
#include <emmintrin.h>

#include "codec/status.h"
#include "kernels/fdct.h"

namespace {

using V = __m128i;

V Add(V a, V b) { return _mm_add_epi32(a, b); }
V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
V Set(int32_t v) { return _mm_set1_epi32(v); }
template <int S> V Sra(V x) { return _mm_srai_epi32(x, S); }
template <int S> V Rnd(V x) { return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1 << (S - 1))), S); }
// Clamp each 32-bit lane to -32768..32767, result sign-extended in 32-bit lanes.
V Sat16(V x) {
  const V p = _mm_packs_epi32(x, x);
  return _mm_srai_epi32(_mm_unpacklo_epi16(p, p), 16);
}
// (c1, c2) in every 32-bit lane, the pmaddwd operand of c1 x a + c2 x b.
V Pair(int32_t c1, int32_t c2) {
  return _mm_set1_epi32(static_cast<int32_t>((uint32_t(uint16_t(c1))) | (uint32_t(uint16_t(c2)) << 16)));
}
// c1 x a + c2 x b per lane for a, b already within int16 (exact: |result| < 2^31).
V Mad(V a, V b, V coeffs) {
  const V pk = _mm_packs_epi32(a, b);  // a0 a1 a2 a3 b0 b1 b2 b3
  return _mm_madd_epi16(_mm_unpacklo_epi16(pk, _mm_srli_si128(pk, 8)), coeffs);
}
V Select(V mask, V a, V b) { return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b)); }

// x(r, c) transposed: c[k] lane r = x(r, k).
void Transpose8x8(const V r[8], V c[8]) {
  const V a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const V a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const V a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const V a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const V b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const V b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const V b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const V b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  c[0] = _mm_unpacklo_epi64(b0, b4); c[1] = _mm_unpackhi_epi64(b0, b4);
  c[2] = _mm_unpacklo_epi64(b1, b5); c[3] = _mm_unpackhi_epi64(b1, b5);
  c[4] = _mm_unpacklo_epi64(b2, b6); c[5] = _mm_unpackhi_epi64(b2, b6);
  c[6] = _mm_unpacklo_epi64(b3, b7); c[7] = _mm_unpackhi_epi64(b3, b7);
}

void Transpose4x4(V v0, V v1, V v2, V v3, V* o0, V* o1, V* o2, V* o3) {
  const V t0 = _mm_unpacklo_epi32(v0, v1), t1 = _mm_unpacklo_epi32(v2, v3);
  const V t2 = _mm_unpackhi_epi32(v0, v1), t3 = _mm_unpackhi_epi32(v2, v3);
  *o0 = _mm_unpacklo_epi64(t0, t1); *o1 = _mm_unpackhi_epi64(t0, t1);
  *o2 = _mm_unpacklo_epi64(t2, t3); *o3 = _mm_unpackhi_epi64(t2, t3);
}

// Row pass of one block. Output t[g][r]: row r, columns 4g .. 4g+3 as 32-bit lanes.
void RowPass(const int16_t* src, V t[2][8]) {
  V r[8], c[8];
  for (int i = 0; i < 8; ++i) r[i] = _mm_load_si128(reinterpret_cast<const V*>(src + 8 * i));
  Transpose8x8(r, c);
  const V s0 = _mm_add_epi16(c[0], c[7]), s1 = _mm_add_epi16(c[1], c[6]);
  const V s2 = _mm_add_epi16(c[2], c[5]), s3 = _mm_add_epi16(c[3], c[4]);
  const V d0 = _mm_sub_epi16(c[0], c[7]), d1 = _mm_sub_epi16(c[1], c[6]);
  const V d2 = _mm_sub_epi16(c[2], c[5]), d3 = _mm_sub_epi16(c[3], c[4]);
  const V a0 = _mm_add_epi16(s0, s3), a1 = _mm_add_epi16(s1, s2);
  const V a2 = _mm_sub_epi16(s1, s2), a3 = _mm_sub_epi16(s0, s3);
  // T[n][h]: output n of rows 4h .. 4h+3 (lane = row).
  V T[8][2];
  const V a01[2] = {_mm_unpacklo_epi16(a0, a1), _mm_unpackhi_epi16(a0, a1)};
  const V a32[2] = {_mm_unpacklo_epi16(a3, a2), _mm_unpackhi_epi16(a3, a2)};
  const V d03[2] = {_mm_unpacklo_epi16(d0, d3), _mm_unpackhi_epi16(d0, d3)};
  const V d12[2] = {_mm_unpacklo_epi16(d1, d2), _mm_unpackhi_epi16(d1, d2)};
  for (int h = 0; h < 2; ++h) {
    // 32768 (a0 +- a1) as 2 x 16384 (a0 +- a1), wrapping like the reference.
    T[0][h] = _mm_slli_epi32(_mm_madd_epi16(a01[h], Pair(16384, 16384)), 1);
    T[4][h] = _mm_slli_epi32(_mm_madd_epi16(a01[h], Pair(16384, -16384)), 1);
    T[2][h] = _mm_madd_epi16(a32[h], Pair(30274, 12540));
    T[6][h] = _mm_madd_epi16(a32[h], Pair(12540, -30274));
    const V u1 = _mm_madd_epi16(d03[h], Pair(18205, 27246));
    const V u2 = _mm_madd_epi16(d03[h], Pair(27246, -18205));
    const V w1 = _mm_madd_epi16(d12[h], Pair(6393, 32138));
    const V w2 = _mm_madd_epi16(d12[h], Pair(32138, -6393));
    T[1][h] = Add(Add(u2, w1), Add(u1, w2));
    T[7][h] = Sub(Add(u2, w1), Add(u1, w2));
    T[3][h] = Sub(u2, w1);
    T[5][h] = Sub(u1, w2);
  }
  for (int g = 0; g < 2; ++g)
    for (int h = 0; h < 2; ++h)
      Transpose4x4(T[4 * g][h], T[4 * g + 1][h], T[4 * g + 2][h], T[4 * g + 3][h], &t[g][4 * h],
                   &t[g][4 * h + 1], &t[g][4 * h + 2], &t[g][4 * h + 3]);
}

// Column classes of columns 4g .. 4g+3: plain (0, 1, 4, 7) lanes all ones.
V PlainMask(int g) { return g == 0 ? _mm_setr_epi32(-1, -1, 0, 0) : _mm_setr_epi32(-1, 0, 0, -1); }
// Factor of rows 0, 4 (16383 plain, 23170 otherwise) and of rows 2, 3, 6 (23170, 32767).
V EvenFactor(int g) { return g == 0 ? _mm_setr_epi32(16383, 16383, 23170, 23170) : _mm_setr_epi32(16383, 23170, 23170, 16383); }
V OddFactor(int g) { return g == 0 ? _mm_setr_epi32(23170, 23170, 32767, 32767) : _mm_setr_epi32(23170, 32767, 32767, 23170); }

// 8-bit column pass of columns 4g .. 4g+3; X[v] lanes = columns.
void Column8(const V t[8], int g, V X[8]) {
  V s[4], D[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = Add(t[k], t[7 - k]);
    D[k] = Sat16(Rnd<13>(Sub(t[k], t[7 - k])));
  }
  const V s03 = Add(s[0], s[3]), s12 = Add(s[1], s[2]);
  const V y0 = Sat16(Rnd<13>(Add(s03, s12))), y4 = Sat16(Rnd<13>(Sub(s03, s12)));
  const V e03 = Sat16(Rnd<13>(Sub(s[0], s[3]))), e12 = Sat16(Rnd<13>(Sub(s[1], s[2])));
  const V y2 = Sat16(Rnd<15>(Mad(e03, e12, Pair(30274, 12540))));
  const V y6 = Sat16(Rnd<15>(Mad(e03, e12, Pair(12540, -30274))));
  const V u1 = Mad(D[0], D[3], Pair(18205, 27246)), u2 = Mad(D[0], D[3], Pair(27246, -18205));
  const V w1 = Mad(D[1], D[2], Pair(6393, 32138)), w2 = Mad(D[1], D[2], Pair(32138, -6393));
  const V pf = Sra<1>(Add(u1, w2)), qf = Sra<1>(Add(u2, w1));
  const V p = Sat16(Rnd<14>(pf)), q = Sat16(Rnd<14>(qf));
  const V y3 = Sat16(Rnd<15>(Sub(u2, w1)));
  const V y5d = Sub(u1, w2), y5 = Sat16(Rnd<15>(y5d));
  // A sign-extended 16-bit lane times (f, 0) in pmaddwd is the exact product f x y.
  const V plain = PlainMask(g), fe = EvenFactor(g), fo = OddFactor(g);
  const V half = Set(262144);
  auto out = [&](V z) { return _mm_srai_epi32(_mm_add_epi32(z, half), 19); };
  X[0] = out(_mm_madd_epi16(y0, fe));
  X[1] = out(Select(plain, Add(pf, qf), Mad(p, q, Pair(23170, 23170))));
  X[2] = out(_mm_madd_epi16(y2, fo));
  X[3] = out(_mm_madd_epi16(y3, fo));
  X[4] = out(_mm_madd_epi16(y4, fe));
  X[5] = out(Select(plain, _mm_madd_epi16(y5, Set(23170)), y5d));
  X[6] = out(_mm_madd_epi16(y6, fo));
  X[7] = out(Select(plain, Sub(qf, pf), Mad(q, p, Pair(23170, -23170))));
}

// f x y modulo 2^32 for any 32-bit y and 0 <= f < 2^15, `f2` holding f in both 16-bit
// halves of a lane: y = yh 2^16 + yl gives f yl + (f yh mod 2^16) 2^16.
V Mul32x16(V y, V f2) {
  const V lo = _mm_mullo_epi16(y, f2);  // f yl mod 2^16 | f yh mod 2^16
  const V hi = _mm_mulhi_epu16(y, f2);  // high half of the unsigned f yl
  return _mm_add_epi32(lo, _mm_slli_epi32(hi, 16));
}
V Both(int32_t f0, int32_t f1, int32_t f2, int32_t f3) {
  return _mm_setr_epi32(f0 * 65537, f1 * 65537, f2 * 65537, f3 * 65537);
}

// 10-bit column pass of columns 4g .. 4g+3.
void Column10(const V t[8], int g, V X[8]) {
  const V one = Set(1);
  V h[4], D[4];
  for (int k = 0; k < 4; ++k) {
    h[k] = Sra<1>(Add(Add(t[k], t[7 - k]), one));
    D[k] = Sat16(Rnd<14>(Sub(t[k], t[7 - k])));
  }
  const V g03 = Sra<1>(Add(Add(h[0], h[3]), one)), g12 = Sra<1>(Add(Add(h[1], h[2]), one));
  const V e03 = Sat16(Rnd<14>(Sub(h[0], h[3]))), e12 = Sat16(Rnd<14>(Sub(h[1], h[2])));
  const V y0 = Rnd<11>(Add(g03, g12)), y4 = Rnd<11>(Sub(g03, g12));
  const V y2 = Rnd<13>(Mad(e03, e12, Pair(30274, 12540)));
  const V y6 = Rnd<13>(Mad(e03, e12, Pair(12540, -30274)));
  const V u1 = Sra<1>(Add(Mad(D[0], D[3], Pair(18205, 27246)), one));
  const V u2 = Sra<1>(Add(Mad(D[0], D[3], Pair(27246, -18205)), one));
  const V w1 = Sra<1>(Add(Mad(D[1], D[2], Pair(6393, 32138)), one));
  const V w2 = Sra<1>(Add(Mad(D[1], D[2], Pair(32138, -6393)), one));
  const V pa = Sra<1>(Add(u1, w2)), qa = Sra<1>(Add(u2, w1));
  const V y3p = Sub(u2, w1), y5p = Sub(u1, w2);
  const V y3 = Rnd<13>(y3p), y5 = Rnd<13>(y5p);
  const V k23170 = Both(23170, 23170, 23170, 23170);
  const V p2 = Sra<1>(Mul32x16(Rnd<13>(pa), k23170)), q2 = Sra<1>(Mul32x16(Rnd<13>(qa), k23170));
  const V plain = PlainMask(g);
  const V fe = g == 0 ? Both(16383, 16383, 23170, 23170) : Both(16383, 23170, 23170, 16383);
  const V fo = g == 0 ? Both(23170, 23170, 32767, 32767) : Both(23170, 32767, 32767, 23170);
  const V half = Set(65536);
  auto out = [&](V z) { return _mm_srai_epi32(_mm_add_epi32(z, half), 17); };
  // S(y, f) = ((f y >> 2) + 65536) >> 17: f y reaches -2^31 + 131072, hence the early shift.
  auto scaled = [&](V y, V f) { return out(Sra<2>(Mul32x16(y, f))); };
  X[0] = scaled(y0, fe);
  X[1] = out(Select(plain, Add(pa, qa), Add(p2, q2)));
  X[2] = scaled(y2, fo);
  X[3] = scaled(y3, fo);
  X[4] = scaled(y4, fe);
  X[5] = out(Select(plain, Sra<2>(Mul32x16(y5, k23170)), y5p));
  X[6] = scaled(y6, fo);
  X[7] = out(Select(plain, Sub(qa, pa), Sub(q2, p2)));
}

template <void (*Column)(const V[8], int, V[8])>
void ForwardBlocks(const int16_t* source, int16_t* destination, uint32_t blockCount, uint8_t zigzag) {
  for (uint32_t j = 0; j < blockCount; ++j) {
    const int16_t* in = source + 64 * size_t(j);
    int16_t* out = destination + 64 * size_t(j);
    V t[2][8], X[2][8];
    RowPass(in, t);  // reads the whole block before anything is stored
    Column(t[0], 0, X[0]);
    Column(t[1], 1, X[1]);
    alignas(16) int16_t raster[64];
    for (int v = 0; v < 8; ++v)  // saturating narrow of the eight coefficients of row v
      _mm_store_si128(reinterpret_cast<V*>(raster + 8 * v), _mm_packs_epi32(X[0][v], X[1][v]));
    if (zigzag == 0) {
      for (int v = 0; v < 8; ++v)
        _mm_store_si128(reinterpret_cast<V*>(out + 8 * v), _mm_load_si128(reinterpret_cast<const V*>(raster + 8 * v)));
      continue;
    }
    alignas(16) int16_t scan[64];
    for (int i = 0; i < 64; ++i) scan[g_fdctInverseScanTable[i]] = raster[i];
    for (int v = 0; v < 8; ++v)
      _mm_store_si128(reinterpret_cast<V*>(out + 8 * v), _mm_load_si128(reinterpret_cast<const V*>(scan + 8 * v)));
  }
}

}  // namespace

int32_t COptFDCT_8Bit_FullRes_IEEE::Forward(const int16_t* source, int16_t* destination,
                                            uint16_t macroblockCount, uint32_t, uint32_t) {
  ForwardBlocks<Column8>(source, destination, uint32_t(macroblockCount) * blocksPerMacroblock, zigzagFlag);
  return kKernelOk;
}

int32_t COptFDCT_10Bit_FullRes_IEEE::Forward(const int16_t* source, int16_t* destination,
                                             uint16_t macroblockCount, uint32_t, uint32_t) {
  ForwardBlocks<Column10>(source, destination, uint32_t(macroblockCount) * blocksPerMacroblock, zigzagFlag);
  return kKernelOk;
}
