// Test fixtures shared by every test folder: guarded buffers, a seeded generator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace testsupport {

// Seed for randomised tests: ORVEX_TEST_SEED in the environment, else a fixed value.
// Printed once so a failing run can be repeated.
inline uint32_t TestSeed() {
  static const uint32_t seed = [] {
    const char* env = std::getenv("ORVEX_TEST_SEED");
    uint32_t s = env ? static_cast<uint32_t>(std::strtoul(env, nullptr, 0)) : 0x5eed1234u;
    std::printf("test seed: 0x%08x (set ORVEX_TEST_SEED to repeat)\n", s);
    return s;
  }();
  return seed;
}

class TestRng {
 public:
  explicit TestRng(uint32_t seed) : gen_(seed) {}
  // Uniform integer in [lo, hi].
  int32_t Range(int32_t lo, int32_t hi) {
    return std::uniform_int_distribution<int32_t>(lo, hi)(gen_);
  }
  uint8_t Byte() { return static_cast<uint8_t>(Range(0, 255)); }
  std::mt19937& Engine() { return gen_; }

 private:
  std::mt19937 gen_;
};

// A heap buffer with guard bytes on both sides; data() is 16-byte aligned.
class GuardedBuffer {
 public:
  static constexpr size_t kGuard = 64;
  static constexpr uint8_t kGuardByte = 0xA5;

  explicit GuardedBuffer(size_t size, uint8_t fill = 0)
      : size_(size), storage_(size + 2 * kGuard + 16, kGuardByte) {
    uintptr_t p = reinterpret_cast<uintptr_t>(storage_.data()) + kGuard;
    offset_ = static_cast<size_t>(((p + 15) & ~uintptr_t(15)) - reinterpret_cast<uintptr_t>(storage_.data()));
    for (size_t i = 0; i < size_; ++i) storage_[offset_ + i] = fill;
  }
  uint8_t* data() { return storage_.data() + offset_; }
  const uint8_t* data() const { return storage_.data() + offset_; }
  size_t size() const { return size_; }
  bool GuardsIntact() const {
    for (size_t i = 0; i < offset_; ++i)
      if (storage_[i] != kGuardByte) return false;
    for (size_t i = offset_ + size_; i < storage_.size(); ++i)
      if (storage_[i] != kGuardByte) return false;
    return true;
  }

 private:
  size_t size_;
  size_t offset_ = 0;
  std::vector<uint8_t> storage_;
};

// Index of the first differing byte, or -1 when equal (sizes must match).
inline long FirstDifference(const uint8_t* a, const uint8_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return static_cast<long>(i);
  return -1;
}

}  // namespace testsupport
