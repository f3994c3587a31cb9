// Host descriptor layouts and the compression descriptor table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "base/cid_table.h"
#include "base/comp_info_table.h"
#include "orvex_descriptors.h"

namespace {

TEST(Descriptors, HostVisibleLayout) {
  static_assert(sizeof(UnCompInfo) == 13 * 4, "13 words");
  static_assert(offsetof(UnCompInfo, componentCode) == 0 && offsetof(UnCompInfo, componentOrderCode) == 4 &&
                    offsetof(UnCompInfo, resolutionCode) == 12 && offsetof(UnCompInfo, pixelFormatCode) == 20 &&
                    offsetof(UnCompInfo, fieldLayoutCode) == 28 && offsetof(UnCompInfo, thinRasterOption) == 36,
                "UnCompInfo words");
  static_assert(sizeof(CompInfo) == 712, "CompInfo size");
  static_assert(offsetof(CompInfo, compressionID) == 0 && offsetof(CompInfo, name) == 4 &&
                    offsetof(CompInfo, fieldsPerFrame) == 260 && offsetof(CompInfo, displayWidth) == 264 &&
                    offsetof(CompInfo, linesPerField) == 268 && offsetof(CompInfo, chromaMode) == 600 &&
                    offsetof(CompInfo, codedWidth) == 640 && offsetof(CompInfo, reservedFloat) == 680,
                "CompInfo read fields");
  SUCCEED();
}

struct CompInfoCase {
  uint32_t id;
  const char* name;
  uint32_t fields, width, lines, bitRate, ratio, frameSize, active1, active2, raster, depthCode, coded;
};

const CompInfoCase kCompInfoCases[] = {
    {1235, "Orvex", 1, 1920, 1080, 220000000, 6, 917504, 42, 0, 64, 2, 1920},
    {1237, "Orvex", 1, 1920, 1080, 145000000, 7, 606208, 42, 0, 64, 1, 1920},
    {1238, "Orvex", 1, 1920, 1080, 220000000, 4, 917504, 42, 0, 64, 1, 1920},
    {1250, "Orvex", 1, 1280, 720, 220000000, 5, 458752, 26, 0, 128, 2, 1280},
    {1251, "Orvex", 1, 1280, 720, 220000000, 4, 458752, 26, 0, 128, 1, 1280},
    {1252, "Orvex", 1, 1280, 720, 145000000, 6, 303104, 26, 0, 128, 1, 1280},
    {1241, "Orvex", 2, 1920, 540, 220000000, 6, 917504, 21, 584, 32, 2, 1920},
    {1242, "Orvex", 2, 1920, 540, 145000000, 7, 606208, 21, 584, 32, 1, 1920},
    {1243, "Orvex", 2, 1920, 540, 220000000, 4, 917504, 21, 584, 32, 1, 1920},
    {1244, "Orvex-TR", 2, 1920, 540, 145000000, 7, 606208, 21, 584, 32, 1, 1440},
    {1253, "Orvex", 1, 1920, 1080, 36000000, 22, 188416, 42, 0, 64, 1, 1920},
    {1254, "Orvex", 2, 1920, 540, 50000000, 7, 218592, 21, 584, 32, 1, 1920},
};

TEST(CompInfoTable, RecordsInOrderWithTheirValues) {
  for (int i = 0; i < kCompInfoTableSize; ++i) {
    const CompInfoCase& w = kCompInfoCases[i];
    const CompInfo& c = g_compInfoTable[i];
    SCOPED_TRACE(w.id);
    EXPECT_EQ(w.id, c.compressionID);
    EXPECT_STREQ(w.name, c.name);
    EXPECT_STREQ("Orvex", c.familyName);
    EXPECT_EQ(w.fields, c.fieldsPerFrame);
    EXPECT_EQ(w.fields, c.fieldCount);
    EXPECT_EQ(w.width, c.displayWidth);
    EXPECT_EQ(w.width, c.rasterWidth);
    EXPECT_EQ(w.lines, c.linesPerField);
    EXPECT_EQ(w.lines, c.rasterLines);
    EXPECT_EQ(w.lines, c.codedLinesPerField);
    EXPECT_EQ(w.bitRate, c.bitRate);
    EXPECT_EQ(w.ratio, c.compressionRatio);
    EXPECT_EQ(w.frameSize, c.frameSize);
    EXPECT_EQ(w.active1, c.firstActiveLine1);
    EXPECT_EQ(w.active2, c.firstActiveLine2);
    EXPECT_EQ(w.raster, c.rasterKind);
    EXPECT_EQ(w.depthCode, c.bitDepthCode);
    EXPECT_EQ(w.coded, c.codedWidth);
    EXPECT_EQ(1u, c.chromaMode);
    EXPECT_EQ(1u, c.descriptorVersion);
    const uint32_t constants[] = {c.reserved11, c.reserved12, c.reserved13, c.reserved18, c.reserved19,
                                  c.reserved20, c.reserved21, c.reserved23, c.reserved24, c.reserved28,
                                  c.reserved29, c.reserved30, c.reserved31, c.reserved32, c.reserved33,
                                  c.reserved34, c.reserved37, c.reserved38};
    const uint32_t want[] = {0, 0, 1, 2, 8192, 1, 1, 1, 8, 0, 0, 0, 2, 0, 2147483647u, 32, 0, 0};
    for (size_t k = 0; k < sizeof want / sizeof want[0]; ++k) EXPECT_EQ(want[k], constants[k]) << k;
    EXPECT_EQ(0.0, c.reservedFloat);

    // The frame size is the compression-ID record's, and the raster agrees with it.
    const CIDTableEntry* e = FindCIDEntry(w.id);
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(e->frameSize, c.frameSize);
    EXPECT_EQ(e->frameWidth, c.codedWidth);
    EXPECT_EQ(e->frameHeight, c.linesPerField * c.fieldsPerFrame);
    EXPECT_EQ(e->bitDepth == 10 ? 2u : 1u, c.bitDepthCode);
  }
}

TEST(CompInfoTable, LookupByIdAndTestIdsHaveNone) {
  for (const CompInfoCase& w : kCompInfoCases) {
    const CompInfo* c = FindCompInfo(w.id);
    ASSERT_NE(nullptr, c) << w.id;
    EXPECT_EQ(w.id, c->compressionID);
  }
  const uint32_t missing[] = {0, 1233, 1234, 1236, 1239, 1240, 1245, 32768, 32773, 36864, 0xFFFFFFFFu};
  for (uint32_t id : missing) EXPECT_EQ(nullptr, FindCompInfo(id)) << id;
}

}  // namespace
