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

}  // namespace yuvinputtest
