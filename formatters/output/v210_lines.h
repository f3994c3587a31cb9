// The row packer of the v210 line and semi-planar writers: one output row from a luma line
// and a chroma line (or the rounded mean of two), re-matrixed on the way where the writer
// asks for it, packed from the row's start. Rows are packed in chunks of 48 pixels (one
// v210 group, 128 bytes) staged in aligned stack arrays, so the colour conversion, which
// works in whole groups of 16 or 32 pixels, never reads or writes past a caller's line.
//
// The kernels K (reference or SSE2) supply the two steps that differ between twins:
//   K::Convert(const Formatter& conversion, Chunk& c, uint32_t pixels) re-matrixes the
//   chunk in place, with `conversion`'s fields (its componentCode chooses the direction);
//   K::Stage(const Chunk& c, uint32_t pixels, uint16_t* stream) writes the chunk's 2 x pixels
//   10-bit codes in stream order Cb0 Y0 Cr0 Y1 ...
#pragma once

#include <cstdint>
#include <cstring>

#include "base/formatter.h"
#include "formatters/output/v210_pack.h"

namespace v210out {

constexpr uint32_t kChunkPixels = 48;
constexpr uint32_t kChunkBytes = 128;

// A chunk of 8-bit or 10-bit samples. 8-bit chunks hold 64 pixels' room: the 8-bit
// conversion works in groups of 32.
template <class T>
struct Chunk {
  static constexpr uint32_t kRoom = sizeof(T) == 1 ? 64 : 48;
  alignas(16) T y[kRoom];
  alignas(16) T cb[kRoom / 2];
  alignas(16) T cr[kRoom / 2];
};

// Where one output row takes its samples: luma, chroma line a and, when cbB is not null,
// chroma line b (the row's chroma is then the mean (a + b + 1) >> 1 of the two).
template <class T>
struct RowSource {
  T* y;
  const T* cbA;
  const T* crA;
  const T* cbB = nullptr;
  const T* crB = nullptr;
};

// What happens to the samples on the way. A null conversion packs them as they are; with
// writeBackLuma (writeBackChroma) the re-matrixed luma (chroma) goes back into the source
// line, which the 10-bit line writer converts in place.
struct RowConversion {
  const Formatter* conversion = nullptr;
  bool writeBackLuma = false;
  bool writeBackChroma = false;
};

template <class T>
inline void FillChunk(const RowSource<T>& s, uint32_t x, uint32_t n, Chunk<T>& c) {
  std::memset(&c, 0, sizeof c);
  std::memcpy(c.y, s.y + x, n * sizeof(T));
  const uint32_t j0 = x / 2;
  for (uint32_t j = 0; j < n / 2; ++j) {
    if (s.cbB == nullptr) {
      c.cb[j] = s.cbA[j0 + j];
      c.cr[j] = s.crA[j0 + j];
    } else {
      c.cb[j] = static_cast<T>((uint32_t(s.cbA[j0 + j]) + s.cbB[j0 + j] + 1) >> 1);
      c.cr[j] = static_cast<T>((uint32_t(s.crA[j0 + j]) + s.crB[j0 + j] + 1) >> 1);
    }
  }
}

// Packs `pixels` (even) pixels of one row at `row`. Every word the row's pixels reach is
// written whole (the slots after the last sample 0); nothing else is touched.
template <class K, class T>
void PackRow(const RowSource<T>& s, uint32_t pixels, const RowConversion& rc, uint8_t* row) {
  for (uint32_t x = 0; x < pixels; x += kChunkPixels) {
    const uint32_t n = pixels - x < kChunkPixels ? pixels - x : kChunkPixels;
    Chunk<T> c;
    FillChunk(s, x, n, c);
    if (rc.conversion != nullptr) {
      K::Convert(*rc.conversion, c, n);
      if (rc.writeBackLuma) std::memcpy(s.y + x, c.y, n * sizeof(T));
      if (rc.writeBackChroma) {
        std::memcpy(const_cast<T*>(s.cbA) + x / 2, c.cb, n / 2 * sizeof(T));
        std::memcpy(const_cast<T*>(s.crA) + x / 2, c.cr, n / 2 * sizeof(T));
      }
    }
    uint16_t stream[2 * kChunkPixels];
    K::Stage(c, n, stream);
    PackSlots(row + size_t(x / kChunkPixels) * kChunkBytes, 0, stream, 2 * n, true);
  }
}

// The scalar staging of both sample sizes: 10-bit values keep their low 10 bits, 8-bit
// values become 4 x value.
template <class T>
inline void StageScalar(const Chunk<T>& c, uint32_t pixels, uint16_t* stream) {
  auto code = [](T v) { return static_cast<uint16_t>(sizeof(T) == 1 ? uint32_t(v) << 2 : v & kComponentMask); };
  for (uint32_t j = 0; j < pixels / 2; ++j) {
    stream[4 * j] = code(c.cb[j]);
    stream[4 * j + 1] = code(c.y[2 * j]);
    stream[4 * j + 2] = code(c.cr[j]);
    stream[4 * j + 3] = code(c.y[2 * j + 1]);
  }
}

// A conversion object of type C with the fields of `member` and the width of a chunk:
// whole groups of 16 pixels (the 10-bit conversion's step), at most a chunk.
template <class C>
inline C ChunkConversion(const Formatter& member, uint32_t pixels) {
  C conversion;
  static_cast<Formatter&>(conversion) = member;
  conversion.width = static_cast<uint16_t>((pixels + 15) / 16 * 16);
  return conversion;
}

}  // namespace v210out
