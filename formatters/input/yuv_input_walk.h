// Shared walk of the packed YCbCr input formatters (8-bit bytes and 10-bit values in
// 16-bit words): line addressing by field layout, the partial last row, block placement
// and the planar line layout. Each class supplies only its 16-pixel sample kernel, so a
// reference class and its SSE2 twin differ in nothing but that kernel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "codec/records.h"
#include "formatters/output/formatter.h"

namespace yuvin {

// How raw components become stored samples.
struct SampleRule {
  bool swapOrder = false;    // ComponentOrderCode 2: Cb Y0 Cr Y1 in the host
  bool tenBit = false;       // coded depth 10 (else 8)
  bool oneStepReduce = false;  // 10-bit words: (word + 2^(15-d)) >> (16-d) instead of >> 6 first
  bool maxWins = false;      // clamp as min(max(v, lo), hi); false: above max -> max, else below min -> min
  int32_t lumaMin = 0, lumaMax = 0, chromaMin = 0, chromaMax = 0;
  int32_t midpoint = 0;      // subtracted after the clamp (0 keeps samples uncentred)
};

// Converts `pairs` (1..8) pixel pairs starting at `src`: luma j < 8 to yLeft[j], luma
// j >= 8 to yRight[j - 8], chroma n to cb[n] and cr[n]. Writes nothing else.
using GroupKernel = void (*)(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb,
                             int16_t* cr, const SampleRule& rule);

// A converted line of `pairs` pixel pairs into contiguous luma and chroma outputs.
using LineKernel = void (*)(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                            const SampleRule& rule);

struct PackedFormat {
  uint32_t pixelFormat;      // 1 bytes, 4 16-bit words
  uint32_t bytesPerPair;     // 4 or 8
  bool honourKeepInBlocks;   // FormatBlocks leaves samples uncentred for a non-zero keep flag
  uint32_t fourBlockRecordSamples;  // record stride for BlockLayoutCode 2 and 8 (int16)
};

constexpr PackedFormat kUcharFormat = {1, 4, true, 512};
constexpr PackedFormat kUshort10Format = {4, 8, false, 256};

// Sample rule for the formatter's settings: limits, order, depth, midpoint.
SampleRule MakeRule(const Formatter& f, bool keepMidpoint, bool maxWins);

// The shared FormatBlocks and FormatLines bodies; `unitsPerPixel` and `rowStride` are the
// Formatter fields they rewrite.
int32_t FormatBlocks(Formatter& f, uint32_t initialised, const PackedFormat& format, GroupKernel kernel,
                     bool maxWins, const void* src, int16_t* dst, uint32_t mbCount,
                     const FormatCallParams* params);
int32_t FormatLines(Formatter& f, uint32_t initialised, const PackedFormat& format, LineKernel kernel,
                    bool maxWins, bool oneStepReduce, const void* src, int16_t* planar, uint32_t firstLine,
                    uint32_t endLine, const FormatCallParams* params);

// The reference sample kernels (also the SSE2 kernels' tails).
void ConvertGroupUchar(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                       const SampleRule& rule);
void ConvertGroupUshort10(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb,
                          int16_t* cr, const SampleRule& rule);
void ConvertLineUchar(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                      const SampleRule& rule);
void ConvertLineUshort10(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                         const SampleRule& rule);

}  // namespace yuvin
