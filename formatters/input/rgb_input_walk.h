// Shared walk of the RGB input formatters: line addressing, the partial last row, block
// placement for the 4:2:2 record and the two six-block arrangements, and the planar line
// layout. A class supplies its pixel rule and a converter that turns spans of 16 pixels
// (or, in the reference lines, whole lines) into stored samples; the reference class and
// its SSE2 twin differ in the converter and in the placement rules their own descriptions
// give (the 32-pixel arrangement's steps, where six-block chroma lies).
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/formatter.h"
#include "base/records.h"
#include "formatters/input/rgb_input.h"

namespace rgbin {

// How the host stores a component.
enum class Source : uint8_t {
  kUchar,     // pixel format 1: bytes
  kUshort10,  // pixel format 4: the 10-bit value in bits 6..15 of a 16-bit word
  k2_14,      // pixel format 8: signed 2.14 fixed point
  kShort,     // pixel format 16: all 16 bits
};

// Which lines give the chroma of a six-block record (ChromaModeCode 8).
enum class HalfHeight : uint8_t {
  kByPair,    // line pairs alternate: pairs 0, 2, .. give Cr, pairs 1, 3, .. give Cb
  kByParity,  // even lines give Cr, odd lines Cb
};

// What one class is: its host format and the placement rules of its description.
struct ClassRules {
  Source source;
  uint32_t pixelFormat;
  uint32_t bytesPerPixel;      // 4 or 8
  bool sse2;                   // SSE2 classes refuse an unknown layout (-3) and set units per pixel first
  bool keepInBlocks;           // FormatBlocks leaves samples uncentred for a non-zero keep flag
  // The 32-pixel arrangement (ChromaModeCode 32): from one macroblock to the next (16 or 32
  // pixels), and where the reference finds the lower half with the placement switch set:
  // host rows down the same stream for layouts 1, 2, 64 and for the stacked ones (0: the
  // SSE2 classes, 8 lines down).
  uint32_t wideStepPixels;
  uint32_t wideRowsInterleaved;
  uint32_t wideRowsStacked;
  HalfHeight half;
  bool cbAtEntry;              // six-block Cb block at table entry 4 (else at entry 4 minus 8)
  int32_t mode16Result;        // FormatBlocks result for ChromaModeCode 16 (after the fill)
};

// Per-call conversion settings.
struct PixelRule {
  Source source = Source::kUchar;
  bool argb = false;     // ComponentOrderCode 4: A R G B; any other code: B G R A
  bool tenBit = false;   // coded depth 10 (else 8)
  bool filter = false;   // [1 2 1] chroma filter (the codec's parameter 3)
  const int32_t (*matrix)[3] = nullptr;  // Y, Cb, Cr rows of R, G, B weights in 1/16384
  int32_t lumaMin = 0, lumaMax = 0, chromaMin = 0, chromaMax = 0;
  int32_t midpoint = 0;  // subtracted last (0 keeps samples uncentred)
  int16_t fill = 0;      // samples of lines and columns no pixel reaches
};

PixelRule MakePixelRule(const Formatter& f, const ClassRules& rules, bool keepMidpoint);

// `count` nominal pixels at `pixels`, of which the first `valid` lie inside the picture.
struct Span {
  const uint8_t* pixels;
  uint32_t count;
  uint32_t valid;
};

// A converter turns spans that follow each other into count luma and count / 2 Cb and Cr
// samples per span, written one span after the other. Samples of pixels past `valid`
// hold the rule's fill. The reference filters chroma across the spans as one run; the
// SSE2 converter filters every 16-pixel group by itself.
using RunConverter = void (*)(const Span* spans, int spanCount, const PixelRule& rule, int16_t* y, int16_t* cb,
                              int16_t* cr);

// The reference run and the scalar form of the SSE2 arithmetic (the SSE2 classes' tail for
// a group that the picture width cuts short).
void ReferenceRun(const Span* spans, int spanCount, const PixelRule& rule, int16_t* y, int16_t* cb, int16_t* cr);
void Sse2ModelGroup(const uint8_t* pixels, uint32_t valid, const PixelRule& rule, int16_t* y, int16_t* cb,
                    int16_t* cr);

// Planar lines from the first line asked for: pair k's first line at a + k * advance
// bytes from the source, its second at b + k * advance.
struct LineStreams {
  uint64_t a, b, advance;
};

// The 8-bit planar form of the SSE2 classes (line-step code 1): groups of four lines,
// luma and chroma as unsigned bytes, chroma optionally halved vertically (ChromaModeCode
// 256 and 512). Returns 0, 12 for a chroma mode it lacks or the half-height plane flag
// (writing nothing), -5 for an odd width.
int32_t FormatBytePlanes(const Formatter& f, const ClassRules& rules, RunConverter convert, const uint8_t* src,
                         uint8_t* planar, uint32_t firstLine, uint32_t endLine, const LineStreams& lines,
                         bool keepMidpoint);

// The FormatBlocks and FormatLines bodies.
int32_t FormatBlocks(Formatter& f, uint32_t initialised, const ClassRules& rules, RunConverter convert,
                     const void* src, int16_t* dst, uint32_t mbCount, const FormatCallParams* params);
int32_t FormatLines(Formatter& f, uint32_t initialised, const ClassRules& rules, RunConverter convert,
                    const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                    const FormatCallParams* params);

// What a class is: its rules and converter (specialised where the class is built).
template <RgbInputClass kClass>
struct ClassOf;

}  // namespace rgbin

template <RgbInputClass kClass>
int32_t RgbInputFormatter<kClass>::FormatBlocks(const void* src, int16_t* dst, uint32_t, uint32_t mbCount,
                                                const FormatCallParams* params) {
  using Class = rgbin::ClassOf<kClass>;
  return rgbin::FormatBlocks(*this, initialised, Class::kRules, Class::kConvert, src, dst, mbCount, params);
}

template <RgbInputClass kClass>
int32_t RgbInputFormatter<kClass>::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                               uint32_t endLine, const FormatCallParams* params) {
  using Class = rgbin::ClassOf<kClass>;
  return rgbin::FormatLines(*this, initialised, Class::kRules, Class::kConvert, src, planar, firstLine, endLine,
                            params);
}
