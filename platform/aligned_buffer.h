// An owning, zero-filled byte buffer whose data() is 16-byte aligned. Allocation does
// not throw: Allocate reports failure so callers can return their memory code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace plat {

class AlignedBuffer {
 public:
  static constexpr size_t kAlignment = 16;

  AlignedBuffer() = default;
  AlignedBuffer(AlignedBuffer&&) noexcept = default;
  AlignedBuffer& operator=(AlignedBuffer&&) noexcept = default;
  AlignedBuffer(const AlignedBuffer&) = delete;
  AlignedBuffer& operator=(const AlignedBuffer&) = delete;

  // Replaces the contents with `bytes` zero bytes. False (buffer left empty) when the
  // memory cannot be had.
  [[nodiscard]] bool Allocate(size_t bytes) noexcept {
    Release();
    if (bytes > SIZE_MAX - kAlignment) return false;
    raw_.reset(new (std::nothrow) uint8_t[bytes + kAlignment - 1]());
    if (!raw_) return false;
    const uintptr_t p = reinterpret_cast<uintptr_t>(raw_.get());
    aligned_ = raw_.get() + (((p + kAlignment - 1) & ~uintptr_t(kAlignment - 1)) - p);
    size_ = bytes;
    return true;
  }
  void Release() noexcept {
    raw_.reset();
    aligned_ = nullptr;
    size_ = 0;
  }

  uint8_t* data() noexcept { return aligned_; }
  const uint8_t* data() const noexcept { return aligned_; }
  size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return aligned_ == nullptr; }

 private:
  std::unique_ptr<uint8_t[]> raw_;
  uint8_t* aligned_ = nullptr;
  size_t size_ = 0;
};

}  // namespace plat
