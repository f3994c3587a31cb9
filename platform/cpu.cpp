// CPUID through the compiler's <cpuid.h>; x86-64 always has the instruction.
#include "platform/cpu.h"

#include <cpuid.h>

namespace plat {

bool Cpuid(uint32_t leaf, CpuidRegisters* out) {
  if (out == nullptr) return false;
  unsigned a = 0, b = 0, c = 0, d = 0;
  // __get_cpuid checks the leaf against the largest one of its range first.
  if (__get_cpuid(leaf, &a, &b, &c, &d) == 0) return false;
  out->eax = a;
  out->ebx = b;
  out->ecx = c;
  out->edx = d;
  return true;
}

}  // namespace plat
