// CPUID access for the processor-feature detection.
#pragma once

#include <cstdint>

namespace plat {

struct CpuidRegisters {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
};

// Runs CPUID for `leaf` (sub-leaf 0). False, with `out` untouched, when the processor
// does not offer that leaf (basic or extended range) or `out` is null.
bool Cpuid(uint32_t leaf, CpuidRegisters* out);

}  // namespace plat
