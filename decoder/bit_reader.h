// Bounded big-endian bit reader over one coded picture [0, size). It never reads a byte
// outside the picture: bits a lookup sees past the end are 0, and consuming such a bit
// sets the overrun state, which the callers check once per macroblock and per row.
// Shared by the row decoders and the frame validation's code walk.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstring>

class BitReader {
 public:
  // Reads from byte `startByte` of `data` (size bytes). A start at or past the end reads
  // zeros and overruns as soon as one bit is consumed.
  BitReader(const uint8_t* data, uint64_t size, uint64_t startByte)
      : data_(data), size_(size), loadEnd_(size >= 8 ? size - 7 : 0), next_(startByte) {
    Fill();
  }

  // The most bits one syntax step of the row walk consumes: AC code 16, sign 1, escape 6,
  // run code 10 (a DC step takes at most 7 + 13, a macroblock header 12).
  static constexpr int kMaxStepBits = 33;

  // Tops the window up to at least 56 valid bits.
  void Fill() {
    if (count_ >= 56) return;
    if (next_ < loadEnd_) {
      // One unaligned 8-byte load; the bits below the 56 + (count_ & 7) kept are real
      // stream bits and are OR-ed again, unchanged, by the next load.
      window_ |= LoadBigEndian64(data_ + next_) >> count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {  // near the end: byte by byte, zeros past it
      const uint64_t byte = next_ < size_ ? data_[next_] : 0;
      window_ |= byte << (56 - count_);
      count_ += 8;
      ++next_;
    }
  }

  // Tops the window up to at least 56 valid bits like Fill, but while 8 bytes remain with
  // one load and no test of the bit count: the row walk's AC loop takes four plain codes
  // (12 bits each) per fill, and a count test per code, whose outcome follows the code
  // lengths, mispredicts more often than it saves a load.
  void FillAlways() {
    if (__builtin_expect(next_ < loadEnd_, 1)) {
      window_ |= LoadBigEndian64(data_ + next_) >> count_;
      next_ += static_cast<uint32_t>(63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    Fill();
  }

  // Fill only when the window holds fewer bits than one syntax step may need: a full
  // window serves two or three steps, so most steps load nothing.
  void FillForStep() {
    if (count_ < kMaxStepBits) Fill();
  }

  // Next n bits (1..32) without consuming them.
  uint32_t Peek(int n) const {
    assert(n >= 1 && n <= 32 && n <= count_);
    return static_cast<uint32_t>(window_ >> (64 - n));
  }
  void Skip(int n) {
    assert(n >= 0 && n <= count_);
    window_ = n >= 64 ? 0 : window_ << n;
    count_ -= n;
  }
  uint32_t Read(int n) {
    if (n == 0) return 0;
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // Peek, Skip and Read for the row walk's hot path: 1..32 (0..32 for SkipShort) bits,
  // never more than the window holds after FillForStep (a step needs at most
  // kMaxStepBits), so they skip the checks of the general forms.
  uint32_t PeekShort(int n) const { return static_cast<uint32_t>(window_ >> (64 - n)); }
  void SkipShort(int n) {
    window_ <<= n;
    count_ -= n;
  }
  uint32_t ReadShort(int n) {
    const uint32_t v = PeekShort(n);
    SkipShort(n);
    return v;
  }
  // The top 64 - shift bits of the window (shift 32..63), for table-driven reads that
  // store the shift of a field rather than its width.
  uint32_t PeekByShift(int shift) const { return static_cast<uint32_t>(window_ >> shift); }
  // Read of 0..32 bits without a branch on 0 (two shifts: n = 0 gives 0).
  uint32_t ReadUpTo(int n) {
    const uint32_t v = static_cast<uint32_t>((window_ >> (63 - n)) >> 1);
    SkipShort(n);
    return v;
  }

  // Valid bits in the window.
  int Bits() const { return count_; }
  // Bits consumed so far, counted from byte 0 of the picture.
  uint64_t BitPosition() const { return next_ * 8 - static_cast<uint64_t>(count_); }
  // True once a consumed bit lies at or beyond the picture end.
  bool Overrun() const { return BitPosition() > size_ * 8; }

 private:
  static uint64_t LoadBigEndian64(const uint8_t* p) {
    uint64_t v;
    // Only reached when 8 bytes remain (the test of loadEnd_); GCC cannot always see that
    // test through inlining into callers with small constant-size buffers.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
    std::memcpy(&v, p, 8);
#pragma GCC diagnostic pop
    return __builtin_bswap64(v);  // x86-64 is little-endian
  }

  const uint8_t* data_;
  uint64_t size_;
  uint64_t loadEnd_;     // next_ below it: 8 bytes remain for one load
  uint64_t next_;        // next byte to load (may pass size_: virtual zero bytes)
  uint64_t window_ = 0;  // most significant bit first
  int count_ = 0;        // valid bits in the window
};

inline uint32_t LoadBigEndian32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t LoadBigEndian16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
