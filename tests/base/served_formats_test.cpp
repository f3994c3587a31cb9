// The served-formats table: its query takes single codes only, the default field layout
// a host gets when it names none, and rows that never list a combination twice.
#include <gtest/gtest.h>

#include "base/served_formats.h"
#include "support/uncomp_format.h"

namespace {

FormatRequest Request(uint32_t component, uint32_t order, uint32_t pixelFormat, uint32_t resolution,
                      uint32_t layout) {
  return FormatRequestOf(testsupport::UnCompFormat(component, order, resolution, pixelFormat, layout), false);
}

TEST(ServedFormats, CodesHoldingSeveralCodesAreNotServed) {
  const auto decode = CodecDirection::kDecode;
  ASSERT_TRUE(IsServed(decode, Request(8, 2, 1, 1, 1)));
  EXPECT_FALSE(IsServed(decode, Request(8 | 4, 2, 1, 1, 1)));
  EXPECT_FALSE(IsServed(decode, Request(8, 2 | 1, 1, 1, 1)));
  EXPECT_FALSE(IsServed(decode, Request(8, 2, 1, 1 | 2, 1)));
  EXPECT_FALSE(IsServed(decode, Request(8, 2, 1, 1, 1 | 4)));
  EXPECT_FALSE(IsServed(decode, Request(8, 2, 1, 1, 0)));
}

// A host that names no field layout gets the lowest one served: interleaved at full
// resolution, the first field's lines at half and quarter resolution.
TEST(ServedFormats, FirstServedFieldLayout) {
  EXPECT_EQ(kLayoutInterleaved, FirstServedFieldLayout(CodecDirection::kDecode, Request(8, 2, 1, 1, 0)));
  EXPECT_EQ(kLayoutInterleaved, FirstServedFieldLayout(CodecDirection::kEncode, Request(4, 1, 4, 1, 0)));
  EXPECT_EQ(kLayoutFirstFieldOnly, FirstServedFieldLayout(CodecDirection::kDecode, Request(8, 2, 1, 2, 0)));
  EXPECT_EQ(kLayoutFirstFieldOnly, FirstServedFieldLayout(CodecDirection::kDecode, Request(4, 1, 1, 4, 0)));
  EXPECT_EQ(0u, FirstServedFieldLayout(CodecDirection::kDecode, Request(8, 2, 4, 2, 0)));  // no writer
  EXPECT_EQ(0u, FirstServedFieldLayout(CodecDirection::kEncode, Request(8, 4, 1, 1, 0)));  // RGB order
}

// Two rows of one direction and pixel format never share a combination, so a format that
// joins cannot list what another row already says.
TEST(ServedFormats, RowsDoNotOverlap) {
  const size_t n = sizeof(kServedFormats) / sizeof(kServedFormats[0]);
  for (size_t i = 0; i < n; ++i) {
    const ServedFormatRow& a = kServedFormats[i];
    EXPECT_TRUE(a.components != 0 && a.orders != 0 && a.resolutions != 0 && a.fieldLayouts != 0) << "row " << i;
    for (size_t j = i + 1; j < n; ++j) {
      const ServedFormatRow& b = kServedFormats[j];
      const bool overlap = a.direction == b.direction && a.pixelFormat == b.pixelFormat &&
                           a.thinRaster == b.thinRaster && (a.components & b.components) != 0 &&
                           (a.orders & b.orders) != 0 && (a.resolutions & b.resolutions) != 0 &&
                           (a.fieldLayouts & b.fieldLayouts) != 0;
      EXPECT_FALSE(overlap) << "rows " << i << " and " << j;
    }
  }
}

}  // namespace
