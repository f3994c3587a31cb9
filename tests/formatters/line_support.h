// Helpers of the YCbCr line and semi-planar writer tests: planar test lines, the
// reference twins' 4:2:2 packing of one line, the line a stated rule selects (chroma mean,
// re-matrixing, every d-th pixel pair), and the comparison of a guarded output with its
// expected lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "formatters/output/yuv_output.h"
#include "output_info.h"
#include "support/test_support.h"
#include "transforms/color_conversion.h"

namespace linetest {

using outputtest::MakeInfo;
using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;

inline constexpr uint8_t kFill = 0xEE;

inline uint32_t PixelBytes(uint32_t pf) { return pf == kPixel8Bit ? 2 : pf == kPixelFloat ? 8 : 4; }

// Planar lines: `lines` lines of w luma and (w + 1) / 2 of each chroma, back to back.
template <class T>
struct Planes {
  std::vector<T> y, cb, cr;
  uint32_t w = 0;
  size_t Cw() const { return (size_t(w) + 1) / 2; }
  Planes(uint32_t width, uint32_t lines) : y(size_t(width) * lines), cb(((size_t(width) + 1) / 2) * lines),
                                           cr(((size_t(width) + 1) / 2) * lines), w(width) {}
};

// Iterations 0..3: all 0, all at the top of the range, alternating, all 65535 (10-bit)
// / 128 (8-bit); then random values (every third run over the whole word for 10-bit).
template <class T>
void FillPlanes(Planes<T>& p, int iter, TestRng& rng) {
  const int top = sizeof(T) == 2 ? 1023 : 255;
  auto value = [&](size_t i) -> T {
    switch (iter) {
      case 0: return 0;
      case 1: return T(top);
      case 2: return T(i % 2 ? top : 0);
      case 3: return T(sizeof(T) == 2 ? 65535 : 128);
      default: return T(rng.Range(0, sizeof(T) == 2 && iter % 3 == 0 ? 65535 : top));
    }
  };
  for (size_t i = 0; i < p.y.size(); ++i) p.y[i] = value(i);
  for (size_t i = 0; i < p.cb.size(); ++i) p.cb[i] = value(i + 1), p.cr[i] = value(i + 7);
}

// The reference twin's 4:2:2 packing of one line of `w` pixels (no re-matrixing): the
// bytes every line of the expected output is made of.
inline std::vector<uint8_t> RefLine(uint32_t pf, const uint16_t* y, const uint16_t* cb, const uint16_t* cr, uint32_t w,
                             uint32_t order) {
  std::unique_ptr<CDCTOutputFormatter> f;
  switch (pf) {
    case kPixel8Bit: f = std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR_10BitIn>(); break;
    case kPixel16Bit10: f = std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_10_6_10BitIn>(); break;
    case kPixel2_14: f = std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14_10BitIn>(); break;
    default: f = std::make_unique<CBaseDCTOutputFormatterYUV_FLOAT_10BitIn>(); break;
  }
  FormatterInfo_t info = MakeInfo(static_cast<uint16_t>(w), 16, 1, 1, 1, order);
  f->Init(&info);
  std::vector<uint16_t> yy(y, y + w), cc(cb, cb + (w + 1) / 2), rr(cr, cr + (w + 1) / 2);
  std::vector<uint8_t> out(size_t(w) * PixelBytes(pf));
  EXPECT_EQ(0, f->FormatLines(yy.data(), cc.data(), rr.data(), out.data(), 0, 1, nullptr));
  return out;
}
inline std::vector<uint8_t> RefLine(uint32_t pf, const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint32_t w,
                             uint32_t order) {
  std::vector<uint8_t> out(size_t(w) * PixelBytes(pf));
  if (pf == kPixel16Bit10) {  // its reference class writes no 8-bit lines: the words v x 256
    for (uint32_t j = 0; 2 * j < w; ++j) {
      const uint16_t c[4] = {uint16_t(y[2 * j] << 8), uint16_t(cb[j] << 8),
                             uint16_t(2 * j + 1 < w ? y[2 * j + 1] << 8 : 0), uint16_t(cr[j] << 8)};
      const int pos[4] = {order == 2 ? 1 : 0, order == 2 ? 0 : 1, order == 2 ? 3 : 2, order == 2 ? 2 : 3};
      for (int k = 0; k < 4; ++k)
        if (size_t(8 * j + 2 * pos[k]) < out.size()) std::memcpy(&out[8 * j + 2 * pos[k]], &c[k], 2);
    }
    return out;
  }
  std::unique_ptr<CDCTOutputFormatter> f;
  if (pf == kPixel8Bit) f = std::make_unique<CBaseDCTOutputFormatter_YUV_UCHAR>();
  else f = std::make_unique<CBaseDCTOutputFormatterYUV_USHORT_2_14>();
  FormatterInfo_t info = MakeInfo(static_cast<uint16_t>(w), 16, 1, 1, 1, order);
  f->Init(&info);
  std::vector<uint8_t> yy(y, y + w), cc(cb, cb + (w + 1) / 2), rr(cr, cr + (w + 1) / 2);
  EXPECT_EQ(0, f->FormatLines(yy.data(), cc.data(), rr.data(), out.data(), 0, 1, nullptr));
  return out;
}

// One output line as a stated rule selects it: a luma line, a chroma line or the rounded
// mean of two, re-matrixed (component code 4) and then cut to every d-th pixel pair.
template <class T>
struct Expanded {
  std::vector<T> y, cb, cr;
  uint32_t w;
};
template <class T>
Expanded<T> Expand(const Planes<T>& p, size_t luma, int64_t a, int64_t b, uint32_t cc, uint32_t d) {
  Expanded<T> e{std::vector<T>(p.y.begin() + luma * p.w, p.y.begin() + (luma + 1) * p.w), {}, {}, p.w};
  for (size_t i = 0; i < p.Cw(); ++i) {
    uint32_t cb = p.cb[size_t(a) * p.Cw() + i], cr = p.cr[size_t(a) * p.Cw() + i];
    if (b >= 0) cb = (cb + p.cb[size_t(b) * p.Cw() + i] + 1) >> 1, cr = (cr + p.cr[size_t(b) * p.Cw() + i] + 1) >> 1;
    e.cb.push_back(T(cb)), e.cr.push_back(T(cr));
  }
  if (cc == kComponentYcbcr601) {
    FormatterInfo_t info = MakeInfo(static_cast<uint16_t>(p.w), 16, 1, 1, 1, 1, cc);
    BaseColorConversion c;
    c.SetInfo(&info);
    e.y.resize(e.y.size() + 1);  // the conversion reads whole pairs
    if constexpr (sizeof(T) == 2) {
      EXPECT_EQ(0, c.ConvertLines10(e.y.data(), e.cb.data(), e.cr.data(), e.y.data(), e.cb.data(), e.cr.data()));
    } else {
      c.ConvertLines8(e.y.data(), e.cb.data(), e.cr.data(), e.y.data(), e.cb.data(), e.cr.data());
    }
  }
  if (d > 1) {
    Expanded<T> q{{}, {}, {}, p.w / d};
    for (uint32_t k = 0; 2 * k < q.w; ++k) {
      q.y.push_back(e.y[2 * d * k]);
      q.y.push_back(2 * k + 1 < q.w ? e.y[2 * d * k + d] : 0);
      q.cb.push_back(e.cb[d * k]), q.cr.push_back(e.cr[d * k]);
    }
    return q;
  }
  return e;
}

// Where line i of a multi-line call lands, and how long it is.
struct Placed {
  uint64_t offset;
  std::vector<uint8_t> bytes;
};

// The guarded output of a writer compared with the expected lines: each line's bytes at
// its offset, the fill everywhere else.
inline void ExpectLines(const GuardedBuffer& got, const std::vector<Placed>& want, const std::string& what) {
  std::vector<uint8_t> model(got.size(), kFill);
  for (const Placed& p : want) {
    ASSERT_LE(p.offset + p.bytes.size(), model.size()) << what;
    std::memcpy(model.data() + p.offset, p.bytes.data(), p.bytes.size());
  }
  ASSERT_TRUE(got.GuardsIntact()) << what;
  ASSERT_EQ(-1, FirstDifference(model.data(), got.data(), model.size())) << what;
}

// An output line as a stated 4:2:0 rule selects it: its luma line and chroma line a, or
// the mean of a and b. Chroma lines before the first and after the last of the call's n
// lines are not there: a mean that would need one takes the one inside.
struct ModelRow {
  uint32_t out;
  size_t luma;
  int64_t a, b;
};
inline ModelRow Inside(uint32_t out, size_t luma, int64_t a, int64_t b, int64_t n) {
  if (b < 0 || b >= n) return {out, luma, a, -1};
  if (a < 0) return {out, luma, b, -1};
  return {out, luma, a, b};
}

}  // namespace linetest
