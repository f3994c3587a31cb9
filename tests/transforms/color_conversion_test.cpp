// Colour conversion: worked examples of both modes through every operation of both
// classes, the block walk (which groups a record's steps touch, chroma pairing at reduced
// resolution), rounded line widths and null pointers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "color_configured.h"
#include "transforms/color_conversion.h"
#include "support/test_support.h"

using testsupport::GuardedBuffer;

namespace {

using colortest::Configured;

struct PairExample {
  uint32_t mode;
  int bits;  // 10: lines and blocks; 8: 8-bit lines
  uint16_t in[4], want[4];  // Y0 Y1 Cb Cr
};
const PairExample kExamples[] = {
    {4, 10, {940, 940, 512, 512}, {940, 940, 512, 512}},
    {4, 10, {512, 512, 1023, 512}, {563, 563, 1018, 475}},
    {4, 10, {512, 512, 0, 512}, {461, 461, 5, 549}},  // the shifts round toward minus infinity
    {4, 10, {1023, 0, 1023, 1023}, {1023, 149, 961, 977}},
    {4, 10, {64, 64, 64, 64}, {0, 0, 118, 104}},      // luma clamped at 0
    {8, 10, {512, 512, 1023, 512}, {453, 453, 1023, 550}},  // Cb clamped at 1023
    {0, 10, {5000, 1023, 4095, 70}, {904, 1023, 1023, 70}},  // 5000 mod 4096, clamp only
    {4, 8, {128, 128, 255, 128}, {141, 141, 254, 119}},
    {2, 8, {1, 254, 0, 255}, {1, 254, 0, 255}},
};

std::string Name(const PairExample& e) {
  return "mode " + std::to_string(e.mode) + " " + std::to_string(e.bits) + "-bit (" + std::to_string(e.in[0]) +
         "," + std::to_string(e.in[1]) + "," + std::to_string(e.in[2]) + "," + std::to_string(e.in[3]) + ")";
}

// A line of 16 pairs all holding the example; the outputs in separate buffers.
template <class Conv, class T>
void CheckLine(const PairExample& e) {
  const uint32_t width = 32;
  std::vector<T> y(width), cb(width / 2), cr(width / 2);
  for (uint32_t i = 0; i < width / 2; ++i) {
    y[2 * i] = T(e.in[0]); y[2 * i + 1] = T(e.in[1]); cb[i] = T(e.in[2]); cr[i] = T(e.in[3]);
  }
  GuardedBuffer yo(width * sizeof(T)), cbo(width / 2 * sizeof(T)), cro(width / 2 * sizeof(T));
  GuardedBuffer yi(width * sizeof(T)), cbi(width / 2 * sizeof(T)), cri(width / 2 * sizeof(T));
  std::memcpy(yi.data(), y.data(), yi.size());
  std::memcpy(cbi.data(), cb.data(), cbi.size());
  std::memcpy(cri.data(), cr.data(), cri.size());
  const Conv conv = Configured<Conv>(e.mode, width);
  auto P = [](GuardedBuffer& b) { return reinterpret_cast<T*>(b.data()); };
  if constexpr (sizeof(T) == 2) conv.ConvertLines10(P(yi), P(cbi), P(cri), P(yo), P(cbo), P(cro));
  else conv.ConvertLines8(P(yi), P(cbi), P(cri), P(yo), P(cbo), P(cro));
  for (uint32_t i = 0; i < width / 2; ++i) {
    ASSERT_EQ(e.want[0], P(yo)[2 * i]) << Name(e) << " pair " << i;
    ASSERT_EQ(e.want[1], P(yo)[2 * i + 1]) << Name(e);
    ASSERT_EQ(e.want[2], P(cbo)[i]) << Name(e);
    ASSERT_EQ(e.want[3], P(cro)[i]) << Name(e);
  }
  EXPECT_EQ(0, std::memcmp(yi.data(), y.data(), yi.size())) << "input changed";
  EXPECT_TRUE(yo.GuardsIntact() && cbo.GuardsIntact() && cro.GuardsIntact()) << Name(e);
}

// One full-resolution record, every pair of every step holding the example.
template <class Conv>
void CheckBlocks(const PairExample& e) {
  GuardedBuffer rec(1024);
  auto* w = reinterpret_cast<uint16_t*>(rec.data());
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 64; ++i) w[64 * b + i] = uint16_t((b < 4 ? e.in[i % 2] : e.in[b < 6 ? 2 : 3]) << 4);
  const Conv conv = Configured<Conv>(e.mode, 16);
  FormatCallParams params;
  conv.ConvertBlocks10(w, w, 1, &params);
  for (int b = 0; b < 8; ++b)
    for (int i = 0; i < 64; ++i)
      ASSERT_EQ((b < 4 ? e.want[i % 2] : e.want[b < 6 ? 2 : 3]) << 4, w[64 * b + i]) << Name(e) << " block " << b;
  EXPECT_TRUE(rec.GuardsIntact());
}

TEST(ColorConversion, WorkedExamples) {
  for (const PairExample& e : kExamples) {
    if (e.bits == 10) {
      CheckLine<BaseColorConversion, uint16_t>(e);
      CheckLine<OptColorConversion, uint16_t>(e);
      if (e.in[0] < 1024 && e.in[1] < 1024 && e.in[2] < 1024 && e.in[3] < 1024) {  // block samples are 10-bit values << 4
        CheckBlocks<BaseColorConversion>(e);
        CheckBlocks<OptColorConversion>(e);
      }
    } else {
      CheckLine<BaseColorConversion, uint8_t>(e);
      CheckLine<OptColorConversion, uint8_t>(e);
    }
  }
}

TEST(ColorConversion, OptProcessesTheWidthRoundedUpAndBaseTheEvenWidth) {
  // Width 1916: the SSE2 class converts 1920 luma samples, the reference 1916.
  const uint32_t width = 1916, rounded = ColorLineLuma10(width);
  ASSERT_EQ(1920u, rounded);
  GuardedBuffer yb(rounded * 2), cbb(rounded), crb(rounded), yo(rounded * 2), cbo(rounded), cro(rounded);
  auto* y = reinterpret_cast<uint16_t*>(yb.data());
  auto* cb = reinterpret_cast<uint16_t*>(cbb.data());
  auto* cr = reinterpret_cast<uint16_t*>(crb.data());
  for (uint32_t i = 0; i < rounded; ++i) y[i] = 64;
  for (uint32_t i = 0; i < rounded / 2; ++i) { cb[i] = 64; cr[i] = 64; }
  auto* out = reinterpret_cast<uint16_t*>(yo.data());
  std::memcpy(yo.data(), yb.data(), yb.size());
  const auto base = Configured<BaseColorConversion>(4, width);
  ASSERT_EQ(0, base.ConvertLines10(y, cb, cr, out, reinterpret_cast<uint16_t*>(cbo.data()),
                                   reinterpret_cast<uint16_t*>(cro.data())));
  EXPECT_EQ(0, out[1915]);
  EXPECT_EQ(64, out[1916]);  // untouched by the reference
  const auto opt = Configured<OptColorConversion>(4, width);
  opt.ConvertLines10(y, cb, cr, y, cb, cr);  // in place, as the formatters call it
  EXPECT_EQ(0, y[1919]);
  EXPECT_EQ(104, cr[959]);
  EXPECT_TRUE(yb.GuardsIntact() && cbb.GuardsIntact() && crb.GuardsIntact() && yo.GuardsIntact());
  EXPECT_EQ(1920u, ColorLineLuma8(1900));
  EXPECT_EQ(1920u, ColorLineLuma8(1920));
  EXPECT_EQ(976u, ColorLineChroma8(1921));
}

TEST(ColorConversion, NullPointersDoNothing) {
  alignas(16) uint16_t a[16] = {}, b[16] = {}, c[16] = {};
  alignas(16) uint8_t d[32] = {}, e[32] = {}, f[32] = {};
  const auto base = Configured<BaseColorConversion>(4, 16);
  const auto opt = Configured<OptColorConversion>(4, 16);
  EXPECT_EQ(1, base.ConvertLines10(a, b, c, a, b, nullptr));
  EXPECT_EQ(1, base.ConvertLines10(nullptr, b, c, a, b, c));
  opt.ConvertLines10(a, b, nullptr, a, b, c);
  opt.ConvertLines8(d, e, f, d, nullptr, f);
  base.ConvertLines8(d, nullptr, f, d, e, f);
  opt.ConvertBlocks10(nullptr, a, 1, nullptr);
  base.ConvertBlocks10(a, nullptr, 1, nullptr);
  for (int i = 0; i < 16; ++i) ASSERT_EQ(0, a[i] | b[i] | c[i]);
  for (int i = 0; i < 32; ++i) ASSERT_EQ(0, d[i] | e[i] | f[i]);
  EXPECT_EQ(0, base.ConvertLines10(a, b, c, a, b, c));
}

// Which 16-byte groups a call changes: every sample starts at 64 << 4, which mode 4 moves
// (Y to 0, Cb to 118, Cr to 104), so a changed group is a converted group.
struct WalkCase {
  uint32_t divisor, frameCoded, alt, layout;
  uint32_t steps, split, strideBytes;  // expected
};
const WalkCase kWalkCases[] = {
    {1, 1, 0, 7, 16, 8, 1024}, {1, 0, 0, 7, 16, 8, 1024}, {2, 1, 0, 7, 4, 2, 1024},
    {2, 0, 0, 7, 8, 4, 1024},  {2, 0, 1, 7, 4, 2, 1024},  {4, 1, 0, 7, 2, 1, 1024},
    {4, 0, 0, 7, 4, 2, 1024},  {3, 0, 1, 7, 2, 1, 1024},  {1, 1, 0, 2, 8, 8, 512},
    {4, 1, 0, 8, 1, 1, 512},   {2, 0, 0, 3, 8, 4, 1024},
};

template <class Conv>
void CheckWalk(const WalkCase& c) {
  const int records = 2;
  GuardedBuffer buf(2048 + 1024);  // two records and one more that must stay untouched
  auto* w = reinterpret_cast<uint16_t*>(buf.data());
  for (size_t i = 0; i < buf.size() / 2; ++i) w[i] = 64 << 4;
  const Conv conv = Configured<Conv>(4, 16, c.divisor, c.frameCoded, c.layout);
  FormatCallParams params;
  params.fieldPerBlockRow = c.alt;
  conv.ConvertBlocks10(w, w, records, &params);
  std::vector<bool> want(buf.size() / 16, false);
  for (int r = 0; r < records; ++r)
    for (uint32_t j = 0; j < c.steps; ++j) {
      const bool top = j < c.split;
      const uint32_t g = top ? j : j - c.split;
      for (int e : top ? std::vector<int>{0, 1, 4, 6} : std::vector<int>{2, 3, 5, 7})
        want[(r * c.strideBytes + 16 * conv.BlockOffsetTable[e]) / 16 + g] = true;
    }
  for (size_t g = 0; g < want.size(); ++g)
    ASSERT_EQ(want[g], w[8 * g] != (64 << 4)) << "divisor " << c.divisor << " frame " << c.frameCoded << " alt "
                                               << c.alt << " layout " << c.layout << " group " << g;
  EXPECT_TRUE(buf.GuardsIntact());
}

TEST(ColorConversion, BlockWalkTouchesTheRightGroups) {
  for (const WalkCase& c : kWalkCases) {
    CheckWalk<BaseColorConversion>(c);
    CheckWalk<OptColorConversion>(c);
  }
}

// Reduced resolution: the chroma sample at `chroma` pairs with luma samples 2p, 2p+1 of
// the first (p < 4) or second luma block's group, p its working position.
template <class Conv>
void CheckPairing(uint32_t divisor, int chroma, int lumaBlock, int lumaSample) {
  GuardedBuffer rec(1024);
  auto* w = reinterpret_cast<uint16_t*>(rec.data());
  for (int i = 0; i < 512; ++i) w[i] = 512 << 4;
  w[4 * 64 + chroma] = 1023 << 4;  // Cb0, first group
  const Conv conv = Configured<Conv>(4, 16, divisor, 1);
  conv.ConvertBlocks10(w, w, 1, nullptr);
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < 8; ++i) {
      const bool hit = b == lumaBlock && (i == lumaSample || i == lumaSample + 1);
      ASSERT_EQ((hit ? 563 : 512) << 4, w[64 * b + i]) << "divisor " << divisor << " chroma " << chroma;
    }
  EXPECT_EQ(1018 << 4, w[4 * 64 + chroma]);  // written back where it was read
  EXPECT_EQ(475 << 4, w[6 * 64 + chroma]);
}

TEST(ColorConversion, ReducedResolutionChromaPairing) {
  // Working order at half resolution 0 1 4 5 2 3 6 7, at quarter 0 2 4 5 1 3 6 7.
  const struct { uint32_t divisor; int chroma, block, sample; } cases[] = {
      {1, 4, 1, 0}, {1, 3, 0, 6}, {2, 4, 0, 4}, {2, 2, 1, 0}, {2, 7, 1, 6},
      {4, 1, 1, 0}, {4, 4, 0, 4}, {4, 2, 0, 2}, {4, 3, 1, 2}, {4, 6, 1, 4},
  };
  for (const auto& c : cases) {
    CheckPairing<BaseColorConversion>(c.divisor, c.chroma, c.block, c.sample);
    CheckPairing<OptColorConversion>(c.divisor, c.chroma, c.block, c.sample);
  }
}

}  // namespace

namespace {

TEST(ColorConversion, OtherModesOnlyMaskAndClampBlockSamples) {
  // A block sample keeps its top 12 bits as a value that is clamped to 1023, then << 4.
  for (uint32_t mode : {0u, 2u, 16u}) {
    GuardedBuffer a(1024), b(1024);
    auto* x = reinterpret_cast<uint16_t*>(a.data());
    auto* y = reinterpret_cast<uint16_t*>(b.data());
    for (int i = 0; i < 512; ++i) x[i] = y[i] = uint16_t(i % 3 == 0 ? 0x1237 : i % 3 == 1 ? 0xFFFF : 0x400F);
    Configured<BaseColorConversion>(mode, 16).ConvertBlocks10(x, x, 1, nullptr);
    Configured<OptColorConversion>(mode, 16).ConvertBlocks10(y, y, 1, nullptr);
    for (int i = 0; i < 512; ++i) {
      const uint16_t want = i % 3 == 0 ? 0x1230 : 1023 << 4;
      ASSERT_EQ(want, x[i]) << "mode " << mode << " word " << i;
      ASSERT_EQ(want, y[i]) << "mode " << mode << " word " << i;
    }
  }
}

}  // namespace
