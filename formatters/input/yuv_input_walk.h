// Shared walk of the packed YCbCr input formatters (8-bit bytes and 10-bit values in
// 16-bit words): line addressing by field layout, the partial last row, block placement
// and the planar line layout. Each class supplies only its 16-pixel sample kernel, so a
// reference class and its SSE2 twin differ in nothing but that kernel.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "base/format_codes.h"
#include "base/formatter.h"
#include "base/geometry.h"
#include "base/records.h"
#include "base/status.h"
#include "formatters/input/pad_fill.h"
#include "formatters/input/yuv_input.h"

namespace yuvin {

// How raw components become stored samples.
struct SampleRule {
  bool swapOrder = false;    // kOrderCbYCrY: Cb Y0 Cr Y1 in the host
  bool tenBit = false;       // coded depth 10 (else 8)
  bool oneStepReduce = false;  // 10-bit words: (word + 2^(15-d)) >> (16-d) instead of >> 6 first
  bool maxWins = false;      // clamp as min(max(v, lo), hi); false: above max -> max, else below min -> min
  int32_t lumaMin = 0, lumaMax = 0, chromaMin = 0, chromaMax = 0;
  int32_t midpoint = 0;      // subtracted after the clamp (0 keeps samples uncentred)
};

// The clamp and centring every sample kernel ends with (reference order: above the
// maximum gives it, else below the minimum; maxWins: min(max(v, lo), hi)).
inline int32_t ClampSample(int32_t v, int32_t lo, int32_t hi, bool maxWins) {
  if (maxWins) {
    v = v < lo ? lo : v;
    return v > hi ? hi : v;
  }
  if (v > hi) return hi;
  if (v < lo) return lo;
  return v;
}
inline int16_t FinishLuma(int32_t v, const SampleRule& r) {
  return static_cast<int16_t>(ClampSample(v, r.lumaMin, r.lumaMax, r.maxWins) - r.midpoint);
}
inline int16_t FinishChroma(int32_t v, const SampleRule& r) {
  return static_cast<int16_t>(ClampSample(v, r.chromaMin, r.chromaMax, r.maxWins) - r.midpoint);
}

// Scalar kernels over a pair reader: read(src, p, rule, c) stores pixel pair p's four
// components at the coded depth in Y0 Cb Y1 Cr order (the host order undone).
template <class Src, class Read>
void ConvertGroupWith(Src src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr,
                      const SampleRule& r, Read read) {
  for (int p = 0; p < pairs; ++p) {
    int32_t c[4];
    read(src, p, r, c);
    int16_t* y = p < 4 ? yLeft + 2 * p : yRight + 2 * (p - 4);
    y[0] = FinishLuma(c[0], r);
    y[1] = FinishLuma(c[2], r);
    cb[p] = FinishChroma(c[1], r);
    cr[p] = FinishChroma(c[3], r);
  }
}
template <class Src, class Read>
void ConvertLineWith(Src src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr, const SampleRule& r,
                     Read read) {
  for (uint32_t p = 0; p < pairs; ++p) {
    int32_t c[4];
    read(src, int(p), r, c);
    y[2 * p] = FinishLuma(c[0], r);
    y[2 * p + 1] = FinishLuma(c[2], r);
    cb[p] = FinishChroma(c[1], r);
    cr[p] = FinishChroma(c[3], r);
  }
}
// Components read in host order into Y0 Cb Y1 Cr order (order 2 stores Cb Y0 Cr Y1).
inline void InYcbcrOrder(const int32_t raw[4], bool swapOrder, int32_t c[4]) {
  const int k = swapOrder ? 1 : 0;
  c[0] = raw[k], c[1] = raw[1 - k], c[2] = raw[2 + k], c[3] = raw[3 - k];
}

// Converts `pairs` (1..8) pixel pairs starting at `src`: luma j < 8 to yLeft[j], luma
// j >= 8 to yRight[j - 8], chroma n to cb[n] and cr[n]. Writes nothing else.
using GroupKernel = void (*)(const uint8_t* src, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb,
                             int16_t* cr, const SampleRule& rule);

// A converted line of `pairs` pixel pairs into contiguous luma and chroma outputs.
using LineKernel = void (*)(const uint8_t* src, uint32_t pairs, int16_t* y, int16_t* cb, int16_t* cr,
                            const SampleRule& rule);

// What FormatBlocks of a format does with the chroma modes other than 4:2:2.
enum class OtherChromaModes : uint8_t {
  kRefused,   // -3 for every one
  kFillOnly,  // 0, nothing formatted; a last row with pad lines holds the fill
  kSixBlock,  // modes 8 and 32 give six-block records (FormatSixBlocks); others as kFillOnly
};

struct PackedFormat {
  uint32_t pixelFormat;      // PixelFormatCode: bytes or 16-bit words
  uint32_t bytesPerPair;     // 4 or 8
  bool honourKeepInBlocks;   // FormatBlocks leaves samples uncentred for a non-zero keep flag
  uint32_t fourBlockRecordSamples;  // record stride for BlockLayoutCode 2 and 8 (int16)
  OtherChromaModes otherChromaModes = OtherChromaModes::kRefused;
  bool cbAtEntry4 = false;   // six-block Cb block at BlockOffsetTable[4] (else at entry 4 minus 8)
  bool twoPlane = false;     // pixel format 64: a field area holds both planes (a line of P + P / 4)
};

constexpr PackedFormat kUcharFormat = {kPixel8Bit, 4, true, 512, OtherChromaModes::kSixBlock, false};
constexpr PackedFormat kUshort10Format = {kPixel16Bit10, 8, false, 256, OtherChromaModes::kSixBlock, true};
// v210 places its macroblocks inside words (FormatBlocksAt's columns): no bytes per pair.
constexpr PackedFormat kV210Format = {kPixelV210, 0, true, 256};

// Sample rule for the formatter's settings: limits, order, depth, midpoint.
SampleRule MakeRule(const Formatter& f, bool keepMidpoint, bool maxWins);

// Host bytes from one line to the next.
uint64_t RowPitch(const Formatter& f, const PackedFormat& format);

// Blocks: line 2k of the macroblock row at even + k * step, line 2k + 1 at odd + k * step.
struct BlockLines {
  uint64_t even = 0, odd = 0, step = 0;
};
// False for a field layout the walk cannot address.
// areaPitch (0: the pitch) is what one line of a field area takes: the second stacked area
// lies height / 2 of them (and the field gap) below the first.
bool AddressBlockLines(const Formatter& f, uint64_t pitch, BlockLines* out, uint64_t areaPitch = 0);

// Planar lines from `firstLine` on: pair k's first line at a + k * advance, its second at
// b + k * advance; `stride` is the value left in rowStride. False for a field layout the
// walk cannot address.
struct PlanarLines {
  uint64_t stride = 0, a = 0, b = 0, advance = 0;
};
bool AddressPlanarLines(const Formatter& f, uint64_t pitch, uint32_t firstLine, PlanarLines* out,
                        uint64_t areaPitch = 0);

inline int16_t FillValue(const Formatter& f) { return f.bitDepth == 10 ? 511 : 127; }
void Fill(int16_t* p, size_t n, int16_t v);

// Six-block records (chroma modes 8 and 32): four luma blocks and one Cb and one Cr block
// in 384 samples (768 bytes) per macroblock, at BlockOffsetTable[0..3], [4] (or [4] - 8,
// by format) and [6], in units of 8 samples. False when a block would lie outside the
// record or on another (the identity layout 7 puts a Cb block at entry 4 - 8 onto Y3):
// such a call formats nothing.
constexpr size_t kSixBlockRecordSamples = 384;
struct SixBlockPlaces {
  size_t y[4], cb, cr;
};
inline bool SixBlockPlacesOf(const Formatter& f, bool cbAtEntry4, SixBlockPlaces* out) {
  const uint16_t* t = f.BlockOffsetTable;
  if (!cbAtEntry4 && t[4] < 8) return false;
  const size_t at[6] = {8u * t[0], 8u * t[1], 8u * t[2], 8u * t[3], 8u * (cbAtEntry4 ? t[4] : t[4] - 8u), 8u * t[6]};
  for (int i = 0; i < 6; ++i) {
    if (at[i] + 64 > kSixBlockRecordSamples) return false;
    for (int j = 0; j < i; ++j)
      if (at[i] < at[j] + 64 && at[j] < at[i] + 64) return false;
  }
  *out = {{at[0], at[1], at[2], at[3]}, at[4], at[5]};
  return true;
}

// The six-block sibling of the 4:2:2 walk. convert(line, mb16, y, cb, cr) converts the 16
// pixels of macroblock column mb16 (16-pixel units) on macroblock line `line` (0..15) into
// 16 luma and 8 Cb and 8 Cr samples, the fill where the picture ends.
// Mode 8 (chroma at half height): luma as 4:2:2; the chroma of line pairs 0, 2 (in each
// half: lines 0-1, 4-5, 8-9, 12-13) fills the Cr block row by row, that of pairs 1, 3
// (lines 2-3, 6-7, 10-11, 14-15) the Cb block.
// Mode 32 (chroma at half width): lines 0-7 of a 32-pixel-wide macroblock, its left 16
// pixels into Y0 and Y1, the right 16 into Y2 and Y3; a non-zero blockRowPlacement takes
// lines 8-15 of the same 16 pixels instead of the right ones (a 16 x 16 macroblock). A
// chroma row keeps every other sample: 4 of the left and 4 of the right (or lower) pixels.
template <typename Convert>
void FormatSixBlocks(const Formatter& f, const SixBlockPlaces& pl, uint32_t mbCount, const FormatCallParams& params,
                     int16_t* dst, Convert&& convert) {
  const bool halfWidth = f.chromaMode == kChromaHalfWidth;
  const bool below = halfWidth && params.blockRowPlacement != 0;
  for (uint32_t m = 0; m < mbCount; ++m) {
    int16_t* rec = dst + size_t(m) * kSixBlockRecordSamples;
    auto row = [rec](size_t block, uint32_t r) { return rec + block + 8 * size_t(r); };
    int16_t y[16], cb[8], cr[8];
    if (!halfWidth) {
      for (uint32_t line = 0; line < 16; ++line) {
        convert(line, m, y, cb, cr);
        const size_t left = pl.y[line < 8 ? 0 : 2], right = pl.y[line < 8 ? 1 : 3];
        for (int i = 0; i < 8; ++i) row(left, line % 8)[i] = y[i], row(right, line % 8)[i] = y[8 + i];
        const uint32_t chromaRow = (line / 4) * 2 + line % 2;
        const bool toCr = ((line % 8) / 2) % 2 == 0;
        for (int i = 0; i < 8; ++i) row(toCr ? pl.cr : pl.cb, chromaRow)[i] = toCr ? cr[i] : cb[i];
      }
      continue;
    }
    const uint32_t column = below ? m : 2 * m;
    for (uint32_t line = 0; line < 8; ++line) {
      int16_t y2[16], cb2[8], cr2[8];
      convert(line, column, y, cb, cr);
      if (below) convert(line + 8, column, y2, cb2, cr2);
      else convert(line, column + 1, y2, cb2, cr2);
      for (int i = 0; i < 8; ++i) {
        row(pl.y[0], line)[i] = y[i], row(pl.y[1], line)[i] = y[8 + i];
        row(pl.y[2], line)[i] = y2[i], row(pl.y[3], line)[i] = y2[8 + i];
      }
      for (int i = 0; i < 4; ++i) {
        row(pl.cb, line)[i] = cb[2 * i], row(pl.cb, line)[4 + i] = cb2[2 * i];
        row(pl.cr, line)[i] = cr[2 * i], row(pl.cr, line)[4 + i] = cr2[2 * i];
      }
    }
  }
}

// The lines a macroblock takes from the host: where each goes in the record and where
// its source line starts in the first macroblock's column (the same for every
// macroblock of the row).
struct LineSlot {
  size_t yLeft, yRight, cb, cr;
  uint64_t source;
  uint32_t from;
};
// The slots of lines 0..7 and of the first `lower` lines 8..15, in line order, placed by
// the block offset table `bot`; returns their count.
inline int BlockLineSlots(const uint16_t* bot, const BlockLines& lines, uint32_t pictureLines, int lower,
                          LineSlot slots[16]) {
  int slotCount = 0;
  for (int line = 0; line < 16; ++line) {
    const bool top = line < 8;
    if (!top && line - 8 >= lower) continue;
    const size_t row = size_t(top ? line : line - 8);
    const uint32_t from = padfill::SourceLine(uint32_t(line), pictureLines);
    const uint64_t k = uint64_t(from / 2);
    slots[slotCount++] = {8 * size_t(bot[top ? 0 : 2]) + 8 * row, 8 * size_t(bot[top ? 1 : 3]) + 8 * row,
                          8 * size_t(bot[top ? 4 : 5]) + 8 * row, 8 * size_t(bot[top ? 6 : 7]) + 8 * row,
                          ((from & 1) ? lines.odd : lines.even) + k * lines.step, from};
  }
  return slotCount;
}

// The FormatBlocks body for a kernel made once per call: makeKernel(rule) returns a
// callable k(at, pairs, yLeft, yRight, cb, cr) with the GroupKernel contract, where `at` is
// what columns(line, m) gives for macroblock m of the host line that starts at `line` (the
// packed formats: the byte of its first pixel; v210: a word and the phase inside it), or
// columns(line, m, n) where n is the macroblock row's line (0..15) read there. A
// kernel known at compile time (the SSE2 classes) is inlined into the walk, its constants
// set up once per row instead of once per 16 pixels.
template <typename MakeKernel, typename Columns>
int32_t FormatBlocksAt(Formatter& f, uint32_t initialised, const PackedFormat& format, bool maxWins,
                       const void* src, int16_t* dst, uint32_t mbCount, const FormatCallParams* params,
                       MakeKernel&& makeKernel, Columns&& columns) {
  if (initialised == 0) return kKernelNotInitialised;
  if (src == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  f.unitsPerPixel = 2;
  const uint64_t pitch = RowPitch(f, format);
  BlockLines lines;
  if (!AddressBlockLines(f, pitch, &lines, format.twoPlane ? pitch + pitch / 4 : pitch)) return kKernelBadStructure;
  auto at = [&columns](const uint8_t* line, uint32_t m, uint32_t from) {
    if constexpr (std::is_invocable_v<Columns, const uint8_t*, uint32_t, uint32_t>) {
      return columns(line, m, from);
    } else {
      return columns(line, m);
    }
  };
  const bool sixBlock = format.otherChromaModes == OtherChromaModes::kSixBlock &&
                        (f.chromaMode == kChromaHalfHeight || f.chromaMode == kChromaHalfWidth);
  if (f.chromaMode != kChroma422 && !sixBlock) {
    if (format.otherChromaModes == OtherChromaModes::kRefused) return kKernelBadStructure;
    // Nothing is formatted; a last row with pad lines still holds the fill, as every row
    // of such a call would.
    if (params->lastRowFlag != 0 && f.padLines != 0) Fill(dst, size_t(mbCount) * 512, FillValue(f));
    return kKernelOk;
  }
  SixBlockPlaces places{};
  if (sixBlock && !SixBlockPlacesOf(f, format.cbAtEntry4, &places)) return kKernelOk;
  if (mbCount == 0) return kKernelOk;

  const int16_t fill = FillValue(f);
  // Lines below the picture are never read: pad lines take the last picture line's
  // samples (the pad-line policy). A row wholly below the picture holds the fill.
  const uint32_t pictureLines = padfill::PictureLines(params->lastRowFlag != 0, f.padLines);
  if (pictureLines == 0) {
    Fill(dst, size_t(mbCount) * (sixBlock ? kSixBlockRecordSamples : 512), fill);
    return kKernelOk;
  }
  int lower = kBlockLines;  // lines of the lower block row taken
  uint32_t recordSamples = 512;
  if (IsFourBlockLayout(f.blockLayout)) {
    lower = 0;
    recordSamples = format.fourBlockRecordSamples;
  }
  const SampleRule rule = MakeRule(f, format.honourKeepInBlocks && params->keepMidpoint != 0, maxWins);
  const auto kernel = makeKernel(rule);
  const uint8_t* base = static_cast<const uint8_t*>(src);
  const uint32_t picturePairs = f.width / 2u;
  const uint16_t* bot = f.BlockOffsetTable;
  if (sixBlock) {
    FormatSixBlocks(f, places, mbCount, *params, dst,
                    [&](uint32_t line, uint32_t column, int16_t* y, int16_t* cb, int16_t* cr) {
                      for (int i = 0; i < 16; ++i) y[i] = fill;
                      for (int i = 0; i < 8; ++i) cb[i] = cr[i] = fill;
                      const uint32_t first = 8 * column;
                      if (first >= picturePairs) return;
                      const int pairs = int(picturePairs - first < 8 ? picturePairs - first : 8);
                      const uint32_t from = padfill::SourceLine(line, pictureLines);
                      const uint64_t source = ((from & 1) ? lines.odd : lines.even) + uint64_t(from / 2) * lines.step;
                      kernel(at(base + source, column, from), pairs, y, y + 8, cb, cr);
                    });
    return kKernelOk;
  }

  LineSlot slots[16];
  const int slotCount = BlockLineSlots(bot, lines, pictureLines, lower, slots);

  for (uint32_t m = 0; m < mbCount; ++m) {
    int16_t* rec = dst + size_t(m) * recordSamples;
    // Pixel pairs of this macroblock inside the picture width; the rest hold the fill.
    const uint32_t first = 8 * m;
    const int pairs = first >= picturePairs ? 0 : int(picturePairs - first < 8 ? picturePairs - first : 8);
    for (int i = 0; i < slotCount; ++i) {
      const LineSlot& slot = slots[i];
      int16_t* yLeft = rec + slot.yLeft;
      int16_t* yRight = rec + slot.yRight;
      int16_t* cb = rec + slot.cb;
      int16_t* cr = rec + slot.cr;
      if (pairs < 8) {
        for (int j = 2 * pairs; j < 16; ++j) (j < 8 ? yLeft[j] : yRight[j - 8]) = fill;
        for (int n = pairs; n < 8; ++n) cb[n] = fill, cr[n] = fill;
      }
      if (pairs == 0) continue;
      kernel(at(base + slot.source, m, slot.from), pairs, yLeft, yRight, cb, cr);
    }
  }
  return kKernelOk;
}

// FormatBlocksAt for the packed formats: macroblock m starts 8 pixel pairs per macroblock
// into the line.
template <typename MakeKernel>
int32_t FormatBlocksWith(Formatter& f, uint32_t initialised, const PackedFormat& format, bool maxWins,
                         const void* src, int16_t* dst, uint32_t mbCount, const FormatCallParams* params,
                         MakeKernel&& makeKernel) {
  const uint64_t groupBytes = 8u * format.bytesPerPair;
  return FormatBlocksAt(f, initialised, format, maxWins, src, dst, mbCount, params, makeKernel,
                        [groupBytes](const uint8_t* line, uint32_t m) { return line + m * groupBytes; });
}

constexpr uint32_t kPlanarSamples16 = 2;      // planarSampleCode of 16-bit planar samples
constexpr int32_t kLinesReturnChromaMode = 12;  // FormatLines: chroma arrangement not handled
constexpr int32_t kLinesReturnLineStep = -6;    // FormatLines: line-step code not handled

// Where one call's 16-bit planar lines go: the planes' lines (picture and pad lines), the
// line pairs written from firstLine, and the three plane positions of firstLine.
struct PlanarLineTargets {
  uint32_t planeLines = 0, pairs = 0;
  int16_t* y = nullptr;
  int16_t* cb = nullptr;
  int16_t* cr = nullptr;
};

// Checks a call for 16-bit planar lines (line-step code 2, the codec's value) of 4:2:2
// chroma at an even width, the only form whose planes hold the lines it writes, and finds
// its targets, never past the planes. Returns kKernelOk or the refusal.
inline int32_t PlanarLineTargetsOf(const Formatter& f, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                                   PlanarLineTargets* t) {
  if (f.planarSampleCode != kPlanarSamples16) return kLinesReturnLineStep;
  if (f.chromaMode != kChroma422) return kLinesReturnChromaMode;
  if (f.width % 2 != 0) return kKernelOddWidth;
  const uint32_t w = f.width;
  t->planeLines = (f.planarHalfHeightFlag != 0 ? f.height / 2u : f.height) + f.padLines;
  const uint32_t firstPair = firstLine / 2, endPair = endLine / 2;
  const uint32_t room = firstLine < t->planeLines ? (t->planeLines - firstLine) / 2 : 0;
  t->pairs = std::min(endPair > firstPair ? endPair - firstPair : 0, room);
  t->y = planar + size_t(firstLine) * w;
  t->cb = planar + size_t(w) * t->planeLines + size_t(firstLine) * (w / 2);
  t->cr = t->cb + size_t(t->planeLines) * (w / 2);
  return kKernelOk;
}

// The last row's call that ends at the picture's last line also gives the planes' pad
// lines their samples (the pad-line policy).
inline void FillPlanarPadLines(const Formatter& f, const FormatCallParams& params, int16_t* planar,
                               uint32_t firstLine, const PlanarLineTargets& t) {
  const uint32_t pictureLines = t.planeLines - f.padLines;
  if (params.lastRowFlag != 0 && t.pairs != 0 && firstLine + 2 * t.pairs == pictureLines)
    padfill::RepeatLastPlanarLine(planar, f.width, t.planeLines, pictureLines);
}

// The FormatLines body of 16-bit planar lines: line pair k's first line (second: its
// second) is read at lineAt(lines, k, second) and converted by kernel(at, pairs, y, cb, cr,
// rule). With format.twoPlane a field area holds both planes.
template <typename LineAt, typename Kernel>
int32_t FormatLinesAt(Formatter& f, uint32_t initialised, const PackedFormat& format, bool maxWins,
                      bool oneStepReduce, const void* src, int16_t* planar, uint32_t firstLine, uint32_t endLine,
                      const FormatCallParams* params, LineAt&& lineAt, Kernel&& kernel) {
  if (initialised == 0) return kKernelNotInitialised;
  if (src == nullptr || planar == nullptr || params == nullptr) return kKernelNullPointer;
  const uint64_t pitch = RowPitch(f, format);
  PlanarLines lines;
  if (!AddressPlanarLines(f, pitch, firstLine, &lines, format.twoPlane ? pitch + pitch / 4 : pitch)) {
    f.rowStride = uint32_t(format.twoPlane ? pitch : PackedRowBytes(format.pixelFormat, kComponentYcbcr709, f.width, 1));
    return kKernelBadStructure;
  }
  f.rowStride = uint32_t(lines.stride);
  PlanarLineTargets t;
  if (const int32_t refused = PlanarLineTargetsOf(f, planar, firstLine, endLine, &t); refused != kKernelOk)
    return refused;
  const uint32_t w = f.width;
  SampleRule rule = MakeRule(f, params->keepMidpoint == 1, maxWins);
  rule.oneStepReduce = oneStepReduce;
  int16_t *y = t.y, *cb = t.cb, *cr = t.cr;
  for (uint32_t k = 0; k < t.pairs; ++k) {
    kernel(lineAt(lines, k, false), w / 2, y, cb, cr, rule);
    y += w, cb += w / 2, cr += w / 2;
    kernel(lineAt(lines, k, true), w / 2, y, cb, cr, rule);
    y += w, cb += w / 2, cr += w / 2;
  }
  FillPlanarPadLines(f, *params, planar, firstLine, t);
  return kKernelOk;
}

// The block walk's kernel maker of a plain group kernel.
template <GroupKernel kKernel>
struct GroupsOf {
  auto operator()(const SampleRule& r) const {
    return [r](const uint8_t* group, int pairs, int16_t* yLeft, int16_t* yRight, int16_t* cb, int16_t* cr) {
      kKernel(group, pairs, yLeft, yRight, cb, cr, r);
    };
  }
};

// The shared FormatLines body; `unitsPerPixel` and `rowStride` are the Formatter fields it
// rewrites.
int32_t FormatLines(Formatter& f, uint32_t initialised, const PackedFormat& format, LineKernel kernel,
                    bool maxWins, bool oneStepReduce, const void* src, int16_t* planar, uint32_t firstLine,
                    uint32_t endLine, const FormatCallParams* params, bool byteLines = false);

// Byte lines (line-step code 1; byteLines above, the SSE2 classes): planes of bytes, the
// source taken four lines at a time (two line pairs: A, B, A', B'). Luma of each line is
// converted at the coded depth (packed 8-bit: the byte itself), clamped, centred and
// saturated to 0..255; chroma of each line (4:2:2) or the rounded mean of two lines (4:2:0
// modes 256 and 512: A with B and A' with B' for the layouts 64, 128, 256, 512 and 1024,
// A with A' and B with B' for the others) is taken to 8 bits ((v + 2) >> 2 from 10 bits,
// whatever the depth), clamped, centred and saturated. With planarHalfHeightFlag only
// lines A and A' are stored (one 4:2:0 chroma line). `planes` holds the Y plane and the
// Cb and Cr planes of planeLines lines (halved for 4:2:0 chroma); nothing past them is
// written.
int32_t FormatByteLines(const Formatter& f, const PackedFormat& format, LineKernel kernel, const SampleRule& rule,
                        const uint8_t* src, const PlanarLines& lines, uint32_t firstLine, uint32_t endLine,
                        uint8_t* planes);

// A class's whole-row fast path of FormatBlocks: true when it formatted the call, false
// (having done nothing) to leave it to the walk.
using RowsPath = bool (*)(Formatter& f, uint32_t initialised, const void* src, int16_t* dst, uint32_t mbCount,
                          const FormatCallParams* params);
inline bool NoRowsPath(Formatter&, uint32_t, const void*, int16_t*, uint32_t, const FormatCallParams*) {
  return false;
}

// The kernels of one YuvInputFormatter class, specialised in the class's own file:
// kFormat (PackedFormat), Groups (the block walk's kernel maker), kLine (LineKernel) and
// kRows (RowsPath).
template <YuvInputClass kClass>
struct ClassOf;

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

// The two operations of every class of the family: its kernels (yuvin::ClassOf) under the
// rules of its row (RulesOf).
template <YuvInputClass kClass>
int32_t YuvInputFormatter<kClass>::FormatBlocks(const void* src, int16_t* dst, uint32_t, uint32_t mbCount,
                                                const FormatCallParams* params) {
  using C = yuvin::ClassOf<kClass>;
  if (C::kRows(*this, initialised, src, dst, mbCount, params)) return kKernelOk;
  return yuvin::FormatBlocksWith(*this, initialised, C::kFormat, RulesOf(kClass).maxWins, src, dst, mbCount,
                                 params, typename C::Groups());
}

template <YuvInputClass kClass>
int32_t YuvInputFormatter<kClass>::FormatLines(const void* src, int16_t* planar, uint32_t firstLine,
                                               uint32_t endLine, const FormatCallParams* params) {
  using C = yuvin::ClassOf<kClass>;
  constexpr YuvInputRules rules = RulesOf(kClass);
  return yuvin::FormatLines(*this, initialised, C::kFormat, C::kLine, rules.maxWins, rules.oneStepReduce, src,
                            planar, firstLine, endLine, params, rules.byteLines);
}
