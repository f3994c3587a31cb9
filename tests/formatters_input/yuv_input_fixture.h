// The geometry of a YCbCr input formatter test and the FormatterInfo_t, field gap and row
// bytes it configures, the host frame it describes and the pair sweeps' geometries, shared
// by the YCbCr input formatter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "base/records.h"
#include "formatters/input/input_formatter.h"
#include "formatters_input/geometry_info.h"
#include "support/test_support.h"

namespace yuvinputtest {

struct Geometry {
  uint16_t width = 16, height = 16, padLines = 0;
  uint8_t depth = 8;
  uint32_t layout = 1, frameCoded = 1, order = 1, chromaMode = 1, blockLayout = 7;
  uint32_t rowBytes = 0, fieldGap = 0;
};

inline FormatterInfo_t Info(const Geometry& s) { return inputtest::GeometryInfo(s, 8); }

// Init with the geometry's record, then the field gap and row bytes, as the encoder does.
inline std::unique_ptr<CDCTInputFormatter> Configured(std::unique_ptr<CDCTInputFormatter> f, const Geometry& s) {
  const FormatterInfo_t info = Info(s);
  EXPECT_EQ(0, f->Init(&info));
  f->SetFieldGap(s.fieldGap);
  f->SetRowBytes(s.rowBytes);
  return f;
}

// Frame extent in bytes for the geometry, as the host describes it: every stored row is
// `pitch` apart, the last one only as long as its pixels.
inline size_t FrameBytes(const Geometry& s, size_t pitch, size_t packed) {
  const bool interleaved = s.layout == 1 || s.layout == 2 || s.layout == 64;
  if (interleaved) return pitch * (s.height - 1) + packed;
  return pitch * (s.height / 2) + s.fieldGap + pitch * (s.height / 2 - 1) + packed;
}

// Where macroblock row r of the picture starts in the host frame, as the encoder addresses it.
inline size_t RowSource(const Geometry& s, size_t pitch, size_t r) {
  const bool interleaved = s.layout == 1 || s.layout == 2 || s.layout == 64;
  const size_t fieldBytes = pitch * (s.height / 2) + s.fieldGap;
  if (s.frameCoded == 1) return interleaved ? 16 * r * pitch : 8 * r * pitch;
  if (interleaved) return pitch + 32 * r * pitch;
  return ((s.layout == 4 || s.layout == 128) ? fieldBytes : 0) + 16 * r * pitch;
}

inline void FillPixels(testsupport::TestRng& rng, std::vector<uint8_t>& frame, size_t from, bool words, int mode) {
  for (size_t i = from; i < frame.size(); ++i) {
    uint8_t v = rng.Byte();
    if (mode == 1) v = 0;
    if (mode == 2) v = 0xFF;
    if (mode == 3) v = (i / (words ? 2 : 1)) % 2 ? 0xFF : 0;
    frame[i] = v;
  }
}

// Case `iter` of a pair sweep: every field layout, frame and field coding, both component
// orders and both depths in turn.
inline Geometry SweptGeometry(int iter) {
  const uint32_t layouts[] = {1, 2, 64, 4, 128, 8, 256};
  Geometry s;
  s.layout = layouts[iter % 7];
  s.frameCoded = (iter / 7) % 2 ? 0 : 1;
  s.order = (iter / 14) % 2 ? 2 : 1;
  s.depth = (iter / 28) % 2 ? 10 : 8;
  return s;
}

// One random call of the 8-bit row walks' tests: SweptGeometry(iter) in block layout 7,
// 3, 5 or 1 by quarter of the sweep, n = 1..9 whole macroblocks and, when `partial`, a
// partial one at the right edge; row bytes, field gap and pad lines drawn from rng.
inline Geometry RandomWalkGeometry(testsupport::TestRng& rng, int iter, bool partial) {
  const uint32_t blockLayouts[] = {7, 3, 5, 1};
  Geometry s = SweptGeometry(iter);
  s.blockLayout = blockLayouts[(iter / 56) % 4];
  const int n = rng.Range(1, 9);
  s.width = uint16_t(16 * n + (partial ? 2 * rng.Range(1, 7) : 0));
  const uint16_t packed = uint16_t(s.width * 2);
  s.rowBytes = rng.Range(0, 2) == 0 ? 0 : uint32_t(((packed + 15) / 16) * 16 + 16 * rng.Range(0, 2));
  s.fieldGap = rng.Range(0, 1) ? 0 : 16 * uint32_t(rng.Range(1, 3));
  s.height = uint16_t(s.frameCoded == 1 ? 16 : 32);
  s.padLines = uint16_t(iter % 3 == 0 ? 0 : rng.Range(1, 15));
  return s;
}

// The clamp limits of case `limits` on a formatter of `depth` bits: 0 wide (no clamp), 1
// narrow luma, 2 narrow chroma, 3 crossed (minimum above maximum).
inline void SetWalkLimits(testsupport::TestRng& rng, CDCTInputFormatter* f, int depth, int limits) {
  const uint16_t top = uint16_t((1u << depth) - 1);
  f->lumaMin = f->chromaMin = 0, f->lumaMax = f->chromaMax = top;
  if (limits == 1) f->lumaMin = uint16_t(rng.Range(1, 60)), f->lumaMax = uint16_t(rng.Range(100, top - 1));
  if (limits == 2) f->chromaMin = uint16_t(rng.Range(0, 60)), f->chromaMax = uint16_t(rng.Range(100, top - 1));
  if (limits == 3) f->lumaMin = 200, f->lumaMax = 100, f->chromaMin = top, f->chromaMax = 0;
}

}  // namespace yuvinputtest
