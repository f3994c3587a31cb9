// Shared by the fuzz targets: turns fuzz input into a whole compressed frame buffer of an
// exact size, the way a host hands the codec a frame of its compression ID.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzsupport {

// `bytes` (size n) become the first bytes of a frame of `frameSize` bytes; the rest is 0.
// When the input is shorter than the frame, every picture (one, or two halves when
// `twoPictures`) gets the end-of-field marker as its last word, so that short corpus
// entries stand for whole well-formed frames; full-length inputs are taken as they are.
inline std::vector<uint8_t> FrameFromInput(const uint8_t* bytes, size_t n, size_t frameSize,
                                           bool twoPictures) {
  std::vector<uint8_t> frame(frameSize, 0);
  const size_t copy = n < frameSize ? n : frameSize;
  for (size_t i = 0; i < copy; ++i) frame[i] = bytes[i];
  if (n < frameSize) {
    const size_t picture = twoPictures ? frameSize / 2 : frameSize;
    for (size_t end = picture; end <= frameSize && end >= 4; end += picture) {
      if (end - 4 < copy) continue;  // the input reaches the check word: keep it
      frame[end - 4] = 0x60;
      frame[end - 3] = 0x0D;
      frame[end - 2] = 0xC0;
      frame[end - 1] = 0xDE;
    }
  }
  return frame;
}

inline uint32_t Be32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

}  // namespace fuzzsupport
