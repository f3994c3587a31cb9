// Coefficient blocks for the inverse DCT tests: a double-precision 8x8 DCT pair in the
// transform's input layout, generators for random, extreme and picture-like blocks, and
// the twin-class table entry and set-up both test files use.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "transforms/idct.h"
#include "support/test_support.h"

namespace idcttest {

// Block types of a decoder's macroblock: four luma, two Cb, two Cr.
inline const uint8_t kTypes[8] = {1, 1, 1, 1, 2, 2, 3, 3};

template <class T>
CInverseDCT* New() { return new T(); }

// One depth of a class family: the SSE2 class and its reference twin.
struct TwinCase {
  const char* name;
  int bits;
  CInverseDCT* (*makeOpt)();
  CInverseDCT* (*makeBase)();
};

// Owns the kernel and expects Init to accept p.
inline std::unique_ptr<CInverseDCT> Ready(CInverseDCT* raw, const IDCTParams& p = IDCTParams()) {
  std::unique_ptr<CInverseDCT> k(raw);
  EXPECT_EQ(0, k->Init(&p));
  return k;
}

// Runs the kernel in place on a guarded copy of the blocks (all of them, or the first
// `blocks`) and expects 0 with the guards intact; returns every word afterwards.
inline std::vector<uint16_t> RunInPlace(CInverseDCT& k, const std::vector<int16_t>& coeffs,
                                        const uint8_t* types = kTypes, size_t blocks = 0) {
  testsupport::GuardedBuffer buf(coeffs.size() * 2);
  std::memcpy(buf.data(), coeffs.data(), coeffs.size() * 2);
  IDCTCallParams cp;
  const uint16_t count = static_cast<uint16_t>(blocks ? blocks : coeffs.size() / 64);
  EXPECT_EQ(0, k.Inverse(reinterpret_cast<const int16_t*>(buf.data()), buf.data(), count, types, &cp));
  EXPECT_TRUE(buf.GuardsIntact());
  std::vector<uint16_t> out(coeffs.size());
  std::memcpy(out.data(), buf.data(), coeffs.size() * 2);
  return out;
}

constexpr int kRev3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
// Element of the coefficient of horizontal frequency u and vertical frequency v.
inline int Element(int u, int v) { return 8 * kRev3[u] + kRev3[v]; }

inline double Alpha(int k) { return k == 0 ? std::sqrt(0.125) : 0.5; }
inline double Basis(int n, int k, int points) {  // cos((2n + 1) k pi / (2 points))
  return std::cos((2 * n + 1) * k * M_PI / (2.0 * points));
}

// Orthonormal forward DCT of pixels (raster, 8x8) minus mid, rounded, in the input layout.
inline void ForwardDct(const int pixels[64], int mid, int16_t out[64]) {
  for (int u = 0; u < 8; ++u)
    for (int v = 0; v < 8; ++v) {
      double sum = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) sum += (pixels[8 * y + x] - mid) * Basis(x, u, 8) * Basis(y, v, 8);
      out[Element(u, v)] = static_cast<int16_t>(std::lround(sum * Alpha(u) * Alpha(v)));
    }
}

// Double-precision inverse of a coefficient block: sample (y, x) without the midpoint.
// horizontalPoints 4 keeps u < 4 on a 4-point grid (the half-width luma transform).
inline double InverseAt(const int16_t in[64], int y, int x, int horizontalPoints = 8) {
  double sum = 0;
  const int us = horizontalPoints == 8 ? 8 : 4;
  for (int u = 0; u < us; ++u)
    for (int v = 0; v < 8; ++v)
      sum += in[Element(u, v)] * Alpha(u) * Alpha(v) * Basis(x, u, horizontalPoints) * Basis(y, v, 8);
  return sum;
}

// Picture-like block: a smooth gradient plus noise, forward transformed and coarsely
// quantised the way a decoder sees it (multiples of a step, high frequencies sparser).
inline void RealisticBlock(testsupport::TestRng& rng, int bits, int16_t out[64]) {
  const int max = (1 << bits) - 1, mid = 1 << (bits - 1);
  int pixels[64];
  const int base = rng.Range(0, max), gx = rng.Range(-max / 16, max / 16), gy = rng.Range(-max / 16, max / 16);
  const int noise = rng.Range(0, max / 8);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      int p = base + gx * (x - 4) + gy * (y - 4) + rng.Range(-noise, noise);
      pixels[8 * y + x] = p < 0 ? 0 : (p > max ? max : p);
    }
  ForwardDct(pixels, mid, out);
  const int step = rng.Range(1, 6);
  for (int i = 1; i < 64; ++i) out[i] = static_cast<int16_t>((out[i] / step) * step);
}

// Input kinds of the twin tests, extremes first.
enum class Kind { kAllMin, kAllMax, kAlternating, kAlternatingSmall, kDcOnly, kRandomSmall,
                  kRandomFull, kRealistic };
inline const char* KindName(Kind k) {
  static const char* names[] = {"all-min", "all-max", "alternating", "alternating-1023", "dc-only",
                                "random-small", "random-full", "realistic"};
  return names[static_cast<int>(k)];
}

// Fills one block. small: |x| <= limit (the range a valid stream produces).
inline void MakeBlock(Kind kind, testsupport::TestRng& rng, int bits, int limit, int16_t out[64]) {
  for (int i = 0; i < 64; ++i) {
    switch (kind) {
      case Kind::kAllMin: out[i] = -32768; break;
      case Kind::kAllMax: out[i] = 32767; break;
      case Kind::kAlternating: out[i] = (i & 1) ? -32768 : 32767; break;
      case Kind::kAlternatingSmall: out[i] = static_cast<int16_t>(((i ^ (i >> 3)) & 1) ? -limit : limit); break;
      case Kind::kDcOnly: out[i] = static_cast<int16_t>(i == 0 ? rng.Range(-limit, limit) : 0); break;
      case Kind::kRandomSmall: out[i] = static_cast<int16_t>(rng.Range(-limit, limit)); break;
      case Kind::kRandomFull: out[i] = static_cast<int16_t>(rng.Range(-32768, 32767)); break;
      case Kind::kRealistic: break;
    }
  }
  if (kind == Kind::kRealistic) RealisticBlock(rng, bits, out);
}

}  // namespace idcttest
