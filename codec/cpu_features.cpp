// Processor-feature detection through CPUID, run once per process.
#include "codec/cpu_features.h"

#include <cstring>
#include <mutex>

#include "factory/kernel_factory.h"
#include "platform/cpu.h"

// CPUID is read once, interpreted by a function that touches no shared state, and published in six
// process-wide bytes. DetectCpuFeatures publishes under a once flag, so concurrent first callers
// wait until the bytes are filled and later callers just read them. Because reading and
// interpreting are separate steps, ComputeCpuFeatures can be run on any register words.
uint8_t g_cpuDetected = 0;
uint8_t g_cpuSimdUsable = 0;
uint8_t g_cpuHasMMX = 0;
uint8_t g_cpuHasSSE = 0;
uint8_t g_cpuHasSSE2 = 0;
uint8_t g_cpuHasAmdMmxExt = 0;

namespace {

constexpr uint32_t kEdxMmx = 1u << 23;
constexpr uint32_t kEdxSse = 1u << 25;
constexpr uint32_t kEdxSse2 = 1u << 26;
constexpr uint32_t kExtEdxAmdMmx = 1u << 22;
constexpr uint32_t kExtendedBase = 0x80000000u;

std::once_flag g_cpuDetectOnce;

}  // namespace

uint8_t ReadCpuid(uint32_t* leaf1Edx, uint32_t* extendedEdx, char vendor[13]) {
  char text[13] = "UnknownVendr";
  plat::CpuidRegisters r;
  if (!plat::Cpuid(0, &r)) return 0;
  std::memcpy(text + 0, &r.ebx, 4);  // vendor order: EBX, EDX, ECX, little-endian
  std::memcpy(text + 4, &r.edx, 4);
  std::memcpy(text + 8, &r.ecx, 4);
  text[12] = '\0';
  if (vendor != nullptr) std::memcpy(vendor, text, sizeof text);
  plat::CpuidRegisters leaf1;
  const uint32_t edx1 = plat::Cpuid(1, &leaf1) ? leaf1.edx : 0;
  if (leaf1Edx != nullptr) *leaf1Edx = edx1;
  uint32_t extEdx = 0;
  plat::CpuidRegisters ext;
  // Leaf 0x80000000 returns the highest extended leaf in EAX. Leaf 0x80000001 is read only when
  // EAX is above the base, since a processor without it may answer with unrelated data; otherwise
  // the extended word stays 0.
  if (plat::Cpuid(kExtendedBase, &ext) && ext.eax > kExtendedBase) {
    plat::CpuidRegisters ext1;
    if (plat::Cpuid(kExtendedBase + 1, &ext1)) extEdx = ext1.edx;
  }
  if (extendedEdx != nullptr) *extendedEdx = extEdx;
  return 1;
}

CpuFeatureFlags ComputeCpuFeatures(uint32_t leaf1Edx, uint32_t extendedEdx, const char* vendor) {
  CpuFeatureFlags f;
  f.detected = 1;
  f.hasMMX = (leaf1Edx & kEdxMmx) != 0;
  f.hasSSE = (leaf1Edx & kEdxSse) != 0;
  f.hasSSE2 = (leaf1Edx & kEdxSse2) != 0;
  f.simdUsable = CKernelFactory::SimdKernelsUsable(leaf1Edx);  // MMX and SSE
  f.hasAmdMmxExt = vendor != nullptr && std::strcmp(vendor, "AuthenticAMD") == 0 &&
                   (extendedEdx & kExtEdxAmdMmx) != 0;
  return f;
}

uint8_t DetectCpuFeatures() {
  std::call_once(g_cpuDetectOnce, [] {
    uint32_t edx1 = 0, extEdx = 0;
    char vendor[13] = "UnknownVendr";
    CpuFeatureFlags f;
    // When CPUID cannot be read, f keeps its zero defaults. The flags are then published as
    // "nothing available", and g_cpuDetected still becomes 1, so the detection is not tried again.
    if (ReadCpuid(&edx1, &extEdx, vendor) != 0) f = ComputeCpuFeatures(edx1, extEdx, vendor);
    g_cpuHasMMX = f.hasMMX;
    g_cpuHasSSE = f.hasSSE;
    g_cpuHasSSE2 = f.hasSSE2;
    g_cpuHasAmdMmxExt = f.hasAmdMmxExt;
    g_cpuSimdUsable = f.simdUsable;
    g_cpuDetected = 1;
  });
  return g_cpuSimdUsable;
}

void EnsureCpuFeaturesDetected() { (void)DetectCpuFeatures(); }
