// The encoder's one bit writer: codes most significant bit first into a bounded byte
// buffer, big-endian. The picture header, the stage-3 rows and the model-based coder's
// rows are all written through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace enc {

// A 64-bit accumulator filled from its most significant bit; each full accumulator is
// stored as 8 bytes, so a row costs one store per 64 bits. The writer never stores past
// out + capacity: a store that would is dropped and marks the writer overflowed, and
// the bit count goes on, so Finish still tells how many bytes the codes need.
class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity) : out_(out), capacity_(capacity) {}

  // Appends the n low bits of code; n in 1..64 and code < 2^n.
  void Put(uint64_t code, int n) {
    if (n < free_) {
      free_ -= n;
      acc_ |= code << free_;
      return;
    }
    const int rest = n - free_;  // bits that go to the next accumulator, 0..63
    acc_ |= code >> rest;
    Store(acc_);
    acc_ = rest ? code << (64 - rest) : 0;
    free_ = 64 - rest;
  }

  // Bits put so far; the bytes a Finish stored count whole, padding included.
  uint64_t BitCount() const { return 8 * static_cast<uint64_t>(stored_) + static_cast<uint64_t>(64 - free_); }

  // Stores the bits held, filled with zero bits to the next 32-bit boundary (8 bytes for
  // more than 32 bits, 4 for 1 to 32, none when empty). Returns the bytes the codes take,
  // 4 * ceil(bits / 32): more than the capacity exactly when the writer overflowed.
  size_t Finish() {
    const int count = 64 - free_;
    if (count > 32) {
      Store(acc_);
    } else if (count > 0) {
      if (stored_ + 4 <= capacity_) {
        const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(acc_ >> 32));
        std::memcpy(out_ + stored_, &word, 4);
      } else {
        overflow_ = true;
      }
      stored_ += 4;
    }
    acc_ = 0;
    free_ = 64;
    return stored_;
  }

  bool Overflowed() const { return overflow_; }

 private:
  void Store(uint64_t v) {
    if (stored_ + 8 <= capacity_) {
      v = __builtin_bswap64(v);
      std::memcpy(out_ + stored_, &v, 8);
    } else {
      overflow_ = true;
    }
    stored_ += 8;
  }

  uint8_t* out_;
  size_t capacity_;
  size_t stored_ = 0;  // bytes stored (or dropped past the end)
  uint64_t acc_ = 0;
  int free_ = 64;  // accumulator bits not yet filled, 1..64
  bool overflow_ = false;
};

}  // namespace enc
