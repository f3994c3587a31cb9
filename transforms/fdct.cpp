// Forward DCT: CForwardDCT::Init and the scalar reference classes (8-bit and 10-bit).
//
// Loeffler-Ligtenberg-Moschytz flow graph in Q15: a row pass into 32-bit values (32768 x
// the flow-graph outputs; outputs 2, 3, 5, 6 lack their factor sqrt 2), a column pass
// per depth, then per-coefficient class factors 16383, 23170, 32767 (2^17 / 8, / 4 sqrt 2,
// / 4). Sums wrap modulo 2^16 or 2^32 exactly as the SSE2 lanes do, so the twins agree on
// every input; within -2^(b-1) .. 2^(b-1) no value wraps.
#include "transforms/fdct.h"

#include "base/status.h"

const uint16_t g_fdctInverseScanTable[64] = {
    0,  1,  5,  6,  14, 15, 27, 28,  //
    2,  4,  7,  13, 16, 26, 29, 42,  //
    3,  8,  12, 17, 25, 30, 41, 43,  //
    9,  11, 18, 24, 31, 40, 44, 53,  //
    10, 19, 23, 32, 39, 45, 52, 54,  //
    20, 22, 33, 38, 46, 51, 55, 60,  //
    21, 34, 37, 47, 50, 56, 59, 61,  //
    35, 36, 48, 49, 57, 58, 62, 63,  //
};

int32_t CForwardDCT::Init(const IDCTParams* params) {
  if (params == nullptr) return kKernelNullPointer;  // nothing changes
  zigzagFlag = params->zigzagFlag;
  blocksPerMacroblock = params->blocksPerMacroblock;
  initialised = 1;
  return 0;
}

int32_t CForwardDCT::Forward(const int16_t*, int16_t*, uint16_t, uint32_t, uint32_t) { return 0; }

int32_t CForwardDCT::ForwardOffset128(int16_t* blocks, uint16_t macroblockCount) {
  if (blocks != nullptr) {
    const size_t samples = size_t(macroblockCount) * blocksPerMacroblock * 64;
    for (size_t i = 0; i < samples; ++i) blocks[i] = static_cast<int16_t>(blocks[i] - 128);
  }
  return Forward(blocks, blocks, macroblockCount, 0, 0);
}

namespace {

// Two's-complement wrap of an exact value to 16 or 32 bits, and the saturating narrow.
int32_t W16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }
int32_t W32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
int32_t Sat16(int32_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }
int32_t Rnd(int32_t z, int shift) { return W32(int64_t(z) + (int64_t(1) << (shift - 1))) >> shift; }

// Plain class: flow-graph indices 0, 1, 4, 7; the others lack a factor sqrt 2.
bool IsPlain(int n) { return n == 0 || n == 1 || n == 4 || n == 7; }

// Row pass, identical for both depths: T[r][n] for the eight rows of one block.
void RowPass(const int16_t* x, int32_t t[8][8]) {
  for (int r = 0; r < 8; ++r) {
    const int16_t* p = x + 8 * r;
    int32_t s[4], d[4];
    for (int k = 0; k < 4; ++k) {
      s[k] = W16(p[k] + p[7 - k]);
      d[k] = W16(p[k] - p[7 - k]);
    }
    const int32_t a0 = W16(s[0] + s[3]), a1 = W16(s[1] + s[2]);
    const int32_t a2 = W16(s[1] - s[2]), a3 = W16(s[0] - s[3]);
    // Rotations of (d0, d3) by 3 pi/16 and (d1, d2) by pi/16; each product pair fits 31 bits.
    const int32_t u1 = 18205 * d[0] + 27246 * d[3], u2 = 27246 * d[0] - 18205 * d[3];
    const int32_t w1 = 6393 * d[1] + 32138 * d[2], w2 = 32138 * d[1] - 6393 * d[2];
    t[r][0] = W32(int64_t(a0 + a1) * 32768);
    t[r][4] = W32(int64_t(a0 - a1) * 32768);
    t[r][2] = 30274 * a3 + 12540 * a2;
    t[r][6] = 12540 * a3 - 30274 * a2;
    t[r][1] = W32(int64_t(u2) + w1 + u1 + w2);
    t[r][7] = W32(int64_t(u2) + w1 - u1 - w2);
    t[r][3] = W32(int64_t(u2) - w1);
    t[r][5] = W32(int64_t(u1) - w2);
  }
}

// 8-bit column pass of column n: X[v] for v = 0..7 (before the final narrow).
void Column8(const int32_t t[8][8], int n, int32_t X[8]) {
  int32_t s[4], D[4];
  for (int k = 0; k < 4; ++k) {
    s[k] = W32(int64_t(t[k][n]) + t[7 - k][n]);
    D[k] = Sat16(Rnd(W32(int64_t(t[k][n]) - t[7 - k][n]), 13));
  }
  const int32_t s03 = W32(int64_t(s[0]) + s[3]), s12 = W32(int64_t(s[1]) + s[2]);
  const int32_t y0 = Sat16(Rnd(W32(int64_t(s03) + s12), 13));
  const int32_t y4 = Sat16(Rnd(W32(int64_t(s03) - s12), 13));
  const int32_t e03 = Sat16(Rnd(W32(int64_t(s[0]) - s[3]), 13));
  const int32_t e12 = Sat16(Rnd(W32(int64_t(s[1]) - s[2]), 13));
  const int32_t y2 = Sat16(Rnd(30274 * e03 + 12540 * e12, 15));
  const int32_t y6 = Sat16(Rnd(12540 * e03 - 30274 * e12, 15));
  const int32_t u1 = 18205 * D[0] + 27246 * D[3], u2 = 27246 * D[0] - 18205 * D[3];
  const int32_t w1 = 6393 * D[1] + 32138 * D[2], w2 = 32138 * D[1] - 6393 * D[2];
  const int32_t pf = W32(int64_t(u1) + w2) >> 1, qf = W32(int64_t(u2) + w1) >> 1;
  const int32_t p = Sat16(Rnd(pf, 14)), q = Sat16(Rnd(qf, 14));
  const int32_t y3 = Sat16(Rnd(W32(int64_t(u2) - w1), 15));
  const int32_t y5 = Sat16(Rnd(W32(int64_t(u1) - w2), 15));
  // (value + 2^18) >> 19; every factor product below stays under 2^31.
  auto out = [](int64_t z) { return W32(z + 262144) >> 19; };
  if (IsPlain(n)) {
    X[0] = out(16383 * y0);
    X[1] = out(int64_t(pf) + qf);  // pf, qf are 2^14 P, Q: no factor
    X[2] = out(23170 * y2);
    X[3] = out(23170 * y3);
    X[4] = out(16383 * y4);
    X[5] = out(23170 * y5);
    X[6] = out(23170 * y6);
    X[7] = out(int64_t(qf) - pf);
  } else {
    X[0] = out(23170 * y0);
    X[1] = out(23170 * p + 23170 * q);
    X[2] = out(32767 * y2);
    X[3] = out(32767 * y3);
    X[4] = out(23170 * y4);
    X[5] = out(W32(int64_t(u1) - w2));  // 2^15 Y5: no factor
    X[6] = out(32767 * y6);
    X[7] = out(23170 * q - 23170 * p);
  }
}

// 10-bit column pass of column n. The scaling products f x Y are full 32-bit products
// (16383 x -131072 for a block of -512s), so they are shifted by 2 before rounding.
void Column10(const int32_t t[8][8], int n, int32_t X[8]) {
  int32_t h[4], D[4];
  for (int k = 0; k < 4; ++k) {
    h[k] = W32(int64_t(t[k][n]) + t[7 - k][n] + 1) >> 1;
    D[k] = Sat16(Rnd(W32(int64_t(t[k][n]) - t[7 - k][n]), 14));
  }
  const int32_t g03 = W32(int64_t(h[0]) + h[3] + 1) >> 1, g12 = W32(int64_t(h[1]) + h[2] + 1) >> 1;
  const int32_t e03 = Sat16(Rnd(W32(int64_t(h[0]) - h[3]), 14));
  const int32_t e12 = Sat16(Rnd(W32(int64_t(h[1]) - h[2]), 14));
  const int32_t y0 = Rnd(W32(int64_t(g03) + g12), 11), y4 = Rnd(W32(int64_t(g03) - g12), 11);
  const int32_t y2 = Rnd(30274 * e03 + 12540 * e12, 13), y6 = Rnd(12540 * e03 - 30274 * e12, 13);
  const int32_t u1 = W32(int64_t(18205) * D[0] + 27246 * D[3] + 1) >> 1;
  const int32_t u2 = W32(int64_t(27246) * D[0] - 18205 * D[3] + 1) >> 1;
  const int32_t w1 = W32(int64_t(6393) * D[1] + 32138 * D[2] + 1) >> 1;
  const int32_t w2 = W32(int64_t(32138) * D[1] - 6393 * D[2] + 1) >> 1;
  const int32_t pa = W32(int64_t(u1) + w2) >> 1, qa = W32(int64_t(u2) + w1) >> 1;
  const int32_t y3p = W32(int64_t(u2) - w1), y5p = W32(int64_t(u1) - w2);
  const int32_t y3 = Rnd(y3p, 13), y5 = Rnd(y5p, 13);
  auto S = [](int32_t y, int32_t f) { return W32(int64_t(W32(int64_t(f) * y) >> 2) + 65536) >> 17; };
  auto out = [](int64_t z) { return W32(z + 65536) >> 17; };
  if (IsPlain(n)) {
    X[0] = S(y0, 16383);
    X[1] = out(int64_t(pa) + qa);
    X[2] = S(y2, 23170);
    X[3] = S(y3, 23170);
    X[4] = S(y4, 16383);
    X[5] = S(y5, 23170);
    X[6] = S(y6, 23170);
    X[7] = out(int64_t(qa) - pa);
  } else {
    const int32_t p2 = W32(int64_t(23170) * Rnd(pa, 13)) >> 1;
    const int32_t q2 = W32(int64_t(23170) * Rnd(qa, 13)) >> 1;
    X[0] = S(y0, 23170);
    X[1] = out(int64_t(p2) + q2);
    X[2] = S(y2, 32767);
    X[3] = S(y3, 32767);
    X[4] = S(y4, 23170);
    X[5] = out(y5p);
    X[6] = S(y6, 32767);
    X[7] = out(int64_t(q2) - p2);
  }
}

template <void (*Column)(const int32_t[8][8], int, int32_t[8])>
int32_t ForwardBlocks(const int16_t* source, int16_t* destination, uint32_t blockCount,
                      uint8_t zigzag) {
  for (uint32_t j = 0; j < blockCount; ++j) {
    int16_t x[64];  // the whole block is read before any coefficient is written
    for (int i = 0; i < 64; ++i) x[i] = source[64 * size_t(j) + i];
    int32_t t[8][8];
    RowPass(x, t);
    int16_t* out = destination + 64 * size_t(j);
    for (int n = 0; n < 8; ++n) {
      int32_t X[8];
      Column(t, n, X);
      for (int v = 0; v < 8; ++v) {
        const int raster = 8 * v + n;
        out[zigzag != 0 ? g_fdctInverseScanTable[raster] : raster] = static_cast<int16_t>(Sat16(X[v]));
      }
    }
  }
  return kKernelOk;
}

}  // namespace

int32_t CBaseFDCT_8Bit_FullRes_IEEE::Forward(const int16_t* source, int16_t* destination,
                                             uint16_t macroblockCount, uint32_t, uint32_t) {
  if (initialised == 0) return kKernelNotInitialised;
  if (source == nullptr || destination == nullptr) return kKernelNullPointer;
  return ForwardBlocks<Column8>(source, destination, uint32_t(macroblockCount) * blocksPerMacroblock,
                                zigzagFlag);
}

int32_t CBaseFDCT_10Bit_FullRes_IEEE::Forward(const int16_t* source, int16_t* destination,
                                              uint16_t macroblockCount, uint32_t, uint32_t) {
  if (initialised == 0) return kKernelNotInitialised;
  if (source == nullptr || destination == nullptr) return kKernelNullPointer;
  return ForwardBlocks<Column10>(source, destination, uint32_t(macroblockCount) * blocksPerMacroblock,
                                 zigzagFlag);
}
