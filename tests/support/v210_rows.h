// v210 rows in tests: component i of a row's stream (Cb0 Y0 Cr0 Y1 Cb1 Y2 ...) lies in
// little-endian word i / 3 at bit 10 x (i mod 3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

inline uint32_t V210Word(const uint8_t* row, size_t word) {
  uint32_t w;
  std::memcpy(&w, row + 4 * word, 4);
  return w;
}

inline uint32_t V210Component(const uint8_t* row, size_t i) { return (V210Word(row, i / 3) >> (10 * (i % 3))) & 1023; }

// ORs the 10-bit value v into component i of a row that starts cleared.
inline void OrV210Component(uint8_t* row, size_t i, uint32_t v) {
  const uint32_t w = V210Word(row, i / 3) | ((v & 1023) << (10 * (i % 3)));
  std::memcpy(row + 4 * (i / 3), &w, 4);
}

}  // namespace testsupport
