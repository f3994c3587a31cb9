// Bit positions of a non-zero 64-bit mask for the encoder's coefficient walks: bsf and bsr
// alone, where GCC's builtins add a sign extension (and, for the highest bit, a
// subtraction from 63) on every step of a walk.
#pragma once

#include <cstdint>

namespace enc {

inline uint64_t LowestSetBit(uint64_t w) {
#if defined(__x86_64__)
  uint64_t i;
  __asm__("bsfq %1, %0" : "=r"(i) : "rm"(w) : "cc");
  return i;
#else
  return static_cast<uint64_t>(__builtin_ctzll(w));
#endif
}

inline uint64_t HighestSetBit(uint64_t w) {
#if defined(__x86_64__)
  uint64_t i;
  __asm__("bsrq %1, %0" : "=r"(i) : "rm"(w) : "cc");
  return i;
#else
  return static_cast<uint64_t>(63 - __builtin_clzll(w));
#endif
}

}  // namespace enc
