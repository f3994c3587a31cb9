// Forward DCT, SSE2 classes: twins of CBaseFDCT_8Bit_FullRes_IEEE and
// CBaseFDCT_10Bit_FullRes_IEEE with bit-identical output for every input (all sums wrap
// as in the reference; every product is exact). Buffers must be 16-byte aligned.
//
// Per block: the eight rows are half transposed (two interleaving steps) so that the row
// pass handles all rows at once in 16-bit lanes (lane = row), each rotation a pmaddwd of
// two 16-bit products into 32-bit lanes. The rows enter in an order that puts rows k and 7 - k into the same lane of the two
// row-pass halves, so the column pass's first butterfly runs before any transpose; its sums
// are transposed in 4 x 4 tiles and its differences paired by shufps, grouped by column
// class: the plain columns 0, 1, 4, 7 in one set of vectors and the columns 2, 3, 5, 6
// (which lack a factor sqrt 2) in the other, so the rest of the column pass runs on four
// columns of one class in 32-bit lanes with uniform factors. The coefficients leave it as
// 16-bit vectors [row a | row b] of one class and are stored; each output vector starts
// from one shuffle of a stored vector and takes its other words by pinsrw.
#include <emmintrin.h>

#include "base/status.h"
#include "transforms/fdct.h"

namespace {

using V = __m128i;

#define FDCT_INLINE inline __attribute__((always_inline))

FDCT_INLINE V Add(V a, V b) { return _mm_add_epi32(a, b); }
FDCT_INLINE V Sub(V a, V b) { return _mm_sub_epi32(a, b); }
FDCT_INLINE V Set(int32_t v) { return _mm_set1_epi32(v); }
template <int S> FDCT_INLINE V Sra(V x) { return _mm_srai_epi32(x, S); }
template <int S> FDCT_INLINE V Rnd(V x) { return _mm_srai_epi32(_mm_add_epi32(x, _mm_set1_epi32(1 << (S - 1))), S); }
// (c1, c2) in every 32-bit lane, the pmaddwd operand of c1 x a + c2 x b.
FDCT_INLINE V Pair(int32_t c1, int32_t c2) {
  return _mm_set1_epi32(static_cast<int32_t>((uint32_t(uint16_t(c1))) | (uint32_t(uint16_t(c2)) << 16)));
}
// (a, b) per 32-bit lane as saturated 16-bit pairs: the pmaddwd operand of c1 x a + c2 x b
// with a and b clamped to -32768..32767, as the reference's narrowing before its products.
FDCT_INLINE V Interleave(V a, V b) {
  const V pk = _mm_packs_epi32(a, b);  // a0 a1 a2 a3 b0 b1 b2 b3
  return _mm_unpacklo_epi16(pk, _mm_shuffle_epi32(pk, 0x0E));
}

FDCT_INLINE void Transpose4x4(V v0, V v1, V v2, V v3, V* o) {
  const V t0 = _mm_unpacklo_epi32(v0, v1), t1 = _mm_unpacklo_epi32(v2, v3);
  const V t2 = _mm_unpackhi_epi32(v0, v1), t3 = _mm_unpackhi_epi32(v2, v3);
  o[0] = _mm_unpacklo_epi64(t0, t1); o[1] = _mm_unpackhi_epi64(t0, t1);
  o[2] = _mm_unpacklo_epi64(t2, t3); o[3] = _mm_unpackhi_epi64(t2, t3);
}

// The column pass of one class after its first butterfly: e = (s0, s3, s1, s2) with
// sk = t(k) + t(7 - k) (8-bit) or hk = (sk + 1) >> 1 (10-bit), lanes = the class's four
// columns; i03 = (D0, D3), i12 = (D1, D2) per 32-bit lane, the rounded and saturated
// differences Dk of rows k and 7 - k as pmaddwd operands.
struct ColumnIn {
  V e[4];
  V i03, i12;
};

// Rows in the lane order 0, 3, 1, 2 | 7, 4, 6, 5: the row pass then leaves rows k and
// 7 - k in the same lane of its two halves, so the column pass's first butterfly runs on
// the row-pass vectors as they are (one add and one subtract per column, no transpose),
// its differences come out in the pmaddwd pair order (D0, D3, D1, D2) and only the sums
// need a 4 x 4 transpose.
constexpr int kLaneRow[8] = {0, 3, 1, 2, 7, 4, 6, 5};

// Two columns m, n of one class (lanes D0, D3, D1, D2 each) packed into mn, two more p, q
// into pq: the (D0, D3) and (D1, D2) pairs of m, n, p, q in that lane order.
FDCT_INLINE void PairDifferences(V mn, V pq, ColumnIn& c) {
  const __m128 x = _mm_castsi128_ps(mn);
  const __m128 y = _mm_castsi128_ps(pq);
  c.i03 = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
  c.i12 = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
}

// Row pass of one block and the first column butterfly. P: the plain columns 0, 1, 4, 7;
// N: columns 3, 2, 5, 6 (lanes in these orders).
template <int kDepth>
FDCT_INLINE void RowPass(const int16_t* src, ColumnIn& P, ColumnIn& N) {
  // Two interleaving steps of the 8 x 8 transpose per half h: c01, c23, c45, c67 hold two
  // columns each (one per 64-bit half) of the lane rows 4h .. 4h + 3. The row butterflies
  // then run on these half-transposed vectors, a swap of halves aligning column k with
  // 7 - k (and s0 with s3), so the third transpose step is never needed.
  V r[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) r[i] = _mm_load_si128(reinterpret_cast<const V*>(src + 8 * kLaneRow[i]));
  // Per half: the pmaddwd pairs (a0, a1), (a3, a2) of the even part, and the odd part's
  // rotations combined at once (outputs 3, 5 and the sums u2 + w1, u1 + w2 of outputs 1, 7),
  // so the difference pairs die inside the loop.
  V a01[2], a32[2], t3[2], t5[2], uw[2], wu[2];
#pragma GCC unroll 2
  for (int h = 0; h < 2; ++h) {
    const V* q = r + 4 * h;
    const V p0 = _mm_unpacklo_epi16(q[0], q[1]), p1 = _mm_unpackhi_epi16(q[0], q[1]);
    const V p2 = _mm_unpacklo_epi16(q[2], q[3]), p3 = _mm_unpackhi_epi16(q[2], q[3]);
    const V c01 = _mm_unpacklo_epi32(p0, p2), c23 = _mm_unpackhi_epi32(p0, p2);
    const V c45 = _mm_unpacklo_epi32(p1, p3), c67 = _mm_unpackhi_epi32(p1, p3);
    const V c76 = _mm_shuffle_epi32(c67, 0x4E), c32 = _mm_shuffle_epi32(c23, 0x4E);
    const V s01 = _mm_add_epi16(c01, c76), d01 = _mm_sub_epi16(c01, c76);  // [s0 | s1], [d0 | d1]
    const V s32 = _mm_add_epi16(c32, c45), d32 = _mm_sub_epi16(c32, c45);  // [s3 | s2], [d3 | d2]
    const V e01 = _mm_add_epi16(s01, s32), e32 = _mm_sub_epi16(s01, s32);  // [a0 | a1], [a3 | a2]
    const V d03 = _mm_unpacklo_epi16(d01, d32), d12 = _mm_unpackhi_epi16(d01, d32);
    const V u1 = _mm_madd_epi16(d03, Pair(18205, 27246)), u2 = _mm_madd_epi16(d03, Pair(27246, -18205));
    const V w1 = _mm_madd_epi16(d12, Pair(6393, 32138)), w2 = _mm_madd_epi16(d12, Pair(32138, -6393));
    t3[h] = Sub(u2, w1);
    uw[h] = Add(u2, w1);
    t5[h] = Sub(u1, w2);
    wu[h] = Add(u1, w2);
    a01[h] = _mm_unpacklo_epi16(e01, _mm_shuffle_epi32(e01, 0x4E));
    a32[h] = _mm_unpacklo_epi16(e32, _mm_shuffle_epi32(e32, 0x4E));
  }
  V S[8], D[8];  // per column n: lanes (0, 3, 1, 2) of the sums and differences
  // Rows k and 7 - k of output n (lanes of the halves 0 and 1) to the first butterfly.
  const auto butterfly = [&](int n, V t0, V t1) {
    const V sum = Add(t0, t1), diff = Sub(t0, t1);
    if constexpr (kDepth == 8) {
      S[n] = sum;
      D[n] = Rnd<13>(diff);  // narrowed (saturated) by the pack
    } else {
      S[n] = Sra<1>(Add(sum, Set(1)));
      D[n] = Rnd<14>(diff);
    }
  };
  // 32768 (a0 +- a1) as 2 x 16384 (a0 +- a1), wrapping like the reference.
  const auto t0 = [&](int h) { return _mm_slli_epi32(_mm_madd_epi16(a01[h], Pair(16384, 16384)), 1); };
  const auto t4 = [&](int h) { return _mm_slli_epi32(_mm_madd_epi16(a01[h], Pair(16384, -16384)), 1); };
  // The order of the outputs only steers register allocation (every output is computed the
  // same way): one class at a time, each pair of differences packed as soon as it is
  // formed, so fewer vectors are live at once and fewer go through the stack.
  butterfly(2, _mm_madd_epi16(a32[0], Pair(30274, 12540)), _mm_madd_epi16(a32[1], Pair(30274, 12540)));
  butterfly(3, t3[0], t3[1]);
  const V d32 = _mm_packs_epi32(D[3], D[2]);
  butterfly(6, _mm_madd_epi16(a32[0], Pair(12540, -30274)), _mm_madd_epi16(a32[1], Pair(12540, -30274)));
  butterfly(5, t5[0], t5[1]);
  PairDifferences(d32, _mm_packs_epi32(D[5], D[6]), N);
  Transpose4x4(S[3], S[2], S[5], S[6], N.e);
  butterfly(1, Add(uw[0], wu[0]), Add(uw[1], wu[1]));
  butterfly(0, t0(0), t0(1));
  const V d01 = _mm_packs_epi32(D[0], D[1]);
  butterfly(7, Sub(uw[0], wu[0]), Sub(uw[1], wu[1]));
  butterfly(4, t4(0), t4(1));
  PairDifferences(d01, _mm_packs_epi32(D[4], D[7]), P);
  Transpose4x4(S[0], S[1], S[4], S[7], P.e);
}

// Coefficients of one column class as 16-bit vectors [row a | row b], each half the four
// columns of the class in lane order: x04 = [0 | 4], x17 = [1 | 7]; the plain class has
// xa = [2 | 5], xb = [3 | 6], the other xa = [2 | 3], xb = [6 | 5]. Rows of one factor
// share a vector; these pairings (and the lane order 3, 2, 5, 6 of the other class) leave
// the zigzag gather the fewest word inserts.
struct ClassRows {
  V x04, xa, xb, x17;
};

// (f y + 2^18) >> 19 per 16-bit lane for |y| <= 32768 and 0 < f < 2^15: with
// H = floor(f y / 2^16) (pmulhw), the result is (H + 4) >> 3, since the low 16 bits of the
// product cannot carry into the quotient by 8. |H| <= 16384, so H + 4 fits a lane.
FDCT_INLINE V Scale19(V y, int16_t f) {
  const V h = _mm_mulhi_epi16(y, _mm_set1_epi16(f));
  return _mm_srai_epi16(_mm_add_epi16(h, _mm_set1_epi16(4)), 3);
}
FDCT_INLINE V Out19(V z) { return _mm_srai_epi32(_mm_add_epi32(z, Set(262144)), 19); }

// 8-bit column pass, first part for one class: [y0 | y4] and the 32-bit e03, e12 (before
// their narrow). The 2^12 rounding terms of y0, y4 and e03 enter once, with s0 (mod 2^32,
// as the reference's sums), which passes it to s03 and e03 only.
//
// kDcOffset: the plain class of a block of samples 128 above the values to transform
// (0..255 for -128..127). Samples that high change only the row-pass output 0 of each row,
// by 32768 x 8 x 128 = 2^25, so column 0's sums s0 .. s3 by 2^26 each and its y0 sum
// s03 + s12 by 2^28; subtracted there (column 0 is lane 0), every value equals the
// centred block's. Nothing wraps: y0's sum stays below 8 x 32768 x 2040 + 2^12 < 2^31,
// and the centred block wraps nowhere.
struct Even8 {
  V y04, e03, e12;
};
template <bool kDcOffset = false>
FDCT_INLINE Even8 ColumnEven8(const ColumnIn& c) {
  const V s0 = Add(c.e[0], Set(1 << 12)), s3 = c.e[1], s1 = c.e[2], s2 = c.e[3];
  const V s03 = Add(s0, s3), s12 = Add(s1, s2);
  V y0 = Add(s03, s12);
  if constexpr (kDcOffset) y0 = Add(y0, _mm_set_epi32(0, 0, 0, -(1 << 28)));  // lane 0: column 0
  return {_mm_packs_epi32(Sra<13>(y0), Sra<13>(Sub(s03, s12))), Sra<13>(Sub(s0, s3)), Rnd<13>(Sub(s1, s2))};
}

// The rest of the 8-bit column pass of one class; e = (e03, e12) saturated, as pmaddwd pairs.
template <bool kPlain>
FDCT_INLINE ClassRows Column8(const ColumnIn& c, V y04, V e) {
  const V u1 = _mm_madd_epi16(c.i03, Pair(18205, 27246)), u2 = _mm_madd_epi16(c.i03, Pair(27246, -18205));
  const V w1 = _mm_madd_epi16(c.i12, Pair(6393, 32138)), w2 = _mm_madd_epi16(c.i12, Pair(32138, -6393));
  const V pf = Sra<1>(Add(u1, w2)), qf = Sra<1>(Add(u2, w1));
  ClassRows x;
  if (kPlain) {
    const V qr = Add(qf, Set(1 << 18));  // rounds both pf + qf and qf - pf
    x.x17 = _mm_packs_epi32(Sra<19>(Add(pf, qr)), Sra<19>(Sub(qr, pf)));  // 2^14 P, Q: no factor
    const V o5 = Rnd<15>(Sub(u1, w2)), o3 = Rnd<15>(Sub(u2, w1));  // Y5, Y3
    const V y2 = Rnd<15>(_mm_madd_epi16(e, Pair(30274, 12540)));
    const V y6 = Rnd<15>(_mm_madd_epi16(e, Pair(12540, -30274)));
    x.xa = Scale19(_mm_packs_epi32(y2, o5), 23170);
    x.xb = Scale19(_mm_packs_epi32(o3, y6), 23170);
    x.x04 = Scale19(y04, 16383);
  } else {
    const V pq = Interleave(Rnd<14>(pf), Rnd<14>(qf));  // (p, q)
    x.x17 = _mm_packs_epi32(Out19(_mm_madd_epi16(pq, Pair(23170, 23170))),
                            Out19(_mm_madd_epi16(pq, Pair(-23170, 23170))));
    const V o3 = Rnd<15>(Sub(u2, w1));
    const V x5 = Out19(Sub(u1, w2));  // 2^15 Y5: no factor
    const V y2 = Rnd<15>(_mm_madd_epi16(e, Pair(30274, 12540)));
    const V y6 = Rnd<15>(_mm_madd_epi16(e, Pair(12540, -30274)));
    x.xa = Scale19(_mm_packs_epi32(y2, o3), 32767);
    x.xb = _mm_unpacklo_epi64(Scale19(_mm_packs_epi32(y6, y6), 32767), _mm_packs_epi32(x5, x5));
    x.x04 = Scale19(y04, 23170);
  }
  return x;
}

// f x y modulo 2^32 for any 32-bit y and 0 <= f < 2^15, `f2` holding f in both 16-bit
// halves of a lane: y = yh 2^16 + yl gives f yl + (f yh mod 2^16) 2^16.
FDCT_INLINE V Mul32x16(V y, V f2) {
  const V lo = _mm_mullo_epi16(y, f2);  // f yl mod 2^16 | f yh mod 2^16
  const V hi = _mm_mulhi_epu16(y, f2);  // high half of the unsigned f yl
  return _mm_add_epi32(lo, _mm_slli_epi32(hi, 16));
}
FDCT_INLINE V Both(int32_t f) { return _mm_set1_epi32(f * 65537); }

// [S(y, f) for the lanes of r0 | the same for r1] as 16-bit lanes, where y = r >> k (r holds
// the rounding term 2^(k-1) already) and S(y, f) = (((f y mod 2^32) >> 2) + 2^16) >> 17. S depends only on the signed high half
// Z = floor((f y mod 2^32) / 2^16): S = floor((Z + 4) / 8) = ((Z >> 1) + 2) >> 2 (no 16-bit
// lane overflows). With y = 2^16 yh + yl (yl unsigned), Z = f yh + floor(f yl / 2^16) modulo
// 2^16: pmullw on the packed high halves, pmulhuw on the packed low halves. Both halves pack
// exactly (yh = r >> (k + 16); yl is the sign-extended bits k .. k + 15 of r).
template <int kShift>
FDCT_INLINE V ScalePair(V r0, V r1, int16_t f) {
  const V yh = _mm_packs_epi32(Sra<kShift + 16>(r0), Sra<kShift + 16>(r1));
  const V yl = _mm_packs_epi32(Sra<16>(_mm_slli_epi32(r0, 16 - kShift)), Sra<16>(_mm_slli_epi32(r1, 16 - kShift)));
  const V fv = _mm_set1_epi16(f);
  const V z = _mm_add_epi16(_mm_mullo_epi16(yh, fv), _mm_mulhi_epu16(yl, fv));
  return _mm_srai_epi16(_mm_add_epi16(_mm_srai_epi16(z, 1), _mm_set1_epi16(2)), 2);
}

// 10-bit column pass of one class.
template <bool kPlain>
FDCT_INLINE ClassRows Column10(const ColumnIn& c) {
  const V one = Set(1);
  const V h0 = c.e[0], h3 = c.e[1], h1 = c.e[2], h2 = c.e[3];
  // g03 carries the rounding term 2^10 of Y0 and Y4 (added after its shift; every sum below
  // wraps modulo 2^32 as in the reference, so it reaches both).
  const V g03 = Add(Sra<1>(Add(Add(h0, h3), one)), Set(1 << 10)), g12 = Sra<1>(Add(Add(h1, h2), one));
  const V e = Interleave(Rnd<14>(Sub(h0, h3)), Rnd<14>(Sub(h1, h2)));  // (e03, e12)
  // Rows 0 and 4 first (their sums die at once); Y2, Y6 before their shift by 13.
  ClassRows x;
  x.x04 = ScalePair<11>(Add(g03, g12), Sub(g03, g12), kPlain ? 16383 : 23170);
  const V v2 = _mm_madd_epi16(e, Pair(30274, 12540)), v6 = _mm_madd_epi16(e, Pair(12540, -30274));
  const V i03 = c.i03, i12 = c.i12;
  // u1 and u2 carry 2^12, the rounding term of Y5 and Y3: (m + 1 + 2^13) >> 1 is
  // ((m + 1) >> 1) + 2^12, as these pmaddwd sums stay below 45451 x 32768 < 2^31 - 2^13.
  // pa and qa then carry 2^11 each; the roundings that use them subtract it.
  const V u1 = Sra<1>(Add(_mm_madd_epi16(i03, Pair(18205, 27246)), Set(1 + (1 << 13))));
  const V u2 = Sra<1>(Add(_mm_madd_epi16(i03, Pair(27246, -18205)), Set(1 + (1 << 13))));
  const V w1 = Sra<1>(Add(_mm_madd_epi16(i12, Pair(6393, 32138)), one));
  const V w2 = Sra<1>(Add(_mm_madd_epi16(i12, Pair(32138, -6393)), one));
  const V pa = Sra<1>(Add(u1, w2)), qa = Sra<1>(Add(u2, w1));
  const V y3r = Sub(u2, w1), y5r = Sub(u1, w2);  // Y3, Y5 before the shift, rounding term included
  const V k4096 = Set(1 << 12);
  // (z + 65536 - b) >> 17 for a value z carrying b.
  auto outc = [](V z, int32_t b) { return _mm_srai_epi32(_mm_add_epi32(z, Set(65536 - b)), 17); };
  auto out = [&](V z) { return outc(z, 0); };
  // S(y, f) = ((f y >> 2) + 65536) >> 17: f y reaches -2^31 + 131072, hence the early shift.
  auto scaled = [&](V y, int32_t f) { return out(Sra<2>(Mul32x16(y, Both(f)))); };
  if (kPlain) {
    x.x17 = _mm_packs_epi32(outc(Add(pa, qa), 1 << 12), out(Sub(qa, pa)));
    x.xa = ScalePair<13>(Add(v2, k4096), y5r, 23170);
    x.xb = ScalePair<13>(y3r, Add(v6, k4096), 23170);
  } else {
    const V k23170 = Both(23170);
    // Rnd<13> of pa and qa without the 2^11 they carry.
    const auto rnd13 = [](V z) { return Sra<13>(Add(z, Set((1 << 12) - (1 << 11)))); };
    const V p2 = Sra<1>(Mul32x16(rnd13(pa), k23170)), q2 = Sra<1>(Mul32x16(rnd13(qa), k23170));
    x.x17 = _mm_packs_epi32(out(Add(p2, q2)), out(Sub(q2, p2)));
    x.xa = ScalePair<13>(Add(v2, k4096), y3r, 32767);
    x.xb = _mm_packs_epi32(scaled(Sra<13>(Add(v6, k4096)), 32767), outc(y5r, 1 << 12));
  }
  return x;
}

// Where coefficient (v, u) sits in the stored column-pass output: vectors x04, xa, xb, x17
// of the plain class (0..3), then of the other class (4..7); half 0 or 1 by row; lane by
// the column's rank in its class.
constexpr int PackedPosition(int v, int u) {
  constexpr int kClass[8] = {0, 0, 1, 1, 0, 1, 1, 0};  // by column: 1 lacks sqrt 2
  constexpr int kRank[8] = {0, 1, 1, 0, 2, 2, 3, 3};
  constexpr int kVector[2][8] = {{0, 3, 1, 2, 0, 1, 2, 3}, {0, 3, 1, 1, 0, 2, 2, 3}};  // by class, row
  constexpr int kHalf[2][8] = {{0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 1, 1, 1, 0, 1}};
  const int k = kClass[u];
  return 8 * (4 * k + kVector[k][v]) + 4 * kHalf[k][v] + kRank[u];
}

// Raster index of each zigzag position (the inverse of g_fdctInverseScanTable).
constexpr int kZigzagRaster[64] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,   //
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,  //
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,  //
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,  //
};

template <bool kZigzag>
constexpr int SourceOf(int k) {
  const int raster = kZigzag ? kZigzagRaster[k] : k;
  return PackedPosition(raster / 8, raster % 8);
}

// Output vector K (positions 8K .. 8K+7) starts from one shuffle of a column-pass vector
// that already puts two or more of its words in place, or from a shufps of two such vectors
// where that places two words more (vector 0 of the zigzag order: 4 against 2), or, failing
// both, from the previous output vector; the other words are inserted from the stored copy,
// one pinsrw each.
struct GatherBase {
  int source = -1;     // column-pass vector, -1 for none
  int kind = 0;        // 0 pshufd, 1 pshuflw, 2 pshufhw, 3 shufps (dwords 0, 1 of source, 2, 3 of source2)
  int imm = 0;         // shuffle control
  unsigned placed = 0; // lanes the shuffle fills correctly
  int source2 = -1;    // shufps: the second vector
};

constexpr unsigned CountBits(unsigned m) { return m == 0 ? 0 : (m & 1) + CountBits(m >> 1); }

template <bool kZigzag>
constexpr GatherBase BestBase(int K) {
  GatherBase best;
  for (int src = 0; src < 8; ++src) {
    // Lane `to` of the output can take word `from` of vector `src`.
    auto fits = [&](int to, int from) { return SourceOf<kZigzag>(8 * K + to) == 8 * src + from; };
    for (int kind = 0; kind < 3; ++kind) {
      GatherBase g{src, kind, 0, 0};
      for (int slot = 0; slot < 4; ++slot) {  // one 2-bit field of the control per slot
        int bestFrom = 0;
        unsigned bestMask = 0;
        for (int from = 0; from < 4; ++from) {
          unsigned mask = 0;
          if (kind == 0) {  // dwords
            if (fits(2 * slot, 2 * from)) mask |= 1u << (2 * slot);
            if (fits(2 * slot + 1, 2 * from + 1)) mask |= 1u << (2 * slot + 1);
          } else {  // words of the low (1) or high (2) half; the other half stays
            const int o = kind == 1 ? 0 : 4;
            if (fits(o + slot, o + from)) mask |= 1u << (o + slot);
          }
          if (CountBits(mask) > CountBits(bestMask)) { bestMask = mask; bestFrom = from; }
        }
        g.imm |= bestFrom << (2 * slot);
        g.placed |= bestMask;
      }
      if (kind != 0) {  // the untouched half
        const int o = kind == 1 ? 4 : 0;
        for (int l = o; l < o + 4; ++l)
          if (fits(l, l)) g.placed |= 1u << l;
      }
      if (CountBits(g.placed) > CountBits(best.placed)) best = g;
    }
  }
  // shufps of two vectors takes a copy of the first besides the shuffle: it pays when it
  // places two words more than one vector's shuffle.
  for (int a = 0; a < 8; ++a) {
    for (int b = 0; b < 8; ++b) {
      GatherBase g{a, 3, 0, 0, b};
      for (int slot = 0; slot < 4; ++slot) {
        const int src = slot < 2 ? a : b;
        int bestFrom = 0;
        unsigned bestMask = 0;
        for (int from = 0; from < 4; ++from) {
          unsigned mask = 0;
          if (SourceOf<kZigzag>(8 * K + 2 * slot) == 8 * src + 2 * from) mask |= 1u << (2 * slot);
          if (SourceOf<kZigzag>(8 * K + 2 * slot + 1) == 8 * src + 2 * from + 1) mask |= 1u << (2 * slot + 1);
          if (CountBits(mask) > CountBits(bestMask)) { bestMask = mask; bestFrom = from; }
        }
        g.imm |= bestFrom << (2 * slot);
        g.placed |= bestMask;
      }
      if (CountBits(g.placed) > CountBits(best.placed) + 1) best = g;
    }
  }
  if (CountBits(best.placed) < 2) best = GatherBase{};  // a shuffle would not pay
  return best;
}

template <bool kZigzag, int K, int kLane>
FDCT_INLINE V InsertRest(V v, const int16_t* p) {
  if constexpr (kLane == 8) {
    return v;
  } else {
    constexpr GatherBase b = BestBase<kZigzag>(K);
    if constexpr (((b.placed >> kLane) & 1) == 0) v = _mm_insert_epi16(v, p[SourceOf<kZigzag>(8 * K + kLane)], kLane);
    return InsertRest<kZigzag, K, kLane + 1>(v, p);
  }
}

// The shuffle control arrives as a template argument, so it is a literal in the intrinsic
// at every optimisation level (-O0 included).
template <int kKind, int kImm>
FDCT_INLINE V Shuffle(V x) {
  static_assert(kKind >= 0 && kKind <= 2, "pshufd, pshuflw or pshufhw (shufps takes two vectors)");
  if constexpr (kKind == 0) {
    return _mm_shuffle_epi32(x, kImm);
  } else if constexpr (kKind == 1) {
    return _mm_shufflelo_epi16(x, kImm);
  } else {
    return _mm_shufflehi_epi16(x, kImm);
  }
}

// Dwords 0, 1 of x and 2, 3 of y as the control picks them.
template <int kImm>
FDCT_INLINE V ShufflePs(V x, V y) {
  return _mm_castps_si128(_mm_shuffle_ps(_mm_castsi128_ps(x), _mm_castsi128_ps(y), kImm));
}

// The base shuffle reads its column-pass vector from the stored copy too (a memory
// operand of pshufd, pshuflw or pshufhw), so no column-pass vector has to stay in a register
// after it is stored.
template <bool kZigzag, int K>
FDCT_INLINE V Gather(V previous, const int16_t* p) {
  constexpr GatherBase b = BestBase<kZigzag>(K);
  V v = previous;
  const V* stored = reinterpret_cast<const V*>(p);
  if constexpr (b.kind == 3) {
    v = ShufflePs<b.imm>(_mm_load_si128(stored + b.source), _mm_load_si128(stored + b.source2));
  } else if constexpr (b.source >= 0) {
    v = Shuffle<b.kind, b.imm>(_mm_load_si128(stored + b.source));
  }
  return InsertRest<kZigzag, K, 0>(v, p);
}

// Output vectors K .. 7 to o from the stored column-pass vectors p.
template <bool kZigzag, int K>
FDCT_INLINE void StoreFrom(V previous, const int16_t* p, V* o) {
  if constexpr (K < 8) {
    const V v = Gather<kZigzag, K>(previous, p);
    _mm_store_si128(o + K, v);
    StoreFrom<kZigzag, K + 1>(v, p, o);
  }
}

FDCT_INLINE void StoreClass(const ClassRows& c, V* to) {
  _mm_store_si128(to, c.x04);
  _mm_store_si128(to + 1, c.xa);
  _mm_store_si128(to + 2, c.xb);
  _mm_store_si128(to + 3, c.x17);
}

// kDcOffset (8-bit only): samples 128 above the values to transform (ColumnEven8).
template <int kDepth, bool kZigzag, bool kDcOffset = false>
FDCT_INLINE void ForwardBlocks(const int16_t* source, int16_t* destination, uint32_t blockCount) {
  for (uint32_t j = 0; j < blockCount; ++j) {
    ColumnIn inP, inN;
    RowPass<kDepth>(source + 64 * size_t(j), inP, inN);  // reads the whole block before anything is stored
    // The column-pass vectors of the plain class (0..3), then of the other class (4..7).
    alignas(16) int16_t packed[64];
    V* const stored = reinterpret_cast<V*>(packed);
    if constexpr (kDepth == 8) {
      const Even8 eP = ColumnEven8<kDcOffset>(inP), eN = ColumnEven8(inN);
      // Both classes' (e03, e12) pairs from one pack each: e03 of P | N, e12 of P | N.
      const V e03 = _mm_packs_epi32(eP.e03, eN.e03), e12 = _mm_packs_epi32(eP.e12, eN.e12);
      StoreClass(Column8<true>(inP, eP.y04, _mm_unpacklo_epi16(e03, e12)), stored);
      StoreClass(Column8<false>(inN, eN.y04, _mm_unpackhi_epi16(e03, e12)), stored + 4);
    } else {
      StoreClass(Column10<false>(inN), stored + 4);
      StoreClass(Column10<true>(inP), stored);
    }
    // Keeps the gather reading words and vectors from memory (one pinsrw or shuffle each)
    // instead of holding the vectors in registers or extracting words (pextrw + pinsrw).
    __asm__ __volatile__("" : : "r"(packed) : "memory");
    StoreFrom<kZigzag, 0>(_mm_setzero_si128(), packed, reinterpret_cast<V*>(destination + 64 * size_t(j)));
  }
}

// One out-of-line block loop per depth and order (and, at 8 bits, sample offset).
template <bool kZigzag, bool kDcOffset = false>
__attribute__((noinline)) void Forward8(const int16_t* source, int16_t* destination, uint32_t blockCount) {
  ForwardBlocks<8, kZigzag, kDcOffset>(source, destination, blockCount);
}
template <bool kZigzag>
__attribute__((noinline)) void Forward10(const int16_t* source, int16_t* destination, uint32_t blockCount) {
  ForwardBlocks<10, kZigzag>(source, destination, blockCount);
}

template <int kDepth>
void ForwardAll(const int16_t* source, int16_t* destination, uint32_t blockCount, uint8_t zigzag) {
  constexpr auto kTrue = kDepth == 8 ? &Forward8<true> : &Forward10<true>;
  constexpr auto kFalse = kDepth == 8 ? &Forward8<false> : &Forward10<false>;
  (zigzag != 0 ? kTrue : kFalse)(source, destination, blockCount);
}

}  // namespace

int32_t COptFDCT_8Bit_FullRes_IEEE::Forward(const int16_t* source, int16_t* destination,
                                            uint16_t macroblockCount, uint32_t, uint32_t) {
  ForwardAll<8>(source, destination, uint32_t(macroblockCount) * blocksPerMacroblock, zigzagFlag);
  return kKernelOk;
}

int32_t COptFDCT_8Bit_FullRes_IEEE::ForwardOffset128(int16_t* blocks, uint16_t macroblockCount) {
  const uint32_t blockCount = uint32_t(macroblockCount) * blocksPerMacroblock;
  (zigzagFlag != 0 ? &Forward8<true, true> : &Forward8<false, true>)(blocks, blocks, blockCount);
  return kKernelOk;
}

int32_t COptFDCT_10Bit_FullRes_IEEE::Forward(const int16_t* source, int16_t* destination,
                                             uint16_t macroblockCount, uint32_t, uint32_t) {
  ForwardAll<10>(source, destination, uint32_t(macroblockCount) * blocksPerMacroblock, zigzagFlag);
  return kKernelOk;
}
