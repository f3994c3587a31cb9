// Quality line filters: the stated values of the 10-bit up and down filters (flat lines,
// halves, clamps, impulse responses, the step, the rewritten source) and of the 8-bit
// and chroma filters, each checked on both twins.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "resampler_support.h"

using namespace resamplertest;

namespace {

// Both classes, configured for one line size and mode.
template <class Fn>
void ForBoth(const ResamplerParams& p, Fn&& fn) {
  auto base = Configured<CBaseQualityPolyLine>(p);
  auto opt = Configured<COptQualityPolyLine>(p);
  fn(*base, "reference");
  fn(*opt, "SSE2");
}

// The out vector keeps -1 where the filter wrote nothing; source is the input line as the filter
// left it, since samples are conditioned in place.
struct Widened {
  std::vector<int16_t> out, source;
};

// The 1440 -> 1920 luma line (or a line of n in mode 2) through UpsampleLine10.
Widened Up(CResampler& r, std::vector<int16_t> source, uint32_t component = 1, uint32_t mode = 1) {
  Widened w;
  // There is room for a 1:4 widening plus 16 words. The fill of -1 can mark unwritten words
  // because finished outputs are multiples of 4 or the upper limit 507.
  w.out.assign(4 * source.size() + 16, -1);
  (void)r.UpsampleLine10(source.data(), w.out.data(), component, r.upPair[component == 1 ? 0 : 1], mode);
  w.source = std::move(source);
  return w;
}

Widened Down(CResampler& r, std::vector<int16_t> source, uint32_t component = 1, uint32_t mode = 1) {
  Widened w;
  w.out.assign(source.size() + 16, -1);
  (void)r.DownsampleLine10(source.data(), w.out.data(), component, r.downPair[component == 1 ? 0 : 1], mode);
  w.source = std::move(source);
  return w;
}

// Counts the outputs up to the first untouched -1. A gap in the line would end the count early and
// so fail the length checks as well.
size_t Written(const std::vector<int16_t>& out) {
  size_t n = 0;
  while (n < out.size() && out[n] != -1) ++n;
  return n;
}

TEST(UpsampleLine10, FlatLinesHalvesAndClamps) {
  struct Flat { int16_t code, out; } cases[] = {
      {600, 600}, {601, 600}, {602, 604}, {514, 516}, {510, 508}, {518, 520}, {506, 504},
      {0, 4}, {6, 4}, {1018, 1016}, {1023, 1016}, {-30000, 4}, {30000, 1016}};
  ForBoth(LineParams(1440, 1920, 1), [&](CResampler& r, const char* who) {
    for (const Flat& c : cases) {
      // A code becomes a level by subtracting 512, is rounded to a multiple of 4 with halves away
      // from zero, and gets 512 added back. Code 602 is level 90; 90 / 4 = 22.5 rounds to 23, and
      // 92 + 512 = 604. Code 510 is level -2, which goes to -4 and so to 508.
      const Widened w = Up(r, std::vector<int16_t>(1440, c.code));
      ASSERT_EQ(1920u, Written(w.out)) << who;
      for (size_t i = 0; i < 1920; ++i) ASSERT_EQ(c.out, w.out[i]) << who << " code " << c.code << " at " << i;
    }
    // The source line keeps its conditioned levels: 600 (x = 88) holds 88.
    EXPECT_EQ(88, Up(r, std::vector<int16_t>(1440, 600)).source[7]) << who;
  });
  // Without the midpoint, a word is a level: 88 widens to the code 600.
  ForBoth(LineParams(1440, 1920, 1, 0), [](CResampler& r, const char* who) {
    EXPECT_EQ(600, Up(r, std::vector<int16_t>(1440, 88)).out[100]) << who;
  });
}

TEST(UpsampleLine10, GridAndEdges) {
  ForBoth(LineParams(1440, 1920, 1), [](CResampler& r, const char* who) {
    // Every fourth output is its source sample 3b, conditioned and finished.
    std::vector<int16_t> ramp(1440);
    // 37 and 1016 share no factor, so the 1440 samples pass through every code from 4 to 1019.
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = int16_t(4 + (i * 37) % 1016);
    const Widened w = Up(r, ramp);
    // Output 0 of a group has a single nonzero tap, 2048, and so copies its sample. A conditioned
    // level can be 508 but a finished output stops at 504 + 512 = 1016, hence the min.
    for (size_t b = 0; b < 480; ++b)
      ASSERT_EQ(std::min<int>(w.source[3 * b], 504) + 512, w.out[4 * b]) << who << " group " << b;
    // The last output reads samples 1436..1439 and copies of 1439.
    std::vector<int16_t> line(1440, 512);
    line[1436] = 1000;
    // Output 1919 is output 3 of group 479, whose inputs start at 1437. Its start of 2, less the 3
    // edge copies, puts its first tap, -32, on sample 1436, so a change there shows and one at
    // 1435 does not.
    EXPECT_NE(512, Up(r, line).out[1919]) << who;
    line[1436] = 512;
    line[1435] = 1000;
    EXPECT_EQ(512, Up(r, line).out[1919]) << who;
    // A chroma line of 720 gives 960 outputs.
    EXPECT_EQ(960u, Written(Up(r, std::vector<int16_t>(720, 512), kResampleCb).out)) << who;
    // A hard step overshoots inside the filter; the clamps hold every output in 4..1016.
    std::vector<int16_t> step(1440, 0);
    for (size_t i = 700; i < 1440; ++i) step[i] = 1023;
    const Widened s = Up(r, step);
    for (size_t i = 0; i < 1920; ++i) ASSERT_TRUE(s.out[i] >= 4 && s.out[i] <= 1016 && s.out[i] % 4 == 0) << i;
  });
  // Mode 2: 1280 -> 1920 and 640 -> 960.
  ForBoth(LineParams(1280, 1920, 2), [](CResampler& r, const char* who) {
    EXPECT_EQ(1920u, Written(Up(r, std::vector<int16_t>(1280, 512), 1, 2).out)) << who;
    EXPECT_EQ(960u, Written(Up(r, std::vector<int16_t>(640, 512), 2, 2).out)) << who;
  });
}

TEST(DownsampleLine10, FlatLinesHalvesAndClamps) {
  struct Flat { int16_t level, out; } cases[] = {
      {90, 92}, {89, 88}, {-90, -92}, {2, 4}, {-2, -4}, {1, 0}, {-1, 0}, {506, 507}, {507, 507},
      {511, 507}, {505, 504}, {-506, -508}, {-512, -508}, {-505, -504}, {32767, 507}, {-32768, -508}};
  ForBoth(LineParams(1920, 1440, 1), [&](CResampler& r, const char* who) {
    // The limits are not symmetric: 506 rounds up to 508 and is held at 507, while -506 goes to
    // -508, which is allowed. The extreme words 32767 and -32768 must saturate and not wrap.
    for (const Flat& c : cases) {
      const Widened w = Down(r, std::vector<int16_t>(1920, c.level));
      ASSERT_EQ(1440u, Written(w.out)) << who;
      for (size_t i = 0; i < 1440; ++i) ASSERT_EQ(c.out, w.out[i]) << who << " level " << c.level << " at " << i;
    }
    EXPECT_EQ(92, Down(r, std::vector<int16_t>(1920, 90)).source[3]) << who;
    EXPECT_EQ(-508, Down(r, std::vector<int16_t>(1920, -512)).source[3]) << who;
    // The conditioned source may hold 508; only the output is held at 507.
    EXPECT_EQ(508, Down(r, std::vector<int16_t>(1920, 506)).source[3]) << who;
    EXPECT_EQ(720u, Written(Down(r, std::vector<int16_t>(960, 0), kResampleCr).out)) << who;
  });
  ForBoth(LineParams(1920, 1280, 2), [](CResampler& r, const char* who) {
    EXPECT_EQ(1280u, Written(Down(r, std::vector<int16_t>(1920, 0), 1, 2).out)) << who;
    EXPECT_EQ(640u, Written(Down(r, std::vector<int16_t>(960, 0), 3, 2).out)) << who;
  });
}

TEST(DownsampleLine10, ImpulsesAndStep) {
  auto impulse = [](size_t at) {
    std::vector<int16_t> line(1920, 0);
    line[at] = 400;
    return line;
  };
  ForBoth(LineParams(1920, 1440, 1), [&](CResampler& r, const char* who) {
    // s[0] = 400 meets seven copies of itself at the left edge.
    const std::vector<int16_t> a = Down(r, impulse(0)).out;
    // Output 0 has seven taps on the copies and its eighth on s[0]. They sum to 1793; 400 x 1793 /
    // 8192 = 87.55 rounds to 88, and 4 x 88 = 352. Output 1 meets only seven taps, which sum to
    // -82 and give -16.
    EXPECT_EQ((std::vector<int16_t>{352, -16, 8, -4, 0}), std::vector<int16_t>(a.begin(), a.begin() + 5)) << who;
    // Away from the edges sample 4b reaches output 3b only.
    const std::vector<int16_t> b = Down(r, impulse(8)).out;
    // Output 6 meets sample 8 with its centre tap 1538: 4 x round(75.1) = 300. Neighbours that
    // reach sample 8 do so with zero taps, such as tap 11 of output 3.
    for (size_t i = 0; i < 1440; ++i) ASSERT_EQ(i == 6 ? 300 : 0, b[i]) << who << " at " << i;
    const std::vector<int16_t> c = Down(r, impulse(9)).out;
    // Sample 9 is the centre of no output, so it spreads over outputs 2 to 12. Output 7 meets it
    // with tap 1383: 400 x 1383 / 8192 = 67.53 rounds to 68, giving 272.
    const std::vector<int16_t> want = {4, -8, 16, -32, 88, 272, -52, 24, -12, 4, -4};
    for (size_t i = 0; i < 1440; ++i)
      ASSERT_EQ(i >= 2 && i <= 12 ? want[i - 2] : 0, c[i]) << who << " at " << i;
    const std::vector<int16_t> d = Down(r, impulse(1919)).out;
    // At the right edge sample 1919 and its copies meet the remaining taps: they sum to -221 for
    // output 1438, giving -44, and to 1301 for output 1439, giving 256.
    EXPECT_EQ(-44, d[1438]) << who;
    EXPECT_EQ(256, d[1439]) << who;
    // A step from -512 to 511 at 960: output 720, centred on it, is 380.
    std::vector<int16_t> step(1920, -512);
    for (size_t i = 960; i < 1920; ++i) step[i] = 511;
    const std::vector<int16_t> s = Down(r, step).out;
    // Seven taps summing to 255 meet -508 and eight summing to 1793 meet 508: 508 x 1538 / 2048 =
    // 381.5, whose nearest multiple of 4 is 380.
    EXPECT_EQ(380, s[720]) << who;
    for (size_t i = 0; i < 1440; ++i) ASSERT_TRUE(s[i] >= -508 && s[i] <= 507) << i;
  });
}

// ---------------------------------------------------------------------------------
// The 4:3 filters' taps, written out here apart from resampler_tables.cpp, pinned in the
// tables and through both twins: an impulse of level 400 away from the edges comes out of
// output j as 4 x round(400 x tap / 8192) (halves away from zero) for the tap that meets it.
// ---------------------------------------------------------------------------------
struct StatedFilter {
  const char* name;
  const PolyphaseFilterDescriptor* table;
  bool widen;
  int32_t outputs, inputs, edgeCopies;
  // Counted from the group's first input in a line that has edgeCopies copies of its first sample
  // put before it. Output 0 of the widening filter starts at 0, so its tap 3 falls on the sample
  // itself.
  std::vector<int32_t> start;
  std::vector<std::vector<int32_t>> taps;  // per output of a group
};

// Each tap list sums to 2048, which keeps flat lines flat. Outputs 1 and 3 of the widening filter
// mirror each other, as do outputs 1 and 2 of the narrowing one.
const StatedFilter kStatedFilters[] = {
    {"up 4:3", &g_polyphaseUp4x3, true, 4, 3, 3, {0, 0, 1, 2},
     {{0, 0, 0, 2048, 0, 0, 0},
      {-13, 62, -182, 577, 1834, -307, 109, -32},
      {-30, 117, -333, 1270, 1270, -333, 117, -30},
      {-32, 109, -307, 1834, 577, -182, 62, -13}}},
    {"down 3:4", &g_polyphaseDown3x4, false, 3, 4, 7, {0, 1, 2},
     {{-12, 34, -43, 0, 119, -292, 449, 1538, 449, -292, 119, 0, -43, 34, -12},
      {-12, 19, 0, -61, 142, -170, 0, 1383, 968, -256, 0, 85, -73, 29, 0, -6},
      {-6, 0, 29, -73, 85, 0, -256, 968, 1383, 0, -170, 142, -61, 0, 19, -12}}},
};

TEST(QualityFilters, FourThreeTablesHoldTheirStatedTaps) {
  for (const StatedFilter& f : kStatedFilters) {
    const PolyphaseFilterDescriptor& d = *f.table;
    ASSERT_EQ(f.outputs, d.outputsPerGroup) << f.name;
    EXPECT_EQ(f.inputs, d.inputsPerGroup) << f.name;
    EXPECT_EQ(f.edgeCopies, d.edgeCopies) << f.name;
    for (int32_t k = 0; k < f.outputs; ++k) {
      EXPECT_EQ(f.start[k], d.start[k]) << f.name << " output " << k;
      ASSERT_EQ(int32_t(f.taps[k].size()), d.taps[k]) << f.name << " output " << k;
      for (size_t t = 0; t < f.taps[k].size(); ++t)
        EXPECT_EQ(f.taps[k][t], d.coefficients[d.coefficientOffset[k] + t]) << f.name << " output " << k << " tap " << t;
    }
  }
  // The draft 4:3 phases, tap 0 on the newest sample.
  const int16_t draft[4][kDraftTaps] = {{9, -5, -141, 1402, 960, -203, 26, 0},
                                        {18, -72, 87, 1667, 478, -157, 28, 0},
                                        {28, -157, 478, 1667, 87, -72, 18, 0},
                                        {26, -203, 960, 1402, -141, -5, 9, 0}};
  for (int ph = 0; ph < 4; ++ph)
    for (int t = 0; t < kDraftTaps; ++t) EXPECT_EQ(draft[ph][t], g_draftTaps4x3[ph * kDraftTaps + t]) << ph << " " << t;
}

TEST(QualityFilters, FourThreeImpulsesMeetTheStatedTaps) {
  for (const StatedFilter& f : kStatedFilters) {
    const size_t n = f.widen ? 1440 : 1920, outs = n * f.outputs / f.inputs;
    const int32_t zero = f.widen ? 512 : 0;  // a widened line is coded around the midpoint
    ForBoth(LineParams(uint32_t(n), uint32_t(outs), 1), [&](CResampler& r, const char* who) {
      // 600 is a multiple of both 3 and 4, so the impulse starts on a group boundary in either
      // filter and visits each input position of a group twice.
      for (size_t at = 600; at < 600 + 2 * size_t(f.inputs); ++at) {
        std::vector<int16_t> line(n, int16_t(zero));
        // 400 is a multiple of 4, so conditioning leaves it unchanged, and the largest widened
        // output, 912, stays below the clamp.
        line[at] = int16_t(zero + 400);
        const std::vector<int16_t> out = f.widen ? Up(r, line).out : Down(r, line).out;
        for (size_t o = 0; o < outs; ++o) {
          const size_t g = o / f.outputs, k = o % f.outputs;
          // Output o reads the edge-extended line from g x inputs + start[k] on.
          const int64_t t = int64_t(at) + f.edgeCopies - int64_t(g * f.inputs) - f.start[k];
          // For example, widening with the impulse at 601, output 801 has g = 200 and k = 1, so t
          // = 601 + 3 - 600 - 0 = 4. Tap 1834 then gives 512 + 4 x round(89.55) = 872. Outside the
          // tap list the output must stay at the zero level.
          const int32_t tap = t >= 0 && t < int64_t(f.taps[k].size()) ? f.taps[k][size_t(t)] : 0;
          const int32_t want = zero + 4 * int32_t(std::round(400.0 * tap / 8192.0));
          ASSERT_EQ(want, out[o]) << f.name << " " << who << " impulse at " << at << " output " << o;
        }
      }
    });
  }
}

// ---------------------------------------------------------------------------------
// 8-bit and chroma filters.
// ---------------------------------------------------------------------------------
using Line8Fn = std::function<int32_t(CResampler&, const uint8_t*, uint8_t*)>;

// The eight 0xEE bytes past the end catch a filter that writes too much. They are dropped before
// the return so that callers can compare whole vectors.
std::vector<uint8_t> Run8(CResampler& r, const std::vector<uint8_t>& source, size_t outputs, const Line8Fn& fn) {
  std::vector<uint8_t> out(outputs + 8, 0xEE);
  EXPECT_EQ(0, fn(r, source.data(), out.data()));
  for (size_t i = outputs; i < out.size(); ++i) EXPECT_EQ(0xEE, out[i]) << "written past output " << outputs;
  out.resize(outputs);
  return out;
}

std::vector<uint8_t> StepLine(size_t n, size_t at) {
  std::vector<uint8_t> line(n, 0);
  for (size_t i = at; i < n; ++i) line[i] = 255;
  return line;
}

TEST(QualityLines8, StatedValues) {
  const Line8Fn up8 = [](CResampler& r, const uint8_t* s, uint8_t* d) { return r.UpsampleLine8(s, d, 1, r.upPair[0], 1); };
  const Line8Fn via10 = [](CResampler& r, const uint8_t* s, uint8_t* d) {
    return r.ResampleLine8Via10(s, d, 1, r.downPair[0], 1);
  };
  ForBoth(LineParams(1440, 1920, 1), [&](CResampler& r, const char* who) {
    for (int b : {0, 1, 100, 254, 255}) {
      const std::vector<uint8_t> out = Run8(r, std::vector<uint8_t>(1440, uint8_t(b)), 1920, up8);
      // The ends agree with the 10-bit limits 4 and 1016 divided by 4, which are 1 and 254.
      for (uint8_t v : out) ASSERT_EQ(b == 0 ? 1 : b == 255 ? 254 : b, v) << who << " flat " << b;
    }
    // The chroma line (half of sourceWidth) gives 960 outputs.
    const Line8Fn up8c = [](CResampler& q, const uint8_t* s, uint8_t* d) { return q.UpsampleLine8(s, d, 2, q.upPair[1], 1); };
    EXPECT_EQ(960u, Run8(r, std::vector<uint8_t>(720, 9), 960, up8c).size());
  });
  ForBoth(LineParams(1920, 1440, 1), [&](CResampler& r, const char* who) {
    for (int b : {0, 1, 128, 255}) {
      const std::vector<uint8_t> out = Run8(r, std::vector<uint8_t>(1920, uint8_t(b)), 1440, via10);
      // Unlike widening, narrowing keeps 255, though a flat 0 still becomes 1. That is no floor:
      // the step below reaches 0.
      for (uint8_t v : out) ASSERT_EQ(b == 0 ? 1 : b, v) << who << " flat " << b;
    }
    const std::vector<uint8_t> s = Run8(r, StepLine(1920, 960), 1440, via10);
    // Output 720 stands on sample 960, the first 255. Its value 223 agrees with the 10-bit step
    // response: (380 + 512) / 4.
    EXPECT_EQ((std::vector<uint8_t>{1, 0, 2, 0, 5, 0, 223, 255, 250, 255, 254, 255}),
              std::vector<uint8_t>(s.begin() + 714, s.begin() + 726)) << who;
    // ResampleLine8: 1920 samples narrow 1:4 to 480, flat lines stay flat.
    const Line8Fn res8 = [](CResampler& q, const uint8_t* a, uint8_t* d) {
      return q.ResampleLine8(a, d, 1, &g_polyphaseDown1x4, 4);
    };
    for (uint8_t v : Run8(r, std::vector<uint8_t>(1920, 77), 480, res8)) ASSERT_EQ(77, v) << who;
  });
  ForBoth(LineParams(400, 1600, 4), [&](CResampler& r, const char* who) {
    const Line8Fn x4 = [](CResampler& q, const uint8_t* a, uint8_t* d) {
      return q.Interpolate4xLine8(a, d, 1, &g_polyphaseUp4x1, 4);
    };
    for (uint8_t v : Run8(r, std::vector<uint8_t>(400, 201), 1600, x4)) ASSERT_EQ(201, v) << who;
    const std::vector<uint8_t> s = Run8(r, StepLine(400, 200), 1600, x4);
    // The middle value 128 falls on output 798, halfway between 4 x 199 and 4 x 200, so output 4i
    // lies on sample i.
    EXPECT_EQ((std::vector<uint8_t>{11, 61, 128, 194, 244, 255, 255, 255}),
              std::vector<uint8_t>(s.begin() + 796, s.begin() + 804)) << who;
  });
}

TEST(QualityChroma, DecimateAndInterpolate) {
  const Line8Fn dec = [](CResampler& r, const uint8_t* s, uint8_t* d) { return r.DecimateChroma2to1(s, d, 1, nullptr, 0); };
  const Line8Fn itp = [](CResampler& r, const uint8_t* s, uint8_t* d) {
    return r.InterpolateChroma1to2(s, d, 1, nullptr, 0);
  };
  ForBoth(LineParams(40, 80, 1), [&](CResampler& r, const char* who) {
    const std::vector<uint8_t> d = Run8(r, StepLine(40, 20), 20, dec);
    // Output 9 is centred on sample 18, so samples 20 and 21 meet the weights 160 and 8: (168 x
    // 255 + 1024) >> 11 = 21.
    EXPECT_EQ(21, d[9]) << who;
    EXPECT_EQ(171, d[10]) << who;
    EXPECT_EQ(254, d[11]) << who;
    for (size_t j = 0; j < 20; ++j) {
      if (j < 9 || j > 11) {
        EXPECT_EQ(j < 9 ? 0 : 255, d[j]) << who << " " << j;
      }
    }
    const std::vector<uint8_t> u = Run8(r, StepLine(40, 20), 80, itp);
    // Outputs 38 and 40 stand on samples 19 and 20. The first gets only the weight 90 of its right
    // neighbour, (90 x 255 + 512) >> 10 = 22; the second lacks just that weight on its left, (934
    // x 255 + 512) >> 10 = 233. Output 39 lies midway and gives 128.
    EXPECT_EQ((std::vector<uint8_t>{0, 22, 128, 233, 255}), std::vector<uint8_t>(u.begin() + 37, u.begin() + 42)) << who;
    // First outputs: (1377 s0 + 503 s1 + 160 s2 + 8 s3 + 1024) >> 11 and
    // (934 s0 + 90 s1 + 512) >> 10, (512 s0 + 527 s1 - 15 s2 + 512) >> 10.
    std::vector<uint8_t> line(40, 0);
    line[0] = 200, line[1] = 100, line[2] = 50, line[3] = 10;
    // The large weight of s0 takes in the copies of it that stand for samples left of the edge;
    // the result is 163.
    EXPECT_EQ((1377 * 200 + 503 * 100 + 160 * 50 + 8 * 10 + 1024) >> 11, Run8(r, line, 20, dec)[0]) << who;
    const std::vector<uint8_t> i2 = Run8(r, line, 80, itp);
    EXPECT_EQ((934 * 200 + 90 * 100 + 512) >> 10, i2[0]) << who;
    EXPECT_EQ((512 * 200 + 527 * 100 - 15 * 50 + 512) >> 10, i2[1]) << who;
    for (uint8_t v : Run8(r, std::vector<uint8_t>(40, 37), 20, dec)) ASSERT_EQ(37, v) << who;
    for (uint8_t v : Run8(r, std::vector<uint8_t>(40, 37), 80, itp)) ASSERT_EQ(37, v) << who;
  });
  // A chroma line of a 1440-sample configuration holds 720 samples: 360 and 1440 outputs.
  ForBoth(LineParams(1440, 1920, 1), [&](CResampler& r, const char* who) {
    const Line8Fn decC = [](CResampler& q, const uint8_t* s, uint8_t* d) { return q.DecimateChroma2to1(s, d, 3, nullptr, 0); };
    const Line8Fn itpC = [](CResampler& q, const uint8_t* s, uint8_t* d) {
      return q.InterpolateChroma1to2(s, d, 2, nullptr, 0);
    };
    EXPECT_EQ(360u, Run8(r, std::vector<uint8_t>(720, 1), 360, decC).size()) << who;
    EXPECT_EQ(1440u, Run8(r, std::vector<uint8_t>(720, 1), 1440, itpC).size()) << who;
  });
}

}  // namespace
