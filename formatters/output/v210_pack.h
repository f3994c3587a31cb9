// v210 packing shared by the v210 output writers: the row length, the slot packer that
// stores a stream of 10-bit components from any phase of a word, and the macroblock frame
// that the reference and the SSE2 block writer run over the common walk.
//
// A v210 row is a stream of 10-bit components Cb0 Y0 Cr0 Y1 Cb1 Y2 Cr1 Y3 ... cut into
// little-endian words of three slots (bits 0-9, 10-19, 20-29; bits 30-31 zero). A
// 16-pixel macroblock is 32 components, ten words and two slots, so macroblock k of a row
// starts in word floor(32k / 3) at slot 32k mod 3 (V210MacroblockStart in base/geometry.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "base/format_codes.h"
#include "base/geometry.h"
#include "base/status.h"
#include "formatters/output/chroma_prepass.h"
#include "formatters/output/output_formatter.h"
#include "transforms/color_conversion.h"

namespace v210out {

constexpr uint32_t kSlotsPerWord = kV210SlotsPerWord;
constexpr uint32_t kMacroblockSlots = kV210MacroblockComponents;
constexpr uint32_t kComponentMask = 1023;

// Bytes of the v210 row of `width` pixels: whole groups of 48 pixels, 128 bytes each.
inline uint32_t RowBytes(uint32_t width) {
  return static_cast<uint32_t>(PackedRowBytes(kPixelV210, kComponentYcbcr709, width, kResolutionFull));
}

// The slot (0, 1, 2) of a phase given in bits (0, 10, 20); any other value is slot 0.
inline uint32_t SlotOfPhase(uint32_t phase) { return phase == 10 ? 1 : phase == 20 ? 2 : 0; }

// The 10-bit code of a 14-bit-scale sample (10-bit value << 4, or 8-bit value << 6).
inline uint16_t BlockCode(uint16_t v) { return static_cast<uint16_t>((v >> 4) & kComponentMask); }

// One word the run fills only in part: components c[0 .. count) into slots first ..
// first + count - 1 (first + count <= 3). The slots below `first` are kept; the slots after
// the run and bits 30-31 become 0 with zeroTail or when the run reaches the word's end,
// else they are kept.
inline void PartWord(uint8_t* p, uint32_t first, const uint16_t* c, uint32_t count, bool zeroTail) {
  uint32_t word = 0;
  const uint32_t end = first + count;
  for (uint32_t s = first; s < end; ++s) word |= uint32_t(c[s - first] & kComponentMask) << (10 * s);
  uint32_t keep = (1u << (10 * first)) - 1;                            // the slots below the run
  if (end < kSlotsPerWord && !zeroTail) keep |= ~((1u << (10 * end)) - 1);  // after it, bits 30-31
  if (keep != 0) {
    uint32_t old;
    std::memcpy(&old, p, 4);
    word |= old & keep;
  }
  std::memcpy(p, &word, 4);
}

// Stores the n components c (10-bit values) into consecutive slots from slot `slot` of the
// word at `at`. A word the run starts inside keeps the slots below `slot`; every word the
// run fills or starts gets 0 in bits 30-31. In the word the run ends inside, the slots after
// the last component and bits 30-31 become 0 with `zeroTail`, else they keep their
// contents. The slots a run writes are always cleared before its components go in, so the
// result never depends on what they held.
inline void PackSlots(uint8_t* at, uint32_t slot, const uint16_t* c, uint32_t n, bool zeroTail) {
  if (n == 0) return;
  uint8_t* p = at;
  uint32_t i = 0;
  if (slot != 0) {  // the word the run starts inside
    i = n < kSlotsPerWord - slot ? n : kSlotsPerWord - slot;
    PartWord(p, slot, c, i, zeroTail);
    p += 4;
  }
  for (; n - i >= kSlotsPerWord; i += kSlotsPerWord, p += 4) {  // whole words
    const uint32_t word = uint32_t(c[i] & kComponentMask) | (uint32_t(c[i + 1] & kComponentMask) << 10) |
                          (uint32_t(c[i + 2] & kComponentMask) << 20);
    std::memcpy(p, &word, 4);
  }
  if (i < n) PartWord(p, 0, c + i, n - i, zeroTail);  // the word the run ends inside
}

// Packs `pixels` (even) pixels of one row from its start, 48 at a time: pair(j, out) writes
// pixel pair j's codes Cb, Y0, Cr, Y1 to out[0..3]. Every word the pixels reach is written
// whole (0 in the open slots of the last one); nothing else is touched.
template <class Pair>
void PackPairs(uint8_t* row, uint32_t pixels, Pair&& pair) {
  uint16_t stream[96];
  for (uint32_t x = 0; x < pixels; x += kV210GroupPixels) {
    const uint32_t n = pixels - x < kV210GroupPixels ? pixels - x : kV210GroupPixels;
    for (uint32_t j = 0; j < n / 2; ++j) pair(x / 2 + j, stream + 4 * j);
    PackSlots(row + size_t(x / kV210GroupPixels) * kV210GroupBytes, 0, stream, 4 * (n / 2), true);
  }
}

// The components of a walk line in stream order: Cb_j, Y_2j, Cr_j, Y_2j+1 for each pixel
// pair (a lone last pixel gives Cb, Y, Cr). Returns their count (32 for a whole line).
inline uint32_t GatherLine(const WalkLine& l, uint16_t* out) {
  uint32_t n = 0;
  const uint32_t half = l.fullPixels / 2;
  for (uint32_t j = 0; 2 * j < l.pixels; ++j) {
    const uint32_t i = 2 * j;
    const uint16_t* luma = i < half ? l.lumaLeft + i : l.lumaRight + (i - half);
    out[n++] = BlockCode(l.cb[j]);
    out[n++] = BlockCode(luma[0]);
    out[n++] = BlockCode(l.cr[j]);
    if (i + 1 < l.pixels) out[n++] = BlockCode(luma[1]);
  }
  return n;
}

// What tells the two block writers apart.
struct BlockRules {
  bool referencePrePass;  // chroma modes 32 and 8: RunChromaPrePass before the walk set-up
                          // (else RunSse2ChromaPrePass after it)
  bool zeroEveryTail;     // every line that ends inside a word zeroes the rest of it (else only
                          // the last macroblock of a run of several does, and a single one keeps it)
  bool laterPhaseFor420;  // a single macroblock of chroma mode 256 starts one macroblock later,
                          // as chroma mode 32 does
};

// The v210 block frame: checks, the row-bytes raise, walk set-up, pre-pass, re-matrixing,
// last row, then each walk line's 32 components packed at its macroblock's slot. Writes only
// at full resolution. `Gather::Line(const WalkLine&, uint16_t* out)` returns the component
// count of GatherLine and the same values. `Conversion` is the writer's own set's colour
// conversion (BaseColorConversion or OptColorConversion), so the reference writer runs no
// SSE2 code.
template <class Gather, class Conversion>
int32_t Blocks(CDCTOutputFormatter& f, const Conversion& conversion, uint16_t* samples, uint8_t* dst,
               uint32_t mbCount, FormatCallParams* params, const BlockRules& rules) {
  if (f.initialised == 0) return kKernelNotInitialised;
  if (samples == nullptr || dst == nullptr || params == nullptr) return kKernelNullPointer;
  mbCount = f.ClampMbCount(mbCount);
  // The row must hold whole 48-pixel groups; the raised value stays for later calls.
  const uint32_t minimum = RowBytes(f.width);
  if (f.decodeRowBytes < minimum) f.decodeRowBytes = minimum;
  f.unitsPerPixel = 1;
  const bool halfChroma = f.chromaMode == kChromaHalfWidth || f.chromaMode == kChromaHalfHeight;
  bool prePassOk = true;
  if (rules.referencePrePass && halfChroma) prePassOk = RunChromaPrePass(f, samples, mbCount, params);
  params->twoPlaneFlag = 0;
  f.SetupMacroblockWalk(params, 1);
  if (!rules.referencePrePass && halfChroma) prePassOk = RunSse2ChromaPrePass(f, samples, mbCount, params);
  if (f.rematrixFlag != 0 && mbCount != 0)
    conversion.ConvertBlocks10(samples, samples, static_cast<uint16_t>(mbCount > 0xFFFF ? 0xFFFF : mbCount), params);
  f.ApplyLastRow(params);
  // Half and quarter resolution have no v210 packing: nothing is written there.
  if (f.resolutionDivisor != kResolutionFull) return kKernelOk;
  if (!prePassOk || !f.WalkIsValid(params) || mbCount == 0) return kKernelOk;

  // One macroblock: dst is the word of its first component, at the call's phase (or one
  // macroblock further on, for chroma arranged at half width).
  const uint32_t callSlot = SlotOfPhase(params->v210Phase);
  const bool later = f.chromaMode == kChromaHalfWidth || (rules.laterPhaseFor420 && f.chromaMode == kChroma420);
  const uint32_t singleSlot = later ? (callSlot + 2) % kSlotsPerWord : callSlot;
  const uint32_t pictureWidth = f.width;
  f.ForEachWalkLine(samples, mbCount, params, [&](const WalkLine& line) {
    uint16_t components[kMacroblockSlots];
    const uint32_t n = Gather::Line(line, components);
    uint8_t* row = dst + (line.destUnits - int64_t(line.mb) * f.walk.mbAdvance);
    if (mbCount == 1) {
      PackSlots(row, singleSlot, components, n, rules.zeroEveryTail);
      return;
    }
    const V210Slot start = V210MacroblockStart(line.mb);
    const bool runEnds = line.mb + 1 == mbCount || 16 * uint64_t(line.mb + 1) >= pictureWidth;
    PackSlots(row + start.byte, start.slot, components, n, rules.zeroEveryTail || runEnds);
  });
  return kKernelOk;
}

}  // namespace v210out
