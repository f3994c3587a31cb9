// The compression descriptors of the 12 production compression IDs, constant data.
#include "base/comp_info_table.h"

namespace {

// The per-ID values; every other field is the same in all records.
struct CompInfoRow {
  // Rows fill this struct by position, and nearly all members share one type, so swapping two of
  // them still compiles and moves values into the wrong descriptor fields.
  uint32_t compressionID;
  const char* name;
  // Times linesPerField this gives the frame height: 2 x 540 = 1080 for 1241, 1 x 720 for 1250.
  uint32_t fieldsPerFrame;
  uint32_t displayWidth;
  uint32_t linesPerField;
  uint32_t bitRate;
  uint32_t ratio;
  uint32_t frameSize;       // equals the compression-ID record's frameSize
  uint32_t firstActiveLine1;
  uint32_t firstActiveLine2;
  uint32_t rasterKind;
  uint32_t bitDepthCode;
  // Differs from displayWidth only for 1244, which has 1440 here but keeps 1920 for both
  // displayWidth and rasterWidth.
  uint32_t codedWidth;
};

// Writes no terminator: dst must be zeroed beforehand, and the cap of 255 copied characters leaves
// dst[255] as the closing zero.
constexpr void CopyName(char (&dst)[256], const char* src) {
  for (int i = 0; src[i] != '\0' && i < 255; ++i) dst[i] = src[i];
}

constexpr CompInfo MakeCompInfo(const CompInfoRow& r) {
  // The empty braces matter: they zero the name arrays for CopyName and give members not set below
  // a defined value.
  CompInfo c{};
  c.compressionID = r.compressionID;
  CopyName(c.name, r.name);
  c.fieldsPerFrame = r.fieldsPerFrame;
  c.displayWidth = r.displayWidth;
  c.linesPerField = r.linesPerField;
  c.descriptorVersion = 1;
  CopyName(c.familyName, "Orvex");
  c.bitRate = r.bitRate;
  c.compressionRatio = r.ratio;
  c.frameSize = r.frameSize;
  c.reserved13 = 1;
  c.fieldCount = r.fieldsPerFrame;
  c.firstActiveLine1 = r.firstActiveLine1;
  c.firstActiveLine2 = r.firstActiveLine2;
  c.rasterKind = r.rasterKind;
  c.reserved18 = 2;
  c.reserved19 = 8192;
  c.reserved20 = 1;
  c.reserved21 = 1;
  c.bitDepthCode = r.bitDepthCode;
  c.reserved23 = 1;
  c.reserved24 = 8;
  c.chromaMode = 1;  // 4:2:2, eight blocks per macroblock
  c.rasterLines = r.linesPerField;
  c.rasterWidth = r.displayWidth;
  c.reserved31 = 2;
  c.reserved33 = 2147483647u;
  c.reserved34 = 32;
  c.codedWidth = r.codedWidth;
  c.codedLinesPerField = r.linesPerField;
  c.reservedFloat = 0.0;
  return c;
}

// Raster kinds: 32 1080-line interlaced, 64 1080-line progressive, 128 720-line progressive.
constexpr CompInfoRow kRows[kCompInfoTableSize] = {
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

// Evaluated at compile time, so other static initialisers can read it without a build step. Rows
// are listed by hand: one left out here would give a zeroed last record, not a compile error.
constexpr CompInfo kTable[kCompInfoTableSize] = {
    MakeCompInfo(kRows[0]), MakeCompInfo(kRows[1]), MakeCompInfo(kRows[2]),
    MakeCompInfo(kRows[3]), MakeCompInfo(kRows[4]), MakeCompInfo(kRows[5]),
    MakeCompInfo(kRows[6]), MakeCompInfo(kRows[7]), MakeCompInfo(kRows[8]),
    MakeCompInfo(kRows[9]), MakeCompInfo(kRows[10]), MakeCompInfo(kRows[11]),
};

}  // namespace

const CompInfo (&g_compInfoTable)[kCompInfoTableSize] = kTable;

const CompInfo* FindCompInfo(uint32_t id) {
  // Linear scan, since the IDs are not sorted (1252 is followed by 1241). The result points into
  // constant static storage and must not be freed.
  for (const CompInfo& c : kTable)
    if (c.compressionID == id) return &c;
  return nullptr;
}
