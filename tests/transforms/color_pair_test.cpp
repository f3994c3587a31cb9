// Colour conversion twins: OptColorConversion against BaseColorConversion on the same
// lines and macroblock records, with guard bytes and a printed seed. The one stated
// difference: the SSE2 line operations also convert the samples between the even-rounded
// width and the 16/32-rounded width, so lines are compared up to the even width.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "color_configured.h"
#include "transforms/color_conversion.h"
#include "support/test_support.h"

using testsupport::FirstDifference;
using testsupport::GuardedBuffer;
using testsupport::TestRng;
using testsupport::TestSeed;

namespace {

// Runs the plain and the SSE2 colour converters on identical input and demands identical bytes.
// RunLines covers whole sample lines and Blocks10OptMatchesBase covers macroblock records; both
// fill one source through Sample, copy it for each converter that works in place, configure the
// two classes alike, then check the guards before comparing output. The iteration number drives
// the sweep: it picks the mode from this table by iter % 4, the sample pattern and, for blocks,
// the divisor, layout and frame settings.
const uint32_t kModes[] = {4, 8, 0, 2};

using colortest::Configured;

// Sample generators by iteration: extremes first, then realistic, then random.
uint32_t Sample(int iter, uint32_t i, uint32_t maxValue, uint32_t anyValue, TestRng& rng) {
  switch (iter) {
    case 0: return 0;
    case 1: return maxValue;
    case 2: return i % 2 ? 0 : maxValue;
    case 3: return anyValue;  // beyond the range: masked (10-bit) and clamped
    // 7919 leaves remainder 2 when divided by 3, so the product is divisible by 3 exactly when i
    // is: every third sample is 0, the rest are maxValue.
    case 4: return (i * 7919) % 3 ? maxValue : 0;
    default:
      // A 64-sample sawtooth from about half to three quarters of the range; for maxValue 255 it
      // climbs from 127 to 127 + 62, plus up to 3 of noise.
      if (iter < 40) return std::min<uint32_t>(maxValue, maxValue / 2 + (i % 64) * maxValue / 256 + rng.Range(0, 3));
      if (iter < 120) return uint32_t(rng.Range(0, int(maxValue)));
      return uint32_t(rng.Range(0, int(anyValue)));
  }
}

// Both sample types are sized with the 8-bit helpers, so ColorLineLuma10(width) must not exceed
// ColorLineLuma8(width), and each chroma plane must hold half the luma count, or the fill in
// RunLines would run past the buffers.
template <class T>
struct Line {
  explicit Line(uint32_t width)
      : y(ColorLineLuma8(width) * sizeof(T)), cb(ColorLineChroma8(width) * sizeof(T)),
        cr(ColorLineChroma8(width) * sizeof(T)) {}
  T* Y() { return reinterpret_cast<T*>(y.data()); }
  T* Cb() { return reinterpret_cast<T*>(cb.data()); }
  T* Cr() { return reinterpret_cast<T*>(cr.data()); }
  bool Intact() const { return y.GuardsIntact() && cb.GuardsIntact() && cr.GuardsIntact(); }
  GuardedBuffer y, cb, cr;
};

// tenBit sets the value range and luma count while sizeof(T) selects the converter, so the two
// arguments must agree.
template <class T>
void RunLines(bool tenBit) {
  TestRng rng(TestSeed());
  // For 8-bit lines both limits are 255, so pattern 3 repeats pattern 1 there; only 10-bit lines
  // get out-of-range samples.
  const uint32_t maxValue = tenBit ? 1023 : 255, anyValue = tenBit ? 65535 : 255;
  for (int iter = 0; iter < 400; ++iter) {
    const uint32_t mode = kModes[iter % 4];
    // Widths 1920, 1916 down to 1892 come first, so the extreme patterns run on long lines; random
    // widths then bring in odd and very short ones.
    const uint32_t width = iter < 8 ? 1920 - 4 * iter : uint32_t(rng.Range(1, 1920));
    // The SSE2 class runs in place on its input (as the formatters call it), the
    // reference into separate outputs.
    Line<T> in(width), want(width), got(width);
    const uint32_t luma = tenBit ? ColorLineLuma10(width) : ColorLineLuma8(width);
    for (uint32_t i = 0; i < luma; ++i) in.Y()[i] = T(Sample(iter, i, maxValue, anyValue, rng));
    // Each plane gets its own index. In pattern 2 Cb alternates in opposite phase to luma; in
    // pattern 4 the index 3 * i is always divisible by 3, so Cr is all zero while Cb is not.
    for (uint32_t i = 0; i < luma / 2; ++i) {
      in.Cb()[i] = T(Sample(iter, i + 1, maxValue, anyValue, rng));
      in.Cr()[i] = T(Sample(iter, 3 * i, maxValue, anyValue, rng));
    }
    std::memcpy(got.y.data(), in.y.data(), in.y.size());
    std::memcpy(got.cb.data(), in.cb.data(), in.cb.size());
    std::memcpy(got.cr.data(), in.cr.data(), in.cr.size());
    const auto base = Configured<BaseColorConversion>(mode, width, 1, 1, 7);
    const auto opt = Configured<OptColorConversion>(mode, width, 1, 1, 7);
    // The choice must be made at compile time: the branch not taken is discarded, so T* never has
    // to match the other depth's parameter type.
    if constexpr (sizeof(T) == 2) {
      ASSERT_EQ(0, base.ConvertLines10(in.Y(), in.Cb(), in.Cr(), want.Y(), want.Cb(), want.Cr()));
      opt.ConvertLines10(got.Y(), got.Cb(), got.Cr(), got.Y(), got.Cb(), got.Cr());
    } else {
      base.ConvertLines8(in.Y(), in.Cb(), in.Cr(), want.Y(), want.Cb(), want.Cr());
      opt.ConvertLines8(got.Y(), got.Cb(), got.Cr(), got.Y(), got.Cb(), got.Cr());
    }
    // An odd width still owns a full chroma sample: 1919 gives 960 pairs, hence 1920 luma and 960
    // samples of each chroma plane compared.
    const uint32_t pairs = (width + 1) / 2;
    const std::string what = std::string(tenBit ? "Lines10" : "Lines8") + " mode " + std::to_string(mode) +
                             " width " + std::to_string(width) + " iter " + std::to_string(iter);
    ASSERT_TRUE(want.Intact() && got.Intact()) << what;
    ASSERT_EQ(-1, FirstDifference(want.y.data(), got.y.data(), 2 * pairs * sizeof(T))) << what << " luma";
    ASSERT_EQ(-1, FirstDifference(want.cb.data(), got.cb.data(), pairs * sizeof(T))) << what << " Cb";
    ASSERT_EQ(-1, FirstDifference(want.cr.data(), got.cr.data(), pairs * sizeof(T))) << what << " Cr";
  }
}

TEST(ColorPair, Lines10OptMatchesBase) { RunLines<uint16_t>(true); }
TEST(ColorPair, Lines8OptMatchesBase) { RunLines<uint8_t>(false); }

TEST(ColorPair, Blocks10OptMatchesBase) {
  TestRng rng(TestSeed());
  const uint32_t divisors[] = {1, 2, 4, 3}, layouts[] = {7, 3, 5, 1, 2, 8, 0};
  for (int iter = 0; iter < 600; ++iter) {
    // The divisions act as digits of a counter: 4 modes x 4 divisors x 7 layouts make 112 cases,
    // then frameCoded flips, then alt, so 448 iterations visit each combination once. Iteration
    // 117 gives mode 8, divisor 2, layout 7, frameCoded 1, alt 0.
    const uint32_t mode = kModes[iter % 4], divisor = divisors[(iter / 4) % 4];
    const uint32_t layout = layouts[(iter / 16) % 7], frameCoded = (iter / 112) % 2, alt = (iter / 224) % 2;
    const uint16_t mbs = uint16_t(rng.Range(1, 4));
    const size_t bytes = 1024 * size_t(mbs);
    GuardedBuffer src(bytes), want(bytes), got(bytes);
    // iter % 120 keeps Sample out of its last branch, so the full 16-bit range comes from the
    // iterations with iter % 3 == 2, which pass 65535 as the maximum and skip the shift.
    auto* s = reinterpret_cast<uint16_t*>(src.data());
    // Samples are 10-bit values << 4 in decoding; any u16 exercises the unsigned >> 4.
    for (size_t i = 0; i < bytes / 2; ++i)
      s[i] = uint16_t(iter % 3 == 2 ? Sample(iter % 120, uint32_t(i), 65535, 65535, rng)
                                    : Sample(iter % 120, uint32_t(i), 1023, 1023, rng) << 4);
    std::memcpy(want.data(), src.data(), bytes);  // both in place, as the formatters call them
    std::memcpy(got.data(), src.data(), bytes);
    FormatCallParams params;
    params.fieldPerBlockRow = alt;
    const auto base = Configured<BaseColorConversion>(mode, 16 * mbs, divisor, frameCoded, layout);
    const auto opt = Configured<OptColorConversion>(mode, 16 * mbs, divisor, frameCoded, layout);
    auto* w = reinterpret_cast<uint16_t*>(want.data());
    auto* g = reinterpret_cast<uint16_t*>(got.data());
    base.ConvertBlocks10(w, w, mbs, &params);
    opt.ConvertBlocks10(g, g, mbs, &params);
    const std::string what = "mode " + std::to_string(mode) + " divisor " + std::to_string(divisor) + " layout " +
                             std::to_string(layout) + " frame " + std::to_string(frameCoded) + " alt " +
                             std::to_string(alt) + " iter " + std::to_string(iter);
    ASSERT_TRUE(want.GuardsIntact() && got.GuardsIntact()) << what;
    ASSERT_EQ(-1, FirstDifference(want.data(), got.data(), bytes)) << what;
  }
}

}  // namespace
