// Formatter: the parameter block at the root of every input formatter, output formatter
// and colour-conversion object. Filled from the core's FormatterInfo_t, then adjusted by
// the row-bytes and field-gap setters.
#pragma once

#include <cstdint>

#include "base/records.h"

class Formatter {
 public:
  Formatter() = default;
  virtual ~Formatter() = default;
  Formatter(const Formatter&) = default;
  Formatter& operator=(const Formatter&) = default;

  // Copies the configuration fields of `info` (all but the thin-raster option and the
  // reserved word) and derives BlockOffsetTable from the block layout code. Working
  // fields (unitsPerPixel, secondFieldOffset, rowStride) keep their values.
  void SetInfo(const FormatterInfo_t* info);
  // Sets both row-bytes words; no check (the core checks the multiple of 16).
  void SetRowBytes(uint32_t rowBytes) {
    encodeRowBytes = rowBytes;
    decodeRowBytes = rowBytes;
  }
  void SetFieldGap(uint32_t gap) { fieldGap = gap; }

  uint32_t chromaMode = 0;
  int32_t fieldLayout = 0;  // compared as signed: 0 and negatives match no layout
  uint32_t componentOrder = 0;
  uint32_t resolutionDivisor = 0;
  uint32_t componentCode = 0;  // a colour-conversion object's conversion mode
  uint8_t bitDepth = 0;
  uint32_t encodeRowBytes = 0;
  uint32_t decodeRowBytes = 0;
  uint32_t fieldGap = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint16_t mbRows = 0;
  uint16_t mbColumns = 0;
  uint16_t padLines = 0;
  uint8_t unitsPerPixel = 0;      // per-call working state
  uint32_t secondFieldOffset = 0; // per-call working state (macroblock walk)
  uint32_t rowStride = 0;         // per-call working state
  uint32_t frameCoded = 1;
  uint32_t blockLayout = 0;
  uint16_t BlockOffsetTable[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint32_t rematrixFlag = 0;
  uint32_t rgbMatrixSelect = 0;
  uint16_t lumaMax = 0;
  uint16_t lumaMin = 0;
  uint16_t chromaMax = 0;
  uint16_t chromaMin = 0;
  uint16_t semiPlanarMatrixIndex = 0;
  uint32_t planarSampleCode = 2;
  uint32_t chromaFilterFlag = 0;
  uint32_t planarHalfHeightFlag = 0;
};
