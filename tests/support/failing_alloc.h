// An allocator that can be told to fail: include this header in exactly one source file
// of a test executable. It replaces the non-throwing array new, which every work buffer
// of the library (plat::AlignedBuffer) is obtained with; while a FailingAllocations
// object lives, each such allocation returns null. Everything else allocates as usual.
#pragma once

#include <atomic>
#include <cstddef>
#include <new>

namespace testsupport {

inline std::atomic<int>& NothrowArrayFailures() {
  static std::atomic<int> failing{0};
  return failing;
}

class FailingAllocations {
 public:
  FailingAllocations() { ++NothrowArrayFailures(); }
  ~FailingAllocations() { --NothrowArrayFailures(); }
  FailingAllocations(const FailingAllocations&) = delete;
  FailingAllocations& operator=(const FailingAllocations&) = delete;
};

}  // namespace testsupport

// Forwards to the throwing form, so the matching delete[] stays the runtime's own.
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  if (testsupport::NothrowArrayFailures().load() > 0) return nullptr;
  try {
    return ::operator new[](bytes);
  } catch (...) {
    return nullptr;
  }
}
