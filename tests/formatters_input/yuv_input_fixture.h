// The geometry of a YCbCr input formatter test and the FormatterInfo_t, field gap and row
// bytes it configures, shared by the YCbCr input formatter tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "base/records.h"
#include "formatters/input/input_formatter.h"
#include "formatters_input/geometry_info.h"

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

}  // namespace yuvinputtest
