// Processor-feature flags from the CPUID words, and the once-per-process detection.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "codec/cpu_features.h"

namespace {

// The first three are EDX bits of CPUID leaf 1; kAmdExt is an EDX bit of extended leaf 0x80000001,
// so it goes into the second word.
constexpr uint32_t kMmx = 1u << 23, kSse = 1u << 25, kSse2 = 1u << 26, kAmdExt = 1u << 22;

TEST(CpuFeatures, FlagsFollowTheAnnouncedBits) {
  struct Case {
    uint32_t edx, ext;
    const char* vendor;
    uint8_t simd, mmx, sse, sse2, amd;
  };
  // simd needs MMX and SSE together but not SSE2: the fourth row has no SSE2 and still expects 1.
  // The AMD flag needs both the extended bit and the AMD vendor string, so the fifth row, with the
  // bit set under GenuineIntel, expects 0.
  const Case cases[] = {
      {kMmx | kSse | kSse2, 0, "GenuineIntel", 1, 1, 1, 1, 0},
      {kMmx | kSse2, 0, "GenuineIntel", 0, 1, 0, 1, 0},     // no SSE: not usable
      {kMmx | kSse | kSse2, kAmdExt, "AuthenticAMD", 1, 1, 1, 1, 1},
      {kMmx | kSse, 0, "AuthenticAMD", 1, 1, 1, 0, 0},      // largest extended leaf 0x80000000
      {kMmx | kSse, kAmdExt, "GenuineIntel", 1, 1, 1, 0, 0},
      {0, 0, "UnknownVendr", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    const CpuFeatureFlags f = ComputeCpuFeatures(c.edx, c.ext, c.vendor);
    EXPECT_EQ(1, f.detected);
    EXPECT_EQ(c.simd, f.simdUsable) << c.vendor << " " << c.edx;
    EXPECT_EQ(c.mmx, f.hasMMX);
    EXPECT_EQ(c.sse, f.hasSSE);
    EXPECT_EQ(c.sse2, f.hasSSE2);
    EXPECT_EQ(c.amd, f.hasAmdMmxExt) << c.vendor;
  }
}

TEST(CpuFeatures, DetectedOnceAndUsableOnX86_64) {
  char vendor[13] = {};
  uint32_t edx = 0, ext = 0;
  ASSERT_EQ(1, ReadCpuid(&edx, &ext, vendor));
  EXPECT_EQ('\0', vendor[12]);
  std::vector<std::thread> threads;
  // The fill of 9 is neither flag value, so a slot whose thread stored nothing fails the check.
  // Byte elements let each thread write its own slot without a data race.
  std::vector<uint8_t> results(8, 9);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { results[i] = DetectCpuFeatures(); });
  for (auto& t : threads) t.join();
  for (uint8_t r : results) EXPECT_EQ(1, r);
  EXPECT_EQ(1, g_cpuDetected);
  EXPECT_EQ(1, g_cpuSimdUsable);
  EXPECT_EQ(1, g_cpuHasSSE2);
  EnsureCpuFeaturesDetected();
  EXPECT_EQ(1, DetectCpuFeatures());
}

}  // namespace
