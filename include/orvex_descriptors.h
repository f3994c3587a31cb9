/* Format descriptors that cross the library boundary: UnCompInfo (the host's uncompressed
 * frame) and CompInfo (one compression ID's raster, served from the library's own table).
 * Plain C structs with a fixed byte layout; usable from C and C++. */
#ifndef ORVEX_DESCRIPTORS_H
#define ORVEX_DESCRIPTORS_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#define ORVEX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#include <stddef.h>
#include <stdint.h>
#define ORVEX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The host's description of its uncompressed frames: 13 u32 words in this order. The
 * library reads six of them; the unnamed words are copied with the record and ignored.
 *
 * Pixel format 64 (10-bit YCbCr 4:2:2 as 8 + 2 bits): with R the row bytes (0: 2 x width),
 * each picture area of the frame (the whole frame when the fields are interleaved, each
 * field's area when they are stacked, the one field's area of a one-field layout) holds
 * first a 2-bit plane of R / 4 bytes a line, then the 8-bit image of R bytes a line. The
 * image is laid out like pixel format 1 and carries the eight high bits of every sample;
 * byte k of a 2-bit line belongs to the pixel pair at byte 4k of its image line, its bits
 * 2p and 2p + 1 holding the two low bits of byte p of that pair. A sample is image byte
 * x 4 + its 2-bit field. Stacked fields lie (lines / 2) x (R + R / 4) bytes plus the field
 * gap apart. */
typedef struct UnCompInfo {
  uint32_t componentCode;      /* 2 RGB, 4 YCbCr 4:2:2 (re-matrixed to BT.601 on decode), 8 YCbCr 4:2:2 */
  uint32_t componentOrderCode; /* 1 Y0 Cb Y1 Cr, 2 Cb Y0 Cr Y1, 4 A R G B, 8 B G R A */
  uint32_t unused3;
  uint32_t resolutionCode;     /* 1 full, 2 half, 4 quarter */
  uint32_t unused5;
  uint32_t pixelFormatCode;    /* 1, 2, 4, 8, 16, 32, 64, 1024 */
  uint32_t unused7;
  uint32_t fieldLayoutCode;    /* 1 .. 1024, one bit: how the fields lie in the host buffer */
  uint32_t unused9;
  uint32_t thinRasterOption;   /* 1 asks for thin-raster resampling (compression ID 1244) */
  uint32_t unused11;
  uint32_t unused12;
  uint32_t unused13;
} UnCompInfo;

ORVEX_STATIC_ASSERT(sizeof(UnCompInfo) == 52, "UnCompInfo is 13 words");
ORVEX_STATIC_ASSERT(offsetof(UnCompInfo, resolutionCode) == 12, "UnCompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(UnCompInfo, pixelFormatCode) == 20, "UnCompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(UnCompInfo, fieldLayoutCode) == 28, "UnCompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(UnCompInfo, thinRasterOption) == 36, "UnCompInfo layout");

/* The raster of one compression ID. The library reads compressionID, fieldsPerFrame,
 * displayWidth, linesPerField, chromaMode and codedWidth; every other field holds the
 * constant noted beside it (or the per-ID value of the table) and is read by nothing. */
typedef struct CompInfo {
  uint32_t compressionID;       /* low 16 bits select the compression-ID record */
  char name[256];               /* "Orvex", "Orvex-TR" for 1244 */
  uint32_t fieldsPerFrame;      /* 1 progressive, 2 interlaced */
  uint32_t displayWidth;        /* width of the uncompressed raster */
  uint32_t linesPerField;       /* lines of one field (of the frame when progressive) */
  uint32_t descriptorVersion;   /* 1 */
  char familyName[256];         /* "Orvex" */
  uint32_t bitRate;             /* nominal, bits per second */
  uint32_t compressionRatio;    /* nominal */
  uint32_t frameSize;           /* bytes of one compressed frame, both fields */
  uint32_t reserved11;          /* 0 */
  uint32_t reserved12;          /* 0 */
  uint32_t reserved13;          /* 1 */
  uint32_t fieldCount;          /* 1 or 2, as fieldsPerFrame */
  uint32_t firstActiveLine1;    /* 42 1080p, 26 720p, 21 1080i */
  uint32_t firstActiveLine2;    /* 584 1080i, 0 progressive */
  uint32_t rasterKind;          /* 32 1080i, 64 1080p, 128 720p */
  uint32_t reserved18;          /* 2 */
  uint32_t reserved19;          /* 8192 */
  uint32_t reserved20;          /* 1 */
  uint32_t reserved21;          /* 1 */
  uint32_t bitDepthCode;        /* 1 8-bit, 2 10-bit */
  uint32_t reserved23;          /* 1 */
  uint32_t reserved24;          /* 8 */
  uint32_t chromaMode;          /* ChromaModeCode: 1 = 4:2:2, eight blocks per macroblock */
  uint32_t rasterLines;         /* as linesPerField */
  uint32_t rasterWidth;         /* as displayWidth */
  uint32_t reserved28;          /* 0 */
  uint32_t reserved29;          /* 0 */
  uint32_t reserved30;          /* 0 */
  uint32_t reserved31;          /* 2 */
  uint32_t reserved32;          /* 0 */
  uint32_t reserved33;          /* 2147483647 */
  uint32_t reserved34;          /* 32 */
  uint32_t codedWidth;          /* coded raster width: 1440 for 1244, else displayWidth */
  uint32_t codedLinesPerField;  /* as linesPerField */
  uint32_t reserved37;          /* 0 */
  uint32_t reserved38;          /* 0 */
  uint32_t reserved39[5];       /* 0 */
  uint32_t padding0;            /* aligns the float to 8 bytes (offset 680) */
  double reservedFloat;         /* 0.0 */
  uint32_t reserved41[5];       /* 0 */
  uint32_t padding1;            /* rounds the record to 712 bytes */
} CompInfo;

ORVEX_STATIC_ASSERT(sizeof(CompInfo) == 712, "CompInfo is 712 bytes");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, name) == 4, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, fieldsPerFrame) == 260, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, displayWidth) == 264, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, linesPerField) == 268, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, familyName) == 276, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, bitRate) == 532, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, chromaMode) == 600, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, codedWidth) == 640, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, reserved39) == 656, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, reservedFloat) == 680, "CompInfo layout");
ORVEX_STATIC_ASSERT(offsetof(CompInfo, reserved41) == 688, "CompInfo layout");

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ORVEX_DESCRIPTORS_H */
