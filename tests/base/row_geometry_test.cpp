// Row geometry of the pixel formats against their stated sizes: bytes per pixel, packed
// row lengths (v210 in whole 48-pixel groups of 128 bytes) and where each macroblock of a
// v210 row starts.
#include <gtest/gtest.h>

#include "base/geometry.h"

namespace {

TEST(RowGeometry, PackedRowsOfEveryFormat) {
  struct Row {
    uint32_t pixelFormat, componentCode, width, divisor;
    uint64_t bytes;
  } rows[] = {
      {1, 8, 1920, 1, 3840},   {1, 4, 1920, 2, 1920},   {1, 8, 1920, 4, 960},    {4, 8, 1920, 1, 7680},
      {8, 8, 1280, 1, 5120},   {32, 8, 1920, 1, 15360}, {64, 8, 1920, 1, 3840},  {1, 2, 1920, 1, 7680},
      {4, 2, 1920, 1, 15360},  {8, 2, 1280, 1, 10240},  {16, 2, 1920, 1, 15360},
      // v210: 1280 pixels are 26 2/3 groups, so 27 x 128 bytes.
      {1024, 8, 1920, 1, 5120}, {1024, 8, 1280, 1, 3456}, {1024, 8, 1440, 1, 3840}, {1024, 8, 1, 1, 128},
      {1024, 8, 48, 1, 128},    {1024, 8, 49, 1, 256},    {1024, 8, 1920, 2, 2560},
      {3, 8, 1920, 1, 0},  // not a pixel format
  };
  for (const Row& r : rows)
    EXPECT_EQ(r.bytes, PackedRowBytes(r.pixelFormat, r.componentCode, r.width, r.divisor))
        << "pixel format " << r.pixelFormat << " component " << r.componentCode << " width " << r.width
        << " divisor " << r.divisor;
}

TEST(RowGeometry, V210MacroblockStarts) {
  // 16 pixels are 32 components, ten words and two slots: bytes 0, 40, 84 at slots 0, 2,
  // 1, then again 128 bytes on.
  const struct { uint64_t byte; uint32_t slot; } want[] = {{0, 0}, {40, 2}, {84, 1}, {128, 0}, {168, 2}, {212, 1}, {256, 0}};
  for (uint32_t m = 0; m < 7; ++m) {
    EXPECT_EQ(want[m].byte, V210MacroblockStart(m).byte) << m;
    EXPECT_EQ(want[m].slot, V210MacroblockStart(m).slot) << m;
  }
  // 120 macroblocks (1920 pixels) end exactly at the row's end: 40 groups of 128 bytes.
  EXPECT_EQ(5120u, V210MacroblockStart(120).byte);
  EXPECT_EQ(0u, V210MacroblockStart(120).slot);
}

}  // namespace
