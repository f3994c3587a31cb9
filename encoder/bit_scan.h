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

// For a walk over the set bits of w from the lowest: FirstSetBit gives the lowest bit's
// position (false for w = 0), NextSetBit clears bit i (the one found last) and gives the
// next. On x86-64 each step is a btr and a bsf whose zero flag is the test: three
// instructions a bit where w &= w - 1, a test and a bsf take four.
inline bool FirstSetBit(uint64_t w, uint64_t& i) {
#if defined(__x86_64__)
  bool empty;
  __asm__("bsfq %2, %0" : "=r"(i), "=@ccz"(empty) : "rm"(w));
  return !empty;
#else
  if (w == 0) return false;
  i = static_cast<uint64_t>(__builtin_ctzll(w));
  return true;
#endif
}
inline bool NextSetBit(uint64_t& w, uint64_t i, uint64_t& next) {
#if defined(__x86_64__)
  bool empty;
  __asm__("btrq %3, %1\n\tbsfq %1, %0" : "=r"(next), "+r"(w), "=@ccz"(empty) : "r"(i));
  return !empty;
#else
  w &= ~(uint64_t(1) << i);
  if (w == 0) return false;
  next = static_cast<uint64_t>(__builtin_ctzll(w));
  return true;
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
