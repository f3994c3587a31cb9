// v210 input formatters (pixel format 1024): host rows of little-endian words, each with
// three 10-bit components in bits 0-9, 10-19 and 20-29 (bits 30-31 ignored), six pixels
// in four words (Cb0 Y0 Cr0 | Y1 Cb1 Y2 | Cr1 Y3 Cb2 | Y4 Cr2 Y5), rows of whole 48-pixel
// groups by default. The component order code plays no part.
//
// A component v becomes v (bit depth 10) or (v + 2) >> 2 (bit depth 8), is clamped to its
// kind's limits (a value above the maximum becomes the maximum, else one below the minimum
// the minimum) and has the midpoint subtracted. Both classes give identical samples.
#pragma once

#include <cstdint>

#include "formatters/input/input_formatter.h"

// Reference class. FormatBlocks walks each macroblock line as two runs of eight pixels
// through UnpackV210Run, which starts inside a word where a macroblock does (macroblock k
// of a row at byte 128 floor(k / 3) + {0, 40, 84}[k mod 3], phase {0, 20, 10}[k mod 3]; a
// call for one macroblock starts at src with the phase in params->chromaSiting). FormatLines
// converts whole lines with the same unpacker.
class CBaseInputFormatterYUV_V210 : public CDCTInputFormatter {
 public:
  int32_t FormatBlocks(const void* src, int16_t* dst, uint32_t reserved, uint32_t mbCount,
                       const FormatCallParams* params) override;
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;

  // Converts `count` pixels (a positive even number) from the word at `src`, whose slot at
  // bit `phase` (10 or 20; any other value is 0) holds the first pixel pair's Cb: count luma
  // samples to lumaOut and count / 2 samples of each chroma to cbOut and crOut, in order.
  // Returns the phase of the pixel pair after the run. After eight pixels the next run
  // starts 24 bytes after src when the result is 0, else 20 bytes after it.
  static uint32_t UnpackV210Run(const uint8_t* src, uint32_t phase, int16_t* lumaOut, int16_t* cbOut,
                                int16_t* crOut, uint32_t count, uint16_t midpoint, uint8_t depth,
                                uint16_t lumaMin, uint16_t lumaMax, uint16_t chromaMin, uint16_t chromaMax);
};

// SSE2 twin: the same FormatBlocks (the unpacker is scalar; two of every three
// macroblocks start inside a word), FormatLines unpacks whole 48-pixel groups with SSE2
// and finishes a line's last W mod 48 pixels in the unpacker.
class COptDCTInputFormatter_YUV_V210 : public CBaseInputFormatterYUV_V210 {
 public:
  int32_t FormatLines(const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params) override;
};
