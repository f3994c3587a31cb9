// The encoder's one bit writer: codes most significant bit first into a bounded byte
// buffer, big-endian. The picture header, the stage-3 rows and the model-based coder's
// rows are all written through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace enc {

// v, unknown to the optimiser from here on: a rare path that recomputes a value from it
// then does not make the common path keep the original alive in a register of its own.
template <typename T>
inline T HiddenFromOptimiser(T v) {
  __asm__("" : "+r"(v));
  return v;
}

// a << n | the n top bits of b, for n in 0..63: one shld on x86-64.
inline uint64_t ShiftInTop(uint64_t a, uint64_t b, uint32_t n) {
#if defined(__x86_64__)
  __asm__("shldq %%cl, %1, %0" : "+r"(a) : "r"(b), "c"(n) : "cc");
  return a;
#else
  n &= 63;
  return n == 0 ? a : a << n | b >> (64 - n);
#endif
}
// ShiftInTop(a, e, e mod 64): the count from the low bits of the value shifted in, so
// both sit in one register.
inline uint64_t ShiftInOwnCount(uint64_t a, uint64_t e) {
#if defined(__x86_64__)
  __asm__("shldq %%cl, %%rcx, %0" : "+r"(a) : "c"(e) : "cc");
  return a;
#else
  return ShiftInTop(a, e, static_cast<uint32_t>(e & 63));
#endif
}

// A 64-bit accumulator that takes each code at its low end (the bits held so far shift
// up); each full accumulator is stored as 8 bytes, so a row costs one store per 64 bits.
// A code that fits costs a subtraction, a shift and an or; a top-aligned entry (code and
// length in one word) a subtraction and a double shift. The writer never stores past
// out + capacity: a store that would is dropped and marks the writer overflowed, and
// the bit count goes on, so Finish still tells how many bytes the codes need.
class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity)
      : out_(out), capacity_(capacity), storeLimit_(capacity >= 8 ? capacity - 7 : 0) {}

  // Appends the n low bits of code when they fit in the accumulator (n in 0..63, code
  // < 2^n) and returns true. Otherwise returns false with the n bits taken from the room
  // left: the caller then either completes the put with Spill(code, n) or gives them back
  // with Refund(n). Any n above 64 never fits.
  bool PutIfRoom(uint64_t code, int n) {
    free_ -= n;
    if (free_ < 0) return false;
    acc_ = acc_ << n | code;
    return true;
  }
  void Refund(int n) { free_ = RoomAfterFailedPut() + n; }

  // After a PutIfRoom that failed: the bits of code (n in 1..63) that fill the
  // accumulator go out with it, the rest (-free_ of them) start the next one. Bits of acc_
  // above the held count are shifted out here, so nothing ever clears them.
  void Spill(uint64_t code, int n) {
    const int rest = -RoomAfterFailedPut();  // 1..63
    Store(acc_ << (n - rest) | code >> rest);
    acc_ = code;
    free_ = 64 - rest;
  }

  // Top-aligned entries: a code of n bits (n in 0..32) in the entry's top n bits and n
  // itself in its low 32 bits, which the code never reaches. One load gives both, and a
  // put that fits is a subtraction of the low half and one double shift that moves the
  // code's n bits in under the bits held. PutEntryIfRoom, SpillEntry and Refund pair as
  // PutIfRoom, Spill and Refund do; an entry whose low half is above 64 never fits.
  bool PutEntryIfRoom(uint64_t entry) {
    free_ -= static_cast<int>(static_cast<uint32_t>(entry));
    if (free_ < 0) return false;
    acc_ = ShiftInOwnCount(acc_, entry);
    return true;
  }
  void SpillEntry(uint64_t entry) {
    // The first `room` bits of the code (room = n + free_, 0..n - 1, the room before the
    // put) complete the accumulator that goes out; the double shift by n leaves the whole
    // code at acc_'s low end for the rest.
#if defined(__x86_64__)
    // With the entry in rcx: first the shift by n, then the room formed in cl alone by a
    // byte addition (room = n + free_ mod 256), which leaves the code above the low byte
    // as it was, then the shift of the old accumulator by the room. No copy of the entry.
    uint64_t full = acc_;
    __asm__("shldq %%cl, %%rcx, %[acc]\n\t"
            "addb %b[room], %%cl\n\t"
            "shldq %%cl, %%rcx, %[full]"
            : [acc] "+r"(acc_), [full] "+r"(full), "+c"(entry)
            : [room] "q"(free_)
            : "cc");
    Store(full);
#else
    const uint32_t room = static_cast<uint32_t>(free_) + static_cast<uint32_t>(entry);
    Store(ShiftInTop(acc_, entry, room));
    acc_ = ShiftInOwnCount(acc_, entry);
#endif
    free_ += 64;
  }

  // Appends an entry's code (length 0..32).
  void PutEntry(uint64_t entry) {
    if (__builtin_expect(!PutEntryIfRoom(entry), 0)) SpillEntry(entry);
  }

  // Appends the n low bits of code; n in 0..63 and code < 2^n.
  void PutCode(uint64_t code, int n) {
    if (__builtin_expect(!PutIfRoom(code, n), 0)) Spill(code, n);
  }

  // Appends the n low bits of code; n in 1..64 and code < 2^n.
  void Put(uint64_t code, int n) {
    if (n > 63) {
      PutCode(code >> 32, 32);
      code &= 0xFFFFFFFFu;
      n = 32;
    }
    PutCode(code, n);
  }

  // Bits put so far; the bytes a Finish stored count whole, padding included.
  uint64_t BitCount() const { return 8 * static_cast<uint64_t>(stored_) + static_cast<uint64_t>(64 - free_); }

  // Stores the bits held, filled with zero bits to the next 32-bit boundary (8 bytes for
  // more than 32 bits, 4 for 1 to 32, none when empty). Returns the bytes the codes take,
  // 4 * ceil(bits / 32): more than the capacity exactly when the writer overflowed.
  size_t Finish() {
    const int count = 64 - free_;
    if (count > 0) {
      const uint64_t held = acc_ << free_;  // the bits held at the top, zeros below
      if (count > 32) {
        Store(held);
      } else {
        if (stored_ + 4 <= capacity_) {
          const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(held >> 32));
          std::memcpy(out_ + stored_, &word, 4);
        } else {
          overflow_ = true;
        }
        stored_ += 4;
      }
    }
    acc_ = 0;
    free_ = 64;
    return stored_;
  }

  bool Overflowed() const { return overflow_; }

 private:
  // free_ after a failed PutIfRoom, negative. Spill and Refund recompute the room before
  // the put from it; the empty asm hides that this equals the value before the
  // subtraction, which the compiler would otherwise keep in a register of its own, one
  // more instruction on every put.
  int RoomAfterFailedPut() const { return HiddenFromOptimiser(free_); }

  void Store(uint64_t v) {
    if (stored_ < storeLimit_) {
      v = __builtin_bswap64(v);
      std::memcpy(out_ + stored_, &v, 8);
    } else {
      overflow_ = true;
    }
    stored_ += 8;
  }

  uint8_t* out_;
  size_t capacity_;
  size_t storeLimit_;  // an 8-byte store fits while stored_ is below this
  size_t stored_ = 0;  // bytes stored (or dropped past the end)
  uint64_t acc_ = 0;   // the 64 - free_ bits held, at the low end
  int free_ = 64;      // accumulator bits not yet filled, 0..64
  bool overflow_ = false;
};

}  // namespace enc
