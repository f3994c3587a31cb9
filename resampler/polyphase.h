// The arithmetic every resampler line operation shares: the rounding and clamping rules,
// the edge-extended line, the general polyphase loop that the reference (CBase) classes
// run with any descriptor, and the SSE2 engines (polyphase_sse2.cpp) that the SSE2
// (COpt/COpti) classes run with their built-in coefficient rows.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "resampler/resampler.h"

namespace resample {

inline int64_t Clamp(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// acc / 2^13 to the nearest integer, halves away from zero.
inline int64_t RoundAway13(int64_t acc) { return acc >= 0 ? (acc + 4096) >> 13 : -((4096 - acc) >> 13); }

// A sample at 10-bit scale as the quality filters see it: clamped to -508..507, then
// 4 x its 8-bit level (x / 4 to the nearest integer, halves away from zero), so a multiple
// of 4 in -508..508.
inline int16_t Level10(int32_t x) {
  const int32_t c = static_cast<int32_t>(Clamp(x, -508, 507));
  const int32_t r = c >= 0 ? (c + 2) >> 2 : -((2 - c) >> 2);
  return static_cast<int16_t>(4 * r);
}

// How a filter sum becomes an output sample.
enum class Finish {
  kUp10,    // 4 x clamp(y, -127, 126) + 512, y = RoundAway13(acc): 10-bit code 4..1016
  kDown10,  // clamp(4 x clamp(y, -128, 127), -508, 507): signed level at 10-bit scale
  kUp8,     // clamp(y, -127, 126) + 128: 8-bit code 1..254
  kVia10,   // clamp(y, -128, 127) + 128: 8-bit code 0..255
  kRound11, // clamp((acc + 1024) >> 11, 0, 255)
};
inline int32_t FinishSample(Finish f, int64_t acc) {
  const int64_t y = RoundAway13(acc);
  switch (f) {
    case Finish::kUp10: return static_cast<int32_t>(4 * Clamp(y, -127, 126) + 512);
    case Finish::kDown10: return static_cast<int32_t>(Clamp(4 * Clamp(y, -128, 127), -508, 507));
    case Finish::kUp8: return static_cast<int32_t>(Clamp(y, -127, 126) + 128);
    case Finish::kVia10: return static_cast<int32_t>(Clamp(y, -128, 127) + 128);
    case Finish::kRound11: return static_cast<int32_t>(Clamp((acc + 1024) >> 11, 0, 255));
  }
  return 0;
}

// A descriptor the general loop can run: 1..11 outputs per group, at least one input,
// every output's taps inside the 64 coefficients.
bool DescriptorUsable(const PolyphaseFilterDescriptor* d);
// Groups of a line of n samples: ceil(n / M).
inline int32_t GroupCount(const PolyphaseFilterDescriptor& d, int32_t n) {
  return n > 0 ? (n + d.inputsPerGroup - 1) / d.inputsPerGroup : 0;
}
// Elements of the edge-extended line that every tap of every group of a line of n
// samples reaches, windows advancing by baseStep per group (at least 2E + n + 1).
size_t ExtendedLength(const PolyphaseFilterDescriptor& d, int32_t n, int32_t baseStep);

// ext[j] = line[j - front], the first sample in front of the line, the last behind it.
template <class T>
void ExtendLine(const T* line, int32_t n, int32_t front, size_t length, T* ext) {
  for (size_t j = 0; j < length; ++j)
    ext[j] = line[Clamp(static_cast<int64_t>(j) - front, 0, n - 1)];
}

// The general polyphase loop: for groups p = 0, M, 2M .. below n and outputs k of each,
// the sum of coefficient x ext[base + start[k] + t] (base advancing by baseStep per
// group), turned into an output by finish. Writes at most maxOutputs; returns the count.
template <class In, class Out, class FinishFn>
int32_t FilterGeneral(const PolyphaseFilterDescriptor& d, const In* ext, int32_t n, int32_t baseStep,
                      int32_t maxOutputs, Out* dst, FinishFn finish) {
  int32_t written = 0;
  int64_t base = 0;
  for (int64_t p = 0; p < n; p += d.inputsPerGroup, base += baseStep) {
    for (int32_t k = 0; k < d.outputsPerGroup; ++k) {
      if (written >= maxOutputs) return written;
      int64_t acc = 0;
      const In* w = ext + base + d.start[k];
      const int32_t* c = d.coefficients + d.coefficientOffset[k];
      for (int32_t t = 0; t < d.taps[k]; ++t) acc += int64_t(c[t]) * w[t];
      dst[written++] = static_cast<Out>(finish(acc));
    }
  }
  return written;
}

// ---------------------------------------------------------------------------------
// SSE2 engines (polyphase_sse2.cpp).
// ---------------------------------------------------------------------------------

// Built-in coefficient rows of a polyphase filter for the SSE2 group engine: each of the
// L (<= 4) outputs of a group is one or two multiply-adds of 8 consecutive 16-bit samples
// from `offset` on (its taps with leading and trailing zeros trimmed).
struct Sse2FilterRows {
  int32_t outputs = 0;    // L
  int32_t stride = 0;     // M, samples from one group to the next
  int32_t edgeCopies = 0; // E, copies of the first sample in front of the line
  int32_t offset[4] = {0, 0, 0, 0};
  int32_t vectors[4] = {0, 0, 0, 0};  // 1 or 2 for k < L, else 0
  alignas(16) int16_t rows[4][16] = {};
  // Four outputs per three samples, each within 8 taps, as the 4:3 widening filter: two
  // groups g, g + 1 from the 8 samples at 3g - 1 + i and the 8 at 3g + i (i = 0, 2, 4, 6)
  // interleaved in pairs, lane j of the low half holding output j of group g and lane j
  // of the high half output j + 1 (mod 4) of group g + 1; pairs[h][i / 2] are the
  // coefficient pairs of half h (0 low, 1 high). Set when every output fits its lane.
  bool pairedGroups = false;
  alignas(16) int16_t pairs[2][4][8] = {};
};
// Rows of a descriptor whose outputs each span at most 16 taps after trimming.
Sse2FilterRows MakeSse2Rows(const PolyphaseFilterDescriptor& d);
// Elements of the extended line the engine reads for `groups` groups.
size_t Sse2ExtendedLength(const Sse2FilterRows& f, int32_t groups);

// Groups 0 .. groups - 1 of the extended line `ext` (group g's window at ext + g x M):
// writes the first `count` outputs (<= L x groups) to dst, int16_t for kUp10 and kDown10,
// uint8_t otherwise.
void Sse2FilterGroups(const Sse2FilterRows& f, Finish finish, const int16_t* ext, int32_t groups,
                      int32_t count, void* dst);

// The conditioning pass of the 10-bit filters, in place: each sample becomes its Level10
// (after subtracting 512 when `offset`), and the result is also written to ext + front.
void Sse2ConditionLine10(int16_t* line, int32_t n, bool offset, int16_t* ext, int32_t front);
// 8-bit samples into 16-bit filter inputs at ext + front: kUp8 4b - 512, kVia10 the same
// clamped to -508..507, anything else the byte itself.
void Sse2WidenBytes(const uint8_t* line, int32_t n, Finish finish, int16_t* ext, int32_t front);
// Fills ext[0 .. front) with ext[front] and ext[front + n .. length) with the last sample.
void FillEdges(int16_t* ext, int32_t n, int32_t front, size_t length);

// An 8-tap FIR over bytes: output o reads the 8 bytes at ext + (o / period) x advance +
// offset[o % period], weights lane i with rows[o % period][i], and gives
// clamp((sum + 2^(shift - 1)) >> shift, 0, 255).
struct Sse2ByteFir {
  int32_t period = 1;
  int32_t advance = 1;
  int32_t shift = 11;
  int32_t offset[4] = {0, 0, 0, 0};
  alignas(16) int16_t rows[4][8] = {};
};
void Sse2FirBytes(const Sse2ByteFir& f, const uint8_t* ext, int32_t count, uint8_t* dst);
// The same sums in plain code (the tails the SSE2 forms leave, and their reference).
void FirBytes(const Sse2ByteFir& f, const uint8_t* ext, int32_t count, uint8_t* dst);

}  // namespace resample
