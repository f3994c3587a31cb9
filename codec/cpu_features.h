// Processor-feature detection: six process-wide flags, filled once per process.
#pragma once

#include <cstdint>

// Valid once DetectCpuFeatures or EnsureCpuFeaturesDetected has returned; never
// changed afterwards.
extern uint8_t g_cpuDetected;       // the detection has run
extern uint8_t g_cpuSimdUsable;     // MMX and SSE both usable (CKernelFactory::SimdKernelsUsable)
extern uint8_t g_cpuHasMMX;         // CPUID leaf 1 EDX bit 23
extern uint8_t g_cpuHasSSE;         // EDX bit 25
extern uint8_t g_cpuHasSSE2;        // EDX bit 26
extern uint8_t g_cpuHasAmdMmxExt;   // "AuthenticAMD" and extended leaf EDX bit 22

struct CpuFeatureFlags {
  uint8_t detected = 0;
  uint8_t simdUsable = 0;
  uint8_t hasMMX = 0;
  uint8_t hasSSE = 0;
  uint8_t hasSSE2 = 0;
  uint8_t hasAmdMmxExt = 0;
};

// Vendor text (12 characters and a NUL, "UnknownVendr" when CPUID fails), leaf-1 EDX
// and extended-leaf EDX (0 when the largest extended leaf is 0x80000000 or less).
// 1 on success, 0 (nothing written) when CPUID is unavailable.
uint8_t ReadCpuid(uint32_t* leaf1Edx, uint32_t* extendedEdx, char vendor[13]);

// The flags that the CPUID words announce. On x86-64 an announced MMX, SSE or SSE2
// instruction cannot fault, so no trial execution is needed to confirm them.
CpuFeatureFlags ComputeCpuFeatures(uint32_t leaf1Edx, uint32_t extendedEdx, const char* vendor);

// Runs the detection the first time (thread-safe, once per process) and returns
// g_cpuSimdUsable.
uint8_t DetectCpuFeatures();
void EnsureCpuFeaturesDetected();
