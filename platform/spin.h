// Polling before a blocking wait. Hand-overs between the codec's threads often follow
// each other within tens of microseconds, about what a wake-up from a blocking wait costs
// (more on a loaded or virtual machine), so a thread that expects one soon keeps polling a
// little while instead of sleeping at once.
#pragma once

#include <chrono>
#include <cstdint>

namespace plat {

// How long a thread polls before it blocks in a wait.
constexpr uint32_t kSpinMicroseconds = 200;

// Polls `ready` for up to `micros` microseconds; true as soon as it holds.
template <typename Ready>
bool SpinUntil(Ready&& ready, uint32_t micros) {
  if (ready()) return true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(micros);
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      __builtin_ia32_pause();
      if (ready()) return true;
    }
    if (std::chrono::steady_clock::now() >= end) return ready();
  }
}

}  // namespace plat
