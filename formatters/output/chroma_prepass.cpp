// Chroma pre-pass (modes 32 and 8): horizontal or vertical chroma doubling inside a record.
#include "formatters/output/chroma_prepass.h"

#include <cstring>

namespace {

constexpr uint32_t kRecordSamples = 512;

// A sample cut to 8-bit precision, and the truncated mean of two at 8-bit precision.
uint16_t Q(uint16_t x) {
  const uint32_t c = x >> 6;
  return static_cast<uint16_t>((c > 255 ? 255 : c) * 64);
}
uint16_t H(uint16_t a, uint16_t b) {
  const uint32_t c = (uint32_t(a) + b) >> 7;
  return static_cast<uint16_t>((c > 255 ? 255 : c) * 64);
}

void CutRange(uint16_t* r, uint32_t start, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) r[start + i] = Q(r[start + i]);
}

// Mode 32 at full resolution: the 8 x 8 block at s becomes 8 rows of 16 (two blocks at s
// and s + 64), each row doubled horizontally.
void Horizontal1(uint16_t* r, uint32_t s, bool keepMidpoint) {
  uint16_t src[64];
  std::memcpy(src, r + s, sizeof(src));
  for (uint32_t row = 0; row < 8; ++row) {
    const uint16_t* x = src + 8 * row;
    uint16_t t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = Q(x[i]);
      t[2 * i + 1] = i < 7 ? H(x[i], x[i + 1]) : Q(x[7]);
    }
    if (keepMidpoint) t[7] = Q(x[3]);
    std::memcpy(r + s + 8 * row, t, 8 * sizeof(uint16_t));
    std::memcpy(r + s + 64 + 8 * row, t + 8, 8 * sizeof(uint16_t));
  }
}

// Mode 8 at full resolution: the block at s becomes 16 rows of 8 at s (rows 0-7) and
// s + 64 (rows 8-15); the top phase for the first block, the bottom phase for the second.
void Vertical1(uint16_t* r, uint32_t s, bool bottomPhase) {
  uint16_t in[8][8];
  std::memcpy(in, r + s, sizeof(in));
  uint16_t out[16][8];
  auto plain = [&](int o, int i) { for (int c = 0; c < 8; ++c) out[o][c] = Q(in[i][c]); };
  auto mean = [&](int o, int a, int b) { for (int c = 0; c < 8; ++c) out[o][c] = H(in[a][c], in[b][c]); };
  if (!bottomPhase) {
    for (int k = 0; k < 3; ++k) {
      plain(4 * k, 2 * k);
      plain(4 * k + 1, 2 * k + 1);
      mean(4 * k + 2, 2 * k, 2 * k + 2);
      mean(4 * k + 3, 2 * k + 1, 2 * k + 3);
    }
    plain(12, 6); plain(13, 7); plain(14, 6); plain(15, 7);
  } else {
    plain(0, 0); plain(1, 1); plain(2, 0); plain(3, 1);
    for (int k = 1; k < 4; ++k) {
      mean(4 * k, 2 * k - 2, 2 * k);
      mean(4 * k + 1, 2 * k - 1, 2 * k + 1);
      plain(4 * k + 2, 2 * k);
      plain(4 * k + 3, 2 * k + 1);
    }
  }
  std::memcpy(r + s, out, sizeof(out));
}

// Mode 8 at half resolution: 4 rows of 4 at s become 8 rows (s rows 0-3, s + 64 rows 4-7).
void Vertical2(uint16_t* r, uint32_t s, bool bottomPhase) {
  uint16_t in[4][4];
  std::memcpy(in, r + s, sizeof(in));
  // Each output row: a source row (b < 0) or the mean of rows a and b.
  static const int kTop[8][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 2}, {2, -1}, {2, 3}, {3, -1}, {3, -1}};
  static const int kBottom[8][2] = {{0, -1}, {0, -1}, {0, 1}, {1, -1}, {1, 2}, {2, -1}, {2, 3}, {3, -1}};
  const int (*map)[2] = bottomPhase ? kBottom : kTop;
  for (int o = 0; o < 8; ++o) {
    uint16_t* d = r + s + (o < 4 ? 4 * o : 64 + 4 * (o - 4));
    for (int c = 0; c < 4; ++c)
      d[c] = map[o][1] < 0 ? Q(in[map[o][0]][c]) : H(in[map[o][0]][c], in[map[o][1]][c]);
  }
}

bool Inside(uint32_t start, uint32_t count) { return start + count <= kRecordSamples; }

}  // namespace

bool RunChromaPrePass(const CDCTOutputFormatter& f, uint16_t* samples, uint32_t mbCount,
                      const FormatCallParams* params) {
  const uint32_t mode = f.chromaMode;
  const uint32_t d = f.resolutionDivisor;
  if ((mode != kChromaHalfWidth && mode != kChromaHalfHeight) || !IsResolutionCode(d)) return true;
  const uint32_t p4 = 8u * f.BlockOffsetTable[4], p5 = 8u * f.BlockOffsetTable[5];
  const uint32_t p6 = 8u * f.BlockOffsetTable[6], p7 = 8u * f.BlockOffsetTable[7];
  bool inside = false;
  if (d == kResolutionFull) inside = Inside(p6, 256);
  else if (mode == kChromaHalfWidth) inside = Inside(p6, 128) && Inside(p4, 128) && Inside(p7, 32) && Inside(p5, 32);
  else if (d == kResolutionHalf) inside = Inside(p6, 208);
  else inside = Inside(p6, 8) && Inside(p7, 4) && Inside(p4, 8) && Inside(p5, 4);
  if (!inside) return false;
  const bool keepMidpoint = params != nullptr && params->keepMidpoint != 0;

  for (uint32_t m = 0; m < mbCount; ++m) {
    uint16_t* r = samples + size_t(kRecordSamples) * m;
    if (mode == kChromaHalfWidth && d == kResolutionFull) {
      Horizontal1(r, p6, keepMidpoint);
      Horizontal1(r, p6 + 128, keepMidpoint);
    } else if (mode == kChromaHalfWidth) {
      // Rows of 4 (half) or 2 (quarter) samples; even source rows stay in the first block,
      // odd ones move to the second, no averaging.
      const uint32_t n = d == kResolutionHalf ? 4 : 2;
      const uint32_t pairs[2][2] = {{p6, p7}, {p4, p5}};
      for (const auto& pr : pairs) {
        CutRange(r, pr[0], 128);
        uint16_t src[64];
        std::memcpy(src, r + pr[0], sizeof(src));
        if (d == kResolutionHalf) {
          for (uint32_t k = 0; k <= 4; ++k) std::memcpy(r + pr[0] + n * k, src + n * 2 * k, n * 2);
          for (uint32_t k = 0; k < 4; ++k) std::memcpy(r + pr[1] + n * k, src + n * (2 * k + 1), n * 2);
        } else {
          std::memcpy(r + pr[0] + n, src + 2 * n, n * 2);
          std::memcpy(r + pr[1], src + n, n * 2);
          std::memcpy(r + pr[1] + n, src + 3 * n, n * 2);
        }
      }
    } else if (d == kResolutionFull) {
      Vertical1(r, p6, false);
      Vertical1(r, p6 + 128, true);
    } else if (d == kResolutionHalf) {
      Vertical2(r, p6, false);
      Vertical2(r, p6 + 128, true);
    } else {
      uint16_t a[8], b[8];
      std::memcpy(a, r + p6, sizeof(a));
      std::memcpy(b, r + p4, sizeof(b));
      for (int i = 0; i < 4; ++i) r[p6 + i] = Q(a[i]);
      for (int i = 0; i < 4; ++i) r[p7 + i] = Q(a[4 + i]);
      // Rows of 2: i0, h(i0,i1), h(i1,i2), h(i2,i3).
      for (int c = 0; c < 2; ++c) {
        r[p4 + c] = Q(b[c]);
        r[p4 + 2 + c] = H(b[c], b[2 + c]);
        r[p4 + 4 + c] = H(b[2 + c], b[4 + c]);
        r[p4 + 6 + c] = H(b[4 + c], b[6 + c]);
      }
      for (int i = 0; i < 4; ++i) r[p5 + i] = r[p4 + 4 + i];
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------
// The SSE2 writers' pre-pass.
// ---------------------------------------------------------------------------------
namespace {

uint16_t Cut(uint32_t v) { return static_cast<uint16_t>(v & ~uint32_t(63)); }
uint16_t Avg(uint16_t a, uint16_t b) { return static_cast<uint16_t>((uint32_t(a) + b + 1) >> 1); }
// Mean of two samples on their 8-bit values.
uint16_t Avg8(uint16_t a, uint16_t b) { return static_cast<uint16_t>((((a >> 6) + (b >> 6) + 1) >> 1) << 6); }

// Rows R0..R7 of the source block at s in the input side's arrangement.
void ArrangedRows(const uint16_t* r, uint32_t s, uint16_t rows[8][8]) {
  for (int k = 0; k < 8; ++k) {
    const int a = k < 4 ? k : 7 - k, b = k < 4 ? k + 4 : 11 - k, col = k < 4 ? 0 : 4;
    for (int i = 0; i < 4; ++i) {
      rows[k][i] = r[s + 8 * a + col + i];
      rows[k][4 + i] = r[s + 8 * b + col + i];
    }
  }
}

void Sse2Horizontal(uint16_t* r, uint32_t s, bool edge) {
  uint16_t rows[8][8];
  ArrangedRows(r, s, rows);
  for (int k = 0; k < 8; ++k) {
    const uint16_t* x = rows[k];
    uint16_t t[16];
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = x[i];
      t[2 * i + 1] = i < 7 ? Avg(x[i], x[i + 1]) : x[7];
    }
    if (edge) t[7] = x[3];
    for (int i = 0; i < 8; ++i) {
      r[s + 8 * k + i] = Cut(t[i]);
      r[s + 64 + 8 * k + i] = Cut(t[8 + i]);
    }
  }
}

void Sse2Vertical1(uint16_t* r, uint32_t s, bool bottomPhase) {
  uint16_t R[8][8];
  ArrangedRows(r, s, R);
  // Output line: a source row (b < 0) or the mean of rows a and b.
  static const int kTop[16][2] = {{0, -1}, {1, -1}, {0, 2}, {1, 3}, {2, -1}, {3, -1}, {2, 4}, {3, 5},
                                  {4, -1}, {5, -1}, {4, 6}, {5, 7}, {6, -1}, {7, -1}, {6, -1}, {7, -1}};
  static const int kBottom[16][2] = {{0, -1}, {1, -1}, {0, -1}, {1, -1}, {0, 2}, {1, 3}, {2, -1}, {3, -1},
                                     {2, 4}, {3, 5}, {4, -1}, {5, -1}, {4, 6}, {5, 7}, {6, -1}, {7, -1}};
  const int (*map)[2] = bottomPhase ? kBottom : kTop;
  for (int line = 0; line < 16; ++line)
    for (int i = 0; i < 8; ++i) {
      const uint16_t v = map[line][1] < 0 ? R[map[line][0]][i] : Avg(R[map[line][0]][i], R[map[line][1]][i]);
      r[s + 8 * line + i] = Cut(v);
    }
}

}  // namespace

bool RunSse2ChromaPrePass(const CDCTOutputFormatter& f, uint16_t* samples, uint32_t mbCount,
                          const FormatCallParams* params) {
  const uint32_t mode = f.chromaMode;
  const uint32_t d = f.resolutionDivisor;
  if (mode != kChromaHalfWidth && mode != kChromaHalfHeight) return true;
  if (d != kResolutionFull && (mode == kChromaHalfWidth || !IsResolutionCode(d))) return true;  // nothing to do
  const uint32_t cb0 = 8u * f.BlockOffsetTable[4], cb1 = 8u * f.BlockOffsetTable[5];
  const uint32_t cr0 = 8u * f.BlockOffsetTable[6], cr1 = 8u * f.BlockOffsetTable[7];
  if (d == kResolutionFull && !Inside(cr0, 256)) return false;
  if (d != kResolutionFull && !(Inside(cb0, 16) && Inside(cb1, 16) && Inside(cr0, 16) && Inside(cr1, 16))) return false;
  const bool edge = params != nullptr && params->keepMidpoint != 0;
  for (uint32_t m = 0; m < mbCount; ++m) {
    uint16_t* r = samples + size_t(kRecordSamples) * m;
    if (mode == kChromaHalfWidth) {
      Sse2Horizontal(r, cr0, edge);
      Sse2Horizontal(r, cr0 + 128, edge);
    } else if (d == kResolutionFull) {
      Sse2Vertical1(r, cr0, false);
      Sse2Vertical1(r, cr0 + 128, true);
    } else if (d == kResolutionHalf) {
      // Rows of 4 samples, two per block line: Cr from Cr0, Cb from Cr1 (read first).
      uint16_t crRows[4][4], cbRows[4][4];
      for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 4; ++i) {
          crRows[k][i] = r[cr0 + 4 * k + i];
          cbRows[k][i] = r[cr1 + 4 * k + i];
        }
      static const int kCr[8][2] = {{0, -1}, {0, 1}, {1, -1}, {1, 2}, {2, -1}, {2, 3}, {3, -1}, {3, -1}};
      static const int kCb[8][2] = {{0, -1}, {0, -1}, {0, 1}, {1, -1}, {1, 2}, {2, -1}, {2, 3}, {3, -1}};
      for (int o = 0; o < 8; ++o)
        for (int i = 0; i < 4; ++i) {
          const uint32_t crAt = (o < 4 ? cr0 : cr1) + 4 * (o % 4) + i;
          const uint32_t cbAt = (o < 4 ? cb0 : cb1) + 4 * (o % 4) + i;
          r[crAt] = kCr[o][1] < 0 ? Cut(crRows[kCr[o][0]][i]) : Avg8(crRows[kCr[o][0]][i], crRows[kCr[o][1]][i]);
          r[cbAt] = kCb[o][1] < 0 ? Cut(cbRows[kCb[o][0]][i]) : Avg8(cbRows[kCb[o][0]][i], cbRows[kCb[o][1]][i]);
        }
    } else {
      // Rows of 2 samples: Cb0 (a0, a1) -> mean, a1; Cb1 (b0, b1) -> mean, mean.
      for (int i = 0; i < 2; ++i) {
        const uint16_t a0 = r[cb0 + i], a1 = r[cb0 + 2 + i], b0 = r[cb1 + i], b1 = r[cb1 + 2 + i];
        r[cb0 + i] = Avg8(a0, a1);
        r[cb0 + 2 + i] = Cut(a1);
        r[cb1 + i] = r[cb1 + 2 + i] = Avg8(b0, b1);
      }
    }
  }
  return true;
}
