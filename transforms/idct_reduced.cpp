// Half- and quarter-resolution inverse DCT: scalar transforms, output selection and
// placement shared with the SSE2 classes, and the reference classes.
#include "base/status.h"
#include "transforms/idct.h"
#include "transforms/idct_internal.h"

namespace idct {
namespace {

// One 16-bit value with the lane semantics of the SSE2 class: sums and shifts wrap,
// Mul is the upper half of the signed 32-bit product (rounded toward minus infinity).
struct Ops {
  using V = int16_t;
  static int16_t Add(int16_t a, int16_t b) { return Wrap16(int32_t(a) + b); }
  static int16_t Sub(int16_t a, int16_t b) { return Wrap16(int32_t(a) - b); }
  template <int kK>
  static int16_t Shl(int16_t a) { return Wrap16(int32_t(a) * (1 << kK)); }
  static int16_t Mul(int16_t a, int32_t c) { return static_cast<int16_t>((int32_t(a) * c) >> 16); }
};
using R = Reduced<Ops>;

inline int16_t ChromaFactor(int u, int b, int16_t unit) {
  const bool uHalf = u == 0 || u == 4, vHalf = b < 2;  // lane b holds v = rev3(b); v in {0, 4}
  return uHalf ? (vHalf ? kChromaHalf : kChromaRoot) : (vHalf ? kChromaRoot : unit);
}

// grid[r][c] from the horizontal results h[b][c] (b: stored vertical-frequency lane).
template <int kBits>
void VerticalToGrid(const int16_t h[8][4], bool luma, int16_t grid[8][4]) {
  const ReducedFinal f = FinalOf(kBits, luma);
  for (int c = 0; c < 4; ++c) {
    int16_t v[8], x[8];
    for (int n = 0; n < 8; ++n) v[n] = h[kRev3[n]][c];  // natural vertical frequency n
    if (luma) R::Columns<kBits, true>(v, x);
    else R::Columns<kBits, false>(v, x);
    for (int r = 0; r < 8; ++r)
      grid[r][c] = static_cast<int16_t>(Clamp(Ops::Add(x[r], f.bias) >> f.shift, 0, f.max));
  }
}

}  // namespace

void ReducedGrid10(const int16_t* in, bool luma, bool reference, int16_t grid[8][4]) {
  int16_t h[8][4];
  const int16_t unit = reference ? kChromaUnitReference : kChromaUnit;
  for (int b = 0; b < 8; ++b) {
    int16_t p[8];
    if (luma) {  // P = mul(X << 3, F) << 1, u = 0..3 only
      for (int u = 0; u < 4; ++u)
        p[u] = Ops::Shl<1>(Ops::Mul(Ops::Shl<3>(in[8 * kRev3[u] + b]), kLumaFactor[u][b < 2 ? 0 : 1]));
      R::LumaRows<10>(p, h[b]);
    } else {     // P = mul(X << 3, F)
      for (int u = 0; u < 8; ++u)
        p[u] = Ops::Mul(Ops::Shl<3>(in[8 * kRev3[u] + b]), ChromaFactor(u, b, unit));
      R::ChromaRows<10>(p, h[b]);
    }
  }
  VerticalToGrid<10>(h, luma, grid);
}

void ReducedGrid8(const int16_t* in, bool luma, bool reference, int16_t grid[8][4]) {
  int16_t h[8][4];
  for (int b = 0; b < 8; ++b) {
    int16_t p[8];
    if (luma) {  // P = mul(X << 4, F) << 3
      for (int u = 0; u < 4; ++u)
        p[u] = Ops::Shl<3>(Ops::Mul(Ops::Shl<4>(in[8 * kRev3[u] + b]), kLumaFactor[u][b < 2 ? 0 : 1]));
      R::LumaRows<8>(p, h[b]);
    } else {     // P = mul(X << 4, F) << 1; the reference rounds the product to nearest
      for (int u = 0; u < 8; ++u) {
        const int16_t x = Ops::Shl<4>(in[8 * kRev3[u] + b]);
        const int16_t prod = reference
            ? Wrap16((int32_t(x) * ChromaFactor(u, b, kChromaUnitReference) + 32768) >> 16)
            : Ops::Mul(x, ChromaFactor(u, b, kChromaUnit));
        p[u] = Ops::Shl<1>(prod);
      }
      R::ChromaRows<8>(p, h[b]);
    }
  }
  VerticalToGrid<8>(h, luma, grid);
}

namespace {

// Grid rows that a case keeps, in output order. Quarter-resolution luma pairs rows
// (rowsA[i], rowsB[i]); chroma uses rowsA alone.
struct RowPlan {
  int count;
  int rowsA[8];
  int rowsB[8];
};

RowPlan PlanRows(ReducedLayout l, bool naturalOrder) {
  RowPlan p{};
  if (l.half) {
    if (l.fieldCoded) {
      static const int kRaster[8] = {0, 2, 4, 6, 1, 3, 5, 7};
      p.count = 8;
      for (int i = 0; i < 8; ++i) p.rowsA[i] = naturalOrder ? i : kRaster[i];
    } else {
      p.count = 4;
      for (int i = 0; i < 4; ++i) p.rowsA[i] = 2 * i + (l.oddLines ? 1 : 0);
    }
    return p;
  }
  if (l.fieldCoded) {  // q0..q3: pairs (0,1) (2,3) (4,5) (6,7); chroma rows 0 2 4 6
    p.count = 4;
    for (int i = 0; i < 4; ++i) {
      p.rowsA[i] = 2 * i;
      p.rowsB[i] = 2 * i + 1;
    }
  } else {             // q0, q1: pairs (0,2) (4,6) or (1,3) (5,7); chroma rows 0 4 or 1 5
    p.count = 2;
    const int odd = l.oddLines ? 1 : 0;
    for (int i = 0; i < 2; ++i) {
      p.rowsA[i] = 4 * i + odd;
      p.rowsB[i] = 4 * i + 2 + odd;
    }
  }
  return p;
}

// Quarter-resolution value of output row q, column j (0, 1) at 14-bit scale.
int32_t QuarterWord(const int16_t g[8][4], int bits, bool luma, bool fieldCoded, bool reference,
                    int ra, int rb, int j) {
  const int scale = 14 - bits;
  if (!luma) return g[ra][2 * j] << scale;
  const int ca = 2 * j, cb = 2 * j + 1;
  if (bits == 10 && !fieldCoded && !reference) {
    // Vertical means of 8-bit-precision samples rounded down, horizontal mean rounded up.
    const int32_t ma = ((g[ra][ca] >> 2) + (g[rb][ca] >> 2)) >> 1;
    const int32_t mb = ((g[ra][cb] >> 2) + (g[rb][cb] >> 2)) >> 1;
    return ((ma + mb + 1) >> 1) << 6;
  }
  const int32_t sum = g[ra][ca] + g[rb][ca] + g[ra][cb] + g[rb][cb];
  return sum << (scale - 2);  // exact mean at 14-bit scale
}

}  // namespace

void EmitReducedRaster(const int16_t grid[8][4], int bits, bool luma, ReducedLayout layout,
                       bool reference, uint16_t* dst) {
  const RowPlan plan = PlanRows(layout, false);
  const int scale = 14 - bits;
  if (layout.half) {
    for (int i = 0; i < plan.count; ++i)
      for (int c = 0; c < 4; ++c) dst[4 * i + c] = static_cast<uint16_t>(grid[plan.rowsA[i]][c] << scale);
    return;
  }
  // Groups of 8 words: first output row (2 words), second output row (2 words), filler.
  // Frame-coded: one group (q0, q1); field-coded: (q0, q2) then (q1, q3).
  const int groups = layout.fieldCoded ? 2 : 1;
  for (int g = 0; g < groups; ++g) {
    const int first = g, second = layout.fieldCoded ? g + 2 : 1;
    uint16_t* w = dst + 8 * g;
    for (int j = 0; j < 2; ++j) {
      w[j] = static_cast<uint16_t>(QuarterWord(grid, bits, luma, layout.fieldCoded, reference,
                                               plan.rowsA[first], plan.rowsB[first], j));
      w[2 + j] = static_cast<uint16_t>(QuarterWord(grid, bits, luma, layout.fieldCoded, reference,
                                                   plan.rowsA[second], plan.rowsB[second], j));
    }
    if (reference) {
      for (int k = 0; k < 4; ++k) w[4 + k] = w[k];
    } else if (luma) {
      for (int k = 4; k < 8; ++k) w[k] = 0;
    } else {
      w[4] = w[0];
      w[5] = w[0];
      w[6] = w[2];
      w[7] = w[2];
    }
  }
}

void EmitReducedPlanar(const int16_t grid[8][4], int bits, bool luma, ReducedLayout layout,
                       uint8_t* destination, int n, int32_t pitch, uint32_t planeLines,
                       uint32_t column) {
  if (pitch <= 0) return;
  const uint64_t w = static_cast<uint64_t>(pitch);
  const uint64_t py = layout.half ? w >> 1 : w >> 2;       // bytes per Y line
  const uint64_t pc = layout.half ? w >> 2 : w >> 3;       // bytes per Cb or Cr line
  const uint64_t lines = layout.half ? planeLines : planeLines >> 1;
  const int blockLines = layout.half ? 8 : 4, blockWidth = layout.half ? 4 : 2;
  uint64_t base, stride, col, line0;
  if (n < 4) {
    base = 0;
    stride = py;
    col = (column >> 1) + ((n & 1) ? blockWidth : 0);
    line0 = (n & 2) ? blockLines : 0;
  } else {
    base = lines * py + (n < 6 ? 0 : lines * pc);
    stride = pc;
    col = column >> 2;
    line0 = (n & 1) ? blockLines : 0;
  }
  if (col + blockWidth > stride) return;  // the block's columns lie outside the plane
  const RowPlan plan = PlanRows(layout, true);
  const int shift = bits - 8;  // 10-bit samples are stored at 8-bit precision
  for (int i = 0; i < plan.count; ++i) {
    if (line0 + i >= lines) break;
    uint8_t* out = destination + base + (line0 + i) * stride + col;
    if (layout.half) {
      for (int c = 0; c < 4; ++c) out[c] = static_cast<uint8_t>(grid[plan.rowsA[i]][c] >> shift);
      continue;
    }
    for (int j = 0; j < 2; ++j) {
      int32_t v;
      if (luma) {
        const int ra = plan.rowsA[i], rb = plan.rowsB[i];
        v = (grid[ra][2 * j] + grid[rb][2 * j] + grid[ra][2 * j + 1] + grid[rb][2 * j + 1]) >> 2;
      } else {
        v = grid[plan.rowsA[i]][2 * j];
      }
      out[j] = static_cast<uint8_t>(v >> shift);
    }
  }
}

int32_t ReducedReferenceRun(const int16_t* coefficients, void* destination, uint16_t blockCount,
                            const uint8_t* blockTypes, int bits, ReducedLayout layout,
                            bool planar, int32_t pitch, uint32_t planeLines, uint32_t column) {
  int16_t grid[8][4];
  for (int b = 0; b < blockCount; ++b) {
    const uint8_t type = blockTypes[b % kBlocksPerMacroblock];
    if (type == 0) continue;
    const bool luma = type == 1;
    if (bits == 10) ReducedGrid10(coefficients + 64 * b, luma, true, grid);
    else ReducedGrid8(coefficients + 64 * b, luma, true, grid);
    if (planar)
      EmitReducedPlanar(grid, bits, luma, layout, static_cast<uint8_t*>(destination), b % 8, pitch,
                        planeLines, column);
    else
      EmitReducedRaster(grid, bits, luma, layout, true, static_cast<uint16_t*>(destination) + 64 * b);
  }
  return kKernelOk;
}

}  // namespace idct

int32_t CBaseIDCT_10Bit_Half_QuartRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                                    uint16_t blockCount, const uint8_t* blockTypes,
                                                    const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  return idct::ReducedReferenceRun(coefficients, destination, blockCount, blockTypes, 10,
                                   idct::MakeReducedLayout(resolution, frameCoded, fieldLayout),
                                   planarOutput != 0, planarPitch, planarLines,
                                   callParams ? callParams->planarColumn : 0);
}

int32_t CBaseIDCT_8Bit_Half_QuartRes_IEEE::Inverse(const int16_t* coefficients, void* destination,
                                                   uint16_t blockCount, const uint8_t* blockTypes,
                                                   const IDCTCallParams* callParams) {
  if (const int32_t rc = CheckCall(coefficients, destination, blockTypes, callParams)) return rc;
  return idct::ReducedReferenceRun(coefficients, destination, blockCount, blockTypes, 8,
                                   idct::MakeReducedLayout(resolution, frameCoded, fieldLayout),
                                   planarOutput != 0, planarPitch, planarLines,
                                   callParams ? callParams->planarColumn : 0);
}
